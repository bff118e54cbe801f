#pragma once
// A part of the score: one system manager with the part's staves and bars,
// its name and parameters, its page set-up and the page images it was
// recognised from. The unit below the score in a VAZ file, the unit that is
// duplicated into a new document, and the entry point of part-wide edits.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/page_format_list.h"
#include "model/part_page_images.h"
#include "model/part_pages.h"
#include "model/score_object.h"

class CBarlineChunk;
class COperationManager;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;
class CVazWriter;
class IProgress;
class ITextMeasure;
struct TNewPartSettings;

class CPart : public CScoreObject {
 public:
  explicit CPart(ObjectId id);
  ~CPart() override;

  CScore* GetScore() const { return m_pScore; }
  // Laid-out pages hold records of their score's pools: a part that changes
  // score lets them go first.
  void SetScore(CScore* score) {
    if (score != m_pScore) m_pages.reset();
    m_pScore = score;
  }
  // Null until the part is attached.
  CSystemManager* GetSystemManager() const { return m_pManager; }
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

  // --- Attachment: each creates the system manager on the score's id
  // counter (none is created a second time).
  // A part read from a file: slots for the staves and bars it lists.
  void AttachToScore(CScore* score);
  // The same without a score, on the given counter (a part being copied).
  void AttachForCopy(TObjectIdCounter* counter);
  // No staves and no bars.
  void AttachEmpty(CScore* score);
  // One normal staff and one bar.
  void AttachWithOneStaffAndBar(CScore* score);
  // One staff and one bar with its measure and barlines, under given ids.
  void AttachWithIds(CScore* score, ObjectId staffId, ObjectId barId, ObjectId measureId,
                     ObjectId startBarlineId, ObjectId endBarlineId);
  // The ids the part lists (the converter of old files fills them).
  void AddStaffId(ObjectId id);
  void AddBarId(ObjectId id);

  // --- Name and parameters (0 and 1 flags, 2 and 3 signed values)
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  int32_t GetParam(int index) const;
  void SetParam(int index, int32_t value);
  void SetParamUndoable(COperationManager& manager, int index, int32_t value);
  void SetNameUndoable(COperationManager& manager, const std::string& name);

  TPageFormatList& GetPageFormats() { return m_pageFormats; }
  const TPageFormatList& GetPageFormats() const { return m_pageFormats; }
  CPartPageImageList& GetPageImages() { return m_pageImages; }
  const CPartPageImageList& GetPageImages() const { return m_pageImages; }
  // Page n's image: page pageNumber (from 1) of the file, looked for in the
  // folder when it is not at its path; the result of opening it.
  bool SetPageImage(size_t n, const std::string& file, int32_t pageNumber,
                    const std::string& folder);
  // The same with the page already read and made bilevel (recognition has
  // it in hand): the file is not read again. A document that reads no page
  // images keeps only the name, as above.
  bool KeepPageImage(size_t n, const std::string& file, int32_t pageNumber, TPageImageFile&& read);
  // False when n is out of range or its slot empty; else the file name and
  // the page index.
  bool GetPageImageInfo(size_t n, std::string& name, int32_t& pageIndex) const;
  // This part's entries go to the target's list.
  void TakePageImages(CPart& target) { m_pageImages.MoveTo(target.m_pageImages); }
  bool AreAllPageImagesLoaded() const { return m_pageImages.AreAllLoaded(); }
  bool HasPageImages() const { return m_pageImages.GetSlotCount() > 0; }

  // --- Part-level edits
  // New page formats as an edit; with keepLayout the bars keep their share
  // of their lines.
  void ChangePageTemplates(COperationManager& manager, const TPageFormatList& formats,
                           bool keepLayout, IProgress* progress);
  // Step "Create staff": a staff of the kind at the index with a measure in
  // every bar, all hidden; with a source staff the measures take its
  // measures' layout and the staff joins its bracket groups.
  CStaff* InsertStaffUndoable(COperationManager& manager, int index, int32_t kind,
                              const CStaff* sourceStaff);
  // Deletes the part as an edit: it is reduced to one staff and one empty
  // bar, and that skeleton goes with COpPartDel. The caller opens the step.
  void Delete(COperationManager& manager);
  // Sets a new part (one staff, one bar) up from the new-document settings.
  void SetUpFromNewScoreSettings(COperationManager& manager, const TNewPartSettings& settings);
  // The measures' distances, and the staves' first clefs and key
  // signatures, from the settings.
  void ApplyStaffClefsAndKeys(COperationManager& manager, const TNewPartSettings& settings);
  // First and last bits of the bracket groups as the member bits imply,
  // as step "Change bracketing".
  void NormalizeBracketing(COperationManager& manager);
  // A recognised part once merged: the system manager tidies it, then
  // instruments (or names) and bracketing follow its number of staves.
  // None of it can be undone.
  // joinOffsetVoices: the recognition option "Join Offset Voices" (0 to 4).
  void ApplyDefaultStaffSetup(int32_t joinOffsetVoices = 1);
  // Every ossia staff that no ossia span shows is deleted.
  void RemoveUnusedOssiaStaves(COperationManager& manager);
  // The other part's pages, page images and then staves and bars follow
  // this part's; its recognition pages are numbered on. The other part is
  // left with empty staves and no bars.
  void AppendPart(CPart& other, bool fromEnd);
  // Deletes, as edits, the clefs of every staff that repeat the clef in
  // effect.
  void RemoveRedundantClefs(COperationManager& manager);
  // Unify Signatures, each as edits: key signatures that repeat the one in
  // effect go; every bar's key signatures take those of its first shown
  // measure (or each staff keeps one, its opening key, in its first
  // measure); later bars lose their own time signatures; each staff keeps
  // one clef, its opening one.
  void RemoveRedundantKeySignatures(COperationManager& manager);
  void UnifyKeySignatures(COperationManager& manager, bool fromFirstMeasure);
  void UnifyTimeSignatures(COperationManager& manager);
  void UnifyClefs(COperationManager& manager, bool parseForChanges);

  // --- Layout
  // The installed layout pass lays the part out into pages; without one the
  // part has no laid-out pages.
  void LayoutPages(bool longView);
  // Null until the part was laid out.
  IPartPages* GetLayoutPages() const { return m_pages.get(); }
  void SetLayoutPages(std::unique_ptr<IPartPages> pages) { m_pages = std::move(pages); }
  // Asks the score to lay this part out again.
  void Relayout();
  // The texts and syllables of every bar measured for the next layout.
  void LayoutTexts(const ITextMeasure& measure);
  // Each line from bar first to bar last (clamped to the part) gives its
  // width evenly to count bars (1 at least), as edits, so that count bars
  // share a line; the part is laid out again after every line. Stops at a
  // bar no laid-out line holds.
  void DistributeBarWidths(COperationManager& manager, int first, int last, int count);
  // As edits: every bar's system spacing (parameter 0) and every measure's
  // space above and below.
  void SetBarsParam0AndMeasureParams(COperationManager& manager, int32_t barSpacing,
                                     int32_t spaceAbove, int32_t spaceBelow);
  // Every laid-out line: the bar after it (the line's first bar for the
  // last line) gives its parameters to every bar of the line after the
  // first, as edits.
  void PropagateLineBarParams(COperationManager& manager);
  // Appends, as edits, that many lines of bars (1 at least per line), each
  // line's bars sharing its width evenly and taking the parameters of the
  // part's former last bar; the part is laid out again.
  void AddEmptySystems(COperationManager& manager, int systems, int barsPerSystem);
  // Every bar times its measures again.
  void RefreshBars();

  // --- Edits of the selected objects of every staff; none opens a step.
  // Selected stems all held by one beam leave it; otherwise the selected
  // eighths and shorter of each voice (grace and plain apart) are beamed
  // together. Beams left with one stem let go of it.
  void BeamSelectedNotes(COperationManager& manager);
  // Answers whether any stem flipped; only then the bars are refreshed.
  bool FlipSelectedStems(COperationManager& manager);
  // One selected event: its selected voices move to events of their own;
  // several: each takes in the selected events after it.
  void SplitSelectedVoices(COperationManager& manager);
  // Every selected event goes to the position its time gives in its bar,
  // so that events sounding together stand one above the other.
  void AlignSelectedStems(COperationManager& manager);
  void SwapSelectedStems(COperationManager& manager);
  void ToggleSelectedHalfBeams(COperationManager& manager);
  void DeleteSelectedArticulations(COperationManager& manager);
  // The selected objects of every bar go (CSystemManager::DeleteSelectionInBars).
  void DeleteSelection(COperationManager& manager);
  // As edits: every selected chunk moves by dx measure positions (kept
  // within its measure) and selected stems and rests by dy staff steps.
  void NudgeSelection(COperationManager& manager, int32_t dx, int32_t dy);
  void SetSelectedArticulations(COperationManager& manager, int32_t type, bool above);
  // The selected stems and rests lose their permanent voices, tuplets take
  // their voices from their brackets, and the first bar's measures order
  // their voices again.
  void SetDefaultVoices(COperationManager& manager);
  void BumpScoreChangeCounter();

  // --- Finders and numbering
  CSystem* FindSystemById(ObjectId id) const;
  CStaff* FindStaffById(ObjectId id) const;
  CBarlineChunk* FindBarlineById(ObjectId id) const;
  int GetSystemCount() const;
  // One mask per normal staff, in staff order: bit v set when some measure
  // of the staff holds voice v (0-3).
  std::vector<uint16_t> GetVoiceUsage() const;
  void RenumberBars();
  // Every bar standing for several bars (a multi-measure rest) becomes as
  // many single bars of its width, as edits.
  void ExpandMultiRests(COperationManager& manager);
  // Every bar's timing and spacing, as edits.
  void SpaceAllBars(COperationManager& manager);

  // --- Copies and objects
  // A deep copy for the score of a new document, its objects numbered 1, 2,
  // 3 ... in tag order (the target document's counter restarts at 0). The
  // caller adds the copy to the target score.
  CPart* Duplicate(CScore* target) const;
  // After a link pass: see CSystemManager::RepairAfterLink.
  void RepairAfterLink(CLoadClaims& claimed, ScoreObjectList& created);

  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // The system manager's objects, then the part.
  void CollectObjects(ScoreObjectList& list) override;
  // The "part" record, then the staves and the bars.
  void Write(CVazWriter& writer) const override;
  // A writer set to selection only lists only the copy-marked staves and
  // bars.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map) override;
  // Numbers the bars.
  void AfterLoad() override;
  void ForgetLinks() override;

 private:
  void CreateSystemManager(TObjectIdCounter* counter);
  // Records, with undo, what the skeleton of a deleted part had of its own,
  // so that undoing the deletion brings it back.
  void RecordSkeletonForUndo(COperationManager& manager);

  CScore* m_pScore = nullptr;
  CSystemManager* m_pManager = nullptr;
  int m_index = -1;
  std::string m_name;
  bool m_param0 = false;
  bool m_param1 = false;
  int32_t m_param2 = 0;
  int32_t m_param3 = 0;
  TPageFormatList m_pageFormats;
  CPartPageImageList m_pageImages;
  // Laid-out pages refer to the staves and measures: they go first.
  std::unique_ptr<IPartPages> m_pages;
};
