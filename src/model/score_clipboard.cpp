/*
 * Copies the selection or one staff of a part into a private score and pastes it from there into
 * other scores. Copying writes the part to a VAZ image and reads it back, trims the result, then
 * gives it fresh ids. Pasting merges the copy's text styles into the target, pastes, and
 * afterwards removes the merged styles no pasted text uses; whole-bar pastes do the same with
 * instrument templates. The association map filled during a paste links copied ids to the objects
 * made, and the later steps (style translation, pitch repair, chord joining) depend on it, so it
 * is cleared just before new content goes in.
 */
#include "model/score_clipboard.h"

#include <algorithm>
#include <map>
#include <set>

#include "history/operation_manager.h"
#include "history/score_operations.h"
#include "model/instrument_templates.h"
#include "model/load_ownership.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "notation/clef_chunk.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/midi_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/document_options.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

// The document behind the clipboard's private score: the id counter the
// clipboard objects take their ids from, and default document options. It
// is never shown and keeps no undo history.
class CScoreClipboard::CPrivateDocument : public IScoreDocument, public IPropertiesOwner {
 public:
  CPrivateDocument() {
    DefineDocumentPreferencesTree(*this, {});
    // Done in the constructor body, when both the score and the id counter behind this document
    // exist.
    m_score.SetDocument(this);
  }

  CScore* GetScore() const override { return &m_score; }
  CMidi* GetMidi() const override { return nullptr; }
  CMidiInstrumentList* GetMidiInstrumentList() const override { return nullptr; }
  IMidiServices* GetMidiServices() const override { return nullptr; }
  TObjectIdCounter& GetIdCounter() override { return m_counter; }
  IPropertiesOwner& GetOptions() override { return *this; }
  void SetModifiedFlag(bool) override {}
  bool HasUnsavedChanges() const override { return false; }

 private:
  // Mutable because GetScore is const in the interface yet hands out a score that the clipboard
  // edits.
  mutable CScore m_score;
  TObjectIdCounter m_counter;
};

namespace {

constexpr ChunkTag kClipboardMetaTag = MakeTag("meta");

// Nothing of the music: clefs, meta events, spanner markers and segments.
bool IsFillerChunk(const CMeasureChunk* chunk) {
  const ChunkTag tag = chunk->GetTag();
  return tag == tags::kClef || tag == kClipboardMetaTag || chunk->IsLongChunkEnd() ||
         chunk->IsLongChunk();
}

// A missing measure counts as empty. A measure with a clef and a spanner's end marker is empty
// too, but the same measure with a start marker is not.
bool IsEmptyMeasure(const CMeasure* measure) {
  if (!measure) return true;
  for (const CMeasureChunk* chunk : measure->GetChunks()) {
    if (!IsFillerChunk(chunk)) return false;
    // A spanner starting here keeps its bar.
    const auto* marker = dynamic_cast<const CLongChunkEnd*>(chunk);
    if (marker && marker->IsStartMarker()) return false;
  }
  return true;
}

bool IsEmptyBar(const CSystem* bar) {
  for (int i = 0; i < bar->GetSlotCount(); ++i)
    if (!IsEmptyMeasure(bar->GetMeasure(i))) return false;
  return bar->GetMeasureCount() == 0;
}

bool IsEmptyStaff(const CStaff* staff) {
  for (int i = 0; i < staff->GetMeasureSlotCount(); ++i)
    if (!IsEmptyMeasure(staff->GetMeasure(i))) return false;
  return true;
}

// The first chunk of the measure that is content (no clef, marker, segment
// or meta event); null when none is.
const CMeasureChunk* FirstContent(const CMeasure* measure) {
  if (!measure) return nullptr;
  for (const CMeasureChunk* chunk : measure->GetChunks())
    if (!IsFillerChunk(chunk)) return chunk;
  return nullptr;
}

// A staff's name event never goes into another staff, so it covers no
// range of a paste either.
bool IsStaffNameEvent(const CMeasureChunk* chunk) {
  return chunk->GetTag() == kClipboardMetaTag &&
         chunk->GetSubtype() == CMidiChunk::kStaffNameMetaType;
}

// The first (last) chunk of the measure that a paste carries over; null when
// none does.
const CMeasureChunk* FirstPasted(const CMeasure* measure) {
  // Unlike FirstContent, this accepts clefs, markers and other meta events, since a paste carries
  // them and a replacing paste must clear the range they cover.
  if (!measure) return nullptr;
  for (const CMeasureChunk* chunk : measure->GetChunks())
    if (!IsStaffNameEvent(chunk)) return chunk;
  return nullptr;
}

const CMeasureChunk* LastPasted(const CMeasure* measure) {
  if (!measure) return nullptr;
  const auto& chunks = measure->GetChunks();
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
    if (!IsStaffNameEvent(*it)) return *it;
  return nullptr;
}

// Deletes the spanners whose markers stand outside the measure's events:
// before the first (fromStart) or after the last. Answers whether the
// measure holds an event.
bool TrimMarkersOf(CMeasure& measure, COperationManager& manager, bool fromStart) {
  // The start values lie outside the measure, so any event replaces them and a measure without
  // events is recognised by last still being -1.
  MeasurePos first = kMeasureEnd + 1;
  MeasurePos last = -1;
  for (const CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    first = std::min(first, chunk->GetPosition());
    last = std::max(last, chunk->GetPosition());
  }
  const bool holdsEvent = last >= 0;
  // The scan starts afresh after each deletion, because deleting a spanner changes the chunk list
  // being walked. A deletion that is refused ends the loop; otherwise the same marker would be
  // found forever.
  for (;;) {
    CMeasureChunk* outside = nullptr;
    for (CMeasureChunk* chunk : measure.GetChunks()) {
      if (!chunk->IsLongChunkEnd()) continue;
      const MeasurePos at = chunk->GetPosition();
      // The comparisons are strict: with events at 100 and 300, trimming from the start removes a
      // marker at 50 but keeps one at 100, and leaves one at 400 for the pass from the end.
      // Without events every marker counts as outside.
      if (!holdsEvent || (fromStart ? at < first : at > last)) {
        outside = chunk;
        break;
      }
    }
    if (!outside || !outside->DeleteWithUndo(manager)) break;
  }
  return holdsEvent;
}

}  // namespace

CScoreClipboard::CScoreClipboard() = default;

// Defined here, as the private document's type is complete only in this file and destroying its
// owner needs the complete type.
CScoreClipboard::~CScoreClipboard() {
  ReleaseContent();
}

namespace {

// Every note head of the measures, in bar, event, voice and head order.
void CollectHeads(const std::vector<CMeasure*>& measures, std::vector<CNoteChunk*>& heads) {
  for (const CMeasure* measure : measures) {
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    for (const CVerticalEventChunk* event : events) event->CollectNoteHeads(heads);
  }
}

std::vector<CMeasure*> MeasuresOf(const CPart& part) {
  std::vector<CMeasure*> measures;
  if (const CSystemManager* bars = part.GetSystemManager())
    for (const CSystem* bar : bars->GetSystems())
      for (int slot = 0; slot < bar->GetSlotCount(); ++slot)
        if (CMeasure* measure = bar->GetMeasure(slot)) measures.push_back(measure);
  return measures;
}

bool UnderPercussionClef(const CNoteChunk& head) {
  // The clef is asked for the head's own placement, because an event can span staves with
  // different clefs. A head without an event counts as not under a percussion clef.
  const CVerticalEventChunk* event = head.GetVe();
  return event && event->GetClefFor(head.GetPlacement()).GetKind() == CClefChunk::kPercussion;
}

// The semitones the ottavas over the head move it by.
int32_t OttavaSemitones(const CNoteChunk& head) {
  const CStemChunk* stem = head.GetStem();
  return (stem ? stem->GetOctaveShift() : 0) * 12;
}

// What the head sounds with the ottavas over it left aside: a pasted head
// sounds it under the ottavas where it lands.
int32_t KeyOutsideOttavas(const CNoteChunk& head) {
  // A head sounding 84 under an octave shift of 1 gives 84 - 12 = 72. Pasted where no ottava
  // stands it should sound 72 again, and under another shift of 1 it should sound 84.
  return head.GetSoundingKey() - OttavaSemitones(head);
}

}  // namespace

void CScoreClipboard::ReleaseContent() {
  // The part belongs to the private document's score, so this pointer only refers to it and must
  // not outlive the document. The kept keys go as well, since they are filed under ids of that
  // copy.
  m_part = nullptr;
  m_document.reset();
  m_soundingKeys.clear();
}

// Must run while the copy still has the source's ids, before DropObsoleteObjectsAndRenumber. The
// result is keyed by the copied heads' addresses, which the renumbering does not change.
std::map<const CNoteChunk*, int32_t> CScoreClipboard::SourceKeysOfCopy(const CPart& source) const {
  std::map<const CNoteChunk*, int32_t> keys;
  if (!m_part) return keys;
  std::vector<CNoteChunk*> copied;
  CollectHeads(MeasuresOf(*m_part), copied);
  if (copied.empty()) return keys;
  // The copy was read back with the source's ids; its heads stand without
  // the accidentals of the source's events that were not copied.
  std::map<ObjectId, int32_t> byId;
  std::vector<CNoteChunk*> heads;
  CollectHeads(MeasuresOf(source), heads);
  // Heads under a percussion clef get no entry, so nothing later respells them.
  for (const CNoteChunk* head : heads)
    if (!UnderPercussionClef(*head)) byId.emplace(head->GetId(), KeyOutsideOttavas(*head));
  for (const CNoteChunk* head : copied)
    if (auto it = byId.find(head->GetId()); it != byId.end()) keys.emplace(head, it->second);
  return keys;
}

// The second half of SourceKeysOfCopy: called after the renumbering, it files each key under the
// head's final id. Only heads still in the copy are looked up, so addresses of heads deleted by
// the trimming stay in the given map but are never followed.
void CScoreClipboard::KeepSoundingKeys(const std::map<const CNoteChunk*, int32_t>& keys) {
  m_soundingKeys.clear();
  if (!m_part) return;
  std::vector<CNoteChunk*> copied;
  CollectHeads(MeasuresOf(*m_part), copied);
  for (const CNoteChunk* head : copied)
    if (auto it = keys.find(head); it != keys.end())
      m_soundingKeys.emplace(head->GetId(), it->second);
}

// Gives pasted heads the pitch they had in the source, which can be lost when the accidentals that
// governed them were not copied or when other accidentals govern the place they land in.
void CScoreClipboard::RestoreSoundingKeys(COperationManager& manager) {
  if (m_soundingKeys.empty()) return;
  // The associations run from copied id to made object; turned round, they let each live head of
  // the target measures be looked up by address. Heads that were there before the paste have no
  // entry and are skipped.
  std::map<const CScoreObject*, ObjectId> copiedOf;
  for (const auto& [copied, made] : m_associations.Objects()) copiedOf.emplace(made, copied);
  std::vector<CNoteChunk*> heads;
  CollectHeads(m_associations.TargetMeasures(), heads);
  for (CNoteChunk* head : heads) {
    const auto copied = copiedOf.find(head);
    if (copied == copiedOf.end()) continue;
    const auto key = m_soundingKeys.find(copied->second);
    if (key == m_soundingKeys.end() || UnderPercussionClef(*head)) continue;
    // A kept key of 61 landing under an octave shift of 1 must sound 61 + 12 = 73. A head that
    // already does is left alone, so no needless edit enters the step.
    const int32_t sounding = key->second + OttavaSemitones(*head);
    if (head->GetSoundingKey() != sounding) head->SpellChainForKey(sounding, manager);
  }
}

const CScore* CScoreClipboard::GetScore() const {
  return m_document ? m_document->GetScore() : nullptr;
}

// ---------------------------------------------------------------- copies

bool CScoreClipboard::LoadPartCopy(const CPart& source) {
  // Writing with the selection-only switch and reading the image back yields independent objects,
  // with the selection applied by the same code that writes files.
  CVazWriter writer;
  writer.SetSelectionOnly(true);
  source.Write(writer);
  ScoreObjectList objects;
  if (!ReadBackObjects(writer, objects)) return false;

  // The private document is kept from one copy to the next, so its id counter runs on; only the
  // parts of the previous copy are removed.
  if (!m_document) m_document = std::make_unique<CPrivateDocument>();
  CScore& score = *m_document->GetScore();
  while (score.GetPartCount() > 0) score.RemovePartAt(0);
  // The old copy was deleted with the score's parts. Clearing the pointer now leaves no dangling
  // one behind if no part is found below.
  m_part = nullptr;
  CPart* part = nullptr;
  std::vector<CPart*> dropped;
  for (CScoreObject* object : objects) {
    if (object->GetTag() != tags::kPart) continue;
    // The last part is the copy; any before it is dropped.
    if (part) dropped.push_back(part);
    part = static_cast<CPart*>(object);
    part->AttachToScore(&score);
  }
  LinkObjects(objects);
  SettleOwnership(objects, part ? std::vector<CPart*>{part} : std::vector<CPart*>{}, dropped);
  if (!part) return false;
  score.AddPart(part);
  // Texts and staves of the copy refer to styles and templates by index, so the private score
  // needs the source's tables for these numbers to mean the same. The pastes merge from these
  // tables.
  if (const CScore* from = source.GetScore()) score.CopySettingsFrom(*from);
  m_part = part;
  if (CSystemManager* bars = part->GetSystemManager()) {
    bars->RelinkStaves();
    bars->RenumberBars();
  }
  // Two full passes: every object finishes AfterLoad before the first one releases its references,
  // so no AfterLoad meets an object that has already let go of them.
  for (CScoreObject* object : objects)
    if (object) object->AfterLoad();
  for (CScoreObject* object : objects)
    if (object) object->ReleaseReferences();
  CarryStartClefs(source);
  return true;
}

// A selection that starts after a clef does not contain it, and the copy would then be read in the
// wrong clef. Each staff whose first measure has no clef at its start gets the one in effect there
// in the source.
void CScoreClipboard::CarryStartClefs(const CPart& source) {
  CSystemManager* bars = m_part->GetSystemManager();
  const CSystemManager* from = source.GetSystemManager();
  if (!bars || !from) return;
  COperationManager manager(m_document.get(), nullptr, &m_document->GetIdCounter());
  for (CStaff* staff : bars->GetStaves()) {
    CMeasure* first = staff->GetMeasure(0);
    if (!first || first->GetClefAtStart()) continue;
    // The copy keeps the ids of the source: its first measure is found by id.
    const CMeasure* match = nullptr;
    // Staves are not paired by index but through the id of the first measure, so this too must run
    // before the copy is renumbered. Once a match is found the remaining loops fall through.
    for (const CStaff* candidate : from->GetStaves())
      for (int i = 0; candidate && i < candidate->GetMeasureSlotCount() && !match; ++i)
        if (const CMeasure* measure = candidate->GetMeasure(i))
          if (measure->GetId() == first->GetId()) match = measure;
    const CClefChunk* clef = match ? match->GetStartClef() : nullptr;
    if (!clef) continue;
    if (CClefChunk* copy = InsertClefWithUndo(manager, first, 0, manager.NewObjectId()))
      copy->SetKindWithUndo(manager, clef->GetKind());
  }
  // The staves are linked again so that the clefs just inserted are taken into account.
  bars->RelinkStaves();
}

void CScoreClipboard::TrimSpannerMarkers(COperationManager& manager) {
  CSystemManager* bars = m_part->GetSystemManager();
  // From the front, measures are trimmed up to and including the first that holds an event;
  // earlier ones lose all their markers. The second loop does the same from the back. A staff
  // without events therefore ends up with no markers.
  for (CStaff* staff : std::vector<CStaff*>(bars->GetStaves())) {
    const int count = staff->GetMeasureSlotCount();
    for (int i = 0; i < count; ++i)
      if (CMeasure* measure = staff->GetMeasure(i))
        if (TrimMarkersOf(*measure, manager, true)) break;
    for (int i = count - 1; i >= 0; --i)
      if (CMeasure* measure = staff->GetMeasure(i))
        if (TrimMarkersOf(*measure, manager, false)) break;
  }
}

void CScoreClipboard::TrimEmptyBars(COperationManager& manager) {
  CSystemManager* bars = m_part->GetSystemManager();
  const int count = bars->GetSystemCount();
  // With six bars of which 0, 1 and 5 are empty, first becomes 2 and last 4. When every bar is
  // empty, first becomes 6 and last stays 5.
  int first = 0;
  while (first < count && IsEmptyBar(bars->GetSystem(first))) ++first;
  int last = count - 1;
  while (last >= first && IsEmptyBar(bars->GetSystem(last))) --last;
  // Without a leading bar to remove, or without a bar to keep, there is no clef to carry over.
  if (first > 0 && first <= last) {
    // The clef in effect after the leading bars would be lost with them: the
    // first bar kept starts with a copy of it.
    for (CStaff* staff : bars->GetStaves()) {
      const CMeasure* before = staff->GetMeasure(first - 1);
      CMeasure* kept = staff->GetMeasure(first);
      const CClefChunk* clef = before ? before->GetEndClef() : nullptr;
      if (!clef || !kept) continue;
      // The clef in effect at 0 may come from an earlier measure, which is about to go. Only a
      // clef that stands in the kept measure itself, at position 0, makes the copy unnecessary.
      const CClefChunk* own = kept->GetClefAt(0);
      if (own && own->GetMeasure() == kept && own->GetPosition() == 0) continue;
      const ObjectId id = manager.NewObjectId();
      if (CClefChunk* copy = InsertClefWithUndo(manager, kept, 0, id))
        copy->SetKindWithUndo(manager, clef->GetKind());
    }
  }
  // Trailing bars go first and each loop runs downwards, so the indexes still to be visited stay
  // valid. In the example above bar 5 is deleted here, then bars 1 and 0 below.
  for (int i = count - 1; i > last; --i)
    if (CSystem* bar = bars->GetSystem(i)) bar->Delete(manager);
  // The minimum covers the case of all bars empty: first 6 and last 5 give min(6, 6) - 1 = 5, so
  // bars 5 to 0 all go.
  for (int i = std::min(first, last + 1) - 1; i >= 0; --i)
    if (CSystem* bar = bars->GetSystem(i)) bar->Delete(manager);
}

void CScoreClipboard::DropEmptyStaves(COperationManager& manager) {
  CSystemManager* bars = m_part->GetSystemManager();
  // Walks a copy of the staff list, because deleting a staff changes the original.
  for (CStaff* staff : std::vector<CStaff*>(bars->GetStaves()))
    if (staff && IsEmptyStaff(staff)) staff->Delete(manager, false);
}

void CScoreClipboard::KeepOneStaff(COperationManager& manager, int staffIndex) {
  CSystemManager* bars = m_part->GetSystemManager();
  int wanted = staffIndex;
  for (CStaff* staff : std::vector<CStaff*>(bars->GetStaves())) {
    if (!staff) continue;
    if (staff->GetIndex() == wanted) continue;
    staff->Delete(manager, false);
    // Deleting a staff above the wanted one moves it up by one. For index 2 of four staves: staff
    // 0 goes and wanted becomes 1, the next goes and it becomes 0, the third now has index 0 and
    // stays, and the fourth, at index 1, goes while wanted remains 0.
    if (wanted > 0) --wanted;
  }
}

void CScoreClipboard::DropObsoleteObjectsAndRenumber() {
  ScoreObjectList objects;
  m_part->CollectObjects(objects);
  for (CScoreObject*& object : objects)
    if (object && object->IsObsoleteAfterLoad(nullptr)) object = nullptr;
  objects.clear();
  m_part->CollectObjects(objects);
  // From here on the copy no longer shares ids with its source. Anything that matches the two by
  // id has to be finished by now, and anything filed under the copy's ids has to wait until after
  // this.
  CObjectIdAssigner(m_document->GetIdCounter()).AssignFreshIds(objects);
}

void CScoreClipboard::CopySelection(const CPart& source, bool trimBars, bool dropEmptyStaves) {
  if (!LoadPartCopy(source)) {
    // A failed copy empties the clipboard rather than leaving the previous content to be pasted by
    // mistake.
    ReleaseContent();
    return;
  }
  const std::map<const CNoteChunk*, int32_t> keys = SourceKeysOfCopy(source);
  COperationManager manager(m_document.get(), nullptr, &m_document->GetIdCounter());
  // Goes before the bar and staff trimming: a start marker makes a measure count as not empty, so
  // a stray one would keep a bar or staff that has no music.
  TrimSpannerMarkers(manager);
  if (trimBars) TrimEmptyBars(manager);
  if (dropEmptyStaves) DropEmptyStaves(manager);
  DropObsoleteObjectsAndRenumber();
  KeepSoundingKeys(keys);
  const CSystemManager* bars = m_part->GetSystemManager();
  // When trimming leaves no bar or no staff the clipboard becomes empty, so Paste and PasteAt find
  // no part and do nothing.
  if (!bars || bars->GetSystemCount() == 0 || bars->GetStaffCount() == 0) ReleaseContent();
}

void CScoreClipboard::CopyStaff(const CPart& source, bool trimBars, int staffIndex) {
  if (!LoadPartCopy(source)) {
    ReleaseContent();
    return;
  }
  const std::map<const CNoteChunk*, int32_t> keys = SourceKeysOfCopy(source);
  COperationManager manager(m_document.get(), nullptr, &m_document->GetIdCounter());
  // Bars are trimmed while all staves are still present, so music in another staff keeps a bar
  // even where the wanted staff is empty in it.
  if (trimBars) TrimEmptyBars(manager);
  KeepOneStaff(manager, staffIndex);
  DropObsoleteObjectsAndRenumber();
  KeepSoundingKeys(keys);
}

void CScoreClipboard::ExpandMultiRests() {
  if (!m_part) return;
  COperationManager manager(m_document.get(), nullptr, &m_document->GetIdCounter());
  m_part->ExpandMultiRests(manager);
}

// ---------------------------------------------------------------- tables

CScoreClipboard::TStyleMerge CScoreClipboard::MergeTextStyles(CScore& target,
                                                              COperationManager& manager) const {
  TStyleMerge merge;
  // The old size marks the border in the merged table: indexes below it are the target's own
  // styles, those from it on were added by this merge. The map leads from the copy's style index
  // to the index in the merged table.
  merge.oldCount = target.GetTextStyles().GetSize();
  const CScore* own = GetScore();
  if (!own) return merge;
  CETextStyleMgr merged = target.GetTextStyles();
  merged.MergeStyles(own->GetTextStyles(), merge.map);
  // The target's table is changed only when it grew, so a paste whose styles are all known to the
  // target adds no edit here.
  if (merged.GetSize() != merge.oldCount) target.ChangeTextStylesUndoable(manager, merged, {});
  return merge;
}

// The pasted texts take the target's styles; of the styles the merge added
// only those they use stay.
void CScoreClipboard::CompactTextStyles(CScore& target, COperationManager& manager,
                                        const TStyleMerge& merge) const {
  // The associations may name objects the paste deleted again (a pasted
  // clef that repeated the one in effect): the live texts of the score are
  // looked up among them, never the other way round.
  std::set<const CScoreObject*> pasted;
  for (const auto& [copiedId, object] : m_associations.Objects()) pasted.insert(object);
  std::vector<CTextChunk*> texts;
  for (const CPart* part : target.GetParts())
    for (const CSystem* bar : part->GetSystemManager()->GetSystems())
      for (int i = 0; i < bar->GetSlotCount(); ++i)
        if (const CMeasure* measure = bar->GetMeasure(i))
          for (CMeasureChunk* chunk : measure->GetChunks())
            if (chunk->GetTag() == tags::kText && pasted.count(chunk))
              texts.push_back(static_cast<CTextChunk*>(chunk));
  // A style index outside the map, including every index when the map is empty, becomes style 0.
  auto merged = [&merge](int style) {
    return style >= 0 && static_cast<size_t>(style) < merge.map.size()
               ? merge.map[static_cast<size_t>(style)]
               : 0;
  };
  std::set<int> used;
  // The pasted texts still carry the copy's style numbers here; this method is what translates
  // them. It therefore has to run once after each paste, even when the merge added no style, and a
  // second run would translate numbers already translated.
  for (const CTextChunk* text : texts) used.insert(merged(text->GetTextBlock().style));
  const CETextStyleMgr& table = target.GetTextStyles();
  CETextStyleMgr compact = table;
  compact.SetSize(merge.oldCount);
  std::map<int, int> final;
  // With five old styles and added ones at 5, 6 and 7, of which only 5 and 7 are used, the compact
  // table keeps 5 at 5 and moves 7 to 6. Styles below the old count get no entry and keep their
  // number.
  for (int i = merge.oldCount; i < table.GetSize(); ++i)
    if (used.count(i)) final[i] = compact.Add(table[i]);
  for (CTextChunk* text : texts) {
    TTextBlock block = text->GetTextBlock();
    int style = merged(block.style);
    if (auto it = final.find(style); it != final.end()) style = it->second;
    if (style == block.style) continue;
    block.style = style;
    text->SetTextWithUndo(&manager, block);
  }
  // The table shrinks last, once no pasted text refers to an index that the compact table lacks.
  if (compact.GetSize() != table.GetSize()) target.ChangeTextStylesUndoable(manager, compact, {});
}

void CScoreClipboard::CompactTemplates(CScore& target, CSystemManager& part,
                                       COperationManager& manager, int oldCount) const {
  const CInstrumentTemplates& table = target.GetInstrumentTable();
  if (table.GetCount() == oldCount) return;
  std::set<int> used;
  // Unlike the texts, the pasted staves already hold indexes of the merged table, so they are
  // compared directly. Looking at this part alone is enough: the added templates came in with this
  // paste, and no other part can use them yet.
  for (const CStaff* staff : part.GetStaves())
    if (staff) used.insert(staff->GetTemplate());
  CInstrumentTemplates compact = table;
  compact.Truncate(oldCount);
  std::map<int, int> final;
  // With 10 old templates and 3 added, of which a staff uses only 12, the table ends with 11
  // entries and 12 is remapped to 10.
  for (int i = oldCount; i < table.GetCount(); ++i)
    if (used.count(i)) final[i] = compact.Add(table, i);
  part.RemapTemplates(manager, final);
  manager.Apply(new COpScoreVoicesChange(&target, compact));
}

// ---------------------------------------------------------------- pastes

bool CScoreClipboard::Paste(CSystemManager& target, int barIndex, COperationManager& manager,
                            bool replace) {
  if (!m_part) return false;
  m_associations.Clear();
  m_options.pasteHiddenMeasures = false;
  m_options.barAttributes = true;
  // Without replace, the insert and replace options keep whatever they were last set to, for
  // instance by the paste dialog.
  if (replace) {
    m_options.insert = false;
    m_options.replace = true;
  }
  const IPropertiesOwner* program = GetProgramOptions();
  const bool ask =
      m_showDialog && m_pAsker && program && program->GetPrefBool(nv::opt::kShowPasteOptions);
  // Asked before the undo step opens, so declining leaves the target score untouched.
  if (ask && !m_pAsker->AskPasteOptions(*this)) return false;
  PasteSystems(target, barIndex, manager, m_options);
  return true;
}

void CScoreClipboard::PasteSystems(CSystemManager& target, int barIndex, COperationManager& manager,
                                   TPasteOptions& options) {
  CPart* targetPart = target.GetPart();
  CScore* score = targetPart ? targetPart->GetScore() : nullptr;
  if (!m_part || !score) return;
  // Table changes, pasted bars, compaction and chord joining all fall between Begin and End, so
  // one undo takes them back together.
  manager.Begin(IDS_PASTE);
  const int oldTemplates = score->GetInstrumentTable().GetCount();
  CInstrumentTemplates templates = score->GetInstrumentTable();
  std::vector<int> templateMap;
  templates.Merge(GetScore()->GetInstrumentTable(), templateMap);
  if (templates.GetCount() != oldTemplates)
    manager.Apply(new COpScoreVoicesChange(score, templates));
  // The option array has a fixed size, so slots beyond the merge result, or with a negative entry,
  // map to themselves: a result of {0, 12, -1} gives 0, 12, 2, 3 and so on.
  for (int i = 0; i < TPasteOptions::kTemplateCount; ++i)
    options.templateMap[static_cast<size_t>(i)] =
        static_cast<size_t>(i) < templateMap.size() && templateMap[static_cast<size_t>(i)] >= 0
            ? templateMap[static_cast<size_t>(i)]
            : i;
  const TStyleMerge styles = MergeTextStyles(*score, manager);

  m_associations.Clear();
  ScoreObjectList pasted;
  std::set<int> usedStyles;
  options.pastedObjects = &pasted;
  options.usedTextStyles = &usedStyles;
  m_part->GetSystemManager()->PasteTo(target, barIndex, manager, &m_associations, options);
  // The options usually are the clipboard's own and outlive this call, while both collections are
  // locals; the pointers must be cleared before they go out of scope.
  options.pastedObjects = nullptr;
  options.usedTextStyles = nullptr;

  CompactTemplates(*score, target, manager, oldTemplates);
  CompactTextStyles(*score, manager, styles);
  // Timings are recomputed before the joining, which then only has to retime the bars it changes.
  target.RecomputeTimings();
  JoinPastedEvents(manager);
  manager.End();
}

// Lets pasted events join the chords already standing at their place; answers whether any did. All
// pasted ids are gathered first, so that each join can tell pasted events from those that were
// there before.
bool CScoreClipboard::JoinPastedEvents(COperationManager& manager) {
  std::set<ObjectId> pasted;
  for (const CPasteAssociationsMap::TPastedEvent& noted : m_associations.PastedEvents())
    pasted.insert(noted.id);
  std::vector<CSystem*> retimed;
  for (const CPasteAssociationsMap::TPastedEvent& noted : m_associations.PastedEvents()) {
    // Looked up by id in the noted measure rather than through a kept pointer, because the event
    // may have been deleted since it was noted; it is then skipped.
    auto* event = dynamic_cast<CVerticalEventChunk*>(noted.measure->FindChunkById(noted.id));
    if (!event || event->GetMeasure() != noted.measure ||
        !event->JoinChordStandingHere(manager, pasted))
      continue;
    // The copied event no longer has a counterpart of its own, so later lookups must not find one.
    m_associations.Forget(noted.copied);
    if (CSystem* bar = noted.measure->GetBar();
        bar && std::find(retimed.begin(), retimed.end(), bar) == retimed.end())
      retimed.push_back(bar);
  }
  // Each bar is retimed once, after all joins, however many of its events were joined.
  for (CSystem* bar : retimed) bar->RecomputeTiming();
  return !retimed.empty();
}

int CScoreClipboard::PasteAt(CMeasure& target, MeasurePos position, COperationManager& manager,
                             bool replace) {
  if (!m_part) return 0;
  // Set in both directions, so a replace left on by an earlier paste does not carry over. Bar
  // attributes stay behind because the content lands inside existing bars.
  m_options.replace = replace;
  m_options.pasteHiddenMeasures = false;
  m_options.barAttributes = false;
  PasteAtPosition(target, position, manager, m_options);
  return 1;
}

void CScoreClipboard::PasteAtPosition(CMeasure& target, MeasurePos position,
                                      COperationManager& manager, TPasteOptions& options) {
  CScore* score = target.GetScore();
  CSystemManager* targetBars = target.GetSystemManager();
  if (!score || !targetBars) return;
  manager.Begin(IDS_PASTE);
  const TStyleMerge styles = MergeTextStyles(*score, manager);
  if (m_part) {
    m_associations.Clear();
    const CSystemManager& bars = *m_part->GetSystemManager();
    // Where the content starts: the earliest content of the first bar that
    // has any; each bar before it stands for a whole measure of lead.
    int leadingBars = 0;
    MeasurePos contentStart = 0;
    // A bar counts as lead only if no staff has content in it. Within the first bar that has some,
    // the smallest position over all staves is taken, so the staves keep their offsets to one
    // another.
    for (const CSystem* bar : bars.GetSystems()) {
      bool found = false;
      for (int i = 0; i < bar->GetSlotCount(); ++i)
        if (const CMeasureChunk* chunk = FirstContent(bar->GetMeasure(i))) {
          contentStart =
              found ? std::min(contentStart, chunk->GetPosition()) : chunk->GetPosition();
          found = true;
        }
      if (found) break;
      ++leadingBars;
    }
    CMeasure* first = &target;
    // Goes back one measure for each leading bar. If the target has too few measures before it,
    // first becomes null and no music is pasted.
    for (int i = 0; i < leadingBars && first; ++i) first = first->GetPrevMeasure();
    if (first) {
      const TPasteFilter filter = TPasteFilter::From(options);
      // With one leading bar and content starting at 200, a paste at 500 starts one measure
      // earlier with a shift of 300; the content then lands at 200 + 300 = 500 of the target
      // measure. The shift is negative when the content starts later in its bar than the paste
      // position.
      const int64_t shift = int64_t{position} - contentStart;
      const int firstBar = first->GetBarIndex();
      int targetStaff = target.GetStaff() ? target.GetStaff()->GetIndex() : 0;
      // Copied staves go to the target's staff and those below it, in order; copied staves that
      // run past the last target staff are left out.
      for (int s = 0; s < bars.GetStaffCount() && targetStaff < targetBars->GetStaffCount();
           ++s, ++targetStaff) {
        const CStaff* staff = bars.GetStaff(s);
        CStaff* into = targetBars->GetStaff(targetStaff);
        CMeasure* base = into ? into->GetMeasure(firstBar) : nullptr;
        if (!staff || !base) continue;
        const int count = staff->GetMeasureSlotCount();
        if (options.replace) {
          // From the staff's first chunk to its last, moved by the shift.
          int firstWith = -1;
          const CMeasureChunk* firstChunk = nullptr;
          for (int i = 0; i < count && !firstChunk; ++i)
            if ((firstChunk = FirstPasted(staff->GetMeasure(i)))) firstWith = i;
          if (firstChunk) {
            // A last measure holding nothing ends the range at its start.
            const CMeasureChunk* lastChunk = LastPasted(staff->GetMeasure(count - 1));
            const MeasurePos lastPosition = lastChunk ? lastChunk->GetPosition() : 0;
            // Both ends are counted from the start of the base measure. With two measures, the
            // first chunk at 100, the last at 400 and a shift of 200, the range runs from 300 to
            // kMeasureEnd + 600.
            int64_t from = firstChunk->GetPosition() + int64_t{kMeasureEnd} * firstWith + shift;
            int64_t to = int64_t{kMeasureEnd} * (count - 1) + lastPosition + shift;
            for (CMeasure* clear = base; clear && to >= 0; clear = clear->GetNextMeasure()) {
              // Clears the part of the range in this measure, then moves the range back by one
              // measure for the next. In the example the base is cleared from 300 to its end and
              // the next measure from 0 to 600. A start still beyond this measure's end skips it.
              if (to >= 0 && from <= kMeasureEnd)
                clear->DeleteRange(manager, 0, static_cast<MeasurePos>(std::max<int64_t>(from, 0)),
                                   static_cast<MeasurePos>(std::min<int64_t>(to, kMeasureEnd)),
                                   false, false);
              from -= kMeasureEnd;
              to -= kMeasureEnd;
            }
          }
        }
        for (int i = 0; i < count; ++i)
          if (const CMeasure* measure = staff->GetMeasure(i))
            measure->PasteTo(*base, manager, &m_associations, &filter,
                             static_cast<MeasurePos>(shift + int64_t{kMeasureEnd} * i));
        // The markers are placed from the measure where each copied
        // measure's start landed, by what is left of the shift.
        const int64_t remainder = ((shift % kMeasureEnd) + kMeasureEnd) % kMeasureEnd;
        // Follows the pasting of all measures of the staff, as it works from where they landed.
        staff->PasteSpannersTo(*into, manager, &m_associations, &filter,
                               static_cast<MeasurePos>(remainder));
      }
      targetBars->RecomputeTimings();
      // Comes after the new timings and before the joining, which forgets the associations of the
      // events it joins.
      RestoreSoundingKeys(manager);
      JoinPastedEvents(manager);
    }
  }
  CompactTextStyles(*score, manager, styles);
  manager.End();
}

// Opens no undo step of its own, unlike the other pastes, so its edits belong to the step the
// caller has open.
void CScoreClipboard::PasteStaff(CStaff& target, COperationManager& manager, TPasteOptions& options,
                                 int barIndex) {
  CSystemManager* targetBars = target.GetSystemManager();
  CScore* score = targetBars && targetBars->GetPart() ? targetBars->GetPart()->GetScore() : nullptr;
  if (!score) return;
  const TStyleMerge styles = MergeTextStyles(*score, manager);
  if (m_part && m_part->GetSystemManager()->GetStaffCount() > 0) {
    m_associations.Clear();
    // Only the first copied staff is used, which suits content made by CopyStaff; further staves
    // are ignored.
    m_part->GetSystemManager()->GetStaff(0)->PasteTo(target, manager, &m_associations, options,
                                                     barIndex);
    targetBars->RecomputeTimings();
  }
  CompactTextStyles(*score, manager, styles);
}
