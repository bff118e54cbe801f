/*
 * Keeps one note head: its pitch word, accidental, velocity and style, and its links to a stem and
 * to the ties and glissandi that meet it. Setters store a value and let the stem or measure follow
 * up; undoable parameter edits go through the manager, or straight to the head when there is no
 * history. Voice, clef and measure are reached through the stem, so a head without one falls back
 * to defaults. Loading runs in steps: ReadBody stores ids, Link resolves them and AfterLoad drops
 * links that the other side does not confirm.
 */
#include "notation/note_chunk.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "history/long_chunk_operations.h"
#include "history/note_head_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/percussion_map.h"
#include "model/score.h"
#include "model/staff.h"
#include "notation/clef_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

struct TExtentRow {
  uint8_t code;
  TAccidentalExtent extent;
};

// Searched by exact code, so a new accidental code needs a row of its own here; a code without one
// gets the default extent.
constexpr std::array<TExtentRow, 10> kAccidentalExtents = {{
    {0x08, {3, 3, 3}},
    {0x0C, {3, 3, 6}},
    {0x84, {3, 3, 6}},
    {0x20, {4, 2, 3}},
    {0x24, {4, 3, 6}},
    {0x30, {4, 2, 6}},
    {0x34, {4, 3, 8}},
    {0x80, {3, 3, 4}},
    {0xC0, {1, 1, 4}},
    {0xC4, {1, 1, 6}},
}};

// Semitones of the diatonic steps above C.
constexpr std::array<int32_t, 7> kSemitones = {0, 2, 4, 5, 7, 9, 11};

// Plain division rounds towards zero, which would put step -1 into octave 0 with a negative index.
// Rounding down gives octave -1, and the remainder -1 + 7 = 6 is a valid index into kSemitones.
int32_t FloorDiv7(int32_t value) {
  return value >= 0 ? value / 7 : -((-value + 6) / 7);
}

}  // namespace

TAccidentalExtent GetAccidentalExtent(uint8_t code) {
  for (const TExtentRow& row : kAccidentalExtents)
    if (row.code == code) return row.extent;
  return {};
}

CNoteChunk::CNoteChunk(ObjectId id, uint32_t pitch, uint8_t accidental)
    : CChunk(tags::kNote, id), m_pitch(pitch), m_accidental(accidental) {}

// A spanner's end is cleared only while it still names this head, so an end that has meanwhile
// passed to another head is left alone. An incoming link holds this head as the second note, an
// outgoing one as the first.
CNoteChunk::~CNoteChunk() {
  if (m_pStem) m_pStem->RemoveNote(this);
  if (m_pTieIn && m_pTieIn->GetSecondNote() == this) m_pTieIn->SetSecondNote(nullptr);
  if (m_pTieOut && m_pTieOut->GetFirstNote() == this) m_pTieOut->SetFirstNote(nullptr);
  if (m_pGlissIn && m_pGlissIn->GetSecondNote() == this) m_pGlissIn->SetSecondNote(nullptr);
  if (m_pGlissOut && m_pGlissOut->GetFirstNote() == this) m_pGlissOut->SetFirstNote(nullptr);
}

// The extra 4 applies just to heads right of the stem, and only while the stem's layout flag is
// set; heads on the left keep the stem's own offset.
int32_t CNoteChunk::GetHeadOffset() const {
  if (!m_pStem) return 0;
  const bool bothSides = m_pStem->GetArticulations()[TStemArticulations::kLayoutFlag] != 0;
  return m_pStem->GetHorizontalOffset() + (bothSides && !IsLeftOfStem() ? 4 : 0);
}

// Heads of one stem are refused, since sharing is between two stems. Duration codes 0 to 3 must
// match exactly, while codes from 4 up count as one shape: 4 and 6 can share, 2 and 4 cannot.
bool CNoteChunk::CanShareWith(const CNoteChunk& other) const {
  const CStemChunk* stem = m_pStem;
  const CStemChunk* otherStem = other.m_pStem;
  if (!stem || !otherStem || stem == otherStem) return false;
  // One head serves both voices only when it looks the same for both: the
  // same pitch, accidental and head style, and a value of the same head
  // shape and dots.
  const auto shape = [](int32_t code) { return code <= 3 ? code : 4; };
  return m_pitch == other.m_pitch && m_accidental == other.m_accidental &&
         m_headStyle == other.m_headStyle &&
         shape(stem->GetDurationCode()) == shape(otherStem->GetDurationCode()) &&
         stem->GetDots() == otherStem->GetDots();
}

CVerticalEventChunk* CNoteChunk::GetVe() const {
  return m_pStem ? m_pStem->GetVe() : nullptr;
}

// Answers false when there is nothing to do, for a null stem or the present one. The old stem
// gives the head up before the new one takes it, so that the head is not listed in both.
bool CNoteChunk::AttachToStem(CStemChunk* stem) {
  if (!stem || stem == m_pStem) return false;
  if (m_pStem) m_pStem->RemoveNote(this);
  stem->AddNote(this);
  return true;
}

void CNoteChunk::DetachFromStem() {
  if (m_pStem) m_pStem->RemoveNote(this);
  // Cleared here as well, so the head is free of its stem whatever RemoveNote does with the back
  // pointer.
  m_pStem = nullptr;
}

// ---------------------------------------------------------------- setters

void CNoteChunk::StorePitch(uint32_t pitch) {
  // An unchanged pitch skips the sorting and layout of the chord. Just this head is changed;
  // SetPitch carries the value along the ties.
  if (pitch == m_pitch) return;
  m_pitch = pitch;
  if (m_pStem) m_pStem->SortNotesAndRelayout();
}

void CNoteChunk::SetPitch(uint32_t pitch) {
  // Tied heads keep one pitch: the whole chain takes the word.
  std::vector<CMeasure*> measures;
  // GetTieChain answers a list of its own, so storing a pitch and re-sorting a chord does not
  // disturb the loop.
  for (CNoteChunk* note : GetTieChain()) {
    note->StorePitch(pitch);
    CMeasure* measure = note->m_pStem ? note->m_pStem->GetMeasure() : nullptr;
    // A chain can have several heads in one measure. Listing a measure once, and updating after
    // the loop, means one pass that sees the new pitch on the whole chain.
    if (measure && std::find(measures.begin(), measures.end(), measure) == measures.end())
      measures.push_back(measure);
  }
  // The step under the clef and the accidentals in effect follow.
  for (CMeasure* measure : measures) measure->UpdatePitches();
  // Without a measure no update pass runs, so the head refreshes its own step; that in turn does
  // nothing when there is no event to give a clef.
  if (measures.empty()) UpdateStep();
}

// Unlike the pitch, the accidental is not passed along the tie chain: a tied head may go without a
// sign of its own, and GetChainSoundingKey takes the sound from the first head.
void CNoteChunk::SetAccidental(uint8_t code) {
  m_accidental = code;
  if (m_pStem) m_pStem->SortNotesAndRelayout();
  // Later heads of the measure read the accidental in effect anew.
  if (CMeasure* measure = m_pStem ? m_pStem->GetMeasure() : nullptr) measure->UpdatePitches();
}

void CNoteChunk::SetVelocity(int32_t velocity) {
  m_velocity = velocity;
  // The head's MIDI note plays the new velocity.
  if (CMeasure* measure = m_pStem ? m_pStem->GetMeasure() : nullptr) measure->MarkMidiChanged();
}

int32_t CNoteChunk::GetParam(int32_t index) const {
  switch (index) {
    case kParamAccidental: return m_accidental;
    case kParamPitch: return static_cast<int32_t>(m_pitch);
    case kParamVelocity: return m_velocity;
    case kParamHeadStyle: return m_headStyle;
    default: return 0;
  }
}

// Goes through the setters rather than the fields, so that layout, pitches and MIDI follow a
// change made by index. An unknown index is ignored here and reads as 0 in GetParam.
void CNoteChunk::SetParam(int32_t index, int32_t value) {
  switch (index) {
    case kParamAccidental: SetAccidental(static_cast<uint8_t>(value)); break;
    case kParamPitch: SetPitch(static_cast<uint32_t>(value)); break;
    case kParamVelocity: SetVelocity(value); break;
    case kParamHeadStyle: SetHeadStyle(value); break;
    default: break;
  }
}

// ---------------------------------------------------------------- edits

void CNoteChunk::SetParamWithUndo(COperationManager& manager, int32_t index, int32_t value) {
  // Without a history there is nothing to record, so the value is set at once. The other undoable
  // setters of this class come through here and need no such test.
  if (!manager.GetHistory()) {
    SetNoteHeadParamDirect(this, index, value);
    return;
  }
  manager.Apply(new COpNoteHeadParam(this, index, value));
}

void CNoteChunk::SetAccidentalWithUndo(COperationManager& manager, uint8_t code) {
  manager.Begin(IDS_INSERT_ACCIDENTAL);
  SetParamWithUndo(manager, kParamAccidental, code);
  manager.End();
}

void CNoteChunk::SetPitchWithUndo(COperationManager& manager, uint32_t pitch) {
  SetParamWithUndo(manager, kParamPitch, static_cast<int32_t>(pitch));
}

void CNoteChunk::SetVelocityWithUndo(COperationManager& manager, int32_t velocity) {
  SetParamWithUndo(manager, kParamVelocity, velocity);
}

void CNoteChunk::SetHeadStyleWithUndo(COperationManager& manager, int32_t style) {
  SetParamWithUndo(manager, kParamHeadStyle, style);
}

// Takes the head apart in the order that undo needs: spanners first, then the values a plain head
// lacks, then the head. Undone backwards, the head exists again before its values and ties return
// to it.
bool CNoteChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_NOTEHEAD);
  // A tie or glissandus lives only between its two heads: it goes first,
  // with and without history alike, so that undo brings it back whole with
  // the re-created head.
  const std::array<CLongChunkData*, 4> spanners = {m_pTieIn, m_pTieOut, m_pGlissIn, m_pGlissOut};
  for (CLongChunkData* spanner : spanners)
    if (spanner) spanner->DeleteWithUndo(manager);
  if (manager.GetHistory()) {
    // Undo re-creates a plain head: what it lacks is recorded first.
    if (m_accidental != 0) manager.Apply(new COpNoteHeadParam(this, kParamAccidental, 0));
    if (m_velocity != kDefaultVelocity) SetVelocityWithUndo(manager, kDefaultVelocity);
    if (m_headStyle != kStyleDefault) SetHeadStyleWithUndo(manager, kStyleDefault);
  }
  // From here on the head itself is not touched, only the manager, as the head may be gone after
  // its deletion.
  if (manager.GetHistory())
    manager.Apply(new COpNoteHeadDel(this));
  else
    DeleteNoteHeadDirect(this);
  manager.End();
  return true;
}

CNoteChunk* InsertNoteHeadWithUndo(COperationManager& manager, CStemChunk* stem, uint32_t pitch) {
  if (!stem) return nullptr;
  // The id is drawn before the insertion because both ways answer just success or failure; the new
  // head is then found among the stem's children by that id.
  const ObjectId id = manager.NewObjectId();
  const bool inserted = manager.GetHistory() ? manager.Apply(new COpNoteHeadIns(stem, pitch, id))
                                             : InsertNoteHeadDirect(stem, pitch, id);
  if (!inserted) return nullptr;
  return dynamic_cast<CNoteChunk*>(stem->FindChildById(id));
}

// ---------------------------------------------------------------- pitch

// A loaded head mostly has the step and alteration its file gave: it is
// written only where they differ, so that a load's pass over every head
// leaves the heads' memory unchanged.
void CNoteChunk::UpdateStep() {
  const CVerticalEventChunk* ve = GetVe();
  if (!ve) return;
  // The low 16 bits of the pitch word are the position that the clef turns into a step; the
  // placement chooses which clef of the event applies.
  const int32_t step = ve->GetClefFor(GetPlacement()).StepToDiatonic(m_pitch & 0xffff);
  if (step != m_diatonicStep) m_diatonicStep = step;
}

// Reads m_diatonicStep, so UpdateStep has to run first whenever the pitch or the clef has changed.
void CNoteChunk::UpdateAlteration() {
  const CVerticalEventChunk* ve = GetVe();
  if (!ve) return;
  const int32_t alteration = ve->GetAlterationFor(GetPlacement(), m_diatonicStep);
  if (alteration != m_alteration) m_alteration = alteration;
}

// Pitch and code are parameters, so a caller can ask how a change would sound before making it.
// The clef, the alterations in effect and the octave shift still come from where this head stands.
int32_t CNoteChunk::GetSoundingKey(uint32_t pitch, uint8_t code) const {
  const CVerticalEventChunk* ve = GetVe();
  const uint32_t placement = pitch & kPlacementMask;
  const CClefChunk* clef = ve ? &ve->GetClefFor(placement) : nullptr;
  if (clef && clef->GetKind() == CClefChunk::kPercussion) {
    const CMeasure* measure = ve->GetMeasure();
    const CScore* score = measure ? measure->GetScore() : nullptr;
    const TPercussionMap map = score ? score->GetPercussionMap() : TPercussionMap();
    // The range is tested before the map is indexed; a pitch outside it gives key 0. On this path
    // neither accidentals nor the octave shift count.
    if (pitch < TPercussionMap::kFirstPitch || pitch > TPercussionMap::kLastPitch) return 0;
    return map.keys[pitch - TPercussionMap::kFirstPitch];
  }
  // Without a clef, position 0x7ffe stands for middle C, so 0x8000 lies two diatonic steps above
  // it.
  const int32_t step =
      clef ? clef->StepToDiatonic(pitch & 0xffff)
           : static_cast<int32_t>(pitch & 0xffff) - 0x7ffe + CClefChunk::kMiddleCDiatonic;
  int32_t alteration = 0;
  // A cautionary accidental in parentheses sounds like the plain one.
  if (code == 0) {
    // A head without a sign takes the alteration in effect for its step, from the key signature or
    // an earlier accidental. A code that is not known sounds unaltered.
    alteration = ve ? ve->GetAlterationFor(placement, step) : 0;
  } else if (!accidentals::AlterationOfCode(code, alteration)) {
    alteration = 0;
  }
  const int32_t octaveShift = m_pStem ? m_pStem->GetOctaveShift() : 0;
  const int32_t octave = FloorDiv7(step);
  // Step 37 lies in octave 5 with remainder 2, so it sounds 4 + 5 * 12 = 64 before alteration; an
  // octave shift of 1 makes it 76.
  return alteration + kSemitones[static_cast<size_t>(step - octave * 7)] +
         (octave + octaveShift) * 12;
}

int32_t CNoteChunk::GetChainSoundingKey(bool ownOnly) const {
  if (ownOnly) return GetSoundingKey();
  // A sharp written on the first head holds through the tie, though a later head in the next
  // measure has no sign and would by itself sound natural. The chain has at least this head in it,
  // so front() is valid.
  return GetTieChain().front()->GetSoundingKey();
}

// ---------------------------------------------------------------- ties

void CNoteChunk::SetTieLink(CTieChunkData* tie, bool incoming) {
  (incoming ? m_pTieIn : m_pTieOut) = tie;
}

void CNoteChunk::SetGlissLink(CGlissChunkData* gliss, bool incoming) {
  (incoming ? m_pGlissIn : m_pGlissOut) = gliss;
}

// Pairs heads by their index in the chord: the second head of this stem leads to the second head
// of the next stem in the same voice. Null when the head has no measure or no partner.
CNoteChunk* CNoteChunk::FindGlissTarget() const {
  const CVerticalEventChunk* event = GetVe();
  CMeasure* measure = event ? event->GetMeasure() : nullptr;
  if (!measure) return nullptr;
  // The stem needs no test here, because GetVe found the event through it.
  const auto& notes = m_pStem->GetNotes();
  const size_t index =
      static_cast<size_t>(std::find(notes.begin(), notes.end(), this) - notes.begin());
  const int32_t voice = m_pStem->GetVoice();
  bool past = false;
  for (CMeasure* m = measure; m; m = m->GetNextMeasure()) {
    for (const CMeasureChunk* chunk : m->GetChunks()) {
      if (!past) {
        // Chunks up to and including the head's own event are passed over. The flag stays set in
        // the following measures, so their chunks count from the first one.
        past = chunk == event;
        continue;
      }
      const auto* next = dynamic_cast<const CVerticalEventChunk*>(chunk);
      CDurationChunk* held = next ? next->GetVoiceChunk(voice) : nullptr;
      if (!held) continue;
      const auto* stem = dynamic_cast<const CStemChunk*>(held);
      // The first event that holds the voice decides. If it is not a stem, or has too few heads,
      // the search ends with null instead of reaching past it: a third head finds no target in a
      // chord of two.
      return stem && index < stem->GetNotes().size() ? stem->GetNotes()[index] : nullptr;
    }
  }
  return nullptr;
}

CGlissChunkData* CNoteChunk::CreateGlissWithUndo(COperationManager& manager) {
  return CreateGlissToWithUndo(manager, FindGlissTarget());
}

CGlissChunkData* CNoteChunk::CreateGlissToWithUndo(COperationManager& manager, CNoteChunk* target) {
  // The staff is looked up before Begin, so a missing target or staff returns without opening a
  // group that End would have to close.
  CStaff* staff = GetVe() && GetVe()->GetMeasure() ? GetVe()->GetMeasure()->GetStaff() : nullptr;
  if (!target || !staff) return nullptr;
  manager.Begin(IDS_INSERT_GLISSANDO);
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("gli-"), id, 0));
  // The glissando is looked up again by its id, as Apply does not hand it over. If it is not found
  // the group is still closed and null is answered.
  auto* gliss = dynamic_cast<CGlissChunkData*>(staff->FindLongChunkData(id));
  if (gliss) {
    // The starting head is associated before the target, so the glissando receives its two ends in
    // playing order.
    manager.Apply(new COpLongChunkAssociate(gliss, this));
    manager.Apply(new COpLongChunkAssociate(gliss, target));
  }
  manager.End();
  return gliss;
}

CNoteChunk* CNoteChunk::GetPrevTiedNote() const {
  return m_pTieIn ? m_pTieIn->GetFirstNote() : nullptr;
}

CNoteChunk* CNoteChunk::GetNextTiedNote() const {
  return m_pTieOut ? m_pTieOut->GetSecondNote() : nullptr;
}

// Walks back to the first head, then forward to collect the chain in playing order. From the
// middle of A-B-C it goes back to A and then lists A, B, C; a head without ties gives a list of
// itself.
std::vector<CNoteChunk*> CNoteChunk::GetTieChain() const {
  // Walked with a visited set: ties of a damaged file may close a circle.
  auto* self = const_cast<CNoteChunk*>(this);
  std::unordered_set<const CNoteChunk*> seen{self};
  CNoteChunk* first = self;
  // The insertion fails for a head already met, which ends the walk. In a circle of A and B,
  // starting at A, B becomes the first head and the list is B, A.
  for (CNoteChunk* previous = first->GetPrevTiedNote(); previous && seen.insert(previous).second;
       previous = previous->GetPrevTiedNote())
    first = previous;
  std::vector<CNoteChunk*> chain{first};
  // Started afresh, since the way back has already put these heads into the set and the forward
  // walk would stop at once.
  seen = {first};
  for (CNoteChunk* next = first->GetNextTiedNote(); next && seen.insert(next).second;
       next = next->GetNextTiedNote())
    chain.push_back(next);
  // A head that the forward walk missed (a chain forked by damage) stays in.
  if (std::find(chain.begin(), chain.end(), self) == chain.end()) chain.push_back(self);
  return chain;
}

bool CNoteChunk::IsInTieChain(const CNoteChunk* other) const {
  if (!other) return false;
  const std::vector<CNoteChunk*> chain = GetTieChain();
  return std::find(chain.begin(), chain.end(), other) != chain.end();
}

// ---------------------------------------------------------------- chunk

bool CNoteChunk::IsHidden() const {
  // Hidden, marked and voice are the stem's to answer, so the heads of a chord agree; a loose head
  // uses its own flags, and has voice -1.
  return m_pStem ? m_pStem->IsHidden() : CChunk::IsHidden();
}

bool CNoteChunk::IsMarked() const {
  return m_pStem ? m_pStem->IsMarked() : CChunk::IsMarked();
}

int32_t CNoteChunk::GetVoice() const {
  return m_pStem ? m_pStem->GetVoice() : -1;
}

int32_t CNoteChunk::GetToolId() const {
  return nv::kToolCluster;  // "Cluster"
}

namespace {
// Staccato, Tenuto, Accent, Soft Accent, Mordents, Tremolo marks, Sforzati,
// Turn and Bowings: the marks a click sets on the stem.
struct TToolSpan {
  int32_t first;
  int32_t last;
};
// Both ends of a span are included, and the test relies on the order of the tool ids: an id added
// between two ends is accepted as an articulation too.
constexpr TToolSpan kStemArticulationTools[] = {{nv::kToolStaccato, nv::kToolTenuto},
                                                {nv::kToolAccent, nv::kToolSoftAccent},
                                                {nv::kToolMordent, nv::kToolTremolo4},
                                                {nv::kToolSforzato, nv::kToolSforzando},
                                                {nv::kToolTurn, nv::kToolUpBow}};

bool IsStemArticulationTool(int32_t toolId) {
  for (const TToolSpan& span : kStemArticulationTools)
    if (toolId >= span.first && toolId <= span.last) return true;
  return false;
}
}  // namespace

// The insert tests come before the delete tests, so insert mode wins if both flags are set. A tool
// that neither branch decides falls to the last line.
bool CNoteChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  constexpr int32_t kClusterTool = nv::kToolCluster, kTieTool = nv::kToolTie,
                    kArpeggioTool = nv::kToolArpeggio, kGlissandoTool = nv::kToolGlissando;
  // Sharp, Double Sharp, Flat, Double Flat, Natural.
  const bool accidentalTool = toolId >= nv::kToolSharp && toolId <= nv::kToolNatural;
  // In Select mode a head answers for its accidental.
  const bool secondary = (modeFlags & kSelectMode) != 0;
  if ((extra & kSecondaryHit) && secondary) return true;
  if (modeFlags & kInsertMode) {
    if (accidentalTool) return true;
    // The articulations are the stem's, but a user aims them at the head.
    if (IsStemArticulationTool(toolId)) return m_pStem != nullptr;
    if (toolId == kTieTool) return CanTie();
    if (toolId == kGlissandoTool) return CanGliss();
    // An event takes one arpeggio, so the tool is refused where it already has one or where the
    // head has no event.
    if (toolId == kArpeggioTool) return GetVe() && !GetVe()->GetArpeggio();
  } else if (modeFlags & kDeleteByGroupMode) {
    if (toolId == 0) return secondary;
    if (toolId == kClusterTool || accidentalTool) return true;
    // A tie or glissando is deleted from the head where it starts; the head where it ends does not
    // accept the tool.
    if (toolId == kTieTool) return m_pTieOut != nullptr;
    if (toolId == kGlissandoTool) return m_pGlissOut != nullptr;
  }
  // Properties mode accepts the head with whatever tool is given. Insert mode does so only with no
  // tool active and tool id 0.
  return (modeFlags & kPropertiesMode) ||
         ((modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0);
}

void CNoteChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t eventX, int32_t stemX,
                                    int32_t unit, std::vector<int32_t>& list) {
  const bool grace = m_pStem && m_pStem->IsGrace();
  // The head is 9/8 of the unit wide and half of that for a grace note: a unit of 32 gives 36 and
  // 18.
  const int32_t w = grace ? unit * 9 / 16 : unit * 9 / 8;
  const int32_t y = static_cast<int32_t>(m_pitch) * 256;
  int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  if (IsLeftOfStem())
    item->Set(this, stemX - w, y - 256, stemX, y + 256, stemX);
  else
    item->Set(this, stemX, y - 256, stemX + w, y + 256, stemX);
  item->extra = unit;
  // The head's item has to be listed before the accidental's: Draw and CreateHandles know the head
  // by the first place, and Draw finds the accidental in the second.
  list.push_back(index);
  if (m_accidental == 0) return;
  // The accidental's offset counts quarters of a head width, so with a width of 36 an offset of -4
  // puts its right edge 36 left of the event.
  const int32_t x = eventX + w * m_accidentalOffset / 4;
  index = pool.Acquire();
  item = pool.Get(index);
  item->Set(this, x - w, y - 768, x, y + 768, 256);
  // Here extra holds the right edge of the accidental, where the head's item holds the unit; Draw
  // reads it back as the drawing position.
  item->extra = x;
  list.push_back(index);
}

void CNoteChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  // The accidental's rectangle is a hit area: the head's item draws both.
  if (GetFirstDisplayItem() != &item) return;
  flags = WithOwnDrawFlags(flags);
  // The stem answers for the head's mark, but a head that playback lights
  // up is marked on its own and shows so while its chord's other heads do
  // not.
  if (CChunk::IsMarked()) flags |= ISymbolPainter::kMarked;
  painter.PushDrawState(flags, GetVoice(), 0);
  const bool grace = m_pStem && m_pStem->IsGrace();
  const int32_t stemX = item.value;
  const std::vector<int32_t>& items = GetDisplayItems();
  const TDisplayListItem* accidental =
      items.size() > 1 ? GetDisplayItemPool()->Get(items[1]) : nullptr;
  // With just one item there is no accidental to place and the stem's position merely fills the
  // variable.
  const int32_t accidentalX = accidental ? accidental->extra : stemX;
  if (grace) {
    painter.DrawGraceHead(stemX, m_pitch, IsLeftOfStem());
    if (m_accidental != 0) painter.DrawGraceAccidental(accidentalX, m_pitch, m_accidental);
  } else {
    // A head without a stem has no duration and is drawn with code 4.
    painter.DrawHead(stemX, m_pStem ? m_pStem->GetDurationCode() : 4, m_pitch, IsLeftOfStem(),
                     m_headStyle);
    if (m_accidental != 0) painter.DrawAccidental(accidentalX, m_pitch, m_accidental);
  }
  painter.PopDrawState(1);
}

void CNoteChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  // The accidental's item gets no handle, so the head has one in total, at the middle of its
  // rectangle.
  if (&item != GetFirstDisplayItem()) return;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind((item.left + item.right) / 2, static_cast<int32_t>(m_pitch) * 256, 1, this,
                        kPitchHandle);
  list.push_back(index);
}

void CNoteChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  (void)x;
  // The handle's vertical value is the pitch word times 256, so the shift takes the scale off:
  // 0x800000 becomes 0x8000. Through SetPitch the drag then moves the tied heads too.
  if (handle.kind == kPitchHandle) SetPitchWithUndo(manager, static_cast<uint32_t>(value) >> 8);
}

// ---------------------------------------------------------------- VAZ

void CNoteChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  // Links are saved as ids, with 0 for none. The order and widths of the fields here must match
  // ReadBody, or what follows is read from the wrong bytes.
  writer.WriteU32(m_pStem ? m_pStem->GetId() : 0);
  writer.WriteU32(m_pitch);
  writer.WriteU8(m_accidental);
  writer.WriteU8(static_cast<uint8_t>(m_diatonicStep));
  writer.WriteU8(static_cast<uint8_t>(m_alteration));
  // The places in this list are the slots that Link goes by: tie in, tie out, glissando in,
  // glissando out.
  const std::vector<ObjectId> links = {
      m_pTieIn ? m_pTieIn->GetId() : 0, m_pTieOut ? m_pTieOut->GetId() : 0,
      m_pGlissIn ? m_pGlissIn->GetId() : 0, m_pGlissOut ? m_pGlissOut->GetId() : 0};
  writer.WriteIdList(links);
  writer.WriteU8(static_cast<uint8_t>(m_velocity));
  writer.WriteU8(static_cast<uint8_t>(m_headStyle));
  m_recogRect.Write(writer);
}

// The groups get their size here, before ReadBody writes to the first entry of the stem group; the
// zeros stand for no link.
void CNoteChunk::InitReferenceIds() {
  CChunk::InitReferenceIds();
  m_refGroups[kStemGroup].assign(1, 0);
  m_refGroups[kLinkGroup].assign(kLinkCount, 0);
}

void CNoteChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_refGroups[kStemGroup][0] = reader.ReadU32();
  m_pitch = reader.ReadU32();
  // A pitch word at or above the limit marks the load as failed, but the remaining fields are
  // still read in order.
  if (m_pitch >= kPitchWordLimit) reader.SetFailed();
  m_accidental = reader.ReadU8();
  m_diatonicStep = reader.ReadU8();
  // Read back with its sign: an alteration of -1 is saved as 0xFF and would otherwise return as
  // 255. Step, velocity and style are read as unsigned bytes.
  m_alteration = static_cast<int8_t>(reader.ReadU8());
  reader.ReadIdList(m_refGroups[kLinkGroup]);
  m_velocity = reader.ReadU8();
  m_headStyle = reader.ReadU8();
  m_recogRect.Read(reader);
}

// Needs the links resolved by Link. It clears just the head's own pointers and leaves the spanners
// as they are.
void CNoteChunk::AfterLoad() {
  // A damaged file may name a tie that names other heads; the link would
  // outlive that tie when the load drops it.
  if (m_pTieIn && m_pTieIn->GetSecondNote() != this) m_pTieIn = nullptr;
  if (m_pTieOut && m_pTieOut->GetFirstNote() != this) m_pTieOut = nullptr;
  if (m_pGlissIn && m_pGlissIn->GetSecondNote() != this) m_pGlissIn = nullptr;
  if (m_pGlissOut && m_pGlissOut->GetFirstNote() != this) m_pGlissOut = nullptr;
}

// Takes one loaded object at a time and ignores it unless its id is among those ReadBody stored.
// The tag is tested before the cast to a stem, which is not checked by itself.
void CNoteChunk::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kStem) {
    if (HasReference(kStemGroup, id)) m_pStem = static_cast<CStemChunk*>(target);
    return;
  }
  const auto& links = m_refGroups[kLinkGroup];
  // Both limits are needed, as the list read from a file may not have the expected length. An
  // incoming slot makes this head the second note (1), an outgoing one the first (0), so slot 0
  // calls SetNote(1, this).
  for (size_t slot = 0; slot < links.size() && slot < kLinkCount; ++slot) {
    if (links[slot] == 0 || links[slot] != id) continue;
    // The tie takes the head too, so that both sides agree.
    if (auto* tie = dynamic_cast<CTieChunkData*>(target); tie && slot < 2)
      tie->SetNote(slot == 0 ? 1 : 0, this);
    else if (auto* gliss = dynamic_cast<CGlissChunkData*>(target); gliss && slot >= 2)
      gliss->SetNote(slot == 2 ? 1 : 0, this);
  }
}

void CNoteChunk::ForgetLinks() {
  // The stem is dropped without being told, unlike in DetachFromStem. With the pointers cleared,
  // the destructor has no stem or spanner left to call.
  m_pStem = nullptr;
  // A tie that is kept must not keep a head the load frees.
  if (m_pTieIn) m_pTieIn->DetachNote(this);
  if (m_pTieOut) m_pTieOut->DetachNote(this);
  m_pTieIn = m_pTieOut = nullptr;
  if (m_pGlissIn) m_pGlissIn->RemoveNote(this);
  if (m_pGlissOut) m_pGlissOut->RemoveNote(this);
  m_pGlissIn = m_pGlissOut = nullptr;
}
