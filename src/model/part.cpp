/*
 * Implements a part as the holder of a system manager, through which it reaches its staves and
 * bars, next to its own name, parameters, page formats and page images. On loading, the body
 * yields only lists of ids; attaching then creates the manager with one slot per id, linking fills
 * the slots, and AfterLoad follows. Edits pass through the operation manager as undoable atoms.
 * Layout is left to a layouter or the score, and edits that depend on line widths read the
 * laid-out pages, so they need a layout before them and often another after.
 */
#include "model/part.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "history/operation_manager.h"
#include "history/part_operations.h"
#include "history/staff_operations.h"
#include "history/system_operations.h"
#include "model/bracket_table.h"
#include "model/load_ownership.h"
#include "model/measure.h"
#include "model/new_part_settings.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/midi_chunk.h"
#include "notation/time_signature_chunk.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference groups of a loaded part.
constexpr size_t kPartStaffGroup = 0;
// The two groups follow the order of the id lists in the body: staves, then bars.
constexpr size_t kPartBarGroup = 1;

// Values a new score gives its bars, in 1/360 mm.
constexpr int32_t kFirstBarIndent = 6705;
constexpr int32_t kNewScoreLineOffset = -3048;
// From the new-document layout values to measure distances.
constexpr double kLayoutUnitsPerValue = 12.700000000000001;
}  // namespace

CPart::CPart(ObjectId id) : CScoreObject(tags::kPart, id) {}

CPart::~CPart() {
  // The laid-out pages refer to the bars by pointer, so they go before the manager that holds
  // those bars.
  m_pages.reset();
  delete m_pManager;
}

// ---------------------------------------------------------------- attachment

void CPart::CreateSystemManager(TObjectIdCounter* counter) {
  // Both groups must exist before they are indexed, also in a part that has read no body; max
  // keeps a longer list whole. Their lengths become the manager's slot counts, so the ids have to
  // be in place before the part is attached.
  m_refGroups.resize(std::max<size_t>(m_refGroups.size(), 2));
  m_pManager = new CSystemManager(counter);
  m_pManager->Init(this, static_cast<int>(m_refGroups[kPartStaffGroup].size()),
                   static_cast<int>(m_refGroups[kPartBarGroup].size()));
}

void CPart::AttachToScore(CScore* score) {
  m_pScore = score;
  // A manager that already exists is kept with its content, so attaching again changes only the
  // score pointer. The other attach functions follow the same rule.
  if (!m_pManager) CreateSystemManager(score ? score->GetIdCounter() : nullptr);
}

// Leaves the score pointer alone: Duplicate links its copy before the copy belongs to a score, and
// needs only a counter for the manager.
void CPart::AttachForCopy(TObjectIdCounter* counter) {
  if (!m_pManager) CreateSystemManager(counter);
}

void CPart::AttachEmpty(CScore* score) {
  m_pScore = score;
  if (m_pManager) return;
  m_pManager = new CSystemManager(score ? score->GetIdCounter() : nullptr);
  // Starts without slots, whatever ids the reference groups hold.
  m_pManager->Init(this, 0, 0);
}

void CPart::AttachWithOneStaffAndBar(CScore* score) {
  m_pScore = score;
  if (m_pManager) return;
  m_pManager = new CSystemManager(score ? score->GetIdCounter() : nullptr);
  m_pManager->InitWithOneStaffAndBar(this);
}

// Takes the same five ids that a TPartSkeleton carries, so a part can be built again under the ids
// by which others know its first staff, bar, measure and barlines.
void CPart::AttachWithIds(CScore* score, ObjectId staffId, ObjectId barId, ObjectId measureId,
                          ObjectId startBarlineId, ObjectId endBarlineId) {
  m_pScore = score;
  if (m_pManager) return;
  m_pManager = new CSystemManager(score ? score->GetIdCounter() : nullptr);
  m_pManager->InitWithIds(this, staffId, barId, measureId, startBarlineId, endBarlineId);
}

// The place of an id in its group is the slot that Link later gives the object, so ids are added
// in score order and before the manager is created.
void CPart::AddStaffId(ObjectId id) {
  m_refGroups.resize(std::max<size_t>(m_refGroups.size(), 2));
  m_refGroups[kPartStaffGroup].push_back(id);
}

void CPart::AddBarId(ObjectId id) {
  m_refGroups.resize(std::max<size_t>(m_refGroups.size(), 2));
  m_refGroups[kPartBarGroup].push_back(id);
}

// ---------------------------------------------------------------- values

int32_t CPart::GetParam(int index) const {
  switch (index) {
    case 0: return m_param0;
    case 1: return m_param1;
    case 2: return m_param2;
    case 3: return m_param3;
    default: return 0;
  }
}

// Parameters 0 and 1 are flags: 5 is stored as true and read back as 1. An unknown index is
// ignored here and reads as 0 in GetParam.
void CPart::SetParam(int index, int32_t value) {
  switch (index) {
    case 0: m_param0 = value != 0; break;
    case 1: m_param1 = value != 0; break;
    case 2: m_param2 = value; break;
    case 3: m_param3 = value; break;
    default: break;
  }
}

void CPart::SetParamUndoable(COperationManager& manager, int index, int32_t value) {
  manager.Apply(new COpPartParam(this, index, value));
}

void CPart::SetNameUndoable(COperationManager& manager, const std::string& name) {
  manager.Apply(new COpPartName(this, name));
}

// ---------------------------------------------------------------- edits

void CPart::ChangePageTemplates(COperationManager& manager, const TPageFormatList& formats,
                                bool keepLayout, IProgress* progress) {
  if (progress) progress->PushRange(3);
  // With keepLayout every line's width and its bars' laid-out widths are
  // remembered, so that after the relayout each bar gets its share of its
  // line's new width.
  struct TRememberedLine {
    int32_t width = 0;
    std::vector<std::pair<CSystem*, int32_t>> bars;
  };
  std::vector<TRememberedLine> remembered;
  // This has to run before the new formats are applied, while the pages still show the old lines.
  // Without laid-out pages nothing is remembered, and the widths stay as they are.
  if (keepLayout && m_pages) {
    for (const std::vector<CSystem*>& bars : m_pages->GetLineBars()) {
      TRememberedLine& line = remembered.emplace_back();
      line.width = bars.empty() ? 0 : m_pages->GetContentWidthOfBar(bars.front());
      for (CSystem* bar : bars) line.bars.emplace_back(bar, bar->GetCurrentWidth());
    }
  }
  if (progress) progress->Step(1);
  manager.Apply(new COpPartPageTemplates(this, formats));
  if (progress) progress->Step(1);
  // The new line widths exist only after a relayout. With nothing remembered this block is
  // skipped, relayout included.
  if (!remembered.empty()) {
    Relayout();
    for (const TRememberedLine& line : remembered) {
      // A width of 0 would be a zero divisor below, and an empty line has no first bar to ask.
      if (line.width <= 0 || line.bars.empty()) continue;
      // The pages are asked again after the relayout, through the line's first bar, because the
      // old widths no longer apply.
      const int32_t width = m_pages ? m_pages->GetContentWidthOfBar(line.bars.front().first) : 0;
      if (width <= 0) continue;
      // A bar of 50000 on a line that goes from 60000 to 54000 gets 50000 * 54000 / 60000 = 45000.
      // The product, 2,700,000,000, is past 32 bits, hence the 64-bit operand.
      for (const auto& [bar, barWidth] : line.bars)
        bar->ResizeUndoable(manager, static_cast<int32_t>(int64_t{barWidth} * width / line.width));
    }
  }
  if (progress) {
    progress->Step(1);
    progress->PopRange();
  }
}

CStaff* CPart::InsertStaffUndoable(COperationManager& manager, int index, int32_t kind,
                                   const CStaff* sourceStaff) {
  if (!m_pManager) return nullptr;
  // From here to End there is no return, so each Begin meets its End even when no staff comes
  // back.
  manager.Begin(IDS_CREATE_STAFF);
  TBracketTable table;
  // The table is taken before the staff goes in and so describes the old staves; the new staff
  // gets its own entry later, and the whole table is then written back.
  table.BuildFromPart(*this);
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpStaffIns(this, index, id, kind));
  // The staff is found again by the id chosen above, which ties the inserted staff to the measures
  // made for it.
  CStaff* staff = m_pManager->CreateMeasuresForStaff(manager, id, sourceStaff);
  if (staff) {
    // The callers show the measures they need.
    for (int i = 0; i < staff->GetMeasureSlotCount(); ++i)
      if (CMeasure* measure = staff->GetMeasure(i)) measure->ShowHide(manager, false);
    table.InsertStaffEntry(staff->GetIndex(), staff, sourceStaff);
    table.ApplyUndoable(manager);
  }
  manager.End();
  return staff;
}

void CPart::Delete(COperationManager& manager) {
  if (!m_pManager || !m_pScore) return;
  const int index = m_pScore->GetPartIndex(this);
  if (index < 0) return;
  // The content goes first, through its own undoable steps. What is left is treated below as a
  // skeleton of one staff and one bar.
  m_pManager->DeleteAll(manager);
  // These records serve undo only and are skipped without a history. They stand before the
  // deletion, so undo, running backwards, first brings the part back and then its values.
  if (manager.GetHistory()) {
    manager.Add(new COpPartPageTemplates(this, m_pageFormats));
    manager.Add(new COpPartName(this, std::string()));
    // Parameters 2 and 3 are recorded too: a re-created part has them 0.
    for (int param : {1, 0, 2, 3}) SetParamUndoable(manager, param, 0);
    RecordSkeletonForUndo(manager);
  }
  // The ids are copied out now, because after the Apply at the end this part is gone and no member
  // may be touched. An object that is missing leaves its id at the skeleton's default.
  TPartSkeleton skeleton;
  skeleton.index = index;
  skeleton.part = GetId();
  if (const CStaff* staff = m_pManager->GetStaff(0)) {
    skeleton.staff = staff->GetId();
    skeleton.staffKind = staff->GetKind();
  }
  if (const CSystem* bar = m_pManager->GetFirstSystem()) {
    skeleton.bar = bar->GetId();
    if (const CMeasure* measure = bar->GetMeasure(0)) skeleton.measure = measure->GetId();
    if (const CBarlineChunk* start = bar->GetBarline(true)) skeleton.startBarline = start->GetId();
    if (const CBarlineChunk* end = bar->GetBarline(false)) skeleton.endBarline = end->GetId();
  }
  // Deletes this part.
  manager.Apply(new COpPartDel(m_pScore, skeleton));
}

// Needs the manager, which Delete has checked, and must run after the content is cleared, so that
// only the remaining staff and bar are recorded.
void CPart::RecordSkeletonForUndo(COperationManager& manager) {
  // Each atom sets a value to itself: undoing the part deletion re-creates
  // a plain skeleton, then these give it back what it had.
  if (CStaff* staff = m_pManager->GetStaff(0)) {
    manager.Add(new COpStaffBracketing(staff, staff->GetBracketing()));
    manager.Add(new COpStaffNameAbbr(staff, staff->GetName(), staff->GetShortName()));
    manager.Add(new COpStaffTemplate(staff, staff->GetTemplate()));
  }
  CSystem* bar = m_pManager->GetFirstSystem();
  if (!bar) return;
  for (int i = 0; i < CSystem::kParamCount; ++i)
    bar->SetParamUndoable(manager, i, bar->GetParam(i));
  manager.Add(new COpSystemSetMultiRest(bar, bar->GetMeasureCount()));
  // Its width and barlines were recorded as the part was cleared.
  for (int i = 0; i < bar->GetSlotCount(); ++i) {
    // A slot can be empty, so each measure is checked before its values are recorded.
    CMeasure* measure = bar->GetMeasure(i);
    if (!measure) continue;
    for (int param = 0; param < CMeasure::kParamCount; ++param)
      measure->SetParamUndoable(manager, param, measure->GetParam(param));
    measure->SetRecogRectUndoable(manager, measure->GetRecogRect());
    measure->ShowHide(manager, measure->IsShown());
  }
}

// Expects a part that already has one staff and one bar, as AttachWithOneStaffAndBar makes; they
// become the first of each and the rest are added. The order matters: bars before staves, both
// before clefs and keys, and the page formats before the relayout whose line widths are then
// shared out among the bars.
void CPart::SetUpFromNewScoreSettings(COperationManager& manager,
                                      const TNewPartSettings& settings) {
  if (!m_pManager) return;
  SetParamUndoable(manager, 0, settings.param0);
  SetParamUndoable(manager, 1, settings.param1);
  SetNameUndoable(manager, settings.partName);

  // Bars: the first is there; the others are inserted at index 1, so the
  // first stays first.
  const int barCount = std::max(1, settings.lineCount * settings.barsPerLine);
  // Only the difference of the two values counts: v 400 and w 360 give 40 * 127 / 2 = 2540, equal
  // values give 0, and a smaller v gives a negative spacing.
  const int32_t systemSpacing = (settings.v - settings.w) * 127 / 2;
  // Three lines of four bars make 12 passes; a product of 0 or less still sets up the bar that is
  // there.
  for (int i = 0; i < barCount; ++i) {
    CSystem* bar =
        i == 0 ? m_pManager->GetFirstSystem() : m_pManager->InsertSystemUndoable(manager, 1, true);
    if (!bar) continue;
    // Only the first bar of the score is indented; the bars inserted after it get 0.
    bar->SetParamUndoable(manager, 1, i == 0 ? kFirstBarIndent : 0);
    bar->SetParamUndoable(manager, 3, kNewScoreLineOffset);
    bar->SetParamUndoable(manager, 0, systemSpacing);
  }

  // The upper bound is the length of the per-staff arrays, which keeps the index i inside them
  // below.
  const int staffCount =
      std::clamp(settings.staffCount, 1, static_cast<int>(TNewPartSettings::kMaxStaves));
  for (int i = 0; i < staffCount; ++i) {
    CStaff* staff = i == 0 ? m_pManager->GetStaff(0)
                           : m_pManager->InsertStaffUndoable(manager, CStaff::kNormal,
                                                             m_pManager->GetStaffCount());
    if (!staff) break;
    // Each new staff first gets a measure for every bar that lacks one, so that showing all
    // measures afterwards covers the whole staff.
    m_pManager->CreateMissingMeasures(staff->GetIndex(), manager);
    staff->ShowAllMeasures(manager);
    staff->SetBracketingUndoable(manager, settings.bracketing[static_cast<size_t>(i)]);
    staff->SetTemplateUndoable(manager, settings.templates[static_cast<size_t>(i)]);
  }
  // A 4/4 bar in common-time form.
  if (CSystem* first = m_pManager->GetFirstSystem())
    if (CTimeSignatureChunk* signature =
            InsertTimeSignatureWithUndo(manager, first, manager.NewObjectId()))
      signature->SetWithUndo(manager, CTimeSignatureChunk::kDefaultNumerator, 0, true);
  // Goes over all staves and their measures, so it has to wait until both loops above are done.
  ApplyStaffClefsAndKeys(manager, settings);
  manager.Apply(new COpPartPageTemplates(this, settings.pageFormats));
  // DistributeBarWidths returns at once when the part has no laid-out pages, so this relayout
  // comes first. The largest int passed as its last bar is cut down there to the last bar of the
  // part.
  Relayout();
  DistributeBarWidths(manager, 0, std::numeric_limits<int>::max(), settings.barsPerLine);
  if (settings.scoreKind == TNewPartSettings::kPianoKind &&
      m_pManager->GetNormalStaffCount() == 2) {
    // Normal staff 0 is the upper one and 1 the lower. A piano score with another number of normal
    // staves keeps its pan.
    m_pManager->GetNormalStaff(1)->SetPanUndoable(manager, CStaff::kLowerStaffPan);
    m_pManager->GetNormalStaff(0)->SetPanUndoable(manager, CStaff::kUpperStaffPan);
  }
}

void CPart::ApplyStaffClefsAndKeys(COperationManager& manager, const TNewPartSettings& settings) {
  if (!m_pManager) return;
  const auto distance = static_cast<int32_t>(std::trunc(settings.w * 0.5 * kLayoutUnitsPerValue));
  const auto lineDistance = static_cast<int32_t>(std::trunc(settings.h * kLayoutUnitsPerValue));
  for (CStaff* staff : m_pManager->GetStaves()) {
    for (int i = 0; i < staff->GetMeasureSlotCount(); ++i) {
      CMeasure* measure = staff->GetMeasure(i);
      if (!measure) continue;
      measure->SetParamUndoable(manager, CMeasure::kParamTopDistance, distance);
      measure->SetParamUndoable(manager, CMeasure::kParamBottomDistance, distance);
      measure->SetParamUndoable(manager, CMeasure::kParamLineDistance, lineDistance);
    }
    const auto index = static_cast<size_t>(staff->GetIndex());
    CMeasure* first = staff->GetMeasure(0);
    // This kind gives every staff the clef at index 1 and gets no key signature; the other kinds
    // use the entries at the staff's own index.
    const bool fromTemplate = settings.scoreKind == TNewPartSettings::kFromSystemTemplateKind;
    // The index check keeps staves beyond the 64 array entries from reading past the end; they get
    // no clef, and the keys below have the same check.
    if (settings.clefsAndKeys && first && index < settings.clefs.size()) {
      if (CClefChunk* clef = InsertClefWithUndo(manager, first, 0, manager.NewObjectId()))
        clef->SetKindWithUndo(manager, settings.clefs[fromTemplate ? 1 : index]);
    }
    if (!fromTemplate && first && index < settings.keys.size()) {
      // The sign picks the accidental and the size gives the count: -3 becomes three flats and 2
      // two sharps. 0 goes in as flats with a count of 0.
      const int32_t key = settings.keys[index];
      if (CKeySignatureChunk* signature =
              InsertKeySignatureWithUndo(manager, manager.NewObjectId(), first))
        signature->SetKeyWithUndo(
            manager, std::abs(key),
            key > 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, true);
    }
    staff->AfterLoad();
  }
}

void CPart::NormalizeBracketing(COperationManager& manager) {
  // The brackets are read from all staves, their ends worked out in the table, and the result
  // written back undoably, because where a group ends depends on the neighbouring staves.
  TBracketTable table;
  table.BuildFromPart(*this);
  table.RecomputeGroupEnds();
  table.ApplyUndoable(manager);
}

// ---------------------------------------------------------------- layout

void CPart::LayoutPages(bool longView) {
  // Without an installed layouter nothing happens and the pages stay as they were.
  if (IPartLayouter* layouter = nv::GetPartLayouter()) layouter->LayoutPart(*this, longView);
}

void CPart::LayoutTexts(const ITextMeasure& measure) {
  if (!m_pManager) return;
  for (CSystem* bar : m_pManager->GetSystems()) bar->LayoutTexts(measure);
}

void CPart::Relayout() {
  // The score does the work, so a part without one is not laid out. Callers fetch the pages again
  // afterwards instead of keeping the old pointer.
  if (m_pScore) m_pScore->RelayoutParts(this);
}

// Changes the values of all bars and their measures but starts no relayout; the caller has to ask
// for one before the pages show the new distances.
void CPart::SetBarsParam0AndMeasureParams(COperationManager& manager, int32_t barSpacing,
                                          int32_t spaceAbove, int32_t spaceBelow) {
  if (!m_pManager) return;
  for (CSystem* bar : m_pManager->GetSystems()) {
    if (!bar) continue;
    bar->SetParamUndoable(manager, CSystem::kParamSystemSpacing, barSpacing);
    for (int slot = 0; slot < bar->GetSlotCount(); ++slot)
      if (CMeasure* measure = bar->GetMeasure(slot)) {
        measure->SetParamUndoable(manager, CMeasure::kParamTopDistance, spaceAbove);
        measure->SetParamUndoable(manager, CMeasure::kParamBottomDistance, spaceBelow);
      }
  }
}

namespace {

// Gives every count bars from the first to the last an equal share of the
// line that holds the first of them, so that each line holds count bars.
// Line by line during one layout pass: a relayout of the whole part after
// each line made a long part's conversion quadratic.
class CEqualBarShares : public ILineResizer {
 public:
  CEqualBarShares(COperationManager& manager, CSystemManager& bars, int first, int last, int count)
      : m_manager(manager), m_bars(bars), m_next(first), m_last(last), m_count(count) {}

  bool ResizeLine(int firstBar, int lastBar, int32_t contentWidth) override {
    // The next bar to share out may lie in a line already placed (one that
    // took it after the bars before it were narrowed): the line at hand is
    // shared out for it, so that sharing goes on.
    if (m_next > m_last || m_next > lastBar) return false;
    // The count is at least 1, which DistributeBarWidths sees to, so the division is defined. It
    // rounds down: 50000 for three bars gives 16666 each, 49998 together, so the bars still fit
    // the line.
    const int32_t width = contentWidth / m_count;
    CSystem* bar = m_bars.GetSystem(firstBar);
    // Sharing starts at the line's own first bar, not at m_next. The walk may run past lastBar
    // into the next line to gather enough bars, and it stops early at the end of the part.
    for (int n = 0; n < m_count && bar; ++n, bar = bar->GetNextSystem())
      bar->ResizeUndoable(m_manager, width);
    // With four bars to a line, bars 0 to 3 are done after the first line and the next share waits
    // for the line that reaches bar 4.
    m_next += m_count;
    m_resized = true;
    return true;
  }

  bool Resized() const { return m_resized; }

 private:
  COperationManager& m_manager;
  CSystemManager& m_bars;
  // The first bar not yet shared out; it moves on by m_count with each line that is resized.
  int m_next;
  // Inclusive: sharing stops once m_next has passed it.
  int m_last;
  int m_count;
  bool m_resized = false;
};

}  // namespace

void CPart::DistributeBarWidths(COperationManager& manager, int first, int last, int count) {
  IPartLayouter* layouter = nv::GetPartLayouter();
  // The bars' widths are taken from a layout, so the part must be in a score and already have
  // pages.
  if (!m_pManager || !m_pScore || !layouter || !GetLayoutPages()) return;
  count = std::max(1, count);
  first = std::max(0, first);
  // The caller may pass any large number for "to the end". In a part without bars this gives -1,
  // and the next check returns.
  last = std::min(last, m_pManager->GetSystemCount() - 1);
  if (first > last) return;
  CEqualBarShares shares(manager, *m_pManager, first, last, count);
  // The pass uses the score's current view, so the widths handed to ResizeLine are those of the
  // lines the user sees.
  layouter->LayoutPartResizingLines(*this, m_pScore->GetViewMode() == CScore::kLongView, shares);
  // The pass broke each line before its bars were narrowed, looking ahead
  // at their old widths; a second pass breaks every line with the new ones.
  if (shares.Resized()) Relayout();
}

void CPart::PropagateLineBarParams(COperationManager& manager) {
  const IPartPages* pages = GetLayoutPages();
  if (!pages) return;
  for (const std::vector<CSystem*>& line : pages->GetLineBars()) {
    // A line of one bar has no others to adjust.
    if (line.size() < 2) continue;
    // Only a line's first bar acts on it: the others look like the bar
    // that follows, so that a later break there keeps the look.
    CSystem* following = line.back()->GetNextSystem();
    // If a line holds bars 4 to 7 and bar 8 follows, bars 5, 6 and 7 take the values of bar 8. The
    // last line has no bar after it and copies from its own first bar.
    CSystem* source = following ? following : line.front();
    for (size_t i = 1; i < line.size(); ++i)
      source->CopyParamsTo(*line[i], manager, /*keepTopOffset=*/false);
  }
}

// Appends one line at a time. The first bar of each goes in far too wide, so that a relayout puts
// it on a line of its own, where the true line width can be read; then it shrinks to its share and
// the others join it.
void CPart::AddEmptySystems(COperationManager& manager, int systems, int barsPerSystem) {
  // So wide that the bar stands on a line of its own, and that five of them
  // still add up within 32 bits.
  constexpr int32_t kAloneWidth = 429496729;
  if (!m_pManager || systems <= 0) return;
  barsPerSystem = std::max(1, barsPerSystem);
  // The model is taken once, before anything is added, so all new bars copy the same old last bar.
  // A part without bars has no model, and new bars keep their own values.
  CSystem* model = m_pManager->GetLastSystem();
  auto append = [&](int32_t width) {
    CSystem* bar = m_pManager->InsertSystemUndoable(manager, m_pManager->GetSystemCount(), false);
    if (!bar) return bar;
    if (model) {
      model->CopyParamsTo(*bar, manager, /*keepTopOffset=*/false);
      bar->ShowMeasuresShownIn(manager, *model);
    }
    bar->ResizeUndoable(manager, width);
    return bar;
  };
  for (int line = 0; line < systems; ++line) {
    CSystem* first = append(kAloneWidth);
    if (!first) break;
    Relayout();
    const IPartPages* pages = GetLayoutPages();
    // A line width of 60000 for four bars gives 15000 each. Without pages or a usable width the
    // default bar width stands in.
    const int32_t lineWidth = pages ? pages->GetContentWidthOfBar(first) : 0;
    const int32_t width = lineWidth > 0 ? lineWidth / barsPerSystem : CSystem::kDefaultWidth;
    first->ResizeUndoable(manager, width);
    for (int bar = 1; bar < barsPerSystem; ++bar) append(width);
  }
  // The last line's remaining bars came in after the relayout in the loop, so the pages need one
  // more.
  Relayout();
}

void CPart::BumpScoreChangeCounter() {
  if (m_pScore) m_pScore->AdvanceChangeCounter();
}

// ---------------------------------------------------------------- finders

CSystem* CPart::FindSystemById(ObjectId id) const {
  return m_pManager ? m_pManager->FindSystemById(id) : nullptr;
}

CStaff* CPart::FindStaffById(ObjectId id) const {
  return m_pManager ? m_pManager->FindStaffById(id) : nullptr;
}

CBarlineChunk* CPart::FindBarlineById(ObjectId id) const {
  return m_pManager ? m_pManager->FindBarlineById(id) : nullptr;
}

int CPart::GetSystemCount() const {
  return m_pManager ? m_pManager->GetSystemCount() : 0;
}

std::vector<uint16_t> CPart::GetVoiceUsage() const {
  std::vector<uint16_t> masks;
  if (!m_pManager) return masks;
  for (int n = 0; n < m_pManager->GetNormalStaffCount(); ++n) {
    const CStaff* staff = m_pManager->GetNormalStaff(n);
    // Bit n stands for voice n: a staff that uses voices 0 and 2 anywhere gives 1 + 4 = 5. The
    // type limits the voices to 16.
    uint16_t mask = 0;
    for (int bar = 0; staff && bar < staff->GetMeasureSlotCount(); ++bar)
      if (const CMeasure* measure = staff->GetMeasure(bar))
        for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
          if (measure->HasVoice(voice)) mask |= static_cast<uint16_t>(1u << voice);
    // Added even when the staff is missing, so that entry n stays with normal staff n.
    masks.push_back(mask);
  }
  return masks;
}

void CPart::RenumberBars() {
  if (m_pManager) m_pManager->RenumberBars();
}

bool CPart::SetPageImage(size_t n, const std::string& file, int32_t pageNumber,
                         const std::string& folder) {
  IScoreDocument* document = m_pScore ? m_pScore->GetDocument() : nullptr;
  // The caller counts pages from 1 and the stored index from 0: page 3 is kept as 2. The loader is
  // null when the part has no score or the score no document.
  return m_pageImages.Set(n, file, pageNumber - 1, folder,
                          document ? document->GetPageImageLoader() : nullptr);
}

// Takes over an image that has already been read, so it need not be loaded again. If there is no
// loader or the bitmap is empty it falls back to SetPageImage, and read is then left unmoved.
bool CPart::KeepPageImage(size_t n, const std::string& file, int32_t pageNumber,
                          TPageImageFile&& read) {
  IScoreDocument* document = m_pScore ? m_pScore->GetDocument() : nullptr;
  IPageImageLoader* loader = document ? document->GetPageImageLoader() : nullptr;
  if (!loader || read.bitmap.IsEmpty()) return SetPageImage(n, file, pageNumber, std::string());
  return m_pageImages.Set(n, file, pageNumber - 1, std::move(read));
}

bool CPart::GetPageImageInfo(size_t n, std::string& name, int32_t& pageIndex) const {
  const CPartPageImage* entry = m_pageImages.Get(n);
  if (!entry) return false;
  name = entry->GetFileName();
  // This index counts from 0, one less than the page number given to SetPageImage. When the
  // function returns false, neither output has been changed.
  pageIndex = entry->GetPageIndex();
  return true;
}

void CPart::SpaceAllBars(COperationManager& manager) {
  if (!m_pManager) return;
  for (CSystem* bar : m_pManager->GetSystems()) bar->UpdateSpacing(manager);
}

// ---------------------------------------------------------------- copies

CPart* CPart::Duplicate(CScore* target) const {
  // The copy is made by writing the part and reading it back, so it holds what the stored form
  // holds. A value that is not written does not reach the copy.
  CVazWriter writer;
  Write(writer);
  ScoreObjectList objects;
  if (!ReadBackObjects(writer, objects)) return nullptr;

  TObjectIdCounter privateCounter;
  TObjectIdCounter* counter = target ? target->GetIdCounter() : nullptr;
  if (!counter) counter = &privateCounter;
  CPart* copy = nullptr;
  std::vector<CPart*> dropped;
  for (CScoreObject* object : objects) {
    if (object->GetTag() != tags::kPart) continue;
    // The last part is the copy; any before it is dropped.
    if (copy) dropped.push_back(copy);
    copy = static_cast<CPart*>(object);
    // Has to come before LinkObjects: Link does nothing without a manager, and the manager's slots
    // are sized from the ids just read.
    copy->AttachForCopy(counter);
  }
  LinkObjects(objects);
  SettleOwnership(objects, copy ? std::vector<CPart*>{copy} : std::vector<CPart*>{}, dropped);
  if (!copy) return nullptr;

  copy->RenumberBars();
  // The target is set only while AfterLoad runs, for objects that look at their score, and is
  // taken away again. The caller gets a copy that still has to be attached.
  copy->SetScore(target);
  for (CScoreObject* object : objects)
    if (object) object->AfterLoad();
  copy->SetScore(nullptr);
  // Name events the staves made for themselves are numbered with the rest.
  const std::vector<CStaff*> staves =
      copy->GetSystemManager() ? copy->GetSystemManager()->GetStaves() : std::vector<CStaff*>{};
  for (CStaff* staff : staves) {
    CScoreObject* event = staff ? staff->FindNameMetaEvent() : nullptr;
    // An event that was already read from the stream is in the list; adding it twice would number
    // it twice.
    if (event && std::find(objects.begin(), objects.end(), event) == objects.end())
      objects.push_back(event);
  }
  // The list order decides the new ids, so it is sorted before they are given out.
  SortObjectsByTag(objects);

  // The copy starts a new document: its ids run 1, 2, 3 ... in tag order.
  counter->Reset(0);
  CObjectIdAssigner(*counter).AssignFreshIds(objects);
  for (CScoreObject* object : objects)
    if (object) object->ReleaseReferences();
  return copy;
}

void CPart::RepairAfterLink(CLoadClaims& claimed, ScoreObjectList& created) {
  claimed.Claim(this);
  if (m_pManager) m_pManager->RepairAfterLink(claimed, created);
}

// ---------------------------------------------------------------- objects

void CPart::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  if (m_pManager) m_pManager->SetCopyMark(value);
}

bool CPart::UpdateCopyMark() {
  // The part's own mark is derived: it is set when the manager reports one in its content, and a
  // part without a manager ends up unmarked.
  m_copyMark = m_pManager && m_pManager->UpdateCopyMark() ? 1 : 0;
  return m_copyMark != 0;
}

void CPart::CollectObjects(ScoreObjectList& list) {
  if (m_pManager) m_pManager->CollectObjects(list);
  list.push_back(this);
}

// The part's record carries only the ids of its staves and bars; their own records follow it,
// staves first, and Link joins the two on reading.
void CPart::Write(CVazWriter& writer) const {
  WriteRecord(writer);
  if (!m_pManager) return;
  m_pManager->WriteStaves(writer);
  m_pManager->WriteSystems(writer);
}

// The order here is the file format and must match ReadBody step by step.
void CPart::WriteBody(CVazWriter& writer) const {
  writer.WriteStdString(m_name);
  writer.WriteU8(m_param0 ? 1 : 0);
  writer.WriteU8(m_param1 ? 1 : 0);
  writer.WriteI32(m_param2);
  writer.WriteI32(m_param3);
  m_pageFormats.Write(writer);
  if (m_pManager) {
    m_pManager->WriteStaffIds(writer);
    m_pManager->WriteSystemIds(writer);
  } else {
    // The two lists are written even when empty, because ReadBody reads both before it comes to
    // the page images.
    writer.WriteIdList({});
    writer.WriteIdList({});
  }
  m_pageImages.Write(writer);
}

void CPart::ReadBody(CVazReader& reader) {
  // Drops ids from an earlier read and makes sure that both groups exist for the lists below.
  m_refGroups.assign(2, {});
  m_name = reader.ReadStdString();
  m_param0 = reader.ReadU8() != 0;
  m_param1 = reader.ReadU8() != 0;
  // Earlier versions do not store these two values, so nothing is read and the part keeps what it
  // has.
  if (reader.GetVersion() >= vaz::kPartSignedParams) {
    m_param2 = reader.ReadI32();
    m_param3 = reader.ReadI32();
  }
  m_pageFormats.Read(reader);
  reader.ReadIdList(m_refGroups[kPartStaffGroup]);
  reader.ReadIdList(m_refGroups[kPartBarGroup]);
  m_pageImages.Read(reader);
}

void CPart::Link(CScoreObject* target) {
  if (!m_pManager || m_refGroups.size() <= kPartBarGroup) return;
  const ChunkTag tag = target->GetTag();
  // Group 2 stands for an object a part does not hold, which the next check turns away. The tag
  // also decides which cast below is right.
  const size_t group = tag == tags::kStaff    ? kPartStaffGroup
                       : tag == tags::kSystem ? kPartBarGroup
                                              : 2;
  if (group > kPartBarGroup) return;
  const auto& ids = m_refGroups[group];
  auto it = std::find(ids.begin(), ids.end(), target->GetId());
  if (it == ids.end()) return;
  // With bar ids 12, 15 and 20, the bar with id 15 goes to slot 1. An id that is repeated fills
  // only its first slot.
  const int index = static_cast<int>(it - ids.begin());
  if (group == kPartStaffGroup)
    m_pManager->SetStaffAt(index, static_cast<CStaff*>(target));
  else
    m_pManager->SetSystemAt(index, static_cast<CSystem*>(target));
}

void CPart::LinkGroup(size_t group, const TIdGroup& ids, const TScoreObjectMap& map) {
  // A bar takes the slot where its id first stands, as Link finds it; a list
  // without repeats gives that place directly.
  if (group != kPartBarGroup || !m_pManager || !HasDistinctIds(ids))
    return CScoreObject::LinkGroup(group, ids, map);
  // The place in the list is the slot, which saves searching the list once for each bar; that
  // search would grow with the square of the bar count.
  for (size_t index = 0; index < ids.size(); ++index) {
    CScoreObject* target = map.Find(ids[index]);
    // An id without an object leaves its slot as it was, and the bars after it keep their places.
    if (!target) continue;
    if (target->GetTag() == tags::kSystem)
      m_pManager->SetSystemAt(static_cast<int>(index), static_cast<CSystem*>(target));
    else
      Link(target);
  }
}

void CPart::AfterLoad() {
  RenumberBars();
  // A file writes a signature's id in every bar it governs, but a bar
  // without one still follows the signature before it.
  if (m_pManager) m_pManager->PropagateTimeSignatures();
}

void CPart::ForgetLinks() {
  if (m_pManager) m_pManager->ForgetContent();
}
