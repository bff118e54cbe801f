#include "notation/vertical_event_chunk.h"

#include <algorithm>

#include "model/vaz_writer.h"
#include "notation/clef_chunk.h"
#include "notation/duration_chunk.h"

CVerticalEventChunk::CVerticalEventChunk(ObjectId id) : CMeasureChunk(tags::kVerticalEvent, id) {}

CVerticalEventChunk::~CVerticalEventChunk() {
  SetClef(nullptr);
  for (CDurationChunk*& voice : m_voices) {
    CDurationChunk* chunk = voice;
    voice = nullptr;
    if (chunk) {
      chunk->SetVeLink(nullptr);
      delete chunk;
    }
  }
}

CDurationChunk* CVerticalEventChunk::GetVoiceChunk(int slot) const {
  return slot >= 0 && slot < kVoiceCount ? m_voices[static_cast<size_t>(slot)] : nullptr;
}

int CVerticalEventChunk::GetFreeSlot() const {
  for (int slot = 0; slot < kVoiceCount; ++slot)
    if (!m_voices[static_cast<size_t>(slot)]) return slot;
  return -1;
}

int CVerticalEventChunk::CountVoices() const {
  return static_cast<int>(std::count_if(m_voices.begin(), m_voices.end(),
                                        [](const CDurationChunk* c) { return c != nullptr; }));
}

bool CVerticalEventChunk::AcceptDurationChunk(CDurationChunk* chunk, int slot) {
  if (!chunk) return false;
  if (chunk->GetVe() != this) return chunk->AttachToVe(this);
  if (slot == -1) slot = GetFreeSlot();
  if (slot < 0 || slot >= kVoiceCount || m_voices[static_cast<size_t>(slot)]) return false;
  m_voices[static_cast<size_t>(slot)] = chunk;
  chunk->SetVoice(slot);
  // The event is laid out and the bar re-timed here once measures are
  // spaced and timed.
  Relayout();
  return true;
}

void CVerticalEventChunk::RemoveDurationChunk(CDurationChunk* chunk) {
  for (CDurationChunk*& voice : m_voices)
    if (voice == chunk) voice = nullptr;
  Relayout();
}

bool CVerticalEventChunk::MoveToVoiceSlot(CDurationChunk* chunk, int slot) {
  if (!chunk || slot < 0 || slot >= kVoiceCount) return false;
  auto from = std::find(m_voices.begin(), m_voices.end(), chunk);
  if (from == m_voices.end()) return false;
  const int oldSlot = static_cast<int>(from - m_voices.begin());
  CDurationChunk* displaced = m_voices[static_cast<size_t>(slot)];
  m_voices[static_cast<size_t>(oldSlot)] = displaced;
  m_voices[static_cast<size_t>(slot)] = chunk;
  chunk->SetVoice(slot);
  if (displaced && displaced != chunk) displaced->SetVoice(oldSlot);
  Relayout();
  return true;
}

void CVerticalEventChunk::FixPermanentVoices(COperationManager& manager, int voice) {
  for (int slot = 0; slot < kVoiceCount; ++slot) {
    CDurationChunk* chunk = m_voices[static_cast<size_t>(slot)];
    if (!chunk) continue;
    if (slot == voice)
      chunk->SetPermanentVoiceWithUndo(manager, voice);
    else if (chunk->GetPermanentVoice() != -1 && chunk->GetPermanentVoice() != slot)
      chunk->SetPermanentVoiceWithUndo(manager, -1);
  }
}

void CVerticalEventChunk::SetClef(CClefChunk* clef) {
  if (clef == m_pClef) return;
  if (m_pClef) m_pClef->RemoveUser(this);
  m_pClef = clef;
  if (clef) clef->AddUser(this);
}

void CVerticalEventChunk::CollectObjects(ScoreObjectList& list) {
  for (CDurationChunk* voice : m_voices)
    if (voice) voice->CollectObjects(list);
  list.push_back(this);
}

CChunk* CVerticalEventChunk::FindChildById(ObjectId id) const {
  for (CDurationChunk* voice : m_voices)
    if (voice && voice->GetId() == id) return voice;
  return nullptr;
}

void CVerticalEventChunk::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU8(m_grace ? 1 : 0);
  for (const CDurationChunk* voice : m_voices) {
    const bool listed = voice && (!writer.IsSelectionOnly() || voice->IsCopyMarked());
    writer.WriteU32(listed ? voice->GetId() : 0);
  }
  writer.WriteU32(0);  // arpeggio
  writer.WriteU8(0);   // verse count
}

void CVerticalEventChunk::WriteDependants(CVazWriter& writer) const {
  for (const CDurationChunk* voice : m_voices)
    if (voice && (!writer.IsSelectionOnly() || voice->IsCopyMarked())) voice->Write(writer);
}

void CVerticalEventChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item,
                               uint32_t flags, const CRect* clip) const {
  (void)painter, (void)item, (void)flags, (void)clip;
}

void CVerticalEventChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                             std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)pool, (void)xOffset, (void)unit, (void)list, (void)layoutFlags;
}
