#pragma once
// The second stage's new chords: noteheads the inter-staff pass finds on
// the erased page without a stem (whole notes, heads far outside the
// staves) are gathered per stave, joined to a chord of this stage standing
// at the same place or made into new stemless chords, finished like the
// stems of the first pass and inserted into the stave stores in their
// place, the beam manager told.
#include <memory>
#include <vector>

#include "platform/geometry.h"

class CFreeSymbolClassifier;
class CLocPageLocalizer;
class CLocStem;

class CLocStemGroups {
 public:
  // The staff lines of a stave come from its store's parameters.
  explicit CLocStemGroups(CLocPageLocalizer& localizer);
  ~CLocStemGroups();
  CLocStemGroups(const CLocStemGroups&) = delete;
  CLocStemGroups& operator=(const CLocStemGroups&) = delete;

  // The classifier's heads for stave `row`: added to the first chord of the
  // row within twice the first head's width, else a new chord. False for
  // an empty group or a page without staves.
  bool AddLostNote(int row, const CFreeSymbolClassifier& group);
  // The ledger lines a head at `code` stands on, looked for between it and
  // the stave; 0 inside the stave.
  int VerifyLedgerNote(int code, const CRect& head, int stave) const;
  // Every gathered chord finished and inserted; then the final stem check.
  // False without staves.
  bool Run();
  // A head seen twice, on a line and in the space beside it at nearly the
  // same height: the one on the line goes. The heads looked at.
  static int MergeAdjacentNoteheads(CLocStem& stem);
  // Into stave s's store before the first stem left of it; a full store
  // leaves the stem out.
  bool InsertIntoStore(int s, const CLocStem& stem);

  int RowCount() const { return static_cast<int>(m_rows.size()); }
  const std::vector<std::unique_ptr<CLocStem>>& Row(int s) const {
    return m_rows[static_cast<size_t>(s)];
  }

 private:
  // The dots right of a chord, at most three; `right` the last one's
  // right edge.
  int CountDots(const CLocStem& stem, int stave, int& right) const;

  CLocPageLocalizer& m_localizer;
  std::vector<std::vector<std::unique_ptr<CLocStem>>> m_rows;
};
