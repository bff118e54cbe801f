#pragma once
// The program's own store of copied score fragments (never the system
// clipboard). A fragment is held as a real part of a private score of a
// private document: a copy writes the source part's selection into memory,
// reads it back there and prunes it; a paste lets that part paste itself into
// the target inside an undo step. The application owns the one clipboard the
// editor uses; score-wide operations make private ones to move a staff.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/paste_options.h"
#include "model/score_types.h"

class CMeasure;
class CNoteChunk;
class COperationManager;
class CPart;
class CScore;
class CScoreClipboard;
class CStaff;
class CSystemManager;

// What asks the user for the bar-paste options (the paste options dialog):
// it may change the clipboard's options and its show-dialog flag at once;
// false cancels the paste.
class IPasteOptionsAsker {
 public:
  virtual ~IPasteOptionsAsker() = default;
  virtual bool AskPasteOptions(CScoreClipboard& clipboard) = 0;
};

class CScoreClipboard {
 public:
  CScoreClipboard();
  ~CScoreClipboard();
  CScoreClipboard(const CScoreClipboard&) = delete;
  CScoreClipboard& operator=(const CScoreClipboard&) = delete;

  // Empties the clipboard (the private score and document are dropped too).
  void ReleaseContent();

  // The content becomes the part's copy-marked objects: spanner markers
  // outside the copied events go; with trimBars leading and trailing empty
  // bars go (the clef in effect carried into the first bar kept); with
  // dropEmptyStaves staves holding nothing go. A copy left without a bar or
  // a staff empties the clipboard.
  void CopySelection(const CPart& source, bool trimBars, bool dropEmptyStaves);
  // The same reduced to the staff of the index (its current index among the
  // copied staves); no emptiness test.
  void CopyStaff(const CPart& source, bool trimBars, int staffIndex);
  // Every multi-measure rest of the content becomes single bars (no undo).
  void ExpandMultiRests();

  // The bar paste into the part from the bar index on: with replace, into
  // the existing bars, cleared first; otherwise as the stored options say,
  // asked first when the show-dialog flag and program option 80 are on.
  // Nothing without content or when the asker cancels; answers whether it
  // pasted.
  bool Paste(CSystemManager& target, int barIndex, COperationManager& manager, bool replace);
  // The bar paste itself, as step "Paste": the instrument templates and text
  // styles of the content merged into the target score's, and what the
  // pasted objects do not use dropped again.
  void PasteSystems(CSystemManager& target, int barIndex, COperationManager& manager,
                    TPasteOptions& options);
  // The position paste at the measure's position, with replace as given;
  // 0 without content, else 1.
  int PasteAt(CMeasure& target, MeasurePos position, COperationManager& manager, bool replace);
  // The position paste itself, as step "Paste": the content's first event
  // lands at the position; each leading empty bar of the content counts a
  // whole measure before it. Pasted events join the chords they land on
  // (JoinPastedEvents) where they land, before any spacing moves them.
  void PasteAtPosition(CMeasure& target, MeasurePos position, COperationManager& manager,
                       TPasteOptions& options);
  // Every event of the last paste that stands closer than one note head to
  // another event of its grace kind joins it (a chord standing there takes
  // the pasted voices), and the bars of those that joined are timed again.
  // Answers whether any joined. Both pastes run it themselves.
  bool JoinPastedEvents(COperationManager& manager);
  // The content's first staff into the target staff from the bar index on,
  // with the caller's options; no step of its own.
  void PasteStaff(CStaff& target, COperationManager& manager, TPasteOptions& options, int barIndex);

  bool HasContent() const { return m_part != nullptr; }
  // The copied fragment; null when empty.
  const CPart* GetPart() const { return m_part; }
  // The private score; null before the first copy.
  const CScore* GetScore() const;
  TPasteOptions& GetOptions() { return m_options; }
  bool GetShowDialog() const { return m_showDialog; }
  void SetShowDialog(bool show) { m_showDialog = show; }
  const CPasteAssociationsMap& GetAssociations() const { return m_associations; }
  // Not owned; none by default (the dialog is then never shown).
  void SetOptionsAsker(IPasteOptionsAsker* asker) { m_pAsker = asker; }

 private:
  class CPrivateDocument;
  // Text styles of the content -> the target score's, and the target's
  // count before the merge.
  struct TStyleMerge {
    std::vector<int> map;
    int oldCount = 0;
  };

  bool LoadPartCopy(const CPart& source);
  // A copied staff whose first measure has no clef of its own starts with a
  // copy of the clef in effect there in the source.
  void CarryStartClefs(const CPart& source);
  void TrimSpannerMarkers(COperationManager& manager);
  void TrimEmptyBars(COperationManager& manager);
  void DropEmptyStaves(COperationManager& manager);
  void KeepOneStaff(COperationManager& manager, int staffIndex);
  // Lets obsolete objects go, then gives every object a fresh id.
  void DropObsoleteObjectsAndRenumber();
  TStyleMerge MergeTextStyles(CScore& target, COperationManager& manager) const;
  void CompactTextStyles(CScore& target, COperationManager& manager,
                         const TStyleMerge& merge) const;
  void CompactTemplates(CScore& target, CSystemManager& part, COperationManager& manager,
                        int oldCount) const;
  COperationManager MakePrivateManager();
  // What each copied head sounded in the source (ottavas aside), by the
  // head of the copy just read back (it still has the source's ids).
  std::map<const CNoteChunk*, int32_t> SourceKeysOfCopy(const CPart& source) const;
  // The same by the copy's final ids.
  void KeepSoundingKeys(const std::map<const CNoteChunk*, int32_t>& keys);
  // Every head of the last position paste that sounds otherwise than it
  // did where it was copied is spelled anew for that key.
  void RestoreSoundingKeys(COperationManager& manager);

  CPasteAssociationsMap m_associations;
  bool m_showDialog = true;
  TPasteOptions m_options;
  std::unique_ptr<CPrivateDocument> m_document;
  CPart* m_part = nullptr;  // owned by the private score
  // What each head of the content sounded where it was copied, by its id.
  std::map<ObjectId, int32_t> m_soundingKeys;
  IPasteOptionsAsker* m_pAsker = nullptr;
};
