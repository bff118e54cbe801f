#include "recognition/freesymbols/page_localizer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/lost_localizer.h"
#include "recognition/shapes/grace_note_search.h"
#include "recognition/shapes/rest_classifier.h"
#include "recognition/staffsigns/loc_stem_groups.h"
#include "recognition/staffsigns/loc_stem_store.h"

using namespace nv::recognition;

namespace {

// Whether a grace note's area lies on a chord of the stave other than the
// one it was searched before: the stem and flag of a close neighbour look
// like a large grace note, but the chord was read already.
bool LiesOnAnotherChord(CLocStemStore& store, int own, const CRect& area) {
  for (int i = 0; i < store.GetCount(); ++i) {
    CRect common;
    if (i != own && common.IntersectRect(store.GetAt(i).chordRect, area)) return true;
  }
  return false;
}

}  // namespace

CLocPageLocalizer::CLocPageLocalizer(CRunImage& runImage, TStaveTableRef& staves,
                                     CRecogEngine& engine)
    : m_runImage(runImage), m_staves(staves), m_engine(engine), m_scanner(runImage, this) {
  FreeStaves();
  for (int k = 0; k < kSymbolMarks; ++k) {
    const auto mark = static_cast<ESymbolMark>(k);
    std::unique_ptr<CSymbol>& symbol = m_symbols[static_cast<size_t>(k)];
    if (mark == ESymbolMark::kPed)
      symbol = std::make_unique<CPedalPed>(this);
    else if (mark == ESymbolMark::kStar)
      symbol = std::make_unique<CPedalStar>(this);
    else
      symbol = std::make_unique<CDynamicSymbol>(this, mark);
  }
}

CLocPageLocalizer::~CLocPageLocalizer() = default;

void CLocPageLocalizer::Reset() {
  for (CLocMgr* manager : std::initializer_list<CLocMgr*>{
           &m_trash, &m_guitar, &m_text, &m_beams, &m_clefs, &m_guitarChords, &m_keySignatures,
           &m_timeSignatures, &m_rests, &m_jumps, &m_multiMeasureRests, &m_graceNotes, &m_barlines})
    manager->RemoveAll();
  for (auto& symbol : m_symbols) symbol->RemoveAll();
  m_scanner.Reset();
  m_arcs.Reset();
  m_arpeggios.Reset();
  FreeStaves();
  m_eraseMask.Release();
  m_jumpStave = m_ossiaStave = -1;
  m_jumpReached = m_ossiaReached = 0;
  m_workBitmap = {};
  m_savedBitmap = {};
}

bool CLocPageLocalizer::IsEmpty() const {
  for (const CLocMgr* manager : std::initializer_list<const CLocMgr*>{
           &m_trash, &m_guitar, &m_guitarChords, &m_text, &m_beams, &m_clefs, &m_keySignatures,
           &m_timeSignatures, &m_rests, &m_barlines, &m_jumps, &m_multiMeasureRests, &m_graceNotes,
           &m_ossia})
    if (manager->GetCount() != 0) return false;
  for (const auto& symbol : m_symbols)
    if (symbol->GetCount() != 0) return false;
  return m_staveCount == 0 && m_scanner.GetBoxCount() == 0 && m_arcs.IsEmpty();
}

// ---------------------------------------------------------------- stave slots

CLocStemStore& CLocPageLocalizer::GetStave(int n) {
  if (n < 0 || n >= kLocalizerStaves) throw CLocExc_BadNumStave(n);
  std::unique_ptr<CLocStemStore>& slot = m_stores[static_cast<size_t>(n)];
  if (!slot) {
    try {
      slot = std::make_unique<CLocStemStore>(this);
    } catch (const std::bad_alloc&) {
      throw CLocExc_NoMemory();
    }
    ++m_staveCount;
  }
  return *slot;
}

CLocStem& CLocPageLocalizer::GetStem(int n, int j) {
  if (n < 0 || n >= kLocalizerStaves || !m_stores[static_cast<size_t>(n)])
    throw CLocExc_BadNumStave(n);
  return m_stores[static_cast<size_t>(n)]->GetAt(j);
}

int CLocPageLocalizer::CountStemStores() const {
  int n = 0;
  while (n < kLocalizerStaves && m_stores[static_cast<size_t>(n)]) ++n;
  return n;
}

void CLocPageLocalizer::FreeStaves() {
  for (auto& store : m_stores) store.reset();
  for (auto& pair : m_beamPairs) pair = {1, 1};
  m_staveCount = 0;
}

std::array<int32_t, 2>& CLocPageLocalizer::GetStaveBeamPair(int n) {
  if (n < 0 || n >= kLocalizerStaves) throw CLocExc_BadNumStave(n);
  return m_beamPairs[static_cast<size_t>(n)];
}

CLocStaveParams::WorkBuffers* CLocPageLocalizer::WorkBuffers(int width, int height) {
  // One value per page column or row, and a few to spare for the edges.
  const size_t size = static_cast<size_t>(std::max(width, height)) + 16;
  for (size_t i = 0; i < m_buffers.size(); ++i) {
    if (m_buffers[i].size() < size) m_buffers[i].assign(size, 0);
    m_bufferTable[i] = m_buffers[i].data();
  }
  return &m_bufferTable;
}

// ---------------------------------------------------------------- stages

int CLocPageLocalizer::ScanNoteZone(const TStaveZone& zone, TSymbolPassBuffers&, const TShortRect&,
                                    int stave) {
  const TStaveTable* table = m_staves.Table();
  if (!table || stave < 0 || stave >= table->count) return 0;
  const auto record = [table](int i) {
    return i >= 0 && i < table->count ? &table->records[i] : nullptr;
  };
  CLocStaveParams::WorkBuffers& buffers = *WorkBuffers(m_runImage.Width(), m_runImage.Height());
  m_scanner.SetStave(stave);
  m_scanner.SetRegions(&m_guitar, &m_clefs);
  return m_scanner.ScanZone(record(table->previous), record(stave), record(table->next), buffers[0],
                            buffers[1], zone);
}

void CLocPageLocalizer::SetStaveGeometry(int stave, const TStaveRecord& record,
                                         const TPageBitmapInfo& page, int blackWidth,
                                         int hollowWidth) {
  GetStave(stave).Params().Init(&record, &page, blackWidth & 0xff, hollowWidth & 0xff,
                                m_engine.RecognitionOptions().IsSet(nv::opt::kRecogHeavyBeams));
}

void CLocPageLocalizer::ImportStaveCandidates(int stave, TSymbolPassBuffers&) {
  // Only what was scanned on this stave: a stave none of whose zones was
  // scanned (an ossia inside a line) would take the last stave's boxes.
  m_scanner.SetStave(stave);
  m_scanner.MergeBoxes();
  try {
    GetStave(stave).ImportCandidates(WorkBuffers(m_runImage.Width(), m_runImage.Height()),
                                     m_scanner);
  } catch (const CLocExc&) {
    // What was imported before stays.
  }
}

void CLocPageLocalizer::RunStemPassA() {
  const int staves = CountStemStores();
  try {
    for (int n = 0; n < staves; ++n) GetStave(n).ForEachStemA();
  } catch (const CLocExc&) {
  }
}

void CLocPageLocalizer::SortBeams() {
  m_beams.Sort();
}

void CLocPageLocalizer::RunStemPassB() {
  const int staves = CountStemStores();
  try {
    for (int n = 0; n < staves; ++n) GetStave(n).ForEachStemB();
  } catch (const CLocExc&) {
  }
}

void CLocPageLocalizer::RunNotePass() {
  DropEmptyStems();
  SplitStems();
  ResolveStemConflicts();
  if (CountStemStores() > 1) ResolveCrossStaveConflicts();
  m_beams.CheckStemEnds();
  DropRejectedStems();
  DropJumpSignsOnNotes();
}

void CLocPageLocalizer::DropJumpSignsOnNotes() {
  // Jump signs are read at the start of every zone before any stem is
  // known, and a chord or a beam can stand there: on a worn page a beam
  // between two stems can pass the classifier for a segno, and two filled
  // heads of a second, solid over their whole height, for a coda with its
  // stroke. Once the chords and beams are found they explain that ink: a
  // sign whose box holds a chord's heads or meets a beam goes.
  const int staves = CountStemStores();
  const auto holdsHeads = [&](const CRect& box) {
    for (int n = 0; n < staves; ++n) {
      CLocStemStore& store = GetStave(n);
      for (int i = 0; i < store.GetCount(); ++i) {
        const CLocStem& stem = store.GetAt(i);
        CRect common;
        if (stem.noteCount > 0 && common.IntersectRect(stem.headsRect, box)) return true;
      }
    }
    return false;
  };
  for (int k = 0; k < m_jumps.GetCount();) {
    CRect box = m_jumps.GetItem(k)->rect;
    if (holdsHeads(box) || IsOnBeam(box))
      m_jumps.RemoveAt(k);
    else
      ++k;
  }
}

void CLocPageLocalizer::DropEmptyStems() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount();) {
      if (store.GetAt(i).noteCount >= 1) {
        ++i;
        continue;
      }
      RemoveStem(n, i);
    }
  }
}

void CLocPageLocalizer::FindGraceNotes() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) TakeSmallChordsAsGraceNotes(n);
  try {
    for (int n = 0; n < staves; ++n) {
      CLocStemStore& store = GetStave(n);
      const CGraceNoteSearch search(m_runImage, store.Params(), m_graceClassifier);
      for (int i = 0; i < store.GetCount(); ++i) {
        // The search works on a copy: the stored stem stays as it is.
        const CLocStem stem = store.GetAt(i);
        CRect area;
        int position = 0;
        if (search.FindGraceNote(stem, area, position) == 1 && !LiesOnAnotherChord(store, i, area))
          m_graceNotes.AddItemIfFree(n, area, position);
      }
    }
  } catch (const CLocExc&) {
    // The grace notes found so far stay.
  }
  DropKeySignaturesOnGraceNotes();
}

void CLocPageLocalizer::TakeSmallChordsAsGraceNotes(int n) {
  // Many engravers print a grace note as a small note with its own short
  // stem and flag; the note pass reads it as an eighth and the bar runs
  // over. Measured against the stave's own heads and stems: a lone filled
  // head markedly narrower than the usual head, on an unbeamed stem
  // markedly shorter than the usual stem, within a few head widths before
  // a chord of usual heads, is that chord's grace note.
  CLocStemStore& store = GetStave(n);
  std::vector<int> widths, lengths;
  for (int i = 0; i < store.GetCount(); ++i) {
    const CLocStem& stem = store.GetAt(i);
    for (int k = 0; k < stem.noteCount; ++k)
      if (stem.GetNote(k).filled) widths.push_back(stem.GetNote(k).headRect.Width());
    if (stem.noteCount > 0) lengths.push_back(stem.stemRect.Height());
  }
  // Too few heads give no usual size to measure by.
  if (widths.size() < 4 || lengths.size() < 4) return;
  const auto median = [](std::vector<int>& values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  const int usualWidth = median(widths), usualLength = median(lengths);
  const auto usualHeads = [&](const CLocStem& stem) {
    for (int k = 0; k < stem.noteCount; ++k)
      if (10 * stem.GetNote(k).headRect.Width() < 9 * usualWidth) return false;
    return stem.noteCount > 0;
  };
  const auto beamed = [](const CLocStem& stem) {
    for (const TLocStemEnd& e : stem.end)
      if (e.leftCount != 0 || e.rightCount != 0) return true;
    return false;
  };
  // A stem from a head far outside the stave is drawn on to the middle
  // line, a grace note's as well as a usual note's: where the head lies
  // further from that line than the longest grace stem reaches, the stem's
  // length tells nothing and the head's width alone decides.
  const int halfGap = std::max(store.Params().GetLineGap() / 2, 1);
  const auto drawnToMiddleLine = [&](const CLocStem& stem, const CLocNote& head) {
    constexpr int kMiddleLineCode = (kTopLineCode + kBottomLineCode) / 2;
    const int towards =
        stem.direction == 0 ? kMiddleLineCode - head.position : head.position - kMiddleLineCode;
    return 4 * towards * halfGap > 3 * usualLength;
  };
  std::vector<int> taken;
  for (int i = 0; i < store.GetCount(); ++i) {
    const CLocStem& stem = store.GetAt(i);
    if (stem.noteCount != 1 || beamed(stem)) continue;
    const CLocNote& head = stem.GetNote(0);
    if (!head.filled || 5 * head.headRect.Width() > 4 * usualWidth ||
        (4 * stem.stemRect.Height() > 3 * usualLength && !drawnToMiddleLine(stem, head)))
      continue;
    bool before = false;
    for (int j = 0; j < store.GetCount() && !before; ++j) {
      const CLocStem& next = store.GetAt(j);
      const int distance = next.chordRect.left - stem.chordRect.right;
      before = j != i && distance >= 0 && 2 * distance <= 5 * usualWidth && usualHeads(next);
    }
    if (!before) continue;
    m_graceNotes.AddItemIfFree(n, stem.chordRect, head.position);
    taken.push_back(i);
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) RemoveStem(n, *it);
}

void CLocPageLocalizer::DropKeySignaturesOnGraceNotes() {
  // A grace note just after the clef stands where a key's first flat
  // would: its stem and flag pass the flat's shape, and its small head
  // sits too high in the rows below for the flat's refusal of a stroke
  // running on. The grace note, found with its head and judged by its
  // classifier, explains that ink: a key whose every accidental lies on a
  // grace note of its stave was read from them.
  const auto onGraceNote = [this](int32_t stave, const CRect& box) {
    for (int i = 0; i < m_graceNotes.GetCount(); ++i) {
      const TLocMgrData& grace = *m_graceNotes.GetItem(i);
      CRect common;
      if (grace.stave == stave && common.IntersectRect(grace.rect, box)) return true;
    }
    return false;
  };
  for (int k = 0; k < m_keySignatures.GetCount();) {
    const auto& key = static_cast<const TLocKeySignData&>(*m_keySignatures.GetItem(k));
    bool explained = key.count > 0;
    for (int a = 0; explained && a < key.count; ++a)
      explained = onGraceNote(key.stave, key.accidental[a]);
    if (explained)
      m_keySignatures.RemoveAt(k);
    else
      ++k;
  }
}

void CLocPageLocalizer::EraseFoundSymbols(const uint8_t* pageBits, const TStaveTable& table) {
  const TPageBitmapInfo& info = m_runImage.Page();
  if (!pageBits || info.imageBytes == 0) return;
  // The job's page goes back to its owner as it came: the pass erases a
  // copy, and the copy before erasing is what the arcs and the emission
  // read.
  m_workBitmap.assign(pageBits, pageBits + info.imageBytes);
  m_eraseMask.Begin(m_workBitmap, info, table, 3);
  m_savedBitmap = m_eraseMask.CopyBitmap();
  m_eraseMask.SetUnprotected(1);
  AddStemsToEraseMask(false);
  for (CLocMgr* manager :
       std::initializer_list<CLocMgr*>{&m_trash, &m_guitar, &m_text, &m_beams, &m_clefs,
                                       &m_keySignatures, &m_timeSignatures, &m_barlines, &m_rests})
    manager->EraseRegions(m_eraseMask);
  using M = ESymbolMark;
  for (M mark :
       {M::kPed, M::kStar, M::kPP, M::kP, M::kMP, M::kFP, M::kMF, M::kF, M::kFF, M::kSF, M::kSFZ})
    Symbol(mark).EraseRegions(m_eraseMask);
  m_eraseMask.EraseAll();
  m_eraseMask.ReencodeRuns();
  if (FindAllNoteheadMarks() == 0) return;
  ResolveOverlappingAccidentals();
  AddStemsToEraseMask(true);
  m_eraseMask.EraseAll();
  m_eraseMask.ReencodeRuns();
}

void CLocPageLocalizer::SwapSavedBitmap() {
  m_eraseMask.SwapBitmap(m_savedBitmap);
}

void CLocPageLocalizer::RunSecondStage() {
  const TStaveTable* table = m_staves.Table();
  if (!table || !m_eraseMask.IsActive()) return;
  CLocStemGroups groups(*this);
  CLocLostLocalizer lost(m_runImage, *table, *this, &groups);
  lost.SetFlags(~(kLostDynamics | 0x20u));
  lost.Run();
  groups.Run();
  m_rests.Sort();
  m_keySignatures.Sort();
  m_clefs.Sort();
  DropDotsOnRests();
  DropDotsOnStaccatos();
  DropKeySignaturesInChords();
  CleanNoteFlags();
  ResolveMarksBetweenStaves();
}

void CLocPageLocalizer::FindArcs() {
  if (!m_eraseMask.IsActive()) return;
  SwapSavedBitmap();
  m_eraseMask.ReencodeRuns();
  // The arcs are traced on the unerased page: on the erased one every stem
  // a slur crosses would cut it into pieces.
  if (const TStaveTable* table = m_staves.Table()) m_arcs.FindAll(*table);
  // The erased pixels go back into the work bitmap, while the run image
  // stays on the unerased page for the emission.
  SwapSavedBitmap();
}

void CLocPageLocalizer::EmitAll(CScoreBuilder& builder, int slot) {
  m_keySignatures.EmitAll(builder, slot);
  m_timeSignatures.EmitAll(builder, slot);
  m_clefs.EmitAll(builder, slot);
  m_beams.EmitAll(builder, slot);
  EmitStaveNotes(builder, slot);
  m_rests.EmitAll(builder, slot);
  m_arpeggios.Emit(builder, slot);
  using M = ESymbolMark;
  for (M mark : {M::kPed, M::kStar, M::kPP, M::kP, M::kMP, M::kFP, M::kMF, M::kF, M::kFF})
    Symbol(mark).EmitAll(builder, slot);
  m_arcs.Export(builder, slot);
  m_guitarChords.EmitAll(builder, slot);
  m_jumps.EmitAll(builder, slot);
  m_multiMeasureRests.EmitAll(builder, slot);
  m_graceNotes.EmitAll(builder, slot);
}

void CLocPageLocalizer::EmitStaveNotes(CScoreBuilder& builder, int slot) {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    // A stave the builder has no staff for keeps its stems out of the
    // score rather than writing them into another staff.
    if (!builder.SeekStaffByIndex(slot, n)) continue;
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      CLocStem& stem = store.GetAt(i);
      if (stem.emitted) continue;
      try {
        stem.EmitToBuilder(builder, slot, 0, 0, nullptr);
      } catch (const CLocExc&) {
      }
    }
  }
}

void CLocPageLocalizer::AddArpeggioSegment(int n, const TShortRect& box) {
  m_arpeggios.AddSegment(box.left, box.top, box.right, box.bottom, n);
}

// ---------------------------------------------------------------- lookups

bool CLocPageLocalizer::HitsSymbol(CRect& rect) const {
  // fp is consulted like the others: its marks are erased and emitted, so
  // a stroke of one must neither become a stem nor be read again as text.
  using M = ESymbolMark;
  for (M mark : {M::kPed, M::kStar, M::kPPPP, M::kPPP, M::kPP, M::kP, M::kMP, M::kMF, M::kF, M::kFF,
                 M::kFFF, M::kFFFF, M::kSF, M::kSFZ, M::kFP})
    if (Symbol(mark).FindOverlap(rect)) return true;
  return false;
}

bool CLocPageLocalizer::IsOnRest(const CRect& rect) {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n)
    if (GetStave(n).ContainsMatch(rect)) return true;
  // The rests are emitted before the arcs, so a rest's fermata is known by
  // the time its arc asks.
  return m_rests.ContainsRect(rect);
}

bool CLocPageLocalizer::IsOnBeam(CRect& rect) const {
  return m_beams.IsOnBeam(rect);
}

bool CLocPageLocalizer::IsOnEighthRest(CRect& rect) const {
  for (int i = 0; i < m_rests.GetCount(); ++i) {
    const auto* item = static_cast<const TLocMgrValue*>(m_rests.GetItem(i));
    if (CLocMgrRest::DurationCode(item->value) == kRestEighthCode && RectsMeet(item->rect, rect)) {
      rect = item->rect;
      return true;
    }
  }
  return false;
}

bool CLocPageLocalizer::IsOnGuitarFrame(CRect& rect) const {
  for (int i = 0; i < m_guitar.GetCount(); ++i) {
    const CRect& frame = m_guitar.GetItem(i)->rect;
    CRect raised = frame;
    raised.top -= (frame.bottom - frame.top) / 6;
    if (RectsMeet(raised, rect)) {
      rect = frame;
      return true;
    }
  }
  return false;
}

bool CLocPageLocalizer::IsOnTimeSignature(CRect& rect) const {
  return m_timeSignatures.FindOverlap(rect);
}

bool CLocPageLocalizer::IsOnClef(CRect& rect) const {
  return m_clefs.FindOverlap(rect);
}

bool CLocPageLocalizer::IsOnNotehead(const CRect& rect) const {
  for (int n = 0; n < CountStemStores(); ++n) {
    CLocStemStore& store = *m_stores[static_cast<size_t>(n)];
    for (int i = 0; i < store.GetCount(); ++i) {
      const CLocStem& stem = store.GetAt(i);
      for (int k = 0; k < stem.noteCount; ++k)
        if (RectsMeet(stem.GetNote(k).headRect, rect)) return true;
    }
  }
  return false;
}

bool CLocPageLocalizer::IsNearGuitarChord(const CRect& r) const {
  for (int i = 0; i < m_guitarChords.GetCount(); ++i) {
    const CRect& chord = m_guitarChords.GetItem(i)->rect;
    const int height = chord.bottom - chord.top;
    if (r.bottom > chord.top - height / 2 && r.top > chord.top - height && r.left < chord.right &&
        r.right > chord.left)
      return true;
  }
  return false;
}

void CLocPageLocalizer::AddGuitarFrame(int stave, const CRect& rect) {
  for (int i = 0; i < m_guitar.GetCount(); ++i) {
    const CRect& r = m_guitar.GetItem(i)->rect;
    if (std::abs(r.left - rect.left) < 5 && std::abs(r.top - rect.top) < 5 &&
        std::abs(r.right - rect.right) < 5 && std::abs(r.bottom - rect.bottom) < 5)
      return;
  }
  m_guitar.AddFrame(stave, rect);
}
