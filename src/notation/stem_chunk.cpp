/*
 * Manages the stem of a chord: its note heads, sorted by pitch, its articulation bytes, its
 * height, and its links to beam, tremolo, ottavas and covering spans. Changes to the heads restore
 * the sort order and the cached outer pitches before the heads are laid out. The methods ending in
 * WithUndo hand operations to the manager, while the plain setters change the stem directly.
 * Loading goes in steps: ReadBody keeps ids, Link turns them into pointers, and RepairAfterLink
 * drops heads and a tremolo that do not name this stem in return. AcceptsTool answers which
 * palette tools apply in the current mode.
 */
#include "notation/stem_chunk.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/note_head_operations.h"
#include "history/operation_manager.h"
#include "history/stem_operations.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/all8_chunk_data.h"
#include "notation/beam_chunk_data.h"
#include "notation/covered_stems.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

// The program's default of a percentage byte; the built-in value without
// options.
int8_t OptionPercent(int32_t option, int8_t fallback) {
  const IPropertiesOwner* options = GetProgramOptions();
  // Missing options read as -1 and so take the same path as a negative setting. A setting of 0 is
  // a real value and is kept.
  const int32_t value = options ? options->GetSettingInt(option) : -1;
  return static_cast<int8_t>(value >= 0 ? value : fallback);
}

// The bytes below this count carry the side in their sign: negative above, positive below, zero
// for no mark. The four loops over them rely on that.
constexpr size_t kMarkBytes = 7;  // staccato .. inverted mordent

}  // namespace

// ---------------------------------------------------------------- articulations

void TStemArticulations::Reset() {
  // A reset record is not all zero: the three percentages are filled in again from the options,
  // after the fill that would otherwise wipe them.
  bytes.fill(0);
  bytes[kStaccatoLength] = OptionPercent(nv::opt::kStemArticulation1, 50);
  bytes[kTenutoLength] = OptionPercent(nv::opt::kStemArticulation2, 30);
  bytes[kAccentStrength] = OptionPercent(nv::opt::kStemArticulation3, 25);
}

uint8_t TStemArticulations::OrnamentAccidentalCode(int8_t value) {
  switch (value) {
    case 1: return 0x80;
    case 2: return 0x20;
    case 3: return 0x08;
    default: return 0;
  }
}

bool TStemArticulations::AnyAbove() const {
  for (size_t i = 0; i < kMarkBytes; ++i)
    if (bytes[i] < 0) return true;
  // Bowing is stored as -1 or -2 and sforzato as 1 or 2, yet both sit above. So bowing is tested
  // by its sign and sforzato by being set at all.
  return bytes[kBowing] < 0 || bytes[kSforzato] != 0;
}

bool TStemArticulations::AnyBelow() const {
  // Bowing and sforzato have no form below the stem, so their bytes are not looked at here.
  for (size_t i = 0; i < kMarkBytes; ++i)
    if (bytes[i] > 0) return true;
  return false;
}

void TStemArticulations::ClearAbove() {
  for (size_t i = 0; i < kMarkBytes; ++i)
    if (bytes[i] < 0) bytes[i] = 0;
  // These two are cleared whatever their value, which leaves AnyAbove false afterwards. Marks
  // below keep their positive bytes.
  bytes[kBowing] = 0;
  bytes[kSforzato] = 0;
}

void TStemArticulations::ClearBelow() {
  for (size_t i = 0; i < kMarkBytes; ++i)
    if (bytes[i] > 0) bytes[i] = 0;
}

bool TStemArticulations::SameValues(const TStemArticulations& other) const {
  // Stops before the layout flag, so two records that differ just in that flag count as equal.
  return std::equal(bytes.begin(), bytes.begin() + kLayoutFlag, other.bytes.begin());
}

// ---------------------------------------------------------------- life

CStemChunk::CStemChunk(ObjectId id, int32_t code, int32_t dots)
    : CDurationChunk(tags::kStem, id, code, dots), m_height(code >= 3 ? kDefaultHeight : 0) {
  // A code below 3 starts with height 0, matching GetStemHeight, which reports 0 for such codes.
  // The percentages are taken from the options at this moment; a later change of the options does
  // not reach a stem that already exists.
  m_articulations.Reset();
  ClearColumns();
}

CStemChunk::~CStemChunk() {
  // The measure may be going too: the beam is not rebuilt here.
  if (m_pBeam) m_pBeam->ForgetStem(this);
  if (m_pTremolo) m_pTremolo->ForgetStem(this);
  // Walks a copy, because a span may call DetachCoveringSpan while it lets go of the stem, and
  // that would change the list under the loop.
  for (CLongChunkData* span : std::vector<CLongChunkData*>(m_coveringSpans.Get()))
    span->RemoveCoveredStem(this);
  std::vector<CNoteChunk*> notes;
  // The stem owns its heads. The list is emptied and the back link cut before a head is deleted,
  // so a head being destroyed finds no half-destroyed stem to call.
  notes.swap(m_notes);
  for (CNoteChunk* note : notes) {
    note->SetStemLink(nullptr);
    delete note;
  }
}

bool IsStemDown(const CStemChunk& stem) {
  // Height 0 counts as down, so a stem with a duration code below 3 also reports down.
  return stem.GetStemHeight() < 1;
}

// ---------------------------------------------------------------- note heads

CNoteChunk* CStemChunk::GetNoteAt(int index) const {
  return index >= 0 && index < GetNoteCount() ? m_notes[static_cast<size_t>(index)] : nullptr;
}

int CStemChunk::GetNoteIndex(const CNoteChunk* note) const {
  auto it = std::find(m_notes.begin(), m_notes.end(), note);
  return it == m_notes.end() ? -1 : static_cast<int>(it - m_notes.begin());
}

CNoteChunk* CStemChunk::GetNextNote(const CNoteChunk* note) const {
  // Null starts the walk and null ends it: with heads A and B, the calls go null, A, B, null. A
  // head that is not on this stem also gives null, which ends a loop rather than restarting it.
  if (!note) return m_notes.empty() ? nullptr : m_notes.front();
  const int index = GetNoteIndex(note);
  return index < 0 ? nullptr : GetNoteAt(index + 1);
}

CNoteChunk* CStemChunk::FindNoteByPitch(uint32_t pitch) const {
  // Compares the whole pitch value, placement bits included, so the same step written with another
  // placement does not match.
  for (CNoteChunk* note : m_notes)
    if (note->GetPitch() == pitch) return note;
  return nullptr;
}

CNoteChunk* CStemChunk::FindNoteBySoundingKey(int32_t key) const {
  for (CNoteChunk* note : m_notes)
    if (note->GetChainSoundingKey(false) == key) return note;
  return nullptr;
}

CNoteChunk* CStemChunk::AddNoteHead(ObjectId id, uint32_t pitch) {
  auto* note = new CNoteChunk(id, pitch);
  note->AttachToStem(this);
  return note;
}

void CStemChunk::InsertSorted(CNoteChunk* note) {
  // The list must be sorted on entry. A head equal in pitch to one already there goes after it: 12
  // put into 10, 12, 14 lands between the old 12 and 14. Nothing here looks for the same head
  // twice; AddNote and Link check that first.
  auto at = std::upper_bound(
      m_notes.begin(), m_notes.end(), note->GetPitch(),
      [](uint32_t pitch, const CNoteChunk* other) { return pitch < other->GetPitch(); });
  m_notes.insert(at, note);
  RefreshOuterPitches();
}

void CStemChunk::AddNote(CNoteChunk* note) {
  // Null and a head already on the stem are ignored, so a repeated call neither duplicates the
  // head nor marks the measure changed.
  if (!note || GetNoteIndex(note) >= 0) return;
  note->SetStemLink(this);
  InsertSorted(note);
  LayoutNoteHeads();
  // A head with an accidental changes what is in effect after it; any
  // other head just reads it.
  CMeasure* measure = GetMeasure();
  if (measure && note->GetAccidental() != 0) {
    measure->UpdatePitches();
  } else if (CVerticalEventChunk* ve = GetVe()) {
    // A head written in a neighbouring staff reads that staff's table.
    ve->GetOrCreateVisitor(note->GetPlacement());
    note->UpdateStep();
    note->UpdateAlteration();
  }
  // Marked last, once the pitches and accidentals are settled, whichever branch above ran.
  if (measure) measure->MarkMidiChanged();
}

void CStemChunk::RemoveNote(CNoteChunk* note) {
  auto it = std::find(m_notes.begin(), m_notes.end(), note);
  if (it == m_notes.end()) return;
  // The head is taken off but not deleted: after this call the stem no longer owns it and the
  // caller has to place or free it. A head of another stem has already led to the return above.
  m_notes.erase(it);
  note->SetStemLink(nullptr);
  RefreshOuterPitches();
  LayoutNoteHeads();
  // An accidental that goes changes the accidentals in effect after it.
  CMeasure* measure = GetMeasure();
  if (measure && note->GetAccidental() != 0) measure->UpdatePitches();
  if (measure) measure->MarkMidiChanged();
}

void CStemChunk::SortNotesAndRelayout() {
  // For use after pitches were changed in place. The sort is stable, so heads of equal pitch keep
  // their order.
  std::stable_sort(m_notes.begin(), m_notes.end(), [](const CNoteChunk* a, const CNoteChunk* b) {
    return a->GetPitch() < b->GetPitch();
  });
  RefreshOuterPitches();
  LayoutNoteHeads();
  Relayout();
}

void CStemChunk::RefreshOuterPitches() {
  // Takes the ends of the list as lowest and highest, which holds just while it is sorted. An
  // empty stem gives 0 for both.
  m_bottomPitch = m_notes.empty() ? 0 : m_notes.front()->GetPitch();
  m_topPitch = m_notes.empty() ? 0 : m_notes.back()->GetPitch();
}

// ---------------------------------------------------------------- heights

int32_t CStemChunk::GetStemHeight() const {
  if (GetDurationCode() < 3) return 0;
  // The beam's height wins once the beam has set one; until then the stem's own height is used.
  // That own height stays stored while the stem is beamed, so it applies again when the beam is
  // gone.
  if (m_pBeam && m_beamHeight != kNoBeamHeight) return m_beamHeight;
  return m_height;
}

void CStemChunk::SetStemHeight(int32_t height) {
  // On a stem whose beam has set a height, this changes the stored value but not what
  // GetStemHeight returns.
  m_height = height;
  LayoutNoteHeads();
}

void CStemChunk::SetStemHeightWithUndo(COperationManager& manager, int32_t height) {
  // Without a history there is nothing to undo, so the height is set directly and no operation is
  // created.
  if (!manager.GetHistory()) {
    SetStemHeightDirect(this, height);
    return;
  }
  manager.Apply(new COpStemHeight(this, height));
}

void CStemChunk::FlipWithUndo(COperationManager& manager, bool force) {
  // Flipping negates the stored height, so 700 becomes -700 and 0 stays 0. With force the beam is
  // ignored, which is what ends the recursion from the loop below after one level.
  if (force || !m_pBeam) {
    SetStemHeightWithUndo(manager, -m_height);
    return;
  }
  // The first stem of a beam turns the whole beam over; the others stay.
  CBeamChunkData* beam = m_pBeam;
  // When several stems of one beam are flipped in turn, just the first one acts. Without this the
  // beam would be turned over once per stem, and an even number of turns would cancel out.
  if (beam->GetFirstStem() != this) return;
  // Works on a copy, so the loop does not depend on the beam leaving its list alone during the
  // edits.
  for (CStemChunk* stem : std::vector<CStemChunk*>(beam->GetStems()))
    stem->FlipWithUndo(manager, true);
  beam->MirrorPitchesWithUndo(manager);
  beam->LayoutSegments();
}

void CStemChunk::ToggleHalfBeamWithUndo(COperationManager& manager) {
  SetPropertyWithUndo(manager, kPropHalfBeam, m_halfBeam ? 0 : 1);
}

// ---------------------------------------------------------------- articulations

void CStemChunk::SetArticulations(const TStemArticulations& record) {
  // The layout flag belongs to this stem and not to the incoming record, so it is saved and put
  // back around the assignment.
  const int8_t layout = m_articulations[TStemArticulations::kLayoutFlag];
  m_articulations = record;
  m_articulations[TStemArticulations::kLayoutFlag] = layout;
  // The MIDI groups that play the articulations follow once the MIDI side
  // makes them; until then the measure is rebuilt from the record.
  if (CMeasure* measure = GetMeasure()) measure->UpdatePitches();
}

void CStemChunk::SetArticulationsWithUndo(COperationManager& manager,
                                          const TStemArticulations& record) {
  manager.Apply(new COpStemArticulationChg(this, record));
}

void CStemChunk::SetArticulationWithUndo(COperationManager& manager, int32_t type, bool above) {
  using A = TStemArticulations;
  // Starts from the present record, so marks that the chosen type does not touch survive the edit.
  TStemArticulations record = m_articulations;
  const int8_t v = above ? -1 : 1;
  switch (type) {
    case 1: record[A::kStaccato] = v; break;
    case 2: record[A::kTenuto] = v; break;
    case 3: record[A::kAccent] = v; break;
    case 4: record[A::kSoftAccent] = v; break;
    case 5:
    case 6:
    case 7:
    // Types 5 to 8 become tremolo values 1 to 4: type 7 stores 3. A new tremolo replaces the old
    // one, and the side plays no part.
    case 8: record[A::kTremolo] = static_cast<int8_t>(type - 4); break;
    // The two bowings are negative even when the caller asks for below, since AnyAbove recognises
    // them by that sign.
    case 9: record[A::kBowing] = -1; break;
    case 10: record[A::kBowing] = -2; break;
    case 11: record[A::kSforzato] = 2; break;
    case 12: record[A::kSforzato] = 1; break;
    case 13:
    case 14:
    case 15: {
      // One ornament at a time, without the accidentals of another.
      record[A::kTurn] = record[A::kMordent] = record[A::kInvertedMordent] = 0;
      record[A::kOrnamentAbove] = record[A::kOrnamentBelow] = 0;
      const size_t which = type == 13 ? A::kTurn : type == 14 ? A::kMordent : A::kInvertedMordent;
      record[which] = v;
      break;
    }
    // An unknown type leaves before Begin, so no empty step is opened.
    default: return;
  }
  manager.Begin(IDS_CHANGE_ARTICULATION);
  SetArticulationsWithUndo(manager, record);
  manager.End();
}

// ---------------------------------------------------------------- spanners

void CStemChunk::SetBeam(CBeamChunkData* beam) {
  // The old beam is left before the new one is joined, and m_pBeam is set before AddStem runs. If
  // the beam calls back with itself, this test returns at once instead of looping.
  if (beam == m_pBeam) return;
  if (m_pBeam) m_pBeam->RemoveStem(this);
  m_pBeam = beam;
  if (beam) beam->AddStem(this);
  LayoutNoteHeads();
}

bool CStemChunk::IsFirstInBeam() const {
  return m_pBeam && m_pBeam->GetFirstStem() == this;
}

bool CStemChunk::IsLongTremoloStart() const {
  return m_pTremolo && m_pTremolo->GetFirstStem() == this;
}

CDurationChunk* CStemChunk::GetLongTremoloPartner() const {
  if (!m_pTremolo) return nullptr;
  return m_pTremolo->GetFirstStem() == this ? m_pTremolo->GetSecondStem()
                                            : m_pTremolo->GetFirstStem();
}

void CStemChunk::CollectAttachedSpanMarkers(std::vector<TAttachedMarker>& markers,
                                            bool starts) const {
  CDurationChunk::CollectAttachedSpanMarkers(markers, starts);
  const CVerticalEventChunk* event = GetVe();
  if (!event) return;
  // Compares vertical events, not stems, so a covered stem that shares its event with the first or
  // last one reports the marker too. The number of covered stems goes along with the marker.
  for (const CLongChunkData* span : m_coveringSpans)
    if (const CCoveredStems* covered = span->GetCoveredStemSet())
      if ((starts ? covered->GetFirstEvent() : covered->GetLastEvent()) == event)
        markers.push_back(
            {starts ? span->GetStartMarker() : span->GetEndMarker(), covered->Get().size()});
}

void CStemChunk::AttachCoveringSpan(CLongChunkData* span) {
  if (span) m_coveringSpans.AddOnce(span);
}

void CStemChunk::DetachCoveringSpan(CLongChunkData* span) {
  m_coveringSpans.Remove(span);
}

void CStemChunk::AttachOttava(CAll8ChunkData* ottava) {
  if (ottava) m_ottavas.AddOnce(ottava);
}

void CStemChunk::DetachOttava(CAll8ChunkData* ottava) {
  m_ottavas.Remove(ottava);
}

int32_t CStemChunk::GetOctaveShift() const {
  int32_t shift = 0;
  // Overlapping ottavas add up; a stem under none gets 0.
  for (const CAll8ChunkData* ottava : m_ottavas) shift += ottava->GetOctaveShift();
  return shift;
}

CDurationChunk* CStemChunk::GetTiedStem(int32_t direction) const {
  // Direction 0 follows the ties coming in, other values the ties going out. Untied heads are
  // skipped, but the tied ones must agree: two heads tied to stem X and one untied give X, while
  // one tied to X and one to Y give null. A tie whose other head or stem is missing gives null as
  // well.
  CStemChunk* found = nullptr;
  for (const CNoteChunk* note : m_notes) {
    const CTieChunkData* tie = direction == 0 ? note->GetTieIn() : note->GetTieOut();
    if (!tie) continue;
    const CNoteChunk* other = direction == 0 ? tie->GetFirstNote() : tie->GetSecondNote();
    CStemChunk* stem = other ? other->GetStem() : nullptr;
    if (!stem || (found && found != stem)) return nullptr;
    found = stem;
  }
  return found;
}

bool CStemChunk::IsGrace() const {
  return GetVe() && GetVe()->IsGrace();
}

// ---------------------------------------------------------------- properties

int32_t CStemChunk::GetProperty(int32_t index) const {
  switch (index) {
    case kPropHalfBeam: return m_halfBeam;
    case kPropStaccatoLength: return m_articulations[TStemArticulations::kStaccatoLength];
    case kPropTenutoLength: return m_articulations[TStemArticulations::kTenutoLength];
    case kPropAccentStrength: return m_articulations[TStemArticulations::kAccentStrength];
    default: return CDurationChunk::GetProperty(index);
  }
}

void CStemChunk::SetProperty(int32_t index, int32_t value) {
  switch (index) {
    // The four properties handled here are just stored: no relayout and no MIDI mark follow from
    // this method. The percentages are narrowed to a signed byte, so a value above 127 does not
    // survive.
    case kPropHalfBeam: m_halfBeam = value; break;
    case kPropStaccatoLength:
      m_articulations[TStemArticulations::kStaccatoLength] = static_cast<int8_t>(value);
      break;
    case kPropTenutoLength:
      m_articulations[TStemArticulations::kTenutoLength] = static_cast<int8_t>(value);
      break;
    case kPropAccentStrength:
      m_articulations[TStemArticulations::kAccentStrength] = static_cast<int8_t>(value);
      break;
    default: CDurationChunk::SetProperty(index, value); break;
  }
}

// ---------------------------------------------------------------- edits

void CStemChunk::ShiftPitchWithUndo(COperationManager& manager, int32_t steps) {
  // A copy, since a changed pitch can re-sort m_notes during the loop.
  for (CNoteChunk* note : std::vector<CNoteChunk*>(m_notes)) {
    // A head tied from an earlier selected head follows that one.
    const CNoteChunk* previous = note->GetPrevTiedNote();
    if (previous && previous->GetStem() && previous->GetStem()->IsSelected()) continue;
    // The low 16 bits hold the step and the rest the placement. A negative shift works by unsigned
    // wrap-around: step 5 with steps -2 gives 3. The mask on the next line keeps a carry or borrow
    // out of the placement bits.
    const uint32_t step = (note->GetPitch() & 0xffff) + static_cast<uint32_t>(steps);
    note->SetPitchWithUndo(manager, note->GetPlacement() | (step & 0xffff));
  }
}

bool CStemChunk::SplitChordWithUndo(COperationManager& manager) {
  CVerticalEventChunk* ve = GetVe();
  const int count = GetNoteCount();
  // The chord must halve evenly and the event needs a free slot for the second stem. No Begin is
  // issued in this method, so grouping its edits into one step is left to the caller.
  if (!ve || count == 0 || count % 2 != 0 || ve->GetFreeSlot() < 0) return false;
  // This stem is to point up and keep the upper heads; the new one points down and takes the lower
  // heads.
  if (IsStemDown(*this)) FlipWithUndo(manager, false);
  const ObjectId id = manager.NewObjectId();
  if (!InsertDurationChunkUndoable(manager, ve, -1, TDurationKind::kStem, GetDurationCode(), id))
    return false;
  auto* lower = dynamic_cast<CStemChunk*>(ve->FindChildById(id));
  if (!lower) return false;
  if (GetDots() != 0) lower->SetPropertyWithUndo(manager, kPropDots, GetDots());
  if (!IsStemDown(*lower)) lower->FlipWithUndo(manager, false);
  // Takes the front head on each pass, because the list shrinks as heads move over. With four
  // heads, the first pass moves the lowest and the second the next lowest, leaving the upper two.
  // The limit comes from the count read before the move.
  for (int i = 0; i < count / 2 && !m_notes.empty(); ++i)
    manager.Apply(new COpNoteHeadChgStem(m_notes.front(), lower));
  return true;
}

void CStemChunk::GetBeamCounts(int32_t& left, int32_t& right, bool noPartial) const {
  left = right = 0;
  if (!m_pBeam) return;
  const auto& stems = m_pBeam->GetStems();
  const auto at = std::find(stems.begin(), stems.end(), this);
  if (at == stems.end()) return;
  // Code 5, an eighth, has one beam and code 6 two; a quarter or longer has none.
  const auto beams = [](const CStemChunk* stem) {
    return stem ? std::max(0, stem->GetDurationCode() - 4) : 0;
  };
  const int32_t b = beams(this);
  const int32_t c = at == stems.begin() ? 0 : beams(*(at - 1));
  const int32_t d = at + 1 == stems.end() ? 0 : beams(*(at + 1));
  // Having more beams than both neighbours means a stub on one side, chosen by m_halfBeam. A
  // sixteenth between two eighths (b 2, c 1, d 1) gives left 1 and right 2 when it is 1, otherwise
  // left 2 and right 1; with noPartial both are 1. A missing neighbour counts as 0.
  if (b > c && b > d) {
    left = m_halfBeam == 1 || noPartial ? c : b;
    right = m_halfBeam == 1 && !noPartial ? b : d;
  } else {
    // Otherwise each side gets the beams shared with that neighbour: b 2, c 2, d 1 gives left 2
    // and right 1.
    left = std::min(b, c);
    right = std::min(b, d);
  }
}

bool CStemChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_NOTE);
  if (manager.GetHistory()) {
    // Undo re-creates a plain stem: what it lacks is recorded first.
    TStemArticulations plain;
    plain.Reset();
    SetArticulationsWithUndo(manager, plain);
    // Sets the height the stem already has. Nothing visible changes, but the operation puts the
    // height into the history, so undo can give it back to the re-created stem.
    SetStemHeightWithUndo(manager, m_height);
    if (m_halfBeam != 1) SetPropertyWithUndo(manager, kPropHalfBeam, 1);
    RecordPlainValuesWithUndo(manager);
  }
  // Heads go from the top down. If the same head is still last after its deletion, the loop stops,
  // since it would otherwise never end.
  while (!m_notes.empty()) {
    CNoteChunk* last = m_notes.back();
    last->DeleteWithUndo(manager);
    if (!m_notes.empty() && m_notes.back() == last) break;  // it could not be deleted
  }
  if (CBeamChunkData* beam = m_pBeam) {
    // Undo brings the stem back into its beam; a beam left empty goes.
    manager.Apply(new COpLongChunkDeassociate(beam, this));
    const CMeasure* measure = GetVe() ? GetVe()->GetMeasure() : nullptr;
    if (CStaff* staff = measure ? measure->GetStaff() : nullptr)
      staff->RecalcSpannersAndPrune(manager);
  }
  // The stem goes last. Undo runs backwards, so the stem exists again before its beam, heads and
  // recorded values are restored to it.
  DeleteDurationChunkUndoable(manager, this);
  manager.End();
  return true;
}

CStemChunk* InsertStemWithUndo(COperationManager& manager, CVerticalEventChunk* ve, int slot,
                               int32_t code) {
  if (!ve) return nullptr;
  CDurationChunk* present = ve->GetVoiceChunk(slot);
  // A stem already in the slot is returned as it is, and its duration is not changed to the
  // requested code. Another kind of chunk there is deleted first.
  if (present && present->GetTag() == tags::kStem) return static_cast<CStemChunk*>(present);
  if (present) present->DeleteWithUndo(manager);
  const ObjectId id = manager.NewObjectId();
  if (!InsertDurationChunkUndoable(manager, ve, slot, TDurationKind::kStem, code, id))
    return nullptr;
  return dynamic_cast<CStemChunk*>(ve->FindChildById(id));
}

// ---------------------------------------------------------------- selection

void CStemChunk::Select() {
  CDurationChunk::Select();
  for (CNoteChunk* note : m_notes) note->Select();
}

void CStemChunk::Deselect() {
  CDurationChunk::Deselect();
  for (CNoteChunk* note : m_notes) note->Deselect();
}

void CStemChunk::SetCopyMark(bool value) {
  CDurationChunk::SetCopyMark(value);
  for (CNoteChunk* note : m_notes) note->SetCopyMark(value);
}

bool CStemChunk::UpdateCopyMark() {
  const bool marked = CDurationChunk::UpdateCopyMark();
  // The heads take the result worked out for the stem, so stem and heads agree on being copied.
  for (CNoteChunk* note : m_notes) note->SetCopyMark(marked);
  return marked;
}

void CStemChunk::UnmarkAll() {
  Unmark();
  for (CNoteChunk* note : m_notes) note->Unmark();
}

// ---------------------------------------------------------------- VAZ

void CStemChunk::CollectObjects(ScoreObjectList& list) {
  // Heads are listed before their stem.
  for (CNoteChunk* note : m_notes) note->CollectObjects(list);
  list.push_back(this);
}

CChunk* CStemChunk::FindChildById(ObjectId id) const {
  for (CNoteChunk* note : m_notes)
    if (note->GetId() == id) return note;
  return nullptr;
}

void CStemChunk::WriteBody(CVazWriter& writer) const {
  using A = TStemArticulations;
  CDurationChunk::WriteBody(writer);
  for (size_t i = 0; i <= A::kBowing; ++i) writer.WriteU8(static_cast<uint8_t>(m_articulations[i]));
  // This order is the file's order, not the order of the indices, and ReadBody must follow it byte
  // for byte.
  for (size_t i : {A::kSforzato, A::kAccentStrength, A::kStaccatoLength, A::kTenutoLength,
                   A::kOrnamentAbove, A::kOrnamentBelow})
    writer.WriteU8(static_cast<uint8_t>(m_articulations[i]));
  writer.WriteI32(m_height);
  writer.WriteU8(static_cast<uint8_t>(m_halfBeam));
  std::vector<ObjectId> ids;
  ids.reserve(m_notes.size());
  for (const CNoteChunk* note : m_notes) ids.push_back(note->GetId());
  writer.WriteIdList(ids);
  ids.clear();
  // Beam and tremolo share one list without saying which is which; Link tells them apart by the
  // type of the object.
  if (m_pBeam) ids.push_back(m_pBeam->GetId());
  if (m_pTremolo) ids.push_back(m_pTremolo->GetId());
  writer.WriteIdList(ids);
}

void CStemChunk::InitReferenceIds() {
  CDurationChunk::InitReferenceIds();
}

void CStemChunk::ReadBody(CVazReader& reader) {
  using A = TStemArticulations;
  CDurationChunk::ReadBody(reader);
  const uint16_t version = reader.GetVersion();
  for (size_t i = 0; i <= A::kBowing; ++i)
    m_articulations[i] = static_cast<int8_t>(reader.ReadU8());
  // Bytes that an older file does not hold are not read, and the stem keeps the value it had
  // before. Reading them regardless would shift everything that follows.
  if (version >= vaz::kStemSforzato)
    m_articulations[A::kSforzato] = static_cast<int8_t>(reader.ReadU8());
  for (size_t i : {A::kAccentStrength, A::kStaccatoLength, A::kTenutoLength})
    m_articulations[i] = static_cast<int8_t>(reader.ReadU8());
  if (version >= vaz::kStemOrnamentAccidentals)
    for (size_t i : {A::kOrnamentAbove, A::kOrnamentBelow})
      m_articulations[i] = static_cast<int8_t>(reader.ReadU8());
  m_height = reader.ReadI32();
  if (version >= vaz::kStemHalfBeam) m_halfBeam = reader.ReadU8();
  // Just ids are known at this point; the pointers are set later, when Link is called with the
  // objects.
  reader.ReadIdList(m_refGroups[kNoteGroup]);
  reader.ReadIdList(m_refGroups[kLinkGroup]);
}

void CStemChunk::Link(CScoreObject* target) {
  const ChunkTag tag = target->GetTag();
  if (tag == tags::kNote) {
    // The head's own record names its owner; the repair after the link
    // pass keeps the heads that agree.
    auto* note = static_cast<CNoteChunk*>(target);
    // Accepts a head just when this stem's record lists it, and once at most.
    if (!HasReference(kNoteGroup, target->GetId()) || GetNoteIndex(note) >= 0) return;
    // The heads come one by one: room for all the record names at once.
    if (m_notes.empty()) m_notes.reserve(m_refGroups[kNoteGroup].size());
    // Sorting on insertion makes the order in which heads arrive irrelevant. Unlike AddNote, this
    // sets no back link and does no layout; RepairAfterLink arranges the heads.
    InsertSorted(note);
    return;
  }
  if (HasReference(kLinkGroup, target->GetId())) {
    if (auto* beam = dynamic_cast<CBeamChunkData*>(target)) {
      m_pBeam = beam;
      return;
    }
    if (auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(target)) {
      m_pTremolo = tremolo;
      return;
    }
  }
  CDurationChunk::Link(target);
}

void CStemChunk::RepairAfterLink(CLoadClaims& claimed) {
  // Claim is reached just for heads that name this stem, so a head rejected by the first test
  // stays free for another stem to claim.
  std::erase_if(m_notes,
                [&](CNoteChunk* note) { return note->GetStem() != this || !claimed.Claim(note); });
  // The erased heads may have been the outer ones, so the cached pitches are taken again before
  // the heads are arranged.
  RefreshOuterPitches();
  ArrangeNoteHeads();
  if (m_pBeam) m_pBeam->AdoptLoadedStem(this);
  // A tremolo this stem names must name it back, or the stem would keep it
  // after the load frees it.
  if (m_pTremolo && m_pTremolo->GetFirstStem() != this && m_pTremolo->GetSecondStem() != this)
    m_pTremolo = nullptr;
}

void CStemChunk::ForgetLinks() {
  // The spanners that listed this stem keep nothing of it.
  if (m_pBeam) m_pBeam->ForgetStem(this);
  if (m_pTremolo) m_pTremolo->ForgetStem(this);
  // The heads are dropped without being deleted, unlike in the destructor. A stem destroyed after
  // this call therefore frees no heads and reaches no beam, tremolo or span.
  m_notes.clear();
  m_pBeam = nullptr;
  m_pTremolo = nullptr;
  m_ottavas.clear();
  m_coveringSpans.clear();
  CDurationChunk::ForgetLinks();
}

void CStemChunk::WriteDependants(CVazWriter& writer) const {
  for (const CNoteChunk* note : m_notes) note->Write(writer);
}

int32_t CStemChunk::GetToolId() const {
  const int32_t code = GetDurationCode();
  // "Note 2/1" .. "Note 1/128"; a quarter for anything else.
  return code >= kMinCode && code <= kMaxCode ? nv::kToolBreveNote + code - 1
                                              : nv::kToolQuarterNote;
}

// ---------------------------------------------------------------- tools

namespace {
constexpr uint32_t kArticulationAbove = 0x200;
constexpr uint32_t kArticulationBelow = 0x400;
// Both ends are included. The ranges in AcceptsTool depend on the tool ids being consecutive, so a
// new id placed inside a range is accepted along with it.
bool InRange(int32_t tool, int32_t first, int32_t last) {
  return tool >= first && tool <= last;
}
}  // namespace

int32_t CStemChunk::GetExtraToolId1(uint32_t filter) const {
  if ((filter & kArticulationAbove) || !m_pBeam) return 0;
  const auto& stems = m_pBeam->GetStems();
  // The first stem has its beam to the right. It is tested before the last, so the sole stem of a
  // beam counts as first.
  if (!stems.empty() && stems.front() == this) return nv::kToolRightBeam;  // "Right Beam"
  if (!stems.empty() && stems.back() == this) return nv::kToolLeftBeam;    // "Left Beam"
  return nv::kToolMiddleBeam;                                              // "Middle Beam"
}

int32_t CStemChunk::GetExtraToolId2(uint32_t filter) const {
  return !(filter & kArticulationAbove) && IsGrace() ? nv::kToolGraceNote : 0;  // "Grace Note"
}

int32_t CStemChunk::GetExtraToolId3(uint32_t filter) const {
  return filter & kArticulationAbove ? 0 : GetDotsToolId();
}

bool CStemChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  using A = TStemArticulations;
  const bool insert = (modeFlags & kInsertMode) != 0;
  // A secondary hit is accepted in every mode, before the mode is looked at. Insert mode is then
  // tested ahead of delete mode and wins if both flags are set.
  if ((extra & kSecondaryHit) || (insert && (modeFlags & kNoActiveTool) && toolId == 0))
    return true;
  const bool anyTiedOut = std::any_of(m_notes.begin(), m_notes.end(),
                                      [](const CNoteChunk* n) { return n->GetTieOut(); });
  if (insert) {
    if (InRange(toolId, nv::kToolBreveNote, nv::kToolCluster) ||
        InRange(toolId, nv::kToolStaccato, nv::kToolTremolo4) ||
        InRange(toolId, nv::kToolDuplet, nv::kToolDecrescendoWord) || toolId == nv::kToolSforzato ||
        toolId == nv::kToolSforzando || InRange(toolId, nv::kToolOttavaAlto, nv::kToolUpBow) ||
        toolId == nv::kToolSeptuplet)
      return true;
    if (toolId == nv::kToolMultipleTie)
      return std::any_of(m_notes.begin(), m_notes.end(),
                         [](const CNoteChunk* n) { return n->CanTie(); });
    // A dot can be added while there is room for one more; the delete branch below asks for at
    // least one dot instead.
    if (toolId == kDotTool || toolId == kDoubleDotTool) return GetDots() < kMaxDots;
    if (InRange(toolId, nv::kToolTwoNoteTremolo1, nv::kToolTwoNoteTremolo4))
      return m_pTremolo != nullptr;
    return false;
  }
  if (modeFlags & kDeleteByGroupMode) {
    // A note tool matches here whatever the stem's own duration is.
    if (toolId == 0 || InRange(toolId, nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote))
      return true;
    if (toolId == nv::kToolMultipleTie) return anyTiedOut;
    if (toolId == kDotTool || toolId == kDoubleDotTool) return GetDots() > 0;
    if (toolId == kFermataTool) return GetFermata() != 0;
    if (InRange(toolId, nv::kToolTwoNoteTremolo1, nv::kToolTwoNoteTremolo4))
      return m_pTremolo != nullptr;
    // The tremolo tools do not compare the number of strokes: one of them matches as soon as some
    // tremolo is set. The two bow tools below work the same way.
    if (InRange(toolId, nv::kToolTremolo1, nv::kToolTremolo4))
      return m_articulations[A::kTremolo] != 0;
    if (toolId == nv::kToolDownBow || toolId == nv::kToolUpBow)
      return m_articulations[A::kBowing] != 0;
    // Each articulation tool while that articulation is set.
    struct TToolByte {
      int32_t tool;
      size_t byte;
    };
    // Sforzato and sforzando share one byte, so either tool matches whichever of the two is set.
    static constexpr TToolByte kMarks[] = {
        {nv::kToolStaccato, A::kStaccato},  {nv::kToolTenuto, A::kTenuto},
        {nv::kToolAccent, A::kAccent},      {nv::kToolSoftAccent, A::kSoftAccent},
        {nv::kToolMordent, A::kMordent},    {nv::kToolInvertedMordent, A::kInvertedMordent},
        {nv::kToolTurn, A::kTurn},          {nv::kToolSforzato, A::kSforzato},
        {nv::kToolSforzando, A::kSforzato},
    };
    for (const TToolByte& mark : kMarks)
      if (mark.tool == toolId) return m_articulations[mark.byte] != 0;
    return false;
  }
  // In Properties mode a click on the stem opens the note's properties, as
  // one on its heads does.
  return (modeFlags & (kSelectMode | kArticulationBelow | kPropertiesMode)) != 0;
}
