/*
 * Keeps a tuplet's ratio, label, voice and bracket heights, and the list of duration chunks it
 * covers. CollectCovered rebuilds that list by walking the staff between the markers and asking
 * each matching chunk to attach itself; the link runs both ways, so detaching goes through the
 * chunks too. The document's style decides which stored height is drawn at the end. Edits with
 * undo go through operations given to the manager, while the plain setters change the fields
 * directly. WriteBody and ReadBody must keep the same field order.
 */
#include "notation/tuplet_chunk_data.h"

#include <cstdio>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "notation/covered_stems.h"
#include "notation/duration_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/palette_tools.h"
#include "notation/tuplet_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

// The table below fills these fields by position; count and inTheTimeOf have the same type, so
// swapping them would compile and silently invert the ratios.
struct TTupletRatio {
  int32_t count;
  int32_t inTheTimeOf;
  const char* label;
  int32_t toolId;
};

// The ratios with a name of their own: their usual label and palette tool.
constexpr TTupletRatio kNamedRatios[] = {
    {2, 3, "2", nv::kToolDuplet},      // duplet
    {3, 2, "3", nv::kToolTriplet},     // triplet
    {4, 3, "4", nv::kToolQuadruplet},  // quadruplet
    {5, 4, "5", nv::kToolQuintuplet},  // quintuplet
    {6, 4, "6", nv::kToolSextuplet},   // sextuplet
    {7, 2, "7", nv::kToolSeptuplet},   // septuplet
};
constexpr int32_t kCustomTupletTool = nv::kToolCustomRhythmicGroup;

// Both numbers must match: 3:2 is found, 3:4 is not. Null tells the callers to use their custom
// form.
const TTupletRatio* FindNamedRatio(int32_t count, int32_t inTheTimeOf) {
  for (const TTupletRatio& ratio : kNamedRatios)
    if (ratio.count == count && ratio.inTheTimeOf == inTheTimeOf) return &ratio;
  return nullptr;
}

}  // namespace

// 7:2 gives "7", while 7:4 is not in the table and gives "7:4". Two 32-bit numbers take at most 11
// characters each, so with the colon and the terminator 24 of the 32 bytes are enough.
std::string FormatTupletLabel(int32_t count, int32_t inTheTimeOf) {
  if (const TTupletRatio* ratio = FindNamedRatio(count, inTheTimeOf)) return ratio->label;
  char text[32];
  std::snprintf(text, sizeof text, "%i:%i", static_cast<int>(count), static_cast<int>(inTheTimeOf));
  return text;
}

int32_t TupletToolId(int32_t count, int32_t inTheTimeOf) {
  const TTupletRatio* ratio = FindNamedRatio(count, inTheTimeOf);
  return ratio ? ratio->toolId : kCustomTupletTool;
}

// Reads the same table as TupletToolId, so a ratio added there is recognised here as well.
bool IsTupletTool(int32_t toolId) {
  if (toolId == kCustomTupletTool) return true;
  for (const TTupletRatio& ratio : kNamedRatios)
    if (ratio.toolId == toolId) return true;
  return false;
}

CTupletChunkData::CTupletChunkData(ObjectId id) : CLongChunkData(MakeTag("tup-"), id) {}

CTupletChunkData::~CTupletChunkData() {
  DetachAllCovered();
}

void CTupletChunkData::DetachAllCovered() {
  // The loop runs over a copy because a chunk's unlinking can call RemoveCovered, which erases
  // from m_covered and would invalidate the iteration.
  const std::vector<CDurationChunk*> covered = m_covered;
  for (CDurationChunk* chunk : covered) chunk->DetachTuplet(this);
  m_covered.clear();
}

void CTupletChunkData::CollectCovered() {
  // Old links go before the marker check, so a tuplet without a start marker ends up covering
  // nothing. Without an end marker the walk goes on until NextAlongStaff returns null.
  DetachAllCovered();
  const CLongChunkEnd* start = GetStartMarker();
  const CLongChunkEnd* end = GetEndMarker();
  if (!start) return;
  for (CMeasureChunk* chunk = NextAlongStaff(start); chunk && chunk != end;
       chunk = NextAlongStaff(chunk)) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
    // Chunks are attached in staff order and, within an event, by voice slot.
    // IsFirstCoveredInEvent depends on the first covered chunk being at the front of the list.
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
      if (m_voice == -1 || slot == m_voice)
        if (CDurationChunk* held = event->GetVoiceChunk(slot)) held->AttachTuplet(this);
  }
}

bool CTupletChunkData::IsFirstCoveredInEvent(const CVerticalEventChunk* event) const {
  // The empty test must precede front(), which is undefined on an empty vector.
  return event && !m_covered.empty() && m_covered.front()->GetVe() == event;
}

// The label is stored as given and not derived from the ratio; a caller wanting the usual one gets
// it from FormatTupletLabel.
void CTupletChunkData::SetRatio(int32_t count, int32_t inTheTimeOf, const std::string& label) {
  m_count = count;
  m_inTheTimeOf = inTheTimeOf;
  m_label = label;
}

void CTupletChunkData::SetRatioWithUndo(COperationManager& manager, int32_t count,
                                        int32_t inTheTimeOf, const std::string& label) {
  manager.Apply(new COpTupletSetData(this, count, inTheTimeOf, label));
}

uint32_t CTupletChunkData::GetBracketPitch(int index) const {
  return index == 0 ? m_startHeight : index == 1 ? m_endHeight : 0;
}

void CTupletChunkData::SetBracketPitch(int index, uint32_t word) {
  if (index == 0)
    m_startHeight = word;
  else if (index == 1)
    m_endHeight = word;
}

void CTupletChunkData::SetBracketPitchWithUndo(COperationManager& manager, int index,
                                               uint32_t word) {
  manager.Apply(new COpTupletParam(this, index, word));
}

// Any link on the way to the document may be null, which gives style 0. An option value outside 0
// to 3, such as 7, also falls back to kFlat, so callers get one of the four styles.
int32_t CTupletChunkData::GetBracketStyle() const {
  const CScore* score = GetStaff() ? GetStaff()->GetScore() : nullptr;
  IScoreDocument* document = score ? score->GetDocument() : nullptr;
  const int32_t style = document ? document->GetOptions().GetPrefInt(nv::opt::kTripletAngle) : 0;
  return style >= kFlat && style <= kLabelOnly ? style : kFlat;
}

bool CTupletChunkData::DrawsBothEndsAtStartHeight() const {
  const int32_t style = GetBracketStyle();
  return style == kFlat || style == kLabelOnly;
}

// Any index other than 1 answers the start height. The stored end height is left alone in flat
// styles, so it returns when the style changes back.
uint32_t CTupletChunkData::GetDrawnPitch(int index) const {
  return index == 1 && !DrawsBothEndsAtStartHeight() ? m_endHeight : m_startHeight;
}

void CTupletChunkData::UpdateVoiceFromBracket() {
  if (m_covered.empty()) return;
  // The sum is widened to 64 bits so that two large words cannot wrap. With both heights at the
  // default 0x8801000 the mean is above kMiddleLine, and the highest chunk is chosen.
  const bool below = (int64_t{m_startHeight} + m_endHeight) / 2 < kMiddleLine;
  const CDurationChunk* chosen = m_covered.front();
  for (const CDurationChunk* chunk : m_covered) {
    // The strict comparisons keep the earliest covered chunk on a tie.
    if (below ? chunk->GetBottomPosition() < chosen->GetBottomPosition()
              : chunk->GetTopPosition() > chosen->GetTopPosition())
      chosen = chunk;
  }
  // Set directly, without an undo entry, and the covered list is not collected again here.
  m_voice = chosen->GetVoice();
}

CLongChunk* CTupletChunkData::CreateSegment(ObjectId id) {
  return new CTupletChunk(id, this);
}

void CTupletChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                 const CPasteAssociationsMap* associations,
                                 const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

void CTupletChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                  const CLongChunkData& other) {
  // Another kind of spanner fails the cast and changes nothing. The bracket heights are not
  // copied.
  const auto* tuplet = dynamic_cast<const CTupletChunkData*>(&other);
  if (!tuplet) return;
  SetRatioWithUndo(manager, tuplet->m_count, tuplet->m_inTheTimeOf, tuplet->m_label);
  SetVoiceWithUndo(manager, tuplet->m_voice);
}

bool CTupletChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_TUPLET);
  // Undone last, on the re-created tuplet: what a plain re-creation loses.
  if (manager.GetHistory()) {
    // The ratio and height edits write the values already held: what counts is the undo entry they
    // leave. They must come before the deletion, since undo runs backwards and needs the tuplet
    // re-created first.
    SetVoiceWithUndo(manager, -1);
    SetRatioWithUndo(manager, m_count, m_inTheTimeOf, m_label);
    SetBracketPitchWithUndo(manager, 0, m_startHeight);
    SetBracketPitchWithUndo(manager, 1, m_endHeight);
    HideWithUndo(manager, false);
  }
  // The result is kept so that End closes the step whether or not the deletion succeeded. No
  // member is used after this call.
  const bool result = DeleteMarkersAndSelf(manager);
  manager.End();
  return result;
}

void CTupletChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  // A voice of -1 is written as the byte 0xFF.
  writer.WriteU8(static_cast<uint8_t>(static_cast<int8_t>(m_voice)));
  writer.WriteU16(static_cast<uint16_t>(m_inTheTimeOf));
  writer.WriteU16(static_cast<uint16_t>(m_count));
  writer.WriteStdString(m_label);
  writer.WriteU32(m_startHeight);
  writer.WriteU32(m_endHeight);
}

void CTupletChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  const uint16_t version = reader.GetVersion();
  // An older file has no such byte; reading one anyway would shift all the fields after it. The
  // voice then keeps its value, -1 on a new object.
  if (version >= vaz::kTupletVoice) m_voice = VoiceFromByte(reader.ReadU8());
  m_inTheTimeOf = reader.ReadU16();
  m_count = reader.ReadU16();
  m_label = reader.ReadStdString();
  // Files without heights leave both at what the object holds, kDefaultHeight when new.
  if (version >= vaz::kTupletBracketHeights) {
    m_startHeight = reader.ReadU32();
    m_endHeight = reader.ReadU32();
  }
}
