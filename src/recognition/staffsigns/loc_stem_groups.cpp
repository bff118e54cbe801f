#include "recognition/staffsigns/loc_stem_groups.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/free_symbol_classifier.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_exc.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

using namespace nv::recognition;

namespace {

constexpr int kMaxDots = 3;
// Marks 0x100 and 0x200 may be ledger lines read as tenuto strokes.
constexpr int kLedgerLikeMarks = kMarkTenutoAbove | kMarkTenutoBelow;

// The part of the page a stemless chord's ledger lines may take: from its
// ledger-line head to the stave. Every ledger line between a whole note
// and the stave looks like a tenuto stroke, not only the one next to it.
CRect LedgerReach(const CLocStem& stem, const CLocStaveParams& params) {
  CRect reach = stem.ledgerRect;
  const TStaveRecord* record = params.GetStave();
  if (stem.ledgerCount <= 0 || !record || record->sampleCount <= 0) return reach;
  int32_t lines[6] = {(reach.left + reach.right) / 2};
  TStaveTableRef::GetStaffLinesAt(lines, *record);
  if (reach.top >= lines[kStaffLines]) reach.top = lines[kStaffLines];
  if (reach.bottom <= lines[1]) reach.bottom = lines[1];
  return reach;
}

}  // namespace

CLocStemGroups::CLocStemGroups(CLocPageLocalizer& localizer) : m_localizer(localizer) {
  m_rows.resize(static_cast<size_t>(localizer.CountStemStores()));
}

CLocStemGroups::~CLocStemGroups() = default;

bool CLocStemGroups::AddLostNote(int row, const CFreeSymbolClassifier& group) {
  // A stave the symbol pass never reached (an ossia found after the staves
  // were counted) holds no stems to take the note.
  if (group.GetCount() <= 0 || row < 0 || static_cast<size_t>(row) >= m_rows.size()) return false;
  auto& stems = m_rows[static_cast<size_t>(row)];
  const CRect& first = group.GetHead(0);
  const int cx = (first.left + first.right) / 2, reach = 2 * first.Width();
  for (auto& stem : stems) {
    if (std::abs((stem->chordRect.left + stem->chordRect.right) / 2 - cx) >= reach) continue;
    for (int i = 0; i < group.GetCount(); ++i) {
      const int code = group.GetPosition(i);
      bool held = false;
      for (int j = 0; j < stem->noteCount; ++j)
        held = held || stem->notes[static_cast<size_t>(j)].position == code;
      if (held || stem->noteCount >= kStemHeadLimit) continue;
      const CRect& head = group.GetHead(i);
      stem->AddNoteFromLostNote(code, head);
      stem->ledgerCount = std::max(stem->ledgerCount, VerifyLedgerNote(code, head, row));
      if (stem->ledgerRect.IsRectEmpty()) stem->ledgerRect = head;
    }
    return true;
  }
  auto stem = std::make_unique<CLocStem>();
  stem->Reset();
  stem->SetLocalizer(&m_localizer);
  int highest = 0;
  for (int i = 0; i < group.GetCount() && i < kStemHeadLimit; ++i) {
    const CRect& head = group.GetHead(i);
    highest = std::max(highest, group.GetPosition(i));
    stem->AddNoteFromLostNote(group.GetPosition(i), head);
    stem->ledgerCount = VerifyLedgerNote(highest, head, row);
    stem->ledgerRect = head;
  }
  stems.push_back(std::move(stem));
  return true;
}

int CLocStemGroups::VerifyLedgerNote(int code, const CRect& head, int stave) const {
  if (code >= kBottomLineCode && code <= kTopLineCode) return 0;
  const int d = code > kTopLineCode ? (code - kTopLineCode) / 2 : (kBottomLineCode - code) / 2;
  const CLocStaveParams& params = m_localizer.GetStave(stave).Params();
  const TStaveRecord* record = params.GetStave();
  if (!record) return 0;
  return CLocStem::CountLedgerLinesAtHead(&m_localizer, *record, params, params.GetLineGap(), head,
                                          code > kTopLineCode, d);
}

int CLocStemGroups::MergeAdjacentNoteheads(CLocStem& stem) {
  stem.OrderNoteheads();
  int looked = 0;
  for (int a = 0; a < stem.noteCount; ++a) {
    ++looked;
    bool removedA = false;
    for (int b = a + 1; b < stem.noteCount;) {
      const CLocNote& na = stem.Ordered(a);
      const CLocNote& nb = stem.Ordered(b);
      const int height = na.headRect.Height();
      if (std::abs(na.position - nb.position) != 1 ||
          4 * std::abs(na.headRect.top - nb.headRect.top) >= height) {
        ++b;
        continue;
      }
      // The head in the space stays.
      const bool dropA = na.position % 2 == 0;
      stem.RemoveNote(static_cast<int>(stem.ordered[static_cast<size_t>(dropA ? a : b)]));
      stem.OrderNoteheads();
      if (dropA) {
        removedA = true;
        break;
      }
    }
    if (removedA) --a;
  }
  return looked;
}

bool CLocStemGroups::InsertIntoStore(int s, const CLocStem& stem) {
  try {
    CLocStemStore& store = m_localizer.GetStave(s);
    // A full store has no record for it (the store would refuse it as a
    // bad index, which nothing here may catch).
    if (store.GetCount() >= kStoreStems) return false;
    int index = 0;
    while (index < store.GetCount() && store.GetAt(index).stemRect.left >= stem.stemRect.left)
      ++index;
    store.InsertAt(index, stem);
    m_localizer.Beams().OnStemInserted(s, index, false);
    return true;
  } catch (const CLocExc&) {
    // A full store: this stem stays out, the others go on.
    return false;
  }
}

int CLocStemGroups::CountDots(const CLocStem& stem, int stave, int& right) const {
  const CLocStaveParams& params = m_localizer.GetStave(stave).Params();
  const int g = params.GetLineGap();
  const CRect& chord = stem.chordRect;
  TShortRect box;
  box.Set(chord.right + static_cast<int>(0.3 * g), chord.top - static_cast<int>(0.3 * g),
          chord.right + static_cast<int>(1.2 * g), chord.bottom);
  int dots = 0;
  for (; dots < kMaxDots; ++dots) {
    TShortRect found;
    const int x = m_localizer.Engine().FindBlackSegment(
        box, params.GetWorkBuffer(5), params.GetWorkBuffer(4), static_cast<int>(0.2 * g),
        static_cast<int>(0.7 * g), 0, &found);
    if (x == 0) break;
    right = x;
    box.Set(x, box.top, x + static_cast<int>(1.2 * g), box.bottom);
  }
  return dots;
}

bool CLocStemGroups::Run() {
  if (m_rows.empty()) return false;
  // The inter-staff pass that filled the rows read the erased page, and
  // the run image still reads it.
  int inserted = 0;
  for (size_t s = 0; s < m_rows.size(); ++s) {
    const int stave = static_cast<int>(s);
    for (auto& stem : m_rows[s]) {
      try {
        MergeAdjacentNoteheads(*stem);
        CRect chord = stem->chordRect;
        if (m_localizer.IsOnTimeSignature(chord)) continue;
        CLocStaveParams& params = m_localizer.GetStave(stave).Params();
        stem->OrderNoteheads();
        stem->FindNoteheadMarks(params, 0);
        stem->FindChordMarks(params);
        stem->dots = CountDots(*stem, stave, stem->dotsRight);
        for (int i = 0; i < stem->noteCount; ++i)
          stem->notes[static_cast<size_t>(i)].dotCount = stem->dots;
        if (stem->marks & kLedgerLikeMarks)
          stem->DropMarksInRect(LedgerReach(*stem, params), params);
        stem->UpdateChordRect(true);
        if (InsertIntoStore(stave, *stem)) ++inserted;
      } catch (const CLocExc&) {
        // This chord is left out; the next one goes on.
      }
    }
  }
  // A page without new chords keeps the first pass's stems as they are.
  if (inserted > 0) m_localizer.DropRejectedStems();
  return true;
}
