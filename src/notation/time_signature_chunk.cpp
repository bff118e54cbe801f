/*
 * Keeps a signature and its bars linked both ways: a bar's pointer and its place in m_bars are set
 * together, and the MIDI services hear of bars attached or detached and of new values. Undoable
 * edits go through the operation manager, while AttachSystem, DetachSystem and Set act at once.
 * The object can delete itself when its last bar leaves, so callers must heed DetachSystem's
 * answer. Loading lists bars unsorted and leaves the order to a later SortBars.
 */
#include "notation/time_signature_chunk.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "history/time_signature_operations.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "model/score.h"
#include "model/system.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// Pairs the stored numbers, not the fraction, with a palette tool, so 4 over 0 and 4 over 4 are
// separate rows.
struct TTimeSignatureTool {
  int32_t numerator;
  int32_t denominator;
  int32_t toolId;
};

// Every other signature is a custom one.
constexpr TTimeSignatureTool kTimeSignatureTools[] = {
    {4, 0, nv::kToolCommonTime},     {2, 0, nv::kToolCutTime},       {2, 2, nv::kToolTwoTwoTime},
    {2, 4, nv::kToolTwoFourTime},    {3, 4, nv::kToolThreeFourTime}, {4, 4, nv::kToolFourFourTime},
    {3, 8, nv::kToolThreeEightTime}, {6, 8, nv::kToolSixEightTime},
};
constexpr int32_t kCustomTimeSignatureTool = nv::kToolCustomTimeSignature;

bool IsTimeSignatureTool(int32_t tool) {
  if (tool == kCustomTimeSignatureTool) return true;
  for (const auto& row : kTimeSignatureTools)
    if (row.toolId == tool) return true;
  return false;
}

}  // namespace

CTimeSignatureChunk::CTimeSignatureChunk(ObjectId id) : CChunk(tags::kTimeSignature, id) {}

// A listed bar may already point to another signature, so only pointers that still lead here are
// cleared.
CTimeSignatureChunk::~CTimeSignatureChunk() {
  for (CSystem* bar : m_bars)
    if (bar->GetTimeSignature() == this) bar->SetTimeSignature(nullptr);
}

// Whether the bar is listed must be settled before Attach, which sets the bar's pointer and so
// would make the quick pointer test true for any bar.
void CTimeSignatureChunk::AttachSystem(CSystem* bar, bool sort) {
  if (!bar) return;
  // A listed bar has this signature: the list is searched only then.
  const bool listed = bar->GetTimeSignature() == this &&
                      std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end();
  Attach(bar, listed, sort);
}

void CTimeSignatureChunk::AttachLoadedSystem(CSystem* bar) {
  if (!bar) return;
  // A load lists a bar only through here: while it is read its bar has no
  // signature, and the settling of the links lets go of the list and of
  // every bar's signature before it lists the bars again. A bar that does
  // not have this signature is therefore not on the list.
  const bool listed = bar->GetTimeSignature() == this &&
                      std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end();
  Attach(bar, listed, false);
}

void CTimeSignatureChunk::Attach(CSystem* bar, bool listed, bool sort) {
  bar->SetTimeSignature(this);
  const auto byIndex = [](const CSystem* a, const CSystem* b) {
    return a->GetIndex() < b->GetIndex();
  };
  // The binary search needs a sorted list, hence the test of m_barsInOrder. With bars 0, 1 and 3
  // listed, bar 2 goes in before 3; if the order is not assured, the bar is appended and the whole
  // list sorted.
  if (!listed && sort && m_barsInOrder) {
    // Where a stable sort would put it: after the bars of lower or equal
    // index.
    m_bars.insert(std::upper_bound(m_bars.begin(), m_bars.end(), bar, byIndex), bar);
  } else {
    if (!listed) m_bars.push_back(bar);
    if (sort)
      SortBars();
    else
      m_barsInOrder = false;
  }
  if (const CScore* score = bar->GetScore())
    if (IMidiServices* midi = score->GetMidiServices()) midi->OnBarTimeSignatureChanged(*bar);
}

// Erasing keeps the remaining bars in order, so m_barsInOrder stays valid. After an answer of true
// the object is gone and must not be touched.
bool CTimeSignatureChunk::DetachSystem(CSystem* bar, bool deleteWhenUnused) {
  if (!bar) return false;
  if (bar->GetTimeSignature() == this) bar->SetTimeSignature(nullptr);
  m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
  // Without a signature the MIDI bar falls back to 4/4.
  if (const CScore* score = bar->GetScore())
    if (IMidiServices* midi = score->GetMidiServices()) midi->OnBarTimeSignatureChanged(*bar);
  if (!deleteWhenUnused || !m_bars.empty()) return false;
  delete this;
  return true;
}

// May delete the object, so the caller must not use it afterwards; the bar's own pointer is left
// as it is.
void CTimeSignatureChunk::ForgetDestroyedBar(CSystem* bar) {
  m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
  if (m_bars.empty()) delete this;
}

void CTimeSignatureChunk::SortBars() {
  std::stable_sort(m_bars.begin(), m_bars.end(), [](const CSystem* a, const CSystem* b) {
    return a->GetIndex() < b->GetIndex();
  });
  m_barsInOrder = true;
}

std::pair<int32_t, int32_t> CTimeSignatureChunk::GetFraction() const {
  return {m_numerator, m_denominator != 0 ? m_denominator : m_numerator};
}

// Both symbol forms last a whole note; 3/4 gives three quarters of kWholeTime. The product is
// formed in 64 bits so that a large numerator does not overflow before the division.
ScoreTime CTimeSignatureChunk::GetBarLength() const {
  if (m_denominator == 0) return kWholeTime;
  return SaturateToInt32(int64_t{m_numerator} * kWholeTime / m_denominator);
}

// Common time, 4 over 0, gives a quarter of kWholeTime and 6/8 an eighth. With both numbers zero a
// whole note is answered instead of dividing by zero.
ScoreTime CTimeSignatureChunk::GetBeatLength() const {
  const int32_t divisor = m_denominator != 0 ? m_denominator : m_numerator;
  return divisor != 0 ? SaturateToInt32(int64_t{kWholeTime} / divisor) : kWholeTime;
}

// The values are stored before the bars are reported, so a listener that asks the signature gets
// the new ones.
void CTimeSignatureChunk::Set(int32_t numerator, int32_t denominator, bool courtesy) {
  m_numerator = numerator;
  m_denominator = denominator;
  m_courtesy = courtesy ? 1 : 0;
  UpdateMidiBars();
}

void CTimeSignatureChunk::UpdateMidiBars() const {
  for (CSystem* bar : m_bars) {
    if (!bar->GetMidiSystem()) continue;
    if (const CScore* score = bar->GetScore())
      if (IMidiServices* midi = score->GetMidiServices()) midi->OnBarTimeSignatureChanged(*bar);
  }
}

// Opens no step of its own: DeleteWithUndo wraps it in one, PasteInto leaves that to its caller.
void CTimeSignatureChunk::SetWithUndo(COperationManager& manager, int32_t numerator,
                                      int32_t denominator, bool courtesy) {
  manager.Apply(new COpTimeSignatureChg(this, numerator, denominator, courtesy));
}

void CTimeSignatureChunk::HideWithUndo(COperationManager& manager, bool hidden) {
  manager.Begin(IDS_CHANGE_CHUNK_VISIBILITY);
  manager.Apply(new COpHideTimeSignature(this, hidden));
  manager.End();
}

bool CTimeSignatureChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_CHANGE_TIME_SIGNATURE);
  // A re-created signature is 4 over 0 and shown: these bring its values
  // back on undo.
  SetWithUndo(manager, m_numerator, m_denominator, IsCourtesy());
  HideWithUndo(manager, false);
  // Comes last so that undo, which runs backwards, re-creates the signature before the operations
  // above give it back its values. No member is used afterwards, as the object may be gone.
  const bool deleted = manager.Apply(new COpTimeSignatureDel(this));
  manager.End();
  return deleted;
}

CTimeSignatureChunk* CTimeSignatureChunk::PasteInto(CSystem& bar, COperationManager& manager,
                                                    CPasteAssociationsMap* associations) const {
  // A bar that writes its own signature keeps that object and takes the new values. A bar governed
  // from further back gets a new one, since changing the shared signature would alter the other
  // bars under it.
  CTimeSignatureChunk* target =
      bar.OwnsTimeSignature() ? bar.GetTimeSignature()
                              : InsertTimeSignatureWithUndo(manager, &bar, manager.NewObjectId());
  if (!target) return nullptr;
  if (associations) associations->Associate(GetId(), target);
  target->SetWithUndo(manager, m_numerator, m_denominator, IsCourtesy());
  return target;
}

void CTimeSignatureChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                             std::vector<int32_t>& list, uint32_t layoutFlags) {
  AddStaffSpanItem(pool, this, x, 2 * unit, layoutFlags, list);
}

// The first row that matches both stored numbers wins; 5 over 4 matches none and answers the
// custom tool.
int32_t CTimeSignatureChunk::GetToolId() const {
  for (const auto& row : kTimeSignatureTools)
    if (row.numerator == m_numerator && row.denominator == m_denominator) return row.toolId;
  return kCustomTimeSignatureTool;
}

bool CTimeSignatureChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return chunk_tools::AcceptsSignTool(modeFlags, toolId, extra, IsTimeSignatureTool, true);
}

void CTimeSignatureChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item,
                               uint32_t flags, const CRect* clip) const {
  (void)clip;
  if (IsSelected()) flags |= ISymbolPainter::kSelected;
  if (IsHidden()) flags |= ISymbolPainter::kHidden;
  painter.PushDrawState(flags, -1, 0);
  painter.DrawTimeSignature((item.left + item.right) / 2, m_numerator, m_denominator);
  painter.PopDrawState(1);
}

void CTimeSignatureChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  writer.WriteI32(m_numerator);
  writer.WriteI32(m_denominator);
  writer.WriteU8(m_courtesy);
  writer.WriteU8(HiddenByte());
}

// Reads in the order WriteBody writes; any non-zero courtesy byte becomes 1.
void CTimeSignatureChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_numerator = reader.ReadI32();
  m_denominator = reader.ReadI32();
  m_courtesy = reader.ReadU8() != 0 ? 1 : 0;
  SetHidden(reader.ReadU8() != 0);
}

CTimeSignatureChunk* InsertTimeSignatureWithUndo(COperationManager& manager, CSystem* bar,
                                                 ObjectId id) {
  if (!bar) return nullptr;
  manager.Apply(new COpTimeSignatureIns(bar, id));
  return bar->GetTimeSignature();
}
