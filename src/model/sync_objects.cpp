/*
 * Keeps the two-way link between score objects and MIDI objects. The score side holds a plain
 * pointer, the MIDI side a flag and an entry in one table that a mutex guards. LinkSyncPartners
 * joins a pair after dissolving the old ones; Detach or a destructor on either side takes it
 * apart.
 */
#include "model/sync_objects.h"

#include <mutex>
#include <unordered_map>

namespace {

// Models of several documents may be built on several threads at once.
std::mutex gScorePartnersLock;

std::unordered_map<const CMidiSyncObject*, CScoreSyncObject*>& ScorePartners() {
  // Never destroyed: objects of static models may go after exit began.
  static auto* partners = new std::unordered_map<const CMidiSyncObject*, CScoreSyncObject*>();
  return *partners;
}

// Drops the MIDI object's entry in one lookup when it names `expected`
// (any partner when null), and answers the partner it named.
CScoreSyncObject* DropEntry(const CMidiSyncObject* midi, const CScoreSyncObject* expected) {
  const std::lock_guard<std::mutex> lock(gScorePartnersLock);
  auto& partners = ScorePartners();
  const auto found = partners.find(midi);
  if (found == partners.end()) return nullptr;
  CScoreSyncObject* partner = found->second;
  if (expected && partner != expected) return nullptr;
  partners.erase(found);
  return partner;
}

}  // namespace

CScoreSyncObject* CMidiSyncObject::FindScorePartner() const {
  const std::lock_guard<std::mutex> lock(gScorePartnersLock);
  const auto& partners = ScorePartners();
  const auto found = partners.find(this);
  return found == partners.end() ? nullptr : found->second;
}

void CMidiSyncObject::SetScorePartner(CScoreSyncObject* partner) {
  // Without the flag there is no entry, so clearing needs neither the lock nor the table.
  if (!partner && !m_hasScorePartner) return;
  const std::lock_guard<std::mutex> lock(gScorePartnersLock);
  if (partner)
    ScorePartners()[this] = partner;
  else
    ScorePartners().erase(this);
  m_hasScorePartner = partner != nullptr;
}

CScoreSyncObject::~CScoreSyncObject() {
  CScoreSyncObject::Detach();
}

CMidiSyncObject* CScoreSyncObject::Detach() {
  CMidiSyncObject* partner = m_pPartner;
  // Only an entry that still names this object goes; a MIDI object paired with another one since
  // then keeps its entry and flag.
  if (partner && partner->m_hasScorePartner && DropEntry(partner, this))
    partner->m_hasScorePartner = false;
  m_pPartner = nullptr;
  return partner;
}

CMidiSyncObject::~CMidiSyncObject() {
  if (!m_hasScorePartner) return;
  CScoreSyncObject* partner = DropEntry(this, nullptr);
  if (partner && partner->m_pPartner == this) partner->m_pPartner = nullptr;
}

CScoreSyncObject* CMidiSyncObject::Detach() {
  if (!m_hasScorePartner) return nullptr;
  CScoreSyncObject* partner = DropEntry(this, nullptr);
  m_hasScorePartner = false;
  if (partner && partner->m_pPartner == this) partner->m_pPartner = nullptr;
  return partner;
}

void LinkSyncPartners(CScoreSyncObject* score, CMidiSyncObject* midi) {
  if (score && score->m_pPartner == midi) return;
  // With pairs S1-M1 and S2-M2, linking S1 to M2 first frees S1 and M1, then S2 and M2, and only
  // then joins S1 and M2. Otherwise M1 and S2 would keep links that nobody returns.
  if (score && score->m_pPartner) score->m_pPartner->Detach();
  if (midi) {
    if (CScoreSyncObject* previous = midi->GetScorePartner()) previous->Detach();
  }
  if (score && midi) {
    score->m_pPartner = midi;
    midi->SetScorePartner(score);
  }
}
