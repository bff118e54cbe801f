/*
 * Builds and edits the two ordered lists of a part, its staves and its bars, and keeps the grid
 * between them consistent: the measure of staff j in bar i sits in slot j of the bar and in slot i
 * of the staff, so a change has to reach both. Neighbouring bars share one barline, so adding or
 * removing a bar means re-attaching barlines and then calling RenumberBars. The plain methods
 * change the lists directly, while the undoable inserts apply operation objects under ids drawn
 * beforehand and look the result up by id. m_barIndex serves lookups by id, so each change of
 * m_bars is reported to it.
 */
#include "model/system_manager.h"

#include <algorithm>
#include <utility>

#include "history/measure_operations.h"
#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "history/system_operations.h"
#include "model/id_index.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_change.h"
#include "notation/time_signature_chunk.h"
#include "vazfile/vaz_writer.h"

namespace {

// A brace group: member, first and last bits of bracket kind 2, and the
// bits of the two kinds it replaces.
constexpr uint32_t kGroupBitsOfKinds1And2 = 0x770;
// The first and last values contain the member bit: 0x300 is 0x100 with 0x200, and 0x500 is 0x100
// with 0x400. All three lie inside the mask 0x770, so clearing the mask and then or-ing one of
// them in leaves no bit of an earlier group behind.
constexpr uint32_t kBraceFirst = 0x300;
constexpr uint32_t kBraceLast = 0x500;
constexpr uint32_t kBraceMember = 0x100;

template <typename T>
T* At(const std::vector<T*>& list, int index) {
  // The sign is tested before the cast, since a negative index turned into size_t would become a
  // huge one. An index in range can still answer null while a slot is unfilled.
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)];
}

// The item with that id and its index; null and the count when absent.
template <typename T>
T* FindById(const std::vector<T*>& list, ObjectId id, int* index) {
  for (size_t i = 0; i < list.size(); ++i) {
    // Items are dereferenced without a null test, so the list must have no unfilled slots when it
    // is searched by id.
    if (list[i]->GetId() != id) continue;
    if (index) *index = static_cast<int>(i);
    return list[i];
  }
  if (index) *index = static_cast<int>(list.size());
  return nullptr;
}

// Compares addresses only, so the item itself is not touched. The answer for an absent item is
// INT_MAX, not -1: callers must compare with kNotFound, because a test for a negative value would
// let it through.
template <typename T>
int IndexOf(const std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? CSystemManager::kNotFound : static_cast<int>(it - list.begin());
}

}  // namespace

CSystemManager::CSystemManager(TObjectIdCounter* counter)
    : m_barIndex(std::make_unique<TIdIndex<CSystem>>()),
      m_pCounter(counter ? counter : &m_ownCounter) {}

// Unfilled slots do no harm here, as deleting null does nothing. Content that something else is
// going to free has to be dropped with ForgetContent first, or it would be deleted twice.
CSystemManager::~CSystemManager() {
  for (CStaff* staff : m_staves) delete staff;
  for (CSystem* bar : m_bars) delete bar;
}

void CSystemManager::ForgetContent() {
  m_staves.clear();
  m_bars.clear();
  m_barIndex->Forget();
}

CScore* CSystemManager::GetScore() const {
  return m_pPart ? m_pPart->GetScore() : nullptr;
}

IMidiServices* CSystemManager::GetMidiServices() const {
  const CScore* score = GetScore();
  return score ? score->GetMidiServices() : nullptr;
}

// The new barline is not recorded in the manager; it becomes reachable only when the caller
// attaches it to a bar.
CBarlineChunk* CSystemManager::NewBarline(ObjectId id, int32_t kind) {
  return new CBarlineChunk(id, m_pPart, kind);
}

// ---------------------------------------------------------------- filling

void CSystemManager::Init(CPart* part, int staffCount, int barCount) {
  // Negative counts give empty lists. Earlier entries are overwritten and not deleted, so this is
  // meant for a manager that owns nothing yet.
  m_pPart = part;
  m_staves.assign(static_cast<size_t>(std::max(staffCount, 0)), nullptr);
  m_bars.assign(static_cast<size_t>(std::max(barCount, 0)), nullptr);
  m_barIndex->Forget();
}

// An index past the end grows the list with null slots: index 3 in a list of one staff makes it
// four long, with slots 1 and 2 empty. A staff already at the index is replaced without being
// deleted.
void CSystemManager::SetStaffAt(int index, CStaff* staff) {
  if (index < 0) return;
  if (index >= GetStaffCount()) m_staves.resize(static_cast<size_t>(index) + 1, nullptr);
  m_staves[static_cast<size_t>(index)] = staff;
}

void CSystemManager::SetSystemAt(int index, CSystem* bar) {
  if (index < 0) return;
  if (index >= GetSystemCount()) m_bars.resize(static_cast<size_t>(index) + 1, nullptr);
  m_bars[static_cast<size_t>(index)] = bar;
  // The list may have grown or a bar may have been replaced, so the index by id is dropped as a
  // whole instead of being corrected entry by entry.
  m_barIndex->Forget();
  if (bar) bar->SetIndex(index);
}

void CSystemManager::InitWithOneStaffAndBar(CPart* part) {
  m_pPart = part;
  // The staff has to come first, because InsertBar builds its measures from m_staves. The clef
  // links come last, when the measures exist and the bars are numbered.
  InsertStaff(0, CStaff::kNormal, 0);
  InsertBar(0, CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  RenumberBars();
  RebuildClefLinks();
}

void CSystemManager::InitWithIds(CPart* part, ObjectId staffId, ObjectId barId, ObjectId measureId,
                                 ObjectId startBarlineId, ObjectId endBarlineId) {
  m_pPart = part;
  InsertStaff(staffId, CStaff::kNormal, 0);
  // Works only with staff 0 in place and no bar yet; otherwise AppendSingleStaffBar answers null
  // and adds nothing.
  AppendSingleStaffBar(barId, measureId, startBarlineId, endBarlineId);
  RenumberBars();
  RebuildClefLinks();
}

// Works in four steps: filter the staves and bars, rebuild each bar from what it names, rebuild
// each staff from the bars, then chain the barlines. Whatever has to survive is read out before
// ForgetLinks is called on its holder and put back afterwards, so moving a read below that call
// would lose data.
void CSystemManager::RepairAfterLink(CLoadClaims& claimed, ScoreObjectList& created) {
  auto claim = [&claimed](CScoreObject* object, ChunkTag tag) {
    return object && object->GetTag() == tag && claimed.Claim(object);
  };

  // Null entries, objects with another tag and repeated entries all fail the claim, so the
  // filtered lists hold each object once and in its old order. RenumberStaves dereferences every
  // entry and therefore has to wait for this.
  std::vector<CStaff*> staves;
  for (CStaff* staff : m_staves)
    if (claim(staff, tags::kStaff)) staves.push_back(staff);
  std::vector<CSystem*> bars;
  for (CSystem* bar : m_bars)
    if (claim(bar, tags::kSystem)) bars.push_back(bar);
  m_staves = std::move(staves);
  m_bars = std::move(bars);
  m_barIndex->Forget();
  RenumberStaves();

  // The barlines as the bars name them, before the bars forget their links.
  CBarlineChunk* firstStart = m_bars.empty() ? nullptr : m_bars.front()->GetBarline(true);
  // Only the first bar's start barline and the end barlines are kept. The start barlines that
  // later bars name are ignored, since the previous bar's end barline takes that place.
  std::vector<CBarlineChunk*> ends;
  for (CSystem* bar : m_bars) ends.push_back(bar->GetBarline(false));

  // The bars own the measures: their slots decide, one per staff. A time
  // signature governs the bars of the first part that names it; its list is
  // built anew from those bars.
  std::vector<CTimeSignatureChunk*> signatures;
  // The signatures this part took, each once: a few, where the bars are
  // thousands.
  std::vector<CTimeSignatureChunk*> taken;
  for (size_t i = 0; i < m_bars.size(); ++i) {
    CSystem* bar = m_bars[i];
    if (i + 1 < m_bars.size()) m_bars[i + 1]->PrefetchMeasures();
    bar->SetSystemManager(this);
    bar->SetIndex(static_cast<int>(i));
    std::vector<CMeasure*> slots(m_staves.size(), nullptr);
    // Only as many slots as there are staves are examined: with two staves, a third measure in the
    // bar is not taken over. A measure that fails the claim leaves its slot null.
    for (size_t j = 0; j < slots.size(); ++j) {
      CMeasure* measure = bar->GetMeasure(static_cast<int>(j));
      if (!claim(measure, tags::kMeasure)) continue;
      measure->RepairAfterLink(claimed);
      slots[j] = measure;
    }
    // If bars 0 to 2 name the same signature, bar 0 claims it and clears its list, while bars 1
    // and 2 fail the claim but find it in `taken` and keep it. A signature claimed by another part
    // is in neither case, so the bar ends up without one.
    CTimeSignatureChunk* signature = bar->GetTimeSignature();
    if (signature && claim(signature, tags::kTimeSignature)) {
      signature->ForgetLinks();
      taken.push_back(signature);
    } else if (signature && std::find(taken.begin(), taken.end(), signature) == taken.end()) {
      signature = nullptr;
    }
    signatures.push_back(signature);
    // What the bar held beyond that belongs to no one now; the load frees it.
    bar->ForgetLinks();
    bar->SetSystemManager(this);
    for (size_t j = 0; j < slots.size(); ++j) bar->SetMeasure(static_cast<int>(j), slots[j]);
  }
  // Attaching waits until all bars have dropped their links and then runs in bar order, so each
  // signature's new list is built from the first bar it governs to the last.
  for (size_t i = 0; i < m_bars.size(); ++i)
    if (signatures[i]) signatures[i]->AttachLoadedSystem(m_bars[i]);
  for (size_t j = 0; j < m_staves.size(); ++j) {
    CStaff* staff = m_staves[j];
    // The spanners are saved before the staff forgets its links. Its measure slots need no saving:
    // slot i is filled from slot j of bar i, which makes both views of the grid agree.
    std::vector<CLongChunkData*> spanners;
    for (CLongChunkData* spanner : staff->GetSpanners())
      if (claimed.Claim(spanner)) spanners.push_back(spanner);
    staff->ForgetLinks();
    staff->SetSystemManager(this);
    for (size_t i = 0; i < m_bars.size(); ++i)
      staff->SetMeasureAt(static_cast<int>(i), m_bars[i]->GetMeasure(static_cast<int>(j)));
    for (CLongChunkData* spanner : spanners) staff->AddSpanner(spanner);
  }

  // The barlines in part order: the first bar's start barline, then every
  // bar's end barline, each at one place only.
  if (m_bars.empty()) return;
  // Holds one entry more than there are bars: entry i is the start of bar i and entry i + 1 its
  // end. Three bars give four barlines, of which entries 1 and 2 are shared.
  std::vector<CBarlineChunk*> barlines;
  auto take = [&](CBarlineChunk* barline) {
    // A missing barline, one of another kind and one that an earlier place already took are all
    // replaced by a new single barline, so two bars naming the same end barline still get two
    // separate ones.
    if (!claim(barline, tags::kBarline)) {
      barline = NewBarline(0, CBarlineChunk::kSingle);
      claimed.Claim(barline);
      created.push_back(barline);
    }
    barlines.push_back(barline);
  };
  take(firstStart);
  for (CBarlineChunk* end : ends) take(end);
  for (CBarlineChunk* barline : barlines) {
    barline->RepairAfterLink(claimed);
    barline->SetPart(m_pPart);
  }
  for (size_t i = 0; i < m_bars.size(); ++i) {
    // The `after` flag says on which side of the barline the bar lies: true makes the barline the
    // bar's start, false makes it the bar's end.
    barlines[i]->AttachSystem(m_bars[i], /*after=*/true);
    barlines[i + 1]->AttachSystem(m_bars[i], /*after=*/false);
  }
}

// ---------------------------------------------------------------- staves

CStaff* CSystemManager::InsertStaff(ObjectId id, int32_t kind, int index) {
  if (id == 0) id = NewId();
  // An index that is negative or not below the count appends the staff.
  const int at = (index >= 0 && index < GetStaffCount()) ? index : GetStaffCount();
  auto* staff = new CStaff(id);
  m_staves.insert(m_staves.begin() + at, staff);
  staff->Init(this, at, GetSystemCount());
  staff->SetKind(kind);
  // Numbering and reordering follow the insertion into m_staves, because the bars arrange their
  // measure slots by that list.
  RenumberStaves();
  ReorderAllMeasures();
  if (kind == CStaff::kNormal)
    if (IMidiServices* midi = GetMidiServices()) midi->OnStaffInserted(*staff);
  return staff;
}

void CSystemManager::RemoveStaff(CStaff* staff) {
  const int index = GetStaffIndex(staff);
  if (index == kNotFound) return;
  // MIDI is told first, while the staff is still in the list and still has its measures.
  if (IMidiServices* midi = GetMidiServices()) midi->OnStaffRemoved(*staff);
  // The bars own the staff's measures; a staff that leaves takes them along.
  for (CSystem* bar : m_bars) delete bar->TakeMeasure(index);
  // The staff's slots still point to the measures deleted through the bars, so they are emptied
  // before the staff itself is deleted.
  staff->ClearMeasureSlots();
  m_staves.erase(m_staves.begin() + index);
  delete staff;
  RenumberStaves();
  ReorderAllMeasures();
}

CStaff* CSystemManager::InsertStaffUndoable(COperationManager& manager, int32_t kind, int index) {
  // A negative index means the top here, whereas InsertStaff would take it as an append.
  index = std::clamp(index, 0, GetStaffCount());
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpStaffIns(m_pPart, index, id, kind));
  int staffIndex = 0;
  // The position is looked up again by id and not taken from `index`, so the measures are created
  // for the place the staff really has.
  CStaff* staff = FindStaffById(id, &staffIndex);
  if (!staff) return nullptr;
  CreateMissingMeasures(staffIndex, manager);
  return staff;
}

void CSystemManager::RenumberStaves() {
  for (size_t i = 0; i < m_staves.size(); ++i) m_staves[i]->SetIndex(static_cast<int>(i));
}

void CSystemManager::ReorderAllMeasures() {
  for (CSystem* bar : m_bars) bar->ReorderMeasures(m_staves);
}

// ---------------------------------------------------------------- bars

bool CSystemManager::NewBarlineAtStart(int index, bool before) const {
  // Index 0 always answers true, whatever the flag, because there is no earlier bar whose end
  // barline could be shared. At index 3 the flag decides: true with `before`, false without.
  const int at = std::clamp(index, 0, GetSystemCount());
  return !(at > 0 && !before);
}

CSystem* CSystemManager::InsertSystem(ObjectId barId, ObjectId barlineId, int index, bool before) {
  const int at = std::clamp(index, 0, GetSystemCount());
  const bool newAtStart = NewBarlineAtStart(index, before);
  // The bar starts with one empty slot per staff, and each staff gets a matching null slot further
  // down, so both sides of the grid grow together.
  auto* bar = new CSystem(barId, GetStaffCount(), this, at);
  m_bars.insert(m_bars.begin() + at, bar);
  m_barIndex->Listed(bar);
  for (CStaff* staff : m_staves) staff->InsertMeasureAt(at, nullptr);
  CSystem* prev = GetSystem(at - 1);
  CSystem* next = GetSystem(at + 1);
  CBarlineChunk* barline = NewBarline(barlineId, CBarlineChunk::kSingle);

  if (!prev && !next) {
    // The first bar of a part without bars: the other barline is new too.
    barline->AttachSystem(bar, true);
    NewBarline(NewId(), CBarlineChunk::kSingle)->AttachSystem(bar, false);
  } else if (!newAtStart) {
    // After the previous bar: share its end barline.
    if (CBarlineChunk* shared = prev->GetBarline(false)) shared->AttachSystem(bar, true);
    // For bars A and B with barline x between them, a bar N put after A starts at x. The new
    // barline ends N and replaces x as the start of B.
    barline->AttachSystem(bar, false);
    if (next) barline->AttachSystem(next, true);
  } else if (next) {
    // Before the following bar: share its start barline.
    if (CBarlineChunk* shared = next->GetBarline(true)) shared->AttachSystem(bar, false);
    // Here x becomes the end of N instead, and the new barline starts N and becomes the end of A.
    // The id passed in therefore names a different place in the music than in the case above.
    barline->AttachSystem(bar, true);
    if (prev) barline->AttachSystem(prev, false);
  } else {
    // Appended with the before flag: the final barline stays at the end.
    if (CBarlineChunk* shared = prev->GetBarline(false)) shared->AttachSystem(bar, false);
    barline->AttachSystem(bar, true);
    barline->AttachSystem(prev, false);
  }
  // Numbering comes before the time signature is joined, since JoinPreviousTimeSignature finds the
  // previous bar through the new bar's index. MIDI is told last, when the bar is fully linked.
  RenumberBars(at);
  JoinPreviousTimeSignature(*bar);
  if (IMidiServices* midi = GetMidiServices()) midi->OnBarInserted(*bar);
  return bar;
}

CSystem* CSystemManager::InsertBar(int index, int32_t width, int32_t barlineKind) {
  const int at = std::clamp(index, 0, GetSystemCount());
  auto* bar = new CSystem(NewId(), 0, this, at);
  m_bars.insert(m_bars.begin() + at, bar);
  m_barIndex->Listed(bar);
  // Unlike in InsertSystem, the bar is created with no slots, and this call sets up its measures
  // from the staves.
  bar->InitFromStaves(this, m_staves, at, width);
  CSystem* prev = GetSystem(at - 1);
  CSystem* next = GetSystem(at + 1);
  // The start barline is the previous bar's end barline; at the front the
  // part's opening barline moves to the new first bar.
  CBarlineChunk* start = prev ? prev->GetBarline(false) : next ? next->GetBarline(true) : nullptr;
  // Reached without a barline when the part had no bars, or when the neighbour names none.
  if (!start) start = NewBarline(NewId(), barlineKind);
  start->AttachSystem(bar, true);
  // The new barline always goes at the end of the bar, even at the front: with N inserted before
  // B, the opening barline moves to N and the new one separates N from B. The kind passed in
  // applies to new barlines only; a shared one keeps its kind.
  CBarlineChunk* end = NewBarline(NewId(), barlineKind);
  end->AttachSystem(bar, false);
  if (next) end->AttachSystem(next, true);
  RenumberBars(at);
  JoinPreviousTimeSignature(*bar);
  if (IMidiServices* midi = GetMidiServices()) midi->OnBarInserted(*bar);
  return bar;
}

CSystem* CSystemManager::AppendSingleStaffBar(ObjectId barId, ObjectId measureId,
                                              ObjectId startBarlineId, ObjectId endBarlineId) {
  CStaff* staff = GetStaff(0);
  // Existing bars would need shared barlines, which this method does not handle, so it refuses
  // them.
  if (!staff || !m_bars.empty()) return nullptr;
  auto* bar = new CSystem(barId, 0, this, 0);
  m_bars.push_back(bar);
  m_barIndex->Listed(bar);
  bar->InitSingleStaff(this, staff, measureId, CSystem::kDefaultWidth);
  NewBarline(startBarlineId, CBarlineChunk::kSingle)->AttachSystem(bar, true);
  NewBarline(endBarlineId, CBarlineChunk::kSingle)->AttachSystem(bar, false);
  RenumberBars();
  if (IMidiServices* midi = GetMidiServices()) midi->OnBarInserted(*bar);
  return bar;
}

CSystem* CSystemManager::InsertSystemUndoable(COperationManager& manager, int index, bool before) {
  const ObjectId barId = manager.NewObjectId();
  const ObjectId barlineId = manager.NewObjectId();
  manager.Apply(new COpSystemIns(m_pPart, barId, barlineId, index, before));
  // The bar is fetched by its id because Apply hands nothing back, and a null result ends the edit
  // before any measure is created.
  CSystem* bar = FindSystemById(barId);
  if (!bar) return nullptr;
  // Runs over a copy of the list, so that an operation changing m_staves cannot invalidate the
  // loop.
  for (CStaff* staff : std::vector<CStaff*>(m_staves)) {
    manager.Apply(new COpMeasureCreate(staff, bar, manager.NewObjectId()));
    staff->LayoutSpanners();
  }
  return bar;
}

CMeasure* CSystemManager::CreateMeasureUndoable(int barIndex, int staffIndex,
                                                COperationManager& manager,
                                                TObjectIdCounter& counter) {
  CSystem* bar = GetSystem(barIndex);
  CStaff* staff = GetStaff(staffIndex);
  if (!bar || !staff) return nullptr;
  // The id comes from the counter passed in and not from the manager, so the caller decides which
  // sequence it belongs to.
  const ObjectId id = counter.NewId();
  manager.Apply(new COpMeasureCreate(staff, bar, id));
  return bar->FindMeasureById(id);
}

// With bars A, N, B and barlines x before and y after N, removing N with keepRightBarline drops x
// and makes y the end of A. Without the flag y goes and x becomes the start of B. The bar is taken
// out of the lists but not deleted here.
void CSystemManager::RemoveSystem(CSystem* bar, bool keepRightBarline, ScoreObjectList* removed) {
  const int index = GetSystemIndex(bar);
  if (index == kNotFound) return;
  if (IMidiServices* midi = GetMidiServices()) midi->OnBarRemoved(*bar);
  CSystem* prev = GetSystem(index - 1);
  CSystem* next = GetSystem(index + 1);
  CBarlineChunk* start = bar->GetBarline(true);
  CBarlineChunk* end = bar->GetBarline(false);
  // The barline that leaves with the bar, and the one its neighbour takes.
  CBarlineChunk* leaving = keepRightBarline ? start : end;
  CBarlineChunk* staying = keepRightBarline ? end : start;
  CSystem* neighbour = keepRightBarline ? prev : next;
  bar->SetBarline(true, nullptr);
  bar->SetBarline(false, nullptr);
  // A true answer from DetachSystem is taken to mean that the barline is gone, so the pointer is
  // cleared and not used again.
  if (leaving && neighbour && leaving->DetachSystem(neighbour, removed)) leaving = nullptr;
  if (leaving) leaving->DetachSystem(bar, removed);
  if (staying) {
    // The neighbour is attached before the removed bar is detached. At the end of a part the
    // staying barline belongs to the removed bar alone, and in the other order it would be left
    // for a moment without any bar.
    if (neighbour) staying->AttachSystem(neighbour, /*after=*/!keepRightBarline);
    staying->DetachSystem(bar, removed);
  }
  // The bar keeps its measures (they go with it); the staves lose the slot.
  for (CStaff* staff : m_staves) staff->RemoveMeasureAt(index, /*keepSlot=*/false);
  m_bars.erase(m_bars.begin() + index);
  // Listed and Unlisted keep the index by id in step with m_bars; a removed bar left in it could
  // still be found by its id.
  m_barIndex->Unlisted(bar);
  RenumberBars(index);
}

void CSystemManager::SwapMeasures(CStaff* staffA, int barA, CStaff* staffB, int barB) {
  CSystem* a = GetSystem(barA);
  CSystem* b = GetSystem(barB);
  if (!a || !b || !staffA || !staffB) return;
  // The slots come from the staves' own indices, so the staves must be numbered correctly when
  // this is called.
  const int slotA = staffA->GetIndex();
  const int slotB = staffB->GetIndex();
  // Each measure's MIDI twin stays in its track and bar as an empty
  // stand-in; the measure then plays in the stand-in of its new place.
  IMidiServices* midi = GetMidiServices();
  for (CMeasure* measure : {a->GetMeasure(slotA), b->GetMeasure(slotB)})
    if (midi && measure && measure->GetMidiMeasure()) midi->OnMeasureRemoved(*measure);
  // Both measures are taken out before either is put back, so neither is overwritten, even when
  // the two places lie in the same bar. Bars and staves are then both updated.
  CMeasure* measureA = a->TakeMeasure(slotA);
  CMeasure* measureB = b->TakeMeasure(slotB);
  a->SetMeasure(slotA, measureB);
  b->SetMeasure(slotB, measureA);
  staffA->SetMeasureAt(barA, measureB);
  staffB->SetMeasureAt(barB, measureA);
  for (CMeasure* measure : {measureA, measureB})
    if (midi && measure) midi->OnMeasureAttached(*measure);
}

void CSystemManager::AppendPart(CSystemManager& other, bool fromEnd) {
  // 1. Pair the staves by kind (percussion staves, once clefs tell them,
  // pair only with percussion staves).
  struct Pair {
    CStaff* mine;
    CStaff* theirs;
  };
  std::vector<Pair> pairs;
  std::vector<CStaff*> mine = m_staves;
  std::vector<CStaff*> theirs = other.m_staves;
  if (fromEnd) {
    std::reverse(mine.begin(), mine.end());
    std::reverse(theirs.begin(), theirs.end());
  }
  // Walks both lists in step. Staves of different kind at the same position, or a staff without a
  // counterpart, give pairs with one side empty, which are filled below.
  for (size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
    CStaff* a = i < mine.size() ? mine[i] : nullptr;
    CStaff* b = i < theirs.size() ? theirs[i] : nullptr;
    if (a && b && a->GetKind() == b->GetKind()) {
      pairs.push_back({a, b});
    } else {
      if (a) pairs.push_back({a, nullptr});
      if (b) pairs.push_back({nullptr, b});
    }
  }
  // The pairs must run from top to bottom again, because their position serves as the staff index
  // in the next step.
  if (fromEnd) std::reverse(pairs.begin(), pairs.end());

  // 2. The staves missing on either side.
  for (size_t k = 0; k < pairs.size(); ++k) {
    // Pairs before k already stand at their own index in both parts, so inserting at k keeps the
    // lists aligned. With kinds [normal, normal] here and [normal, ossia] there, the pairs are
    // both, mine, theirs: the other part gets a normal staff at 1, this one an ossia staff at 2,
    // and both end with three staves in the same order.
    Pair& pair = pairs[k];
    if (!pair.mine) {
      pair.mine = InsertStaff(0, pair.theirs->GetKind(), static_cast<int>(k));
      // InsertStaff leaves the slots empty, so the measures are added here to give every bar one
      // for the new staff.
      pair.mine->CreateMeasuresForAllBars();
    } else if (!pair.theirs) {
      pair.theirs = other.InsertStaff(0, pair.mine->GetKind(), static_cast<int>(k));
      pair.theirs->CreateMeasuresForAllBars();
    }
  }

  // 3. The bars, joined at one barline.
  if (!other.m_bars.empty()) {
    CSystem* first = other.m_bars.front();
    CBarlineChunk* joint = m_bars.empty() ? nullptr : m_bars.back()->GetBarline(false);
    if (joint) {
      if (CBarlineChunk* theirs = first->GetBarline(true)) {
        // Two barlines meet at the joint and one must remain: the last one here takes over what
        // the other part's opening barline carries, which is then detached before the joint
        // becomes the first bar's start.
        joint->MergeFrom(*theirs);
        theirs->DetachSystem(first, nullptr);
      }
      joint->AttachSystem(first, /*after=*/true);
    } else if (CBarlineChunk* theirs = first->GetBarline(true)) {
      theirs->SetPart(m_pPart);
    }
    for (CSystem* bar : other.m_bars) {
      bar->SetSystemManager(this);
      m_bars.push_back(bar);
      m_barIndex->Listed(bar);
      if (CBarlineChunk* end = bar->GetBarline(false)) end->SetPart(m_pPart);
    }
    // The bars now belong to this manager. Leaving them in the other list would make both
    // destructors delete them.
    other.m_bars.clear();
    other.m_barIndex->Forget();
    RenumberBars();
  }

  // 4. The measures, staff by staff.
  for (const Pair& pair : pairs) pair.mine->AppendMeasuresFrom(*pair.theirs);
}

// ---------------------------------------------------------------- objects

void CSystemManager::SetCopyMark(bool value) {
  for (CSystem* bar : m_bars) bar->SetCopyMark(value);
  for (CStaff* staff : m_staves) staff->SetCopyMark(value);
}

bool CSystemManager::UpdateCopyMark() {
  bool any = false;
  // The call stands before `|| any` on purpose: in the other order the first true result would
  // short-circuit the rest, and later bars would not be updated.
  for (CSystem* bar : m_bars) any = bar->UpdateCopyMark() || any;
  for (CStaff* staff : m_staves) any = staff->UpdateCopyMark() || any;
  return any;
}

void CSystemManager::CollectObjects(ScoreObjectList& list) {
  // Collecting only the end barlines, plus the first bar's start barline at the end, lists each
  // shared barline once.
  for (size_t i = 0; i < m_bars.size(); ++i) {
    CSystem* bar = m_bars[i];
    if (i + 1 < m_bars.size()) m_bars[i + 1]->PrefetchMeasures();
    bar->CollectObjects(list);
    if (CBarlineChunk* end = bar->GetBarline(false)) end->CollectObjects(list);
  }
  for (CStaff* staff : m_staves) staff->CollectObjects(list);
  if (CSystem* first = GetFirstSystem())
    if (CBarlineChunk* start = first->GetBarline(true)) start->CollectObjects(list);
}

// ---------------------------------------------------------------- queries

CSystem* CSystemManager::GetSystem(int index) const {
  return At(m_bars, index);
}
CStaff* CSystemManager::GetStaff(int index) const {
  return At(m_staves, index);
}
int CSystemManager::GetSystemIndex(const CSystem* bar) const {
  return IndexOf(m_bars, bar);
}
int CSystemManager::GetStaffIndex(const CStaff* staff) const {
  return IndexOf(m_staves, staff);
}

// With staves normal, ossia, normal, the third has index 1 among the normal ones, while the ossia
// staff answers kNotFound.
int CSystemManager::GetNormalStaffIndex(const CStaff* staff) const {
  int n = 0;
  for (const CStaff* s : m_staves) {
    if (s == staff) return s->IsNormal() ? n : kNotFound;
    if (s->IsNormal()) ++n;
  }
  return kNotFound;
}

int CSystemManager::GetNormalStaffCount() const {
  return static_cast<int>(std::count_if(m_staves.begin(), m_staves.end(),
                                        [](const CStaff* s) { return s->IsNormal(); }));
}

CStaff* CSystemManager::GetNormalStaff(int n, int* index) const {
  for (int i = 0; i < GetStaffCount(); ++i) {
    CStaff* staff = m_staves[static_cast<size_t>(i)];
    // The count goes down only at normal staves, because the decrement stands behind the && test.
    // For normal, ossia, normal and n = 1, the first staff lowers n to 0 and the third matches, so
    // the index is 2. A negative n matches nothing.
    if (staff->IsNormal() && n-- == 0) {
      if (index) *index = i;
      return staff;
    }
  }
  if (index) *index = GetStaffCount();
  return nullptr;
}

CSystem* CSystemManager::FindSystemById(ObjectId id, int* index) const {
  CSystem* bar = m_barIndex->Find(id, m_bars);
  if (!index) return bar;
  // A bar knows its place while the bars are numbered.
  const int at = bar ? bar->GetIndex() : -1;
  // The bar's own index is trusted only if the list really holds the bar there. Between an
  // insertion and the next renumbering it may be out of date, and then the list is searched.
  if (bar && at >= 0 && at < GetSystemCount() && m_bars[static_cast<size_t>(at)] == bar)
    *index = at;
  else
    FindById(m_bars, id, index);
  return bar;
}

CStaff* CSystemManager::FindStaffById(ObjectId id, int* index) const {
  return FindById(m_staves, id, index);
}

CMeasure* CSystemManager::FindMeasureById(ObjectId id) const {
  for (const CSystem* bar : m_bars)
    if (CMeasure* measure = bar->FindMeasureById(id)) return measure;
  return nullptr;
}

CBarlineChunk* CSystemManager::FindBarlineById(ObjectId id) const {
  for (const CSystem* bar : m_bars)
    for (bool start : {true, false})
      if (CBarlineChunk* barline = bar->GetBarline(start); barline && barline->GetId() == id)
        return barline;
  return nullptr;
}

CMeasure* CSystemManager::GetFirstMeasure(bool visibleOnly) const {
  const CSystem* first = GetFirstSystem();
  if (!first) return nullptr;
  if (!visibleOnly) return first->GetMeasure(0);
  for (int i = 0; i < first->GetSlotCount(); ++i)
    if (CMeasure* measure = first->GetMeasure(i); measure && measure->IsInLayout()) return measure;
  return nullptr;
}

CStaff* CSystemManager::GetFirstStaff(bool withLayout) const {
  if (!withLayout) return GetStaff(0);
  // Searches staff by staff and not bar by bar: an upper staff first laid out in bar 50 is
  // preferred to a lower one laid out from bar 0.
  for (CStaff* staff : m_staves)
    for (int i = 0; i < staff->GetMeasureSlotCount(); ++i)
      if (const CMeasure* measure = staff->GetMeasure(i); measure && measure->IsInLayout())
        return staff;
  return nullptr;
}

int64_t CSystemManager::GetTotalWidth() const {
  // The sum is kept in 64 bits, and the first parameter is widened before the addition, so a long
  // part cannot overflow 32 bits.
  int64_t total = 0;
  for (const CSystem* bar : m_bars) total += bar->GetStoredWidth();
  if (const CSystem* first = GetFirstSystem())
    total += int64_t{first->GetParam(1)} + first->GetParam(2);
  return total;
}

// ---------------------------------------------------------------- numbering

void CSystemManager::RenumberBars(int from) {
  if (m_bars.empty()) return;
  // Bars before `from` keep their numbers, so that appending a bar costs a
  // step and not a pass over the whole part. The bar before `from` is
  // counted again: an insertion may have given it a new end barline.
  size_t first = from > 1 ? std::min(static_cast<size_t>(from), m_bars.size()) - 1 : 0;
  // With five bars and `from` 3, counting resumes at bar 2 from the number on the end barline of
  // bar 1. A `from` of 0 or 1 starts at the front, and one equal to the count, as after removing
  // the last bar, recounts just the last bar left.
  const CBarlineChunk* base = first > 0 ? m_bars[first - 1]->GetBarline(false) : nullptr;
  // Without a barline to continue from, the whole part is counted again.
  if (!base) first = 0;
  int32_t number = 0;
  if (first == 0) {
    const CScore* score = GetScore();
    number = score ? score->GetFirstBarNumber() : 0;
    if (CBarlineChunk* start = m_bars.front()->GetBarline(true)) start->SetNumber(number);
  } else {
    number = base->GetNumber();
  }
  for (size_t i = first; i < m_bars.size(); ++i) {
    CSystem* bar = m_bars[i];
    const int32_t count = bar->GetMeasureCount();
    // A bar counts as at least 1. Starting from number 1 with measure counts 1, 4 and 1, the start
    // barline gets 1 and the end barlines get 2, 6 and 7.
    number += count < 2 ? 1 : count;
    if (CBarlineChunk* end = bar->GetBarline(false)) end->SetNumber(number);
    bar->SetIndex(static_cast<int>(i));
  }
}

void CSystemManager::JoinPreviousTimeSignature(CSystem& bar) {
  // Relies on the bar's index being current. For the first bar the lookup at -1 gives null, and
  // nothing is joined.
  const CSystem* prev = GetSystem(bar.GetIndex() - 1);
  if (CTimeSignatureChunk* signature = prev ? prev->GetTimeSignature() : nullptr)
    signature->AttachSystem(&bar, true);
}

void CSystemManager::PropagateTimeSignatures() {
  // Signatures on bars 0 and 3 of five spread so that bars 0 to 2 share the first and bars 3 and 4
  // the second. Bars before the first signature stay without one.
  CTimeSignatureChunk* inEffect = nullptr;
  for (CSystem* bar : m_bars) {
    if (bar->GetTimeSignature())
      inEffect = bar->GetTimeSignature();
    else if (inEffect)
      inEffect->AttachSystem(bar, true);
  }
}

// ---------------------------------------------------------------- edits

void CSystemManager::CreateMissingMeasures(int staffIndex, COperationManager& manager) {
  CStaff* staff = GetStaff(staffIndex);
  if (!staff) return;
  for (CSystem* bar : std::vector<CSystem*>(m_bars))
    if (!bar->GetMeasure(staffIndex))
      manager.Apply(new COpMeasureCreate(staff, bar, manager.NewObjectId()));
}

CStaff* CSystemManager::CreateMeasuresForStaff(COperationManager& manager, ObjectId staffId,
                                               const CStaff* templateStaff) {
  int staffIndex = 0;
  CStaff* staff = FindStaffById(staffId, &staffIndex);
  if (!staff) return nullptr;
  for (int i = 0; i < GetSystemCount(); ++i) {
    CSystem* bar = GetSystem(i);
    // A bar that already has a measure for the staff is left as it is and does not take the
    // template's layout either.
    if (bar->GetMeasure(staffIndex)) continue;
    const ObjectId id = manager.NewObjectId();
    manager.Apply(new COpMeasureCreate(staff, bar, id));
    CMeasure* measure = bar->FindMeasureById(id);
    const CMeasure* model = templateStaff ? templateStaff->GetMeasure(i) : nullptr;
    // The template's measure is matched by bar index, so the template staff must have its slots in
    // the same bar order as this part.
    if (measure && model) model->CopyLayoutTo(*measure, manager, /*withState=*/true);
  }
  // The first measure starts with a clef of the template's starting kind.
  const CMeasure* model = templateStaff ? templateStaff->GetMeasure(0) : nullptr;
  CMeasure* first = staff->GetMeasure(0);
  if (model && model->GetStartClef() && first)
    first->SetStartClefKindUndoable(manager, model->GetStartClef()->GetKind());
  return staff;
}

void CSystemManager::DeleteAll(COperationManager& manager) {
  // Spanners go before the contents of the bars, and whole staves and bars follow. The loops run
  // over copies, since the edits may change the lists. The two while loops below rely on each
  // Delete shortening its list, and what remains is the top staff and the first bar.
  for (CStaff* staff : std::vector<CStaff*>(m_staves)) staff->DeleteAllSpanners(manager);
  for (CSystem* bar : std::vector<CSystem*>(m_bars)) bar->ClearForDelete(manager);
  // Staff by staff from the last; an ossia staff above the first staff must
  // not take the remaining staff with it, so none takes its ossia staves.
  while (GetStaffCount() > 1) m_staves.back()->Delete(manager, /*withOssias=*/false);
  while (GetSystemCount() > 1) m_bars.back()->Delete(manager);
  if (CSystem* first = GetFirstSystem())
    for (int i = 0; i < first->GetSlotCount(); ++i)
      if (CMeasure* measure = first->GetMeasure(i)) {
        // The measures that stay keep no key signature of their own either:
        // a re-created skeleton has none, undo brings it back.
        if (measure->OwnsKeySignature()) measure->GetKeySignature()->DeleteWithUndo(manager);
        measure->DeselectWhole();
      }
}

void CSystemManager::SetGrandStaffBracketing(COperationManager& manager) {
  // With any other number of normal staves nothing is changed, not even existing group bits.
  if (GetNormalStaffCount() != 2) return;
  int normalsBefore = 0;
  for (CStaff* staff : std::vector<CStaff*>(m_staves)) {
    // For staves ossia, normal, ossia, normal, ossia, the group bits become none, 0x300, 0x100,
    // 0x500, none: only an ossia staff between the two normal ones joins the group. Bits outside
    // the mask are kept.
    uint32_t word = staff->GetBracketing() & ~kGroupBitsOfKinds1And2;
    if (staff->IsNormal())
      word |= normalsBefore++ == 0 ? kBraceFirst : kBraceLast;
    else if (normalsBefore == 1)
      word |= kBraceMember;
    staff->SetBracketingUndoable(manager, word);
  }
}

// ---------------------------------------------------------------- writing

void CSystemManager::WriteStaffIds(CVazWriter& writer) const {
  std::vector<ObjectId> ids;
  for (const CStaff* staff : m_staves)
    if (!writer.IsSelectionOnly() || staff->IsCopyMarked()) ids.push_back(staff->GetId());
  writer.WriteIdList(ids);
}

void CSystemManager::WriteSystemIds(CVazWriter& writer) const {
  std::vector<ObjectId> ids;
  for (const CSystem* bar : m_bars)
    if (!writer.IsSelectionOnly() || bar->IsCopyMarked()) ids.push_back(bar->GetId());
  writer.WriteIdList(ids);
}

void CSystemManager::WriteStaves(CVazWriter& writer) const {
  for (const CStaff* staff : m_staves) staff->Write(writer);
}

void CSystemManager::WriteSystems(CVazWriter& writer) const {
  const CSystem* first = GetFirstSystem();
  if (!first) return;
  // The opening barline is written separately because it is no bar's end. After that each bar
  // writes only its end barline, so three bars give four barlines with none repeated.
  if (const CBarlineChunk* start = first->GetBarline(true)) start->Write(writer);
  for (const CSystem* bar : m_bars) {
    bar->Write(writer);
    if (const CBarlineChunk* end = bar->GetBarline(false)) end->Write(writer);
  }
}

void CSystemManager::RecomputeTimings() {
  for (CSystem* bar : m_bars)
    if (bar) bar->RecomputeTiming();
}

void CSystemManager::PropagateBarTempi() {
  // Written as index + 1 < size because size() - 1 would wrap round for an empty list.
  for (size_t index = 0; index + 1 < m_bars.size(); ++index) {
    const CSystem* bar = m_bars[index];
    CSystem* next = m_bars[index + 1];
    if (!bar || !next) continue;
    const ITempoChange* last = nullptr;
    for (int slot = 0; slot < bar->GetSlotCount(); ++slot) {
      const CMeasure* measure = bar->GetMeasure(slot);
      if (!measure) continue;
      for (const CMeasureChunk* chunk : measure->GetChunks()) {
        // The tag test passes over other chunks before the cast, which is needed to reach the
        // tempo interface from the chunk's base type.
        if (chunk->GetTag() != tags::kTempoMark && chunk->GetTag() != tags::kTempoWord) continue;
        const auto* tempo = dynamic_cast<const ITempoChange*>(chunk);
        if (tempo && (!last || tempo->GetTime() > last->GetTime())) last = tempo;
      }
    }
    // The next round reads the start tempo set here, so a tempo carries through bars without
    // marks: a mark of 120 in bar 0 gives bars 1 and 2 a start tempo of 120 if bar 1 has no mark.
    next->SetStartTempo(last ? last->GetMidiTempo() : bar->GetStartTempo());
  }
}

void CSystemManager::RelinkStaves() {
  for (CStaff* staff : m_staves) {
    // Slots may be null while the list is still being filled, so they are skipped.
    if (!staff) continue;
    staff->RelinkKeySignatures();
    staff->RebuildClefLinks();
  }
}

void CSystemManager::RebuildClefLinks() {
  for (CStaff* staff : m_staves)
    if (staff) staff->RebuildClefLinks();
}

void CSystemManager::RunStaffPasses(COperationManager& manager) {
  // The count and the bar are read anew in each round, so an edit that changes the list leaves no
  // stale iterator behind.
  for (int index = 0; index < GetSystemCount(); ++index)
    if (CSystem* bar = GetSystem(index)) bar->UpdateSpacing(manager);
}
