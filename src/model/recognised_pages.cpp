// Recognised page scores joining the document's score, and the clean-up
// that follows: text styles, parts and staves paired, bars of clefs alone
// joined, endings numbered, staff set-up by the number of staves. Every
// edit here goes through managers without undo history: recognition is
// not a step the user can take back piece by piece.
#include <algorithm>
#include <map>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "notation/barline_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/text_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// Instrument templates of the default set-up by the number of staves.
constexpr int32_t kSingleStaffTemplate = 9;
constexpr int32_t kUpperStaffTemplate = 0;
constexpr int32_t kLowerStaffTemplate = 1;
constexpr int32_t kTopOfThreeTemplate = 21;
constexpr int32_t kDefaultTempoValue = 4;
constexpr int32_t kTwoBeatTempo = 60;

// The start barline of a bar of clefs alone that a left repeat follows.
int32_t KindWithLeftRepeat(int32_t kind) {
  switch (kind) {
    // The sign that closes the passage before is kept while the new one opens: a start barline of
    // kind kRightRepeat becomes kDoubleRepeat. A kind not listed here gives way to the plain left
    // repeat.
    case CBarlineChunk::kDouble: return CBarlineChunk::kLeftRepeatDoubleAtEnd;
    case CBarlineChunk::kFinal: return CBarlineChunk::kLeftRepeatFinalAtEnd;
    case CBarlineChunk::kRightRepeat: return CBarlineChunk::kDoubleRepeat;
    default: return CBarlineChunk::kLeftRepeat;
  }
}

// Tags are gathered from the shown measures of all staves into one map, so a clef on a single
// staff marks the whole bar. The callers test only whether a tag is present, not how often.
std::map<ChunkTag, int> RecognisedBarTags(const CSystem& bar) {
  std::map<ChunkTag, int> tags;
  for (int i = 0; i < bar.GetSlotCount(); ++i)
    if (const CMeasure* measure = bar.GetMeasure(i); measure && measure->IsShown())
      measure->CountChunkTags(tags);
  return tags;
}

// The page rectangle the bar's first shown measure was read from; none for
// a bar that was not recognised.
CRecogRect ReadFrom(const CSystem& bar) {
  const CMeasure* measure = bar.FindFirstShownMeasure();
  return measure ? measure->GetRecogRect() : CRecogRect{};
}

// A hidden barline the recognition left at a line's end: the bars on both
// sides were read from the page, the second from the start of another line.
bool IsUnprintedLineEnd(const CBarlineChunk& barline) {
  const CSystem* before = barline.GetBarBefore();
  if (!barline.IsHidden() || !before || !ReadFrom(*before).HasPage()) return false;
  const CSystem* after = barline.GetBarAfter();
  // The last bar of the piece has nothing to be joined to, but its hidden barline still counts
  // here, so that JoinBarsBrokenAcrossLines makes it visible.
  if (!after) return true;
  const CRecogRect left = ReadFrom(*before), right = ReadFrom(*after);
  // Bars read from one printed line share the top of their rectangle. On the same page, tops of
  // 400 and 900 mean two lines; equal tops mean a barline hidden within a line, which is left
  // alone.
  return right.HasPage() && (right.page != left.page || right.top != left.top);
}

// Whether the two bars hold one bar's music between them: the time
// signature runs on into the second; on every staff the music of both
// together is no longer than one bar, and on some staff exactly as long (a
// recognised staff falls short where a rest was not read, but never runs
// over); and some staff has music on both sides of the break.
bool AddUpToOneBar(const CSystem& bar, const CSystem& next) {
  const CTimeSignatureChunk* signature = bar.GetTimeSignature();
  // A signature owned by the second bar starts a new metre there, and a bar that stands for
  // several measures cannot be half of one, so both cases rule out a join.
  if (!signature || next.OwnsTimeSignature() || bar.GetMeasureCount() > 1 ||
      next.GetMeasureCount() > 1)
    return false;
  const uint64_t length = signature->GetBarLength();
  bool filled = false, split = false;
  for (int i = 0; i < std::max(bar.GetSlotCount(), next.GetSlotCount()); ++i) {
    const CMeasure* before = bar.GetMeasure(i);
    const CMeasure* after = next.GetMeasure(i);
    const bool shown = before && before->IsShown();
    // Each staff must be shown in both bars or in neither; a staff that appears or vanishes at the
    // break stops the join.
    if (shown != (after && after->IsShown())) return false;
    if (!shown) continue;
    const uint64_t first = before->GetDuration(), second = after->GetDuration();
    // With a bar of four quarters, a staff of 1 + 3 fills the bar and is split, 1 + 2 is tolerated
    // as a missed rest, and 3 + 2 refuses the join at once.
    if (first + second > length) return false;
    filled |= first + second == length;
    split |= first > 0 && second > 0;
  }
  // The two conditions may be met by different staves: 4 + 0 on one and 1 + 2 on another is
  // enough.
  return filled && split;
}

}  // namespace

// --- The score

void CScore::MergePageScore(CScore& page, bool asNewPart, bool pairFromEnd) {
  if (page.m_parts.empty()) return;
  // Only the first part of the page score is taken over.
  CPart* part = page.m_parts.front();
  COperationManager manager(GetDocument(), nullptr, GetIdCounter());
  manager.SetScoreOverride(this);
  manager.Begin(0);
  // Maps the page's style indexes to this score's. Standard styles get no entry, and texts that
  // use them keep their index.
  std::map<int, int> styleMap;
  const CETextStyleMgr& pageStyles = page.GetTextStyles();
  for (int i = CETextStyleMgr::kStandardStyleCount; i < pageStyles.GetSize(); ++i) {
    const LOGFONTA& font = pageStyles[i].font;
    // A negative lfHeight gives the character height, so -12 becomes size 12. Size and italic
    // alone decide whether an existing style is reused.
    const int size = -font.lfHeight;
    const bool italic = font.lfItalic != 0;
    int index = m_textStyles.FindRecognitionStyle(size, italic);
    if (index < 0) index = m_textStyles.AddRecognitionStyle(size, italic);
    styleMap[i] = index;
  }
  // The texts must be renumbered while the part still stands apart: once joined, a page's style
  // index could not be told from one of this score's.
  if (CSystemManager* systems = part->GetSystemManager())
    systems->RemapTextStyles(manager, styleMap);
  manager.End();

  // The page gives up the part before it is handed on, so that it is not listed by two scores;
  // from here it is either added to this score or emptied into the last part and deleted.
  page.m_parts.clear();
  if (asNewPart || m_parts.empty()) {
    AddPart(part);
  } else {
    m_parts.back()->AppendPart(*part, pairFromEnd);
    delete part;
  }
}

void CScore::RemoveUnusedOssiaStaves(COperationManager& manager) {
  for (CPart* part : m_parts) part->RemoveUnusedOssiaStaves(manager);
}

// Staff set-up comes first because it joins bars; the timings and the layout are then computed
// from the bars that remain, and the clefs, distances and tempo are edited last.
void CScore::PostProcessRecognition(int32_t joinOffsetVoices) {
  for (CPart* part : m_parts) part->ApplyDefaultStaffSetup(joinOffsetVoices);
  for (CPart* part : m_parts)
    if (CSystemManager* systems = part->GetSystemManager()) systems->RecomputeTimings();
  RelayoutParts(nullptr);

  COperationManager manager(GetDocument(), nullptr, GetIdCounter());
  manager.SetScoreOverride(this);
  manager.Begin(0);
  // This inner operation covers the clef removal alone; the End after the loop closes it and
  // leaves the outer one open for the edits below.
  manager.Begin(IDS_REMOVE_USELESS_CLEFS);
  for (CPart* part : m_parts)
    if (CSystemManager* systems = part->GetSystemManager())
      for (CSystem* bar : systems->GetSystems())
        for (int i = 0; i < bar->GetSlotCount(); ++i)
          if (CMeasure* measure = bar->GetMeasure(i)) measure->RemoveRedundantClefs(manager);
  manager.End();
  for (CPart* part : m_parts)
    if (CSystemManager* systems = part->GetSystemManager())
      systems->CopyFirstShownMeasureParams(manager);
  // A piece in two beats to the bar (the signature or the alla-breve sign)
  // plays at a half-note pulse of 60 rather than a quarter of 120.
  const CSystemManager* first = m_parts.empty() ? nullptr : m_parts.front()->GetSystemManager();
  const CSystem* firstBar = first ? first->GetFirstSystem() : nullptr;
  const CTimeSignatureChunk* signature = firstBar ? firstBar->GetTimeSignature() : nullptr;
  // Only the numerator of the first part's opening bar is tested, so 2/4 qualifies as well as 2/2,
  // and later changes of metre play no role. The speed is the same either way, since 60 half notes
  // last as long as 120 quarters; what changes is the unit of the pulse.
  if (signature && signature->GetNumerator() == 2)
    SetDefaultTempoUndoable(manager, kDefaultTempoValue, 0, kTwoBeatTempo);
  manager.End();
}

// Reconsiders bars that stand for several measures once their content is known. A bar counted as 4
// gets a count of 0 if any staff holds a note head, and 4 again if it has events but no heads. A
// bar without events is not touched.
void CScore::FinishMergedBars(COperationManager& manager) {
  for (CPart* part : m_parts) {
    CSystemManager* systems = part->GetSystemManager();
    if (!systems) continue;
    for (CSystem* bar : systems->GetSystems()) {
      const int32_t count = bar->GetMeasureCount();
      if (count <= 1) continue;
      bool notes = false;
      std::vector<CVerticalEventChunk*> events;
      // Events of all staves are collected before anything is decided, because one note head on
      // any staff settles the matter for the whole bar.
      for (int i = 0; i < bar->GetSlotCount(); ++i)
        if (const CMeasure* measure = bar->GetMeasure(i)) measure->CollectVerticalEvents(events);
      for (const CVerticalEventChunk* event : events) notes |= event->CountNoteHeads() > 0;
      if (notes)
        bar->InsertMultiRest(manager, 0);
      else if (!events.empty())
        bar->InsertMultiRest(manager, count);
    }
  }
}

// --- The part

void CPart::ApplyDefaultStaffSetup(int32_t joinOffsetVoices) {
  if (!m_pManager) return;
  COperationManager manager(m_pScore ? m_pScore->GetDocument() : nullptr, nullptr,
                            &m_pManager->GetIdCounter());
  manager.SetScoreOverride(m_pScore);
  manager.Begin(0);
  // Tidying runs before any template is set, so the set-up below works on bars already joined and
  // numbered.
  m_pManager->TidyAfterRecognition(manager, joinOffsetVoices);
  // Ossia staves are left out of this count: a piano part with an ossia above it is still set up
  // as two staves.
  const int n = m_pManager->GetNormalStaffCount();
  const auto normal = [&](int i) { return m_pManager->GetNormalStaff(i); };
  if (n == 1) {
    normal(0)->SetTemplateUndoable(manager, kSingleStaffTemplate);
  } else if (n == 2) {
    normal(0)->SetTemplateUndoable(manager, kUpperStaffTemplate);
    normal(1)->SetTemplateUndoable(manager, kLowerStaffTemplate);
    m_pManager->SetGrandStaffBracketing(manager);
    normal(1)->SetPanUndoable(manager, CStaff::kLowerStaffPan);
    normal(0)->SetPanUndoable(manager, CStaff::kUpperStaffPan);
  } else if (n == 3) {
    // The lower two staves are treated as a piano pair under a separate top staff, with the same
    // templates and panning as in the case of two, but without the bracketing call.
    normal(0)->SetTemplateUndoable(manager, kTopOfThreeTemplate);
    normal(1)->SetTemplateUndoable(manager, kUpperStaffTemplate);
    normal(2)->SetTemplateUndoable(manager, kLowerStaffTemplate);
    normal(2)->SetPanUndoable(manager, CStaff::kLowerStaffPan);
    normal(1)->SetPanUndoable(manager, CStaff::kUpperStaffPan);
  } else {
    // With four staves or more no instrument is assumed: templates and panning stay as they are,
    // and the staves are named with the numbers 1 to n.
    for (int i = 0; i < n; ++i)
      normal(i)->SetNamesUndoable(
          manager, nv::FormatPrintf(nv::LoadResString(IDS_RECOGNIZED_PART_NAME).c_str(), i + 1),
          nv::FormatPrintf(nv::LoadResString(IDS_RECOGNIZED_PART_SHORT_NAME).c_str(), i + 1));
  }
  // Runs over all staves, ossias included, unlike the set-up above.
  for (CStaff* staff : m_pManager->GetStaves()) {
    staff->RelinkKeySignatures();
    staff->RebuildClefLinks();
  }
  m_pManager->InvalidateFirstMeasures(manager);
  manager.End();
}

void CPart::RemoveUnusedOssiaStaves(COperationManager& manager) {
  if (!m_pManager) return;
  // The loop walks a copy of the list, so deleting a staff cannot disturb it. Normal staves are
  // passed over before their measures are looked at; an ossia goes when its update returns false.
  for (CStaff* staff : std::vector<CStaff*>(m_pManager->GetStaves()))
    if (!staff->IsNormal() && !staff->UpdateOssiaMeasures(manager)) staff->Delete(manager, false);
}

void CPart::AppendPart(CPart& other, bool fromEnd) {
  if (!m_pManager || !other.m_pManager) return;
  // The number of image slots is read before the other part's images are taken over, as it is the
  // offset for the new bars: with 3 slots here, the other part's page n becomes n + 3.
  const int32_t pages = static_cast<int32_t>(m_pageImages.GetSlotCount());
  // The shift has to come before the managers are joined, while the other manager still holds the
  // new bars alone; afterwards the bars already here could be shifted too.
  for (CSystem* bar : other.m_pManager->GetSystems()) bar->ShiftRecogPages(pages);
  other.TakePageImages(*this);
  m_pageFormats.AppendRecognizedPages(other.m_pageFormats);
  m_pManager->AppendPart(*other.m_pManager, fromEnd);
}

// Each key signature the bar owns is set to the count and kind it already has, so the values do
// not change; JoinCourtesyBars relies on the call itself before it merges bars. Inherited
// signatures are skipped.
void CSystem::ReapplyKeySignatures(COperationManager& manager) {
  for (CMeasure* measure : m_measures)
    if (measure && measure->OwnsKeySignature()) {
      CKeySignatureChunk& key = *measure->GetKeySignature();
      key.SetKeyWithUndo(manager, key.GetCount(), key.GetKind(), true);
    }
}

// --- The staff

void CStaff::RemoveRedundantKeySignatures(COperationManager& manager) {
  // The last signature kept, not merely the last one seen. For counts 2, 2, 2, 3 of one kind the
  // second and third are deleted and the 3 stays; the first signature of a staff is never removed.
  const CKeySignatureChunk* previous = nullptr;
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
    CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
    // A measure without a signature of its own yields the chunk already in force, which must not
    // be compared with itself and deleted.
    if (!key || key == previous) continue;
    if (previous && key->GetKind() == previous->GetKind() &&
        key->GetCount() == previous->GetCount())
      key->DeleteWithUndo(manager);
    else
      previous = key;
  }
  RelinkKeySignatures();
}

void CStaff::UpdateTrillsAndTuplets(COperationManager&) {
  static const ChunkTag kTrill = MakeTag("tri-"), kTuplet = MakeTag("tup-");
  for (CLongChunkData* spanner : m_spanners) {
    if (spanner->GetTag() != kTrill && spanner->GetTag() != kTuplet) continue;
    // What the spanner covers is collected afresh before its MIDI group is synchronised, since the
    // joins made earlier may have moved notes into other bars.
    spanner->CollectCovered();
    spanner->SyncMidiGroup();
  }
}

// --- The system manager

void CSystemManager::TidyAfterRecognition(COperationManager& manager, int32_t joinOffsetVoices) {
  for (CStaff* staff : m_staves) staff->AfterLoad();
  for (CStaff* staff : m_staves) staff->RecalcSpanners();
  for (CSystem* bar : GetSystems()) bar->TidyMeasures(manager, joinOffsetVoices);
  // The order matters: bars holding only signatures go first, so that the next step compares bars
  // of music that really adjoin, and endings are numbered last, on the barlines that survive both
  // joins.
  JoinCourtesyBars(manager);
  JoinBarsBrokenAcrossLines(manager);
  NumberEndings(manager);
  // Spanners are recalculated again because the joins changed the bars they run across. Repeated
  // key signatures are dropped only now, as a courtesy signature and its repeat on the next line
  // have just been brought into neighbouring bars.
  for (CStaff* staff : m_staves) staff->RecalcSpanners();
  for (CStaff* staff : m_staves) staff->RemoveRedundantKeySignatures(manager);
  PropagateTimeSignatures();
  for (CStaff* staff : m_staves) staff->RebuildClefLinks();
  InvalidateFirstMeasures(manager);
  for (CStaff* staff : m_staves) staff->UpdateTrillsAndTuplets(manager);
  for (CStaff* staff : m_staves) staff->RecalcSpanners();
  InvalidateFirstMeasures(manager);
}

void CSystemManager::InvalidateFirstMeasures(COperationManager& manager) {
  for (CMeasure* measure = GetFirstMeasure(true); measure; measure = measure->GetMeasureBelow(true))
    measure->Invalidate(manager, false, false);
}

void CSystemManager::JoinCourtesyBars(COperationManager& manager) {
  // The count is read anew on each pass because merges shorten the list. The last bar is not
  // examined, having no bar after it.
  for (int i = 0; i + 1 < GetSystemCount(); ++i) {
    CSystem* bar = GetSystem(i);
    CSystem* next = GetSystem(i + 1);
    const std::map<ChunkTag, int> tags = RecognisedBarTags(*bar);
    const bool clefs = tags.count(MakeTag("clef")) != 0;
    const bool events = tags.count(MakeTag("vert")) != 0;
    CBarlineChunk* end = bar->GetBarline(false);
    CBarlineChunk* start = bar->GetBarline(true);
    // A bar with events holds music and is never a courtesy bar, whatever signatures or clefs it
    // has.
    if (!end || !start || events) continue;
    if (clefs) {
      // The clefs stand before the repeat sign on the page: one bar that
      // begins with the repeat.
      if (end->GetKind() != CBarlineChunk::kLeftRepeat || !end->MergeBarsWithUndo(manager, false))
        continue;
      // The merge removed the barline that carried the repeat, so the start barline of the joined
      // bar takes the sign over.
      start->SetParamWithUndo(manager, CBarlineChunk::kParamKind,
                              KindWithLeftRepeat(start->GetKind()));
      continue;
    }
    // The first bar has none before it to join.
    if (i == 0) continue;
    const bool signatures = tags.count(MakeTag("kysg")) != 0 || bar->OwnsTimeSignature();
    const bool keyFollows = RecognisedBarTags(*next).count(MakeTag("kysg")) != 0;
    // An empty bar qualifies even without signatures of its own when the next bar begins with a
    // key signature.
    if (!signatures && !keyFollows) continue;
    // Courtesy signatures at a line's end: the bar joins the one before it,
    // the signatures stay in force where they were written.
    next->ReapplyKeySignatures(manager);
    bar->ReapplyKeySignatures(manager);
    if (signatures) {
      next->ReapplyTimeSignature(manager);
      bar->ReapplyTimeSignature(manager);
    }
    // The start barline disappears in the merge below, so its kind is passed to the end barline
    // first: a double bar printed before the courtesy signatures then still closes the joined bar.
    end->SetParamWithUndo(manager, CBarlineChunk::kParamKind, start->GetKind());
    // After the merge the following bar has moved to index i; stepping back makes the loop look at
    // it instead of skipping it.
    if (start->MergeBarsWithUndo(manager, false)) --i;
  }
}

void CSystemManager::JoinBarsBrokenAcrossLines(COperationManager& manager) {
  for (int i = 0; i < GetSystemCount(); ++i) {
    CSystem* bar = GetSystem(i);
    CBarlineChunk* end = bar->GetBarline(false);
    if (!end || !IsUnprintedLineEnd(*end)) continue;
    CSystem* next = GetSystem(i + 1);
    if (next && AddUpToOneBar(*bar, *next) && end->MergeBarsWithUndo(manager, false)) {
      // The joined bar may end with no barline again, on the line after.
      --i;
      continue;
    }
    // The halves do not make one bar, so this is a real bar end and its barline is shown.
    end->SetParamWithUndo(manager, CBarlineChunk::kParamHidden, 0);
  }
}

void CSystemManager::NumberEndings(COperationManager& manager) {
  const CSystem* first = GetFirstSystem();
  const CBarlineChunk* opening = first ? first->GetBarline(true) : nullptr;
  // Bit k stands for ending k + 1. An ending opened by the very first barline is carried in from
  // here, so the count goes on from it.
  int32_t mask = opening ? opening->GetEndingMask() : 0;
  for (CSystem* bar : m_bars) {
    CBarlineChunk* barline = bar->GetBarline(false);
    if (!barline) continue;
    const bool ends = barline->EndsEnding();
    const bool starts = barline->GetEndingMask() != 0;
    if (ends && starts) {
      // One ending closes where the next opens, and the bit moves up: three endings in a row get
      // 1, 2 and 4. If no ending was open, counting starts at 1.
      mask = mask == 0 ? 1 : mask * 2;
      barline->SetEndingMaskWithUndo(manager, mask);
    } else if (ends) {
      // The group is over; the next ending to open starts again at 1.
      mask = 0;
    } else if (starts) {
      mask = 1;
      barline->SetEndingMaskWithUndo(manager, mask);
    }
  }
}

void CSystemManager::CopyFirstShownMeasureParams(COperationManager& manager) {
  for (CStaff* staff : m_staves) {
    int first = 0;
    while (first < GetSystemCount() &&
           !(staff->GetMeasure(first) && staff->GetMeasure(first)->IsShown()))
      ++first;
    // When no measure of the staff is shown, the index has run to the bar count and the null test
    // below skips the staff.
    const CMeasure* shown = staff->GetMeasure(first);
    if (!shown || shown->GetParam(CMeasure::kParamLineDistance) == -1) continue;
    // If the first shown measure is in bar 3, the hidden ones in bars 0 to 2 receive its
    // distances; the inner loop relies on the distance parameters being numbered consecutively.
    for (int i = 0; i < first; ++i)
      if (CMeasure* measure = staff->GetMeasure(i))
        for (int p = CMeasure::kParamTopDistance; p <= CMeasure::kParamLineDistance; ++p)
          measure->SetParamUndoable(manager, p, shown->GetParam(p));
  }
}

void CSystemManager::RemapTextStyles(COperationManager& manager,
                                     const std::map<int, int>& styleMap) {
  for (CSystem* bar : m_bars) bar->RemapTextStyles(manager, styleMap);
}

void CSystem::RemapTextStyles(COperationManager& manager, const std::map<int, int>& styleMap) {
  for (int i = 0; i < GetSlotCount(); ++i)
    if (CMeasure* measure = GetMeasure(i)) measure->RemapTextStyles(manager, styleMap);
}

void CMeasure::RemapTextStyles(COperationManager& manager, const std::map<int, int>& styleMap) {
  for (CMeasureChunk* chunk : m_chunks) {
    // The tag check is what makes the cast below valid.
    if (chunk->GetTag() != tags::kText) continue;
    auto* text = static_cast<CTextChunk*>(chunk);
    const auto found = styleMap.find(text->GetTextBlock().style);
    // Each text is looked up once by its old index, so entries do not chain: with 5 to 6 and 6 to
    // 7 in the map, a text of style 5 ends at 6. Unmapped or unchanged styles cause no edit.
    if (found == styleMap.end() || found->second == found->first) continue;
    TTextBlock block = text->GetTextBlock();
    block.style = found->second;
    text->SetTextWithUndo(&manager, block);
  }
}
