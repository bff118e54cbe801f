#include "model/sync_objects.h"

CScoreSyncObject::~CScoreSyncObject() {
  if (m_pPartner && m_pPartner->m_pPartner == this) m_pPartner->m_pPartner = nullptr;
  m_pPartner = nullptr;
}

CMidiSyncObject* CScoreSyncObject::Detach() {
  CMidiSyncObject* partner = m_pPartner;
  if (partner && partner->m_pPartner == this) partner->m_pPartner = nullptr;
  m_pPartner = nullptr;
  return partner;
}

CMidiSyncObject::~CMidiSyncObject() {
  if (m_pPartner && m_pPartner->m_pPartner == this) m_pPartner->m_pPartner = nullptr;
  m_pPartner = nullptr;
}

CScoreSyncObject* CMidiSyncObject::Detach() {
  CScoreSyncObject* partner = m_pPartner;
  if (partner && partner->m_pPartner == this) partner->m_pPartner = nullptr;
  m_pPartner = nullptr;
  return partner;
}

void LinkSyncPartners(CScoreSyncObject* score, CMidiSyncObject* midi) {
  if (score && score->m_pPartner == midi) return;
  if (score && score->m_pPartner) score->m_pPartner->Detach();
  if (midi && midi->m_pPartner) midi->m_pPartner->Detach();
  if (score && midi) {
    score->m_pPartner = midi;
    midi->m_pPartner = score;
  }
}
