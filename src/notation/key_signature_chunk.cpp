/*
 * Keeps key signatures and the measures they govern pointing at each other, and derives MIDI keys,
 * alterations, widths and drawn accidentals from a kind and a count. Attaching a measure takes it
 * from its old signature, lists it in bar order and notifies MIDI; detaching reverses this and can
 * delete a signature left with no measures. The previous signature on the staff decides which
 * naturals are drawn, so the neighbour links must be current before widths or drawings are asked
 * for. User edits go through the operation manager.
 */
#include "notation/key_signature_chunk.h"

#include <algorithm>

#include "history/key_signature_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "model/system.h"
#include "notation/clef_chunk.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using Steps = std::array<uint32_t, CKeySignatureChunk::kMaxCount>;

// Staff steps of the 1st to 7th accidental (sharps F C G D A E B, flats
// B E A D G C F) for the clefs that share them.
struct TKeyStepRow {
  // The lookup skips the zeros; otherwise clef kind 0 would match an unused slot instead of
  // falling back to the first row.
  std::array<int32_t, 3> clefKinds;  // 0: unused
  Steps sharps;
  Steps flats;
};

// One unit is one staff step. The second row is the first lowered by two, which is why its last
// flat goes from 0x8001 to 0x7fff.
constexpr std::array<TKeyStepRow, 6> kKeySteps = {{
    {{1, 6, 7},
     {0x8008, 0x8005, 0x8009, 0x8006, 0x8003, 0x8007, 0x8004},
     {0x8004, 0x8007, 0x8003, 0x8006, 0x8002, 0x8005, 0x8001}},
    {{2, 8, 9},
     {0x8006, 0x8003, 0x8007, 0x8004, 0x8001, 0x8005, 0x8002},
     {0x8002, 0x8005, 0x8001, 0x8004, 0x8000, 0x8003, 0x7fff}},
    {{3, 0, 0},
     {0x8005, 0x8002, 0x8006, 0x8003, 0x8007, 0x8004, 0x8008},
     {0x8008, 0x8004, 0x8007, 0x8003, 0x8006, 0x8002, 0x8005}},
    {{4, 0, 0},
     {0x8007, 0x8004, 0x8008, 0x8005, 0x8009, 0x8006, 0x8003},
     {0x8003, 0x8006, 0x8002, 0x8005, 0x8001, 0x8004, 0x8000}},
    {{5, 0, 0},
     {0x8002, 0x8006, 0x8003, 0x8007, 0x8004, 0x8008, 0x8005},
     {0x8005, 0x8008, 0x8004, 0x8007, 0x8003, 0x8006, 0x8002}},
    {{10, 0, 0},
     {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000},
     {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
}};

// Diatonic steps (C = 0) of the accidentals in their order.
constexpr std::array<int32_t, 7> kSharpDiatonic = {3, 0, 4, 1, 5, 2, 6};
constexpr std::array<int32_t, 7> kFlatDiatonic = {6, 2, 5, 1, 4, 0, 3};
// Must agree with kAccidentalTableSize: the highest index written is 6 + 7 * 10 = 76, the last of
// 77 entries.
constexpr int32_t kOctaves = 11;

// GetToolId adds count - 1 to the first sharps or flats tool, so each group must be numbered
// consecutively by count. AcceptsTool also needs all key tools to lie between the first and last
// constants here.
constexpr int32_t kNoAccidentalsTool = nv::kToolKeyCMajor;
constexpr int32_t kFirstSharpsTool = nv::kToolKeyGMajor;
constexpr int32_t kFirstFlatsTool = nv::kToolKeyFMajor;
constexpr int32_t kLastKeyTool = nv::kToolKeyCFlatMajor;

const TKeyStepRow& KeyStepRow(int32_t clefKind) {
  for (const TKeyStepRow& row : kKeySteps)
    for (int32_t kind : row.clefKinds)
      if (kind != 0 && kind == clefKind) return row;
  return kKeySteps.front();
}

IMidiServices* KeySignatureMidi(const CMeasure* measure) {
  return measure ? measure->GetMidiServices() : nullptr;
}

}  // namespace

CKeySignatureChunk::~CKeySignatureChunk() {
  // A neighbour is changed only if it still points back here, as relinking may already have given
  // it another. The two neighbours are not joined to each other.
  if (m_pNext && m_pNext->m_pPrevious == this) m_pNext->m_pPrevious = nullptr;
  if (m_pPrevious && m_pPrevious->m_pNext == this) m_pPrevious->m_pNext = nullptr;
  // Runs over the live list, so ForgetKeySignature must not remove entries from it.
  for (CMeasure* measure : m_measures) measure->ForgetKeySignature(this);
}

void CKeySignatureChunk::AttachMeasure(CMeasure* measure) {
  if (!measure) return;
  CKeySignatureChunk* old = measure->GetKeySignature();
  // The old signature is kept even if this was its last measure; deleting it is left to the
  // caller.
  if (old && old != this) old->DetachMeasure(measure, false, nullptr);
  measure->SetKeySignature(this);
  // A measure attached again is already listed and must not appear twice.
  if (std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end())
    CMeasure::InsertInBarOrder(m_measures, measure);
  if (measure->GetMidiMeasure())
    if (IMidiServices* midi = KeySignatureMidi(measure)) midi->OnMeasureKeyChanged(*measure);
}

void CKeySignatureChunk::AttachLoadedMeasure(CMeasure* measure) {
  if (!measure) return;
  // A measure that already has a signature, even this one, needs the full path with its detach and
  // duplicate check.
  if (measure->GetKeySignature()) {
    AttachMeasure(measure);
    return;
  }
  measure->SetKeySignature(this);
  CMeasure::InsertInBarOrder(m_measures, measure);
  if (measure->GetMidiMeasure())
    if (IMidiServices* midi = KeySignatureMidi(measure)) midi->OnMeasureKeyChanged(*measure);
}

bool CKeySignatureChunk::DetachMeasure(CMeasure* measure, bool deleteWhenUnused,
                                       ScoreObjectList* collector) {
  if (!measure) return false;
  // The measure may already point to another signature, which must stay.
  if (measure->GetKeySignature() == this) measure->ForgetKeySignature(this);
  // What is left of a list in bar order stays in bar order.
  m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
  // MIDI is told before the possible deletion, while the signature still exists.
  if (measure->GetMidiMeasure())
    if (IMidiServices* midi = KeySignatureMidi(measure)) midi->OnMeasureKeyChanged(*measure);
  // After a true result the signature is gone, and the caller must not use it again.
  if (!deleteWhenUnused || !m_measures.empty()) return false;
  if (collector) collector->push_back(this);
  delete this;
  return true;
}

// Does not touch the measure, which is being destroyed. The caller must not use the signature
// afterwards, since it may have deleted itself.
void CKeySignatureChunk::ForgetDestroyedMeasure(CMeasure* measure) {
  m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
  if (m_measures.empty()) delete this;
}

void CKeySignatureChunk::SortMeasures() {
  std::stable_sort(m_measures.begin(), m_measures.end(), CMeasure::IsInEarlierBar);
}

int32_t CKeySignatureChunk::GetMidiKey() const {
  if (m_kind == kSharps) return m_count;
  if (m_kind == kFlats) return -int32_t{m_count};
  return 0;
}

void CKeySignatureChunk::SetKey(int32_t count, uint8_t kind, bool courtesy) {
  m_count = static_cast<uint8_t>(count);
  m_kind = kind;
  m_courtesy = courtesy ? 1 : 0;
  UpdateMidiKey();
}

// Only the first measure is reported here, unlike attaching and detaching, which report the
// measure concerned.
void CKeySignatureChunk::UpdateMidiKey() const {
  CMeasure* first = GetFirstHolder();
  if (first && first->GetMidiMeasure())
    if (IMidiServices* midi = KeySignatureMidi(first)) midi->OnMeasureKeyChanged(*first);
}

void CKeySignatureChunk::SetKeyWithUndo(COperationManager& manager, int32_t count, uint8_t kind,
                                        bool courtesy) {
  manager.Apply(new COpKeySignatureChg(this, count, kind, courtesy));
}

void CKeySignatureChunk::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideKeySignature(this, hidden));
  manager.End();
}

bool CKeySignatureChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_CHANGE_KEY_SIGNATURE);
  // The two preparatory edits serve only undo, so without a history the deletion is applied alone.
  if (manager.GetHistory()) {
    SetKeyWithUndo(manager, m_count, m_kind, IsCourtesy());
    HideWithUndo(manager, false);
  }
  const bool deleted = manager.Apply(new COpKeySignatureDel(this));
  manager.End();
  return deleted;
}

void CKeySignatureChunk::FillAccidentalTable(AccidentalTable& table) const {
  const auto& order = m_kind == kSharps ? kSharpDiatonic : kFlatDiatonic;
  const int32_t alteration = m_kind == kSharps ? 1 : -1;
  const int32_t count = std::min<int32_t>(m_count, kMaxCount);
  // Two sharps write +1 at 3, 10 ... 73 and at 0, 7 ... 70. Other entries keep their value, so the
  // caller must clear the table beforehand.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t octave = 0; octave < kOctaves; ++octave)
      table[static_cast<size_t>(order[static_cast<size_t>(i)] + 7 * octave)] = alteration;
}

int32_t CKeySignatureChunk::GetCancelCount(bool withCancels) const {
  if (!withCancels || !m_pPrevious) return 0;
  // A change of kind cancels everything: 3 flats before 1 sharp give 3 naturals. Within one kind
  // only the surplus goes: 4 sharps before 2 give 2, and 2 before 4 give none.
  if (m_pPrevious->m_kind != m_kind) return m_pPrevious->m_count;
  return std::max(0, int32_t{m_pPrevious->m_count} - int32_t{m_count});
}

int32_t CKeySignatureChunk::GetWidth(int32_t unit, bool withCancels) const {
  if (withCancels && m_pPrevious && m_pPrevious->m_kind == m_kind &&
      m_pPrevious->m_count == m_count)
    return 0;
  // With unit 10, 2 sharps after 3 flats take 10 * (3 + 2) + 5 = 55. A signature without
  // accidentals or cancels still takes the half unit, unless it repeats the previous key.
  return unit * (GetCancelCount(withCancels) + m_count) + unit / 2;
}

std::vector<uint32_t> CKeySignatureChunk::GetAccidentalSteps(uint8_t kind, int32_t count,
                                                             int32_t clefKind, int32_t from) {
  const TKeyStepRow& row = KeyStepRow(clefKind);
  const Steps& steps = kind == kFlats ? row.flats : row.sharps;
  std::vector<uint32_t> out;
  // Starts at from and stops before count, both held within the row: from 2 and count 4 give the
  // third and fourth accidentals.
  for (int32_t i = std::max(from, 0); i < std::min(count, kMaxCount); ++i)
    out.push_back(steps[static_cast<size_t>(i)]);
  return out;
}

CKeySignatureChunk* CKeySignatureChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                                                  CPasteAssociationsMap* associations) const {
  // Writing to an inherited signature would change the earlier measures too, so a measure that
  // does not own one gets its own first.
  CKeySignatureChunk* target =
      measure.OwnsKeySignature()
          ? measure.GetKeySignature()
          : InsertKeySignatureWithUndo(manager, manager.NewObjectId(), &measure);
  if (!target) return nullptr;
  if (associations) associations->Associate(GetId(), target);
  // Visibility is not pasted, only count, kind and courtesy.
  target->SetKeyWithUndo(manager, m_count, m_kind, IsCourtesy());
  return target;
}

void CKeySignatureChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                            std::vector<int32_t>& list, uint32_t layoutFlags,
                                            int32_t clefKind) {
  const bool atLineStart = (layoutFlags & TDisplayListItem::kAtLineStart) != 0;
  // The same line-start test decides the cancels in Draw, so the rectangle and the drawing agree.
  const int32_t width = GetWidth(unit, !atLineStart);
  if (width == 0) return;
  AddStaffSpanItem(pool, this, x, width, layoutFlags, list)->extra = clefKind;
}

int32_t CKeySignatureChunk::GetToolId() const {
  if (m_count < 1 || m_count > kMaxCount) return kNoAccidentalsTool;
  // Three flats give the first flats tool plus 2.
  return (m_kind == kFlats ? kFirstFlatsTool : kFirstSharpsTool) + m_count - 1;
}

bool CKeySignatureChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return chunk_tools::AcceptsSignTool(
      modeFlags, toolId, extra,
      [](int32_t tool) { return tool >= kNoAccidentalsTool && tool <= kLastKeyTool; }, true);
}

void CKeySignatureChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                              const CRect* clip) const {
  (void)clip;
  if (IsHidden()) flags |= ISymbolPainter::kHidden;
  painter.PushDrawState(flags, -1, 0);
  // An item without a clef kind is drawn as under a treble clef.
  const int32_t clefKind = item.extra != 0 ? item.extra : CClefChunk::kTreble;
  const std::vector<uint32_t> steps = GetAccidentalSteps(m_kind, m_count, clefKind);
  std::vector<uint32_t> cancels;
  const bool atLineStart = (item.layoutFlags & TDisplayListItem::kAtLineStart) != 0;
  if (const int32_t n = GetCancelCount(!atLineStart); n > 0) {
    // Sharps or flats that both keys share need no natural. From 4 sharps to 2, from is 2 and the
    // end is 4, so only the third and fourth are cancelled; after a change of kind, counting
    // starts at 0. The previous signature exists here, since the cancel count is 0 without one.
    const int32_t from = m_pPrevious->m_kind == m_kind ? m_count : 0;
    cancels = GetAccidentalSteps(m_pPrevious->m_kind, from + n, clefKind, from);
  }
  painter.DrawKeySignature(item.left, m_kind, cancels.data(), static_cast<int32_t>(cancels.size()),
                           steps.data(), static_cast<int32_t>(steps.size()));
  painter.PopDrawState(1);
}

void CKeySignatureChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  writer.WriteU8(m_kind);
  writer.WriteU8(m_count);
  writer.WriteU8(m_courtesy);
  writer.WriteU8(HiddenByte());
}

// Must mirror WriteBody's order. The measures and neighbours are not in the body and have to be
// linked separately.
void CKeySignatureChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_kind = reader.ReadU8();
  m_count = reader.ReadU8();
  m_courtesy = reader.ReadU8() != 0 ? 1 : 0;
  SetHidden(reader.ReadU8() != 0);
}

// Drops the pointers without telling the measures or neighbours, unlike the destructor, which
// would then find nothing to notify.
void CKeySignatureChunk::ForgetLinks() {
  m_measures.clear();
  m_pNext = nullptr;
  m_pPrevious = nullptr;
}

CKeySignatureChunk* InsertKeySignatureWithUndo(COperationManager& manager, ObjectId id,
                                               CMeasure* measure) {
  if (!measure) return nullptr;
  manager.Apply(new COpKeySignatureIns(measure, id));
  return measure->GetKeySignature();
}
