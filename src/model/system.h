#pragma once
// One bar of a part across all of the part's staves (not a line of music):
// one measure per staff, the barlines it shares with its neighbours, the
// time signature in effect, its width, layout parameters, multi-measure-rest
// count and place in the part. The measures' content, its timing and the
// bar-wide edits of notation join it with the notation objects.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "model/score_object.h"

class CBarlineChunk;
class CMeasure;
class COperationManager;
class CPart;
class CPasteAssociationsMap;
class CScore;
class CStaff;
class CSystemManager;
class CTimeSignatureChunk;
class ITextMeasure;
struct TPasteOptions;

class CSystem : public CScoreObject {
 public:
  static constexpr int32_t kDefaultWidth = 21336;
  static constexpr int32_t kDefaultStartTempo = 120;
  // Layout parameters 0 to 5; 5 is the nominal-length flag.
  static constexpr int kParamCount = 6;
  static constexpr int kParamSystemSpacing = 0;
  static constexpr int kParamLeftIndent = 1;
  static constexpr int kParamSecondOffset = 2;
  static constexpr int kParamVerticalOffset = 3;
  static constexpr int kParamTopOffset = 4;
  static constexpr int kParamNominalLength = 5;
  // Parameter 0 is stored in 16 bits.
  static constexpr int32_t kMinSystemSpacing = INT16_MIN;
  static constexpr int32_t kMaxSystemSpacing = INT16_MAX;
  // The most bars one bar stands for as a multi-measure rest, far beyond any
  // printed rest: a file's larger count would overflow the bar numbers and
  // have an export write a measure for each.
  static constexpr int32_t kMaxMultiRestCount = 999;
  // Break modes of the barline a bar starts at.
  static constexpr int32_t kBreakPage = 1;
  static constexpr int32_t kBreakNever = 2;
  // RearrangeStaves with this mode rearranges the next bar too.
  static constexpr int kRearrangeWithNext = 8;

  // A bar read from a file; its slots come with its body.
  explicit CSystem(ObjectId id) : CSystem(id, 0, nullptr, 0) {}
  CSystem(ObjectId id, int staffCount, CSystemManager* manager, int index);
  // Leaves its time signature (which deletes itself when no bar is left to
  // it) and both barlines (likewise), and deletes the measures.
  ~CSystem() override;

  CSystemManager* GetSystemManager() const { return m_pManager; }
  void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
  CPart* GetPart() const;
  CScore* GetScore() const;
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }
  bool IsFirstSystem() const;
  // Through the shared barlines, else by index; null at the ends.
  CSystem* GetNextSystem() const;
  CSystem* GetPrevSystem() const;
  // The MIDI bar paired with this bar; null when there is none.
  CMidiSyncObject* GetMidiSystem() const { return GetMidiPartner(); }
  // The start barline's break mode asks for a page break, resp. forbids a
  // line break before the bar.
  bool StartsWithPageBreak() const;
  bool StartsJoined() const;

  // --- Measures, one slot per staff
  int GetSlotCount() const { return static_cast<int>(m_measures.size()); }
  // Null for an empty slot or an index out of range.
  CMeasure* GetMeasure(int staffIndex) const;
  // Stores the measure in the slot (growing the list when needed) and makes
  // this bar its bar.
  void SetMeasure(int staffIndex, CMeasure* measure);
  // Empties the slot; answers what it held.
  CMeasure* TakeMeasure(int staffIndex);
  // Staff index of the measure; -1 when absent.
  int FindMeasure(const CMeasure* measure) const;
  // The measure with that id (and its slot); null and the slot count when
  // absent.
  CMeasure* FindMeasureById(ObjectId id, int* index = nullptr) const;
  // The nearest measure of a following (preceding) staff, with shownOnly
  // skipping hidden ones; null past the last (first) staff.
  CMeasure* GetMeasureBelowOf(const CMeasure* measure, bool shownOnly) const;
  CMeasure* GetMeasureAboveOf(const CMeasure* measure, bool shownOnly) const;
  // The n-th measure on a normal staff and its slot; null and the slot count
  // when there is none.
  CMeasure* GetNormalMeasure(int n, int* slot = nullptr) const;
  // The staff of the measure in the slot.
  CStaff* GetMeasureStaff(int staffIndex) const;
  int CountShownNormalMeasures() const;
  // Some measure at the slot or after it is shown.
  bool HasShownMeasureFrom(int staffIndex) const;
  bool IsAllHidden() const;
  CMeasure* FindFirstShownMeasure() const;
  CMeasure* FindLastShownMeasure() const;
  bool IsAnyMeasureWholeSelected() const;
  // Appends the measures of one slot (all with -1).
  void CollectStaffMeasures(std::vector<CMeasure*>& list, int staffIndex) const;
  // After the staves were reordered: every measure goes to the slot of its
  // staff in the new order. A measure whose staff is not in the list can
  // belong nowhere and is deleted.
  void ReorderMeasures(const std::vector<CStaff*>& staves);
  // Fills a bar made by the system manager: a new shown measure with a
  // fresh id for every staff, inserted into the staff at this bar's index.
  void InitFromStaves(CSystemManager* manager, const std::vector<CStaff*>& staves, int index,
                      int32_t width);
  // The same for the first bar of a one-staff part, with the measure's id.
  void InitSingleStaff(CSystemManager* manager, CStaff* staff, ObjectId measureId, int32_t width);
  // Every measure is empty and the bar does not own its time signature.
  bool IsEmpty() const;
  // This bar and every bar after (before) it are empty.
  bool IsEmptyToEnd() const;
  bool IsEmptyToStart() const;

  // --- Barlines
  CBarlineChunk* GetBarline(bool start) const { return start ? m_pStartBarline : m_pEndBarline; }
  // Sets the pointer only; the barline keeps its own links.
  void SetBarline(bool start, CBarlineChunk* barline) {
    (start ? m_pStartBarline : m_pEndBarline) = barline;
  }

  // --- Width and layout (the page layout sets offset, margin and the
  // current width)
  int32_t GetStoredWidth() const { return m_storedWidth; }
  int32_t GetCurrentWidth() const { return m_currentWidth; }
  // Stored and current width; at least 1.
  void SetWidth(int32_t width);
  // Current width = stored width x factor, truncated toward zero.
  void ScaleWidth(double factor);
  void ResizeUndoable(COperationManager& manager, int32_t width);
  // The stored width, with the following bars' as long as the bar may not
  // end a line.
  int64_t GetTotalWidth() const;
  // Room for a time signature written in this bar.
  int32_t GetTimeSignatureSpace(int32_t unit) const;
  int32_t GetContentOffset() const { return m_contentOffset; }
  void SetContentOffset(int32_t offset) { m_contentOffset = offset; }
  int32_t GetRightMargin() const { return m_rightMargin; }
  void SetRightMargin(int32_t margin) { m_rightMargin = margin; }
  // How far (negative, 1/360 mm) the first staff of a recognised line
  // reaches up into the line above it; 0 when the lines do not overlap.
  // Not stored in files.
  int32_t GetStaffOverlap() const { return m_staffOverlap; }
  void SetStaffOverlap(int32_t overlap) { m_staffOverlap = overlap; }
  // Shows, as an edit, every measure on a normal staff.
  void ShowNormalMeasures(COperationManager& manager);
  // Shows, as edits, the measures of the staves whose measure the model bar
  // shows (a new bar, whose measures start hidden, looking like its
  // neighbour).
  void ShowMeasuresShownIn(COperationManager& manager, const CSystem& model);

  // --- Parameters, counts and tempo
  // 0 for an unknown index; 5 as 0 or 1.
  int32_t GetParam(int index) const;
  // Parameter 0 is kept within 16 bits, as stored; 5 is stored as 0 or 1
  // and passed on to the MIDI bar. Unknown indexes change nothing.
  void SetParam(int index, int32_t value);
  void SetParamUndoable(COperationManager& manager, int index, int32_t value);
  // Whether the MIDI bar takes its length from the time signature: the flag,
  // unless the document plays every bar as written.
  bool GetUseNominalLength() const;
  void UpdateMidiNominalLength();
  // Bars this bar stands for as a multi-measure rest; 0 and 1 both mean an
  // ordinary bar.
  int32_t GetMeasureCount() const { return m_multiRestCount; }
  // Stores the count, renumbers the part's bars and tells the MIDI bar.
  void SetMeasureCount(int32_t count);
  int32_t GetStartTempo() const { return m_startTempo; }
  void SetStartTempo(int32_t tempo) { m_startTempo = tempo; }
  // Score time the bar lasts: the longest of its measures.
  uint32_t GetDuration() const { return m_duration; }
  void SetDuration(uint32_t duration) {
    m_duration = duration;
    m_durationSettled = false;
  }
  // Every measure's timing pass.
  void RecomputeTiming();
  // The timing, then the horizontal spacing of the events and the chunks
  // around them, as edits.
  void UpdateSpacing(COperationManager& manager);
  // The duration becomes the longest of the measures' (0 without measures).
  void UpdateDuration();
  // The same after the timing of one measure of the bar changed its
  // duration from `before`, without looking at the others where it need not.
  void MeasureDurationChanged(const CMeasure& measure, uint32_t before);
  // Whether one of the first count measures has its timing-error flag.
  bool HasTimingErrorBefore(int count) const;
  void MarkAllTimingErrors();

  // --- Time signature
  // The signature in effect; null when none.
  CTimeSignatureChunk* GetTimeSignature() const { return m_pTimeSignature; }
  // A new signature replacing another one first detaches this bar from the
  // old one (which deletes itself when unused); null only clears the
  // pointer. Called by the signature's attach and detach.
  void SetTimeSignature(CTimeSignatureChunk* signature);
  // Whether the signature in effect is written in this bar.
  bool OwnsTimeSignature() const;
  // Every measure's key signature becomes that of the first shown measure
  // (of the first when none is shown), or goes when it has none; as edits.
  void UnifyKeySignatures(COperationManager& manager);
  // As an edit: the bar gets a signature of its own (when it has none) with
  // the values; nothing when the signature in effect has them already.
  // Answers the signature in effect.
  CTimeSignatureChunk* ChangeTimeSignature(COperationManager& manager, int32_t numerator,
                                           int32_t denominator);
  // Every measure not on an ossia staff beamed again automatically.
  void AutoBeamMeasures(COperationManager& manager);
  // Sets the owned signature to its own values again (re-times its bars).
  void ReapplyTimeSignature(COperationManager& manager);

  // --- Edits
  // Step "Insert multi-measure rest symbol": the count of bars the bar
  // stands for.
  void InsertMultiRest(COperationManager& manager, int32_t count);
  // The target takes this bar's measure layouts and parameters 0 to 3, and
  // 4 too unless keepTopOffset.
  void CopyParamsTo(CSystem& target, COperationManager& manager, bool keepTopOffset);
  // Splits the bar at x (layout units from its left edge) into this bar and
  // a new one after it, which takes every measure's content from x on;
  // answers the new bar (null when it cannot be made).
  CSystem* SplitAt(int32_t x, COperationManager& manager);
  // Takes the bar out of its part (keepRightBarline: its start barline goes
  // with it, else its end barline), appends it with its measures and what
  // goes with it to the collector when given, and deletes it.
  void Remove(bool keepRightBarline, ScoreObjectList* collector);
  // Two bars becoming one: for every staff where both have a measure, the
  // next bar's measure's content joins this bar's.
  void MergeMeasuresFrom(CSystem& next, COperationManager& manager, bool keepPositions);
  // Removes the bar (its end barline leaving with it) when it is empty and,
  // with checkNeighbours, every bar after it or every bar before it is empty
  // too. Answers whether it did.
  bool RemoveIfEmpty(ScoreObjectList* collector, bool checkNeighbours);
  // Deletes the bar as an edit; what it carries over goes to the next bar,
  // and its values are recorded first so that undo brings it back as it was.
  void Delete(COperationManager& manager);
  // What the bar holds for the bars after it goes to the next bar: an own
  // time signature that the next bar does not override.
  void CarryOverTo(COperationManager& manager, CSystem& next);
  // Records, with undo, the width and the barlines' values, deletes the
  // owned time signature and the measures' content.
  void ClearForDelete(COperationManager& manager);
  // A bar put in front of this one takes over, as edits, the signs that
  // open it where it has none of its own: the time signature written here
  // and, staff by staff, the key signature written here and a clef at the
  // start.
  void MoveOpeningSignsTo(COperationManager& manager, CSystem& target);
  // Joining two lines: the measures of this bar from the first staff down
  // to the last shown one move into spare staves of the target (staves
  // whose measures end the target hidden, else new ones), then this bar is
  // deleted. False when no spare staff could be had.
  bool MoveShownMeasuresTo(CSystem& target, COperationManager& manager);
  // The same with the roles exchanged: the source is deleted.
  bool TakeShownMeasuresFrom(CSystem& source, COperationManager& manager);
  // Puts the shown measures of the normal staves into a new order: order[i]
  // is the new place of the i-th of them; each move also takes the measures
  // of the staves' ossia staves along. Nothing unless order is a
  // permutation of as many places as there are such measures. With
  // kRearrangeWithNext the next bar follows.
  void RearrangeStaves(const std::vector<int>& order, COperationManager& manager, int mode);

  // --- Paste (the clipboard's bars into a part)
  // Pastes this bar into the part at index (the bar there, a new one
  // inserted with insert, or one appended past the end) and moves index on;
  // options may be null. Answers the target bar.
  CSystem* PasteTo(CSystemManager& target, int& index, COperationManager& manager,
                   CPasteAssociationsMap* associations, TPasteOptions* options) const;
  // The measure of this (target) bar that takes a copied staff's measure:
  // the next unused one whose staff has the mapped template, else one of a
  // staff appended for it (as an edit) in the source staff's likeness.
  CMeasure* FindOrCreatePasteMeasure(const CStaff& source, COperationManager& manager,
                                     TPasteOptions& options);

  // Every measure deletes its selected objects.
  void DeleteSelection(COperationManager& manager);

  // --- Walkers over the measures
  void DeselectMeasures();
  // Adds the slots whose measure is shown; bits already set stay set.
  void AddShownStaves(std::vector<bool>& bits) const;
  // Recognition pages numbered from delta on (a part appended to another).
  void ShiftRecogPages(int32_t delta);
  void RemapTextStyles(COperationManager& manager, const std::map<int, int>& styleMap);
  void TidyMeasures(COperationManager& manager, int32_t joinOffsetVoices);
  // Every key signature a measure of the bar owns is set again to its own
  // values (shown), as edits.
  void ReapplyKeySignatures(COperationManager& manager);
  // The bar's own mark, its measures' marks, its end barline's (and for the
  // first bar its start barline's) and its time signature's.
  void UnmarkAll();
  void LayoutTexts(const ITextMeasure& measure);
  // --- The converter of old files builds bars from their ids
  void SetLegacyPartId(ObjectId id);
  void AppendLegacyMeasureId(ObjectId id);
  void SetLegacyBarlineId(bool start, ObjectId id);
  void SetLegacyTimeSignatureId(ObjectId id);

  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // Every measure's collect, the owned time signature, then the bar itself.
  void CollectObjects(ScoreObjectList& list) override;
  // Asks for the memory of every measure's chunks ahead of a pass over
  // the bars (CMeasure::PrefetchChunks).
  void PrefetchMeasures() const;
  void WriteBody(CVazWriter& writer) const override;
  // The record, the measures' records in staff order, then the owned time
  // signature's (with a selection: when it is copy-marked).
  void Write(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

 private:
  // The measures of the staves the writer lists, in staff order.
  std::vector<const CMeasure*> MeasuresToWrite(const CVazWriter& writer) const;
  // The time signature written in this bar goes, as edits, to the target
  // when the target writes none of its own.
  void MoveOwnTimeSignatureTo(COperationManager& manager, CSystem& target);
  // Makes sure a bar built by the converter has its reference groups.
  void EnsureLegacyGroups();
  // The staff whose measure in this bar can take a measure of another bar:
  // the first of the hidden measures that end the bar after slot `after`,
  // else a new staff appended (as an edit); null when none can be had.
  // `created` tells which.
  CStaff* GetOrCreateSpareStaff(COperationManager& manager, int after, bool& created);
  // One swap of the shown-measure places a and b, ossia staves included.
  void SwapPlaces(COperationManager& manager, CStaff* a, CStaff* b);

  int32_t m_multiRestCount = 0;
  int m_index;
  int32_t m_startTempo = kDefaultStartTempo;
  CSystemManager* m_pManager;
  std::vector<CMeasure*> m_measures;
  // Whether the duration is the longest measure's since no measure came or
  // went (MeasureDurationChanged may then judge one change alone).
  bool m_durationSettled = false;
  int32_t m_storedWidth = kDefaultWidth;
  int32_t m_currentWidth = kDefaultWidth;
  int32_t m_contentOffset = 0;
  int32_t m_rightMargin = 0;
  int32_t m_staffOverlap = 0;
  // Layout parameters 0 to 4.
  std::array<int32_t, kParamCount - 1> m_params{};
  uint8_t m_nominalLength = 1;
  uint32_t m_duration = 0;
  CBarlineChunk* m_pStartBarline = nullptr;
  CBarlineChunk* m_pEndBarline = nullptr;
  CTimeSignatureChunk* m_pTimeSignature = nullptr;
};

// Exchanges, as edits, the measures of the ossia staves above and below
// staff A in bar A with those of staff B in bar B, creating missing ossia
// staves on either side.
void SwapOssiaMeasures(COperationManager& manager, CStaff* staffA, CSystem* barA, CStaff* staffB,
                       CSystem* barB);
