#pragma once
// The container of a part's staves and bars. It keeps both lists in order,
// creates and removes staves and bars, keeps the barlines that neighbouring
// bars share consistent, numbers the bars, hands out new object ids from the
// document's counter and writes the staves and bars of the part.
//
// Invariants: every bar holds one measure slot per staff, in staff order,
// and every staff one measure slot per bar; bar i's start barline is bar
// i-1's end barline; a part keeps at least one staff and one bar once it has
// been set up.
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "model/score_object.h"

class CBarlineChunk;
class CMeasure;
class COperationManager;
class CPart;
class CPasteAssociationsMap;
struct TPasteOptions;
class CScore;
class CStaff;
class CSystem;
class IMidiServices;
template <class T>
class TIdIndex;

class CSystemManager {
 public:
  static constexpr int kMaxStaves = 100;
  static constexpr int kNotFound = INT_MAX;

  // Ids come from the counter; without one from a counter of its own.
  explicit CSystemManager(TObjectIdCounter* counter);
  CSystemManager(const CSystemManager&) = delete;
  CSystemManager& operator=(const CSystemManager&) = delete;
  // Deletes every staff, then every bar.
  ~CSystemManager();

  CPart* GetPart() const { return m_pPart; }
  CScore* GetScore() const;
  // The document's MIDI side; null without one.
  IMidiServices* GetMidiServices() const;
  TObjectIdCounter& GetIdCounter() { return *m_pCounter; }
  ObjectId NewId() { return m_pCounter->NewId(); }

  // --- Filling
  // Sizes both lists with empty slots (a part being read; the link pass
  // fills them).
  void Init(CPart* part, int staffCount, int barCount);
  void SetStaffAt(int index, CStaff* staff);
  // Also gives the bar its index.
  void SetSystemAt(int index, CSystem* bar);
  // One staff with a fresh id and one bar with its measure and barlines.
  void InitWithOneStaffAndBar(CPart* part);
  // The same under the given ids (a part insertion being redone).
  void InitWithIds(CPart* part, ObjectId staffId, ObjectId barId, ObjectId measureId,
                   ObjectId startBarlineId, ObjectId endBarlineId);
  // After a link pass: makes the lists one consistent whole whatever the
  // records said. Staves, bars, measures and barlines that another container
  // already claimed, or that are missing, are dropped from the lists; every
  // bar gets one slot per staff and every staff one per bar, both filled
  // from the bars; the barlines are shared as the invariants say, new ones
  // (id 0) standing in for missing ones. What this part keeps is added to
  // `claimed`, what it creates to `created`.
  void RepairAfterLink(CLoadClaims& claimed, ScoreObjectList& created);
  // Empties both lists without deleting anything (a part that a load leaves
  // without an owner).
  void ForgetContent();

  // --- Staves
  // Inserts a staff (a fresh id when id is 0) at the index, or appends it;
  // no measures are created.
  CStaff* InsertStaff(ObjectId id, int32_t kind, int index);
  // Takes the staff out (its remaining measures with it) and deletes it.
  void RemoveStaff(CStaff* staff);
  // As an edit: the staff and a measure in every bar; null when the staff
  // cannot be found afterwards.
  CStaff* InsertStaffUndoable(COperationManager& manager, int32_t kind, int index);

  // --- Bars
  // Inserts an empty bar (an empty measure slot per staff) at the index, or
  // appends it. One new barline, of kind 1 with the given id, goes on the
  // side NewBarlineAtStart names; the other side shares the neighbour's.
  CSystem* InsertSystem(ObjectId barId, ObjectId barlineId, int index, bool before);
  // Whether InsertSystem puts its new barline at the start of the new bar.
  bool NewBarlineAtStart(int index, bool before) const;
  // Inserts a bar with a fresh id and a new measure per staff.
  CSystem* InsertBar(int index, int32_t width, int32_t barlineKind);
  // The first bar of a one-staff part without bars, with one measure, under
  // the given ids; null when the part has bars already or no staff.
  CSystem* AppendSingleStaffBar(ObjectId barId, ObjectId measureId, ObjectId startBarlineId,
                                ObjectId endBarlineId);
  // As an edit: the bar and a measure for every staff; null when the bar
  // cannot be found afterwards.
  CSystem* InsertSystemUndoable(COperationManager& manager, int index, bool before);
  CMeasure* CreateMeasureUndoable(int barIndex, int staffIndex, COperationManager& manager,
                                  TObjectIdCounter& counter);
  // Takes the bar out of the lists (called by CSystem::Remove). With
  // keepRightBarline its start barline leaves with it and its end barline
  // becomes the previous bar's end barline; otherwise its end barline leaves
  // and its start barline becomes the next bar's start barline.
  void RemoveSystem(CSystem* bar, bool keepRightBarline, ScoreObjectList* removed);
  // Exchanges the measure of staff A in bar A with that of staff B in bar B.
  void SwapMeasures(CStaff* staffA, int barA, CStaff* staffB, int barB);
  // Appends the other part's staves and bars to this one, pairing the staves
  // from the top (or from the bottom); staves missing on either side are
  // added first. The other part keeps empty staves and no bars.
  void AppendPart(CSystemManager& other, bool fromEnd);

  // --- Objects
  void SetCopyMark(bool value);
  bool UpdateCopyMark();
  // Bars (each followed by its end barline), staves, then the first bar's
  // start barline.
  void CollectObjects(ScoreObjectList& list);

  // --- Queries
  const std::vector<CStaff*>& GetStaves() const { return m_staves; }
  const std::vector<CSystem*>& GetSystems() const { return m_bars; }
  int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
  int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
  // Null when out of range.
  CSystem* GetSystem(int index) const;
  CStaff* GetStaff(int index) const;
  CSystem* GetFirstSystem() const { return GetSystem(0); }
  CSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
  // Every bar timed anew and spaced automatically, as edits.
  void RunStaffPasses(COperationManager& manager);
  // Every bar timed anew (after a voice change).
  void RecomputeTimings();
  // Every bar's start tempo becomes the tempo in effect where the bar
  // before it ends: its last metronome mark or tempo word in time (of equal
  // times the first found), else the start tempo it began with. The first
  // bar keeps its own.
  void PropagateBarTempi();
  // After metronome marks or tempo words changed.
  void RecomputeTempos() { PropagateBarTempi(); }
  // Every staff relinks its key signatures, then its clefs.
  void RelinkStaves();
  // Every staff's clef links made anew (a new part's first staff and bar).
  void RebuildClefLinks();
  // The first bar keeps (or gets, in 4/4) its time signature; the later
  // bars' own ones go, as edits.
  void ResetTimeSignatures(COperationManager& manager);
  // kNotFound when absent.
  int GetSystemIndex(const CSystem* bar) const;
  int GetStaffIndex(const CStaff* staff) const;
  // Among the normal staves; kNotFound when absent or an ossia staff.
  int GetNormalStaffIndex(const CStaff* staff) const;
  int GetNormalStaffCount() const;
  // The n-th normal staff and its index; null and the staff count when none.
  CStaff* GetNormalStaff(int n, int* index = nullptr) const;
  // Null and the count when absent.
  CSystem* FindSystemById(ObjectId id, int* index = nullptr) const;
  CStaff* FindStaffById(ObjectId id, int* index = nullptr) const;
  CMeasure* FindMeasureById(ObjectId id) const;
  // A start or end barline of some bar.
  CBarlineChunk* FindBarlineById(ObjectId id) const;
  // The first staff's measure in the first bar; with visibleOnly the first
  // one down the staves that is in the layout.
  CMeasure* GetFirstMeasure(bool visibleOnly) const;
  // With withLayout the first staff that has a measure in the layout.
  CStaff* GetFirstStaff(bool withLayout) const;
  bool CanAddStaff() const { return GetStaffCount() < kMaxStaves; }
  bool CanDeleteStaff() const { return GetStaffCount() > 1; }
  // Stored widths of all bars plus the first bar's layout parameters 1 and 2.
  int64_t GetTotalWidth() const;

  // --- Numbering: every barline carries the number of the bar that begins
  // at it, counting from the document's first bar number. Bars before
  // `from` are taken as numbered already.
  void RenumberBars(int from = 0);
  // A bar without a time signature after one that has one is governed by
  // that one, so that every bar after the first signature has one (after a
  // load).
  void PropagateTimeSignatures();

  // --- Edits
  // A measure (as an edit) for every bar that has none at the staff index,
  // with ids from the edit's counter.
  void CreateMissingMeasures(int staffIndex, COperationManager& manager);
  // A measure (as an edit) in every bar for the staff with that id; with a
  // template staff each takes the layout of the template's measure of its
  // bar. Answers the staff.
  CStaff* CreateMeasuresForStaff(COperationManager& manager, ObjectId staffId,
                                 const CStaff* templateStaff);
  // Reduces the part, as an edit, to one staff and one emptied bar.
  void DeleteAll(COperationManager& manager);
  // With exactly two normal staves: the upper and lower staff form a brace
  // group, an ossia staff after the first normal staff joins it.
  void SetGrandStaffBracketing(COperationManager& manager);
  // The clean-up of a recognised part: spanners and links recomputed,
  // measures tidied (joinOffsetVoices as CMeasure::Tidy takes it), bars
  // that hold only clefs before a left repeat joined, bars broken across a
  // line end joined, endings numbered, time signatures carried on.
  void TidyAfterRecognition(COperationManager& manager, int32_t joinOffsetVoices = 1);
  void JoinCourtesyBars(COperationManager& manager);
  // A line that ends with no barline (its end barline hidden by the
  // recognition) ends inside a bar: when every staff's music of its last bar
  // and of the next line's first bar adds up to one bar of the time
  // signature, the two bars become one; otherwise the barline is shown.
  void JoinBarsBrokenAcrossLines(COperationManager& manager);
  // Recognised endings, marked only as starting and ending, numbered 1, 2,
  // 3 ... (mask bits 1, 2, 4 ...) in the order they follow one another.
  void NumberEndings(COperationManager& manager);
  // The measures before each staff's first shown measure take its
  // distances, unless its line distance is -1.
  void CopyFirstShownMeasureParams(COperationManager& manager);
  // The first measure in the layout and every laid-out measure below it
  // are timed and ordered again (the bars after them follow).
  void InvalidateFirstMeasures(COperationManager& manager);
  // Texts of a style that the map sends elsewhere take the mapped style.
  void RemapTextStyles(COperationManager& manager, const std::map<int, int>& styleMap);
  // Staves of a template that the map sends elsewhere take the mapped
  // template, as edits.
  void RemapTemplates(COperationManager& manager, const std::map<int, int>& templateMap);
  // Every bar deletes its selected objects; a bar that this hides in every
  // measure goes, or the part is cleared when it is its only bar.
  void DeleteSelectionInBars(COperationManager& manager);
  // After clefs were pasted into bars first..last: a pasted clef that repeats
  // the clef in effect before the range goes, and the bar after the range
  // gets a clef of that kind when the pasted clef would change it.
  void FixClefsAroundPaste(COperationManager& manager, int firstBar, int lastBar);
  // Pastes this (copied) part's bars into the target from the bar index on
  // (CSystem::PasteTo for each), then each staff's spanners into the staff
  // that took its first measure. Answers the index after the last bar.
  int PasteTo(CSystemManager& target, int index, COperationManager& manager,
              CPasteAssociationsMap* associations, TPasteOptions& options) const;

  // --- Writing (the part's record, then the staves, then the bars)
  // Only copy-marked staves and bars when the writer writes the selection.
  void WriteStaffIds(CVazWriter& writer) const;
  void WriteSystemIds(CVazWriter& writer) const;
  void WriteStaves(CVazWriter& writer) const;
  // The first bar's start barline, then each bar followed by its end barline.
  void WriteSystems(CVazWriter& writer) const;

 private:
  void RenumberStaves();
  void ReorderAllMeasures();
  // A new bar joins the time signature in effect at the bar before it.
  void JoinPreviousTimeSignature(CSystem& bar);
  // A new barline of this part.
  CBarlineChunk* NewBarline(ObjectId id, int32_t kind);

  CPart* m_pPart = nullptr;
  std::vector<CSystem*> m_bars;
  // The bars by id, for the edits that find them so.
  std::unique_ptr<TIdIndex<CSystem>> m_barIndex;
  std::vector<CStaff*> m_staves;
  TObjectIdCounter m_ownCounter;
  TObjectIdCounter* m_pCounter;
};
