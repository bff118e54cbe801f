// The edit context's page and score-wide commands: ruler handles and
// guides, page settings, Format Score, the graphical controllers' velocity
// and tempo commands, Unify Signatures, the score header, the drum set and
// drum track, new parts, the voice tables; and the drawing support (the
// pages on a DC, the active staff line, the insert cursor and the mapping
// onto the page images). Long work runs through the host, which shows its
// progress window and marks the document busy meanwhile.
#include <QImage>
#include <algorithm>

#include "editor/layout_handles.h"
#include "editor/page_settings_commands.h"
#include "editor/palette_set.h"
#include "editor/score_command_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "history/part_operations.h"
#include "history/score_operations.h"
#include "midi/model/midi.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_document.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "render/score_layout_painter.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {
// Carries out the commands that change a part or the whole score, and draws the pages.
// OnScoreCommand sends a command id to its method, which typically fills a form, runs a dialog and
// passes the change to m_manager. An edit can leave the resolved layout pointers stale, hence the
// calls that resolve the position or update the views afterwards. The drawing methods work between
// BeginDraw and EndDraw and set flags that IsStaffLineActive reads. TrackInsertCursor builds on
// the staff line and touched item that TrackHover stored.
constexpr uint32_t kScorePageSetupCommand = 32818;
constexpr uint32_t kScoreFormatCommand = 32947;
constexpr uint32_t kScoreHeaderCommand = 32888;
constexpr uint32_t kScoreUnifyCommand = 32853;
constexpr uint32_t kScoreDrumSetCommand = 32789;
constexpr uint32_t kScoreDrumTrackCommand = 33174;
constexpr uint32_t kScoreResetVelocityCommand = 32991;
constexpr uint32_t kScoreFirstVelocityCommand = 33140;
constexpr uint32_t kScoreLastVelocityCommand = 33143;
constexpr uint32_t kScoreResetTempoCommand = 32992;
constexpr uint32_t kScoreFirstTempoCommand = 33144;
constexpr uint32_t kScoreLastTempoCommand = 33147;
constexpr uint32_t kScorePartAboveCommand = 32828;
constexpr uint32_t kScorePartBelowCommand = 32829;

// Unify Signatures reports five steps.
constexpr int kUnifyProgressStepCount = 5;
// The colouring mode of the score view's display flags: 0 black voices.
constexpr int32_t kDrawColouringMask = 0x3;
// The staff lines' pitch words of the bottom and top line.
constexpr uint32_t kImageBottomLinePitch = 0x88000;
// The two words differ by 8, the steps between the outer lines of a five-line staff: four spaces
// of two steps each.
constexpr uint32_t kImageTopLinePitch = 0x88008;
// Where the insert guide stands left of a touched item's x.
constexpr int32_t kCursorSnapOffset = 4;
// TrackInsertCursor tests the note tools as a range, so their numbers must stay together between
// these two.
constexpr int32_t kCursorFirstNoteTool = nv::kToolBreveNote;
constexpr int32_t kCursorLastNoteTool = nv::kToolHundredTwentyEighthNote;
constexpr int32_t kCursorClusterTool = nv::kToolCluster;
// The hand and zoom modes: no editing marks.
constexpr uint32_t kActiveStaffViewingModes = nv::edit_mode::kHand | nv::edit_mode::kZoom;

void StepProgress(IProgress& progress) {
  progress.Step();
}
}  // namespace

// ---------------------------------------------------------------- handles and page settings

void CScoreEditContext::MoveRulerHandle(int32_t code, int32_t position) {
  if (!EnsurePositionCurrent()) return;
  THandleOptions options;
  IScoreDocument* document = m_score.GetDocument();
  options.minimizeReformatting =
      document && document->GetOptions().GetPrefBool(nv::opt::kMinimizeReformatting);
  options.host = m_pHost;
  // The free function of the same name does the move through m_manager. When it answers false,
  // position and views are left as they are.
  if (::MoveRulerHandle(m_manager, StructurePosition(), code, position, options)) {
    ForceResolve();
    UpdateAllViews();
  }
}

void CScoreEditContext::MoveTopMargin(int32_t y) {
  MoveRulerHandle(kGuideTopMargin, y);
}

void CScoreEditContext::MoveBottomMargin(int32_t y) {
  MoveRulerHandle(kGuideBottomMargin, y);
}

void CScoreEditContext::CollectGuides(std::vector<TRulerGuide>& vertical,
                                      std::vector<TRulerGuide>& horizontal) {
  EnsurePositionCurrent();
  TGuideOptions options;
  options.imagePane = m_pView && m_pView->IsImagePane();
  options.printPreview = IsPreviewActive();
  options.picture = m_drawingPicture;
  options.modeWord = GetModeWord();
  IScoreDocument* document = m_score.GetDocument();
  options.startOffsetGuides = document ? document->GetOptions().GetPrefInt(nv::opt::kPartNames) : 0;
  ::CollectGuides(StructurePosition(), options, vertical, horizontal);
}

// Answers true also when there are no dialogs or no position to work with. The relayout and the
// new resolution do not depend on what the dialog answered.
bool CScoreEditContext::EditPageSettings() {
  if (!m_pPageDialogs || !EnsurePositionCurrent()) return true;
  const bool result =
      ::EditPageSettings(m_manager, m_score, StructurePosition(), *m_pPageDialogs, m_pHost);
  m_score.RelayoutParts(nullptr);
  ForceResolve();
  return result;
}

void CScoreEditContext::FormatScore() {
  if (!m_pPageDialogs || !EnsurePositionCurrent()) return;
  const IPropertiesOwner* settings = Settings();
  const bool centimetres = settings && settings->GetPrefInt(nv::opt::kPageUnits) == 1;
  if (::FormatScore(m_manager, StructurePosition(), *m_pPageDialogs, m_pHost, centimetres))
    RefreshPosition();
}

// ---------------------------------------------------------------- graphical controllers

void CScoreEditContext::ResetVelocityControllers() {
  if (::ResetVelocityControllers(m_manager, m_score)) UpdateAllViews();
}

// The command id itself is passed on as the choice, unlike the tempo commands, whose id
// OnScoreCommand first turns into a fraction.
void CScoreEditContext::NormalizeVelocityControllers(uint32_t command) {
  if (::NormalizeVelocityControllers(m_manager, m_score, static_cast<int32_t>(command)))
    UpdateAllViews();
}

void CScoreEditContext::NormalizeTempoControllers(double fraction) {
  if (!::NormalizeTempoControllers(m_manager, m_score, fraction)) return;
  RebuildPageLines();
  UpdateAllViews();
  m_snapshot = 0;
}

void CScoreEditContext::ResetTempoControllers() {
  // The tempo graph's marks are the hidden ones: the marks a user wrote
  // stay.
  m_manager.Begin(IDS_EDIT_TEMPO);
  bool changed = false;
  for (CPart* part : m_score.GetParts())
    for (CSystem* bar : part->GetSystemManager()->GetSystems())
      for (int slot = 0; slot < bar->GetSlotCount(); ++slot) {
        CMeasure* measure = bar->GetMeasure(slot);
        if (!measure) continue;
        // The marks are collected first, because deleting them inside the loop would change the
        // chunk list being walked.
        std::vector<CTempoMarkChunk*> unkept;
        for (CMeasureChunk* chunk : measure->GetChunks())
          if (chunk->GetTag() == tags::kTempoMark &&
              !static_cast<CTempoMarkChunk*>(chunk)->IsShown())
            unkept.push_back(static_cast<CTempoMarkChunk*>(chunk));
        // The deletion stands left of the ||, so it runs for each mark. With the operands swapped,
        // the first success would short-circuit the rest and leave their marks in the score.
        for (CTempoMarkChunk* mark : unkept) changed = mark->DeleteWithUndo(m_manager) || changed;
      }
  // Runs once all deletions are done, in each part, and still inside the group that Begin opened.
  for (CPart* part : m_score.GetParts()) part->GetSystemManager()->RecomputeTempos();
  m_manager.End();
  if (!changed) return;
  RebuildPageLines();
  UpdateAllViews();
}

void CScoreEditContext::RebuildPageLines() {
  if (!EnsurePositionCurrent() || !m_pPage) return;
  for (const auto& line : m_pPage->GetLines()) line->RebuildItems();
}

// ---------------------------------------------------------------- score-wide dialogs

void CScoreEditContext::UnifyScore() {
  if (!m_pScoreDialogs || !EnsurePositionCurrent() || !m_pPart) return;
  IPropertiesOwner* settings = Settings();
  TUnifyScoreForm form;
  form.doNotLaunch = settings && !settings->GetPrefBool(nv::opt::kLaunchAfterRecognition);
  const bool ok = m_pScoreDialogs->RunUnifyScore(form);
  if (ok) {
    CPart& part = *m_pPart;
    // Takes a pointer so that the same steps run with or without a host. Form and part are
    // captured by reference, which holds because RunWithProgress answers only with the work's
    // result.
    const auto work = [&](IProgress* progress) {
      m_manager.Begin(IDS_UNIFY_SIGNATURES);
      if (progress) progress->PushRange(kUnifyProgressStepCount);
      // Redundant key signatures and clefs are removed whatever the form says; it governs only the
      // three unifications after them.
      part.RemoveRedundantKeySignatures(m_manager);
      if (progress) StepProgress(*progress);
      part.RemoveRedundantClefs(m_manager);
      if (progress) StepProgress(*progress);
      if (form.unifyKeys)
        part.UnifyKeySignatures(m_manager, form.keyBasis == TUnifyScoreForm::kFirstMeasure);
      // Reported even when the option is off, so that the steps add up to the five pushed above.
      if (progress) StepProgress(*progress);
      if (form.unifyTimes) part.UnifyTimeSignatures(m_manager);
      if (progress) StepProgress(*progress);
      if (form.unifyClefs) part.UnifyClefs(m_manager, form.parseForChanges);
      if (progress) {
        StepProgress(*progress);
        progress->PopRange();
      }
      m_manager.End();
      return 0;
    };
    if (m_pHost)
      m_pHost->RunWithProgress([&](IProgress& progress) { return work(&progress); });
    else
      work(nullptr);
    RefreshPosition();
  }
  // Stored after OK and Cancel alike, turned back from "do not launch" into "launch".
  if (settings) settings->SetPrefBool(nv::opt::kLaunchAfterRecognition, !form.doNotLaunch);
}

void CScoreEditContext::EditScoreHeader() {
  if (!m_pScoreDialogs || !EnsurePositionCurrent() || !m_pPart) return;
  CETextStyleMgr& styles = m_score.GetTextStyles();
  TScoreHeaderForm form;
  form.title = m_score.GetTitle();
  form.composer = m_score.GetComposer();
  form.partName = m_pPart->GetName();
  form.showTitle = m_pPart->GetParam(CScorePageLayout::kPartShowTitle) != 0;
  form.showComposer = m_pPart->GetParam(CScorePageLayout::kPartShowComposer) != 0;
  // With too few styles in the score the form keeps its defaults, and SetAtGrow extends the table
  // on OK.
  if (styles.GetSize() > CScorePageLayout::kComposerStyle) {
    form.titleStyle = styles.GetAt(CScorePageLayout::kTitleStyle);
    form.composerStyle = styles.GetAt(CScorePageLayout::kComposerStyle);
  }
  if (m_pScoreDialogs->RunScoreHeader(form)) {
    m_manager.Begin(IDS_CHANGE_HEADER);
    m_manager.Add(new COpScoreTitleComposer(&m_score, form.title, form.composer));
    m_pPart->SetNameUndoable(m_manager, form.partName);
    m_pPart->SetParamUndoable(m_manager, CScorePageLayout::kPartShowComposer, form.showComposer);
    m_pPart->SetParamUndoable(m_manager, CScorePageLayout::kPartShowTitle, form.showTitle);
    // The styles are changed in a copy that goes to the operation. Writing to the score's own
    // table here would bypass the undo history.
    CETextStyleMgr changed = styles;
    changed.SetAtGrow(CScorePageLayout::kTitleStyle, form.titleStyle);
    changed.SetAtGrow(CScorePageLayout::kComposerStyle, form.composerStyle);
    m_manager.Add(new COpScoreTextStylesChange(&m_score, changed));
    m_manager.End();
  }
  m_score.RelayoutParts(nullptr);
  ForceResolve();
}

void CScoreEditContext::EditDrumSet() {
  if (!m_pScoreDialogs) return;
  // The dialog edits a copy, so Cancel needs no restoring, and comparing the copy with the score's
  // map keeps an unchanged OK out of the history.
  TPercussionMap map = m_score.GetPercussionMap();
  if (!m_pScoreDialogs->RunDrumSet(map) || map == m_score.GetPercussionMap()) return;
  m_manager.Begin(IDS_CHANGE_DRUM_SET);
  m_manager.Add(new COpScoreDrumSet(&m_score, map));
  m_manager.End();
}

void CScoreEditContext::EditAutoDrumTrack() {
  if (!m_pScoreDialogs) return;
  TAutoDrumTrackForm form;
  form.plan = m_score.GetDrumTrackPlan();
  for (const CPart* part : m_score.GetParts()) form.partNames.push_back(part->GetName());
  // -1 stands for no part. The names were added in the order of GetParts, so the number that comes
  // back indexes the same list; one out of range, -1 included, becomes a null part below.
  form.part = m_score.GetDrumTrackPart() ? m_score.GetPartIndex(m_score.GetDrumTrackPart()) : -1;
  if (!m_pScoreDialogs->RunAutoDrumTrack(form)) return;
  const auto& parts = m_score.GetParts();
  const CPart* part = form.part >= 0 && form.part < static_cast<int32_t>(parts.size())
                          ? parts[static_cast<size_t>(form.part)]
                          : nullptr;
  m_manager.Begin(IDS_CHANGE_DRUM_TRACK);
  m_manager.Add(new COpScoreDrumTrack(&m_score, form.plan, part));
  m_manager.End();
}

void CScoreEditContext::InsertPart(int index) {
  if (!m_pScoreDialogs) return;
  EnsurePositionCurrent();
  TNewPartSettings settings;
  if (!m_pScoreDialogs->RunNewPart(settings)) return;
  // The upper bound is the part count itself, not one less, so that a part can be added after the
  // last one.
  index = std::clamp(index, 0, GetPartCount());
  CPart* part = m_score.InsertPartFromInfoUndoable(m_manager, index, settings);
  if (!part) return;
  // Moves to the new part's first page: inserted at 1 behind a part of three pages, it gets page
  // index 3. The snapshot is cleared so that EnsurePositionCurrent resolves these indexes instead
  // of keeping the old place.
  m_pageIndex = std::max(0, FirstPageOfPart(m_score.GetPartIndex(part)));
  m_lineIndex = 0;
  m_staffLineIndex = 0;
  m_snapshot = 0;
  if (EnsurePositionCurrent()) ScrollToLine(0, nullptr);
}

// ---------------------------------------------------------------- voice tables and images

void CScoreEditContext::GetPartVoiceTable(VoiceTable& table) {
  // One row for each staff, one column for each of four voices, 1 where some bar of the part uses
  // the voice. Voices 0 and 2 used in different bars give 1, 0, 1, 0. Clearing comes first, so a
  // missing part leaves zeros, and staves beyond the table are left out.
  for (auto& row : table) row.fill(0);
  EnsurePositionCurrent();
  const CSystemManager* bars = m_pPart ? m_pPart->GetSystemManager() : nullptr;
  if (!bars) return;
  const int staves = std::min(bars->GetStaffCount(), static_cast<int>(table.size()));
  for (int s = 0; s < staves; ++s) {
    const CStaff* staff = bars->GetStaff(s);
    for (int b = 0; staff && b < bars->GetSystemCount(); ++b)
      if (const CMeasure* measure = staff->GetMeasure(b)) {
        bool used[4] = {};
        measure->GetUsedVoices(used);
        for (size_t v = 0; v < 4; ++v) table[static_cast<size_t>(s)][v] |= used[v] ? 1 : 0;
      }
  }
}

void CScoreEditContext::GetLineVoiceTable(VoiceTable& table) {
  for (auto& row : table) row.fill(0);
  if (!EnsurePositionCurrent() || !m_pLine) return;
  for (const auto& staffLine : m_pLine->GetStaffLines()) {
    const CStaff* staff = staffLine->GetStaff();
    // The row is the staff's own index, not its place in the line, so the rows match those of
    // GetPartVoiceTable. A staff that the line does not show keeps a row of zeros.
    const int row = staff ? staff->GetIndex() : -1;
    if (row < 0 || row >= static_cast<int>(table.size())) continue;
    for (const CMeasure* measure : staffLine->GetMeasures())
      if (measure) {
        bool used[4] = {};
        measure->GetUsedVoices(used);
        for (size_t v = 0; v < 4; ++v) table[static_cast<size_t>(row)][v] |= used[v] ? 1 : 0;
      }
  }
}

bool CScoreEditContext::CanShowImageInfo() {
  std::string name;
  int page = 0;
  return GetImageInfo(name, page);
}

bool CScoreEditContext::GetImageInfo(std::string& fileName, int& page) {
  if (!EnsurePositionCurrent() || !m_pPage) return false;
  int32_t index = 0;
  if (!m_pPage->GetPageImage(fileName, index)) return false;
  page = index;
  return true;
}

// ---------------------------------------------------------------- drawing support

void CScoreEditContext::Draw(CDC& dc, const CRect& clip, bool printing) {
  EnsurePositionCurrent();
  IScoreDocument* document = m_score.GetDocument();
  const IPropertiesOwner* settings = Settings();
  m_painter.SetDocumentOptions(document ? &document->GetOptions() : nullptr);
  m_painter.SetRehearsalLetters(
      document && document->GetOptions().GetPrefInt(nv::opt::kRehearsalMarkType) == 1);
  m_painter.SetVoiceColours(
      settings &&
      (settings->GetSettingDword(nv::opt::kScoreViewDisplayFlags) & kDrawColouringMask) != 0);
  // Makes IsStaffLineActive answer true for all staff lines, so it is set before the pages are
  // drawn and cleared after them.
  m_drawingPrint = printing;
  m_painter.BeginDraw(&dc, printing || IsPreviewActive() || m_drawingPicture, settings);
  const std::vector<CScorePageLayout*> pages = GetScorePages();
  const double s = GetZoom() * 0.01;
  for (size_t i = 0; i < pages.size(); ++i) {
    const CPoint origin = m_arrangement.GetPageOrigin(static_cast<int>(i));
    const CSize size = pages[i]->GetPaperSize();
    // Both edges are scaled, rather than a scaled width added to the left, so that two pages
    // meeting at 303 round to the same pixel, 151 at zoom 50.
    const CRect rect(static_cast<int32_t>(origin.x * s), static_cast<int32_t>(origin.y * s),
                     static_cast<int32_t>((origin.x + size.cx) * s),
                     static_cast<int32_t>((origin.y + size.cy) * s));
    CRect meeting;
    if (!meeting.IntersectRect(rect, clip)) continue;
    // The loop index serves the arrangement, the page list and the painter, so all three must
    // number the pages alike.
    m_layoutPainter.SelectPage(static_cast<int>(i));
    pages[i]->Draw(m_layoutPainter, this, nullptr);
  }
  m_painter.EndDraw();
  m_drawingPrint = false;
}

void CScoreEditContext::DrawPageImages(CDC& dc, const CRect& clip) {
  EnsurePositionCurrent();
  if (!m_pageImagesFilled) RefillPageImageCache();
  m_painter.BeginDraw(&dc, false, Settings());
  for (const nv::TArrangedPage& page : m_arrangement.GetPages()) {
    const CRect rect = nv::ScaleToDevice(page.rect, GetZoom());
    CRect meeting;
    if (!meeting.IntersectRect(rect, clip)) continue;
    m_layoutPainter.DrawPageFrame(rect, true);
    const TPageBitmap* bitmap = GetPageImage(page.part, page.page);
    if (!bitmap) continue;
    // Ink is the set bit; the paper lets the page's colour through. Only
    // the part of the image that shows is drawn.
    QImage image(bitmap->bits.data(), bitmap->width, bitmap->height, bitmap->stride,
                 QImage::Format_Mono);
    image.setColorTable({qRgba(255, 255, 255, 0), qRgb(0, 0, 0)});
    // The bitmap is drawn one pixel to one device pixel, without scaling. With the page at 200 and
    // the clip starting at 350, srcX is 150, and a bitmap 600 wide has 450 pixels left to draw. A
    // bitmap smaller than the page can make width or height zero or negative, which the check
    // below catches.
    const int srcX = meeting.left - rect.left;
    const int srcY = meeting.top - rect.top;
    const int width = std::min(meeting.Width(), bitmap->width - srcX);
    const int height = std::min(meeting.Height(), bitmap->height - srcY);
    if (width >= 1 && height >= 1)
      dc.DrawBitmap(meeting.left, meeting.top, image, srcX, srcY, width, height);
    if (!bitmap->text.empty()) {
      const CRect& r = bitmap->textRect;
      dc.SetTextColor(RGB(0, 0, 0));
      const CRect box(rect.left + r.left, rect.top + r.top, rect.left + r.right,
                      rect.top + r.bottom);
      dc.DrawText(bitmap->text, box, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    }
  }
  m_painter.EndDraw();
}

// The order of the tests decides. Printed, previewed and picture output treats all staff lines as
// active, ahead of the controller modes, in which none is. The staff lock comes before the
// preference, so it holds even with the active staff display switched off. Viewing modes and
// playback make all staff lines active again.
bool CScoreEditContext::IsStaffLineActive(const CStaffLineLayout* staffLine) const {
  if (IsPreviewActive() || m_drawingPicture || m_drawingPrint) return true;
  if (m_velocityActive || m_tempoActive) return false;
  const uint32_t mode = GetModeWord();
  // The staff lock: Caps Lock, or a tool chosen while Shift was held.
  const bool locked = (mode & nv::edit_mode::kTemporary) || (m_pView && m_pView->IsCapsLockOn());
  if (locked && staffLine != m_pStaffLine) return false;
  const IPropertiesOwner* settings = Settings();
  if (!settings || !settings->GetPrefBool(nv::opt::kShowActiveStaff)) return true;
  // With this mark set, the whole current line is active instead of one staff line.
  if (m_lineMarks[0]) return staffLine && m_pLine && staffLine->GetLine() == m_pLine;
  if (staffLine == m_pStaffLine) return true;
  if (mode & kActiveStaffViewingModes) return true;
  IScoreDocument* document = m_score.GetDocument();
  const CMidi* midi = document ? document->GetMidi() : nullptr;
  return midi && midi->IsPlaying();
}

void CScoreEditContext::TrackInsertCursor(const TScaledPoint& point) {
  EnsurePositionCurrent();
  // Off first, so that the early returns below leave no guide standing.
  m_guide.SetOn(false);
  const int tool = GetCurrentTool();
  const bool noteTool =
      (tool >= kCursorFirstNoteTool && tool <= kCursorLastNoteTool) || tool == kCursorClusterTool;
  if (!(GetModeWord() & nv::edit_mode::kInsert) || IsOverController() || !noteTool) return;
  m_guide.SetOn(point.scaled.x >= 0 && point.scaled.y >= 0);
  if (!m_pStaffLine) return;
  const CRect staff = GetStaffLineRect(m_pStaffLine);
  TGuidePosition at{point.scaled.x, point.scaled.y, 0};
  if (m_pTouched && m_pTouched->chunk) {
    // The guide snaps to the touched item instead of following the pointer. An item at 104 at zoom
    // 200 stands (104 - 4) * 2 = 200 pixels right of the staff's left edge.
    at.x = staff.left +
           static_cast<int32_t>((m_pTouched->left - kCursorSnapOffset) * GetZoom() * 0.01);
  } else if (tool == kCursorClusterTool) {
    // A cluster needs a touched item to attach to, so without one there is no guide.
    m_guide.SetOn(false);
  }
  if (at.x < staff.left || at.x > staff.right) m_guide.SetOn(false);
  if (!m_guide.IsOn()) return;
  m_painter.SetCurrentStaff(m_pStaffLine);
  const uint32_t pitch = m_painter.YToPitchWord(at.y, false, CSymbolPainter::kOnStaff);
  // Counts steps from the bottom line: the top line gives 8, and a place below the staff a
  // negative number, which is why both sides are made signed before subtracting.
  at.step = static_cast<int32_t>(pitch & 0xFFFFF) - static_cast<int32_t>(kImageBottomLinePitch);
  // Converting the pitch back to y moves the guide from the pointer's height to the exact line or
  // space.
  at.y = m_painter.PitchWordToY((pitch & 0xFFFFF) | 0x80000);
  if (m_guide.Move(at) && m_pView) m_pView->RepaintOverlay();
}

// Finds the measure under the point and carries the point over in proportion, from the drawn
// measure to its rectangle in the recognised image. Where there is no staff line, measure or bar,
// the point comes back unchanged and imageIndex stays -1, so callers must test the index.
CPoint CScoreEditContext::MapPointToPageImage(CPoint device, int& imageIndex) {
  imageIndex = -1;
  if (!EnsurePositionCurrent() || !m_pStaffLine) return device;
  TScaledPoint point;
  point.SetFromDevice(device, GetZoom());
  int32_t offset = 0;
  const CMeasure* measure =
      m_pStaffLine->FindMeasureAtX(StaffLineX(point, m_pStaffLine), offset, true);
  if (!measure || !measure->GetBar()) return device;
  const CRecogRect& r = measure->GetRecogRect();
  const int32_t width = std::max(1, measure->GetBar()->GetCurrentWidth());
  m_painter.SetCurrentStaff(m_pStaffLine);
  const int64_t g = m_painter.PitchWordToY(kImageBottomLinePitch);
  const int64_t h = m_painter.PitchWordToY(kImageTopLinePitch);
  CPoint image;
  // An offset of 50 in a bar 200 wide, on a rectangle from 1000 to 1400, gives 1100. The 64-bit
  // product cannot overflow, and the width is at least 1.
  image.x = static_cast<int32_t>(r.left + int64_t{r.right - r.left} * offset / width);
  // The staff's outer lines are matched with the rectangle's bottom and top. With the lines drawn
  // at 300 and 260 and the rectangle from 420 to 500, y 280 gives 500 - 20 * 80 / 40 = 460.
  // Outside the staff the same slope continues. Lines that fall on one y would divide by zero, so
  // the bottom is taken.
  image.y = g == h ? r.bottom
                   : static_cast<int32_t>(r.bottom - (g - device.y) * (r.bottom - r.top) / (g - h));
  imageIndex = r.page;
  return image;
}

// ---------------------------------------------------------------- dispatch

bool CScoreEditContext::OnScoreCommand(uint32_t command) {
  // True means that the command belongs here, not that it changed anything: a cancelled or missing
  // dialog also answers true.
  switch (command) {
    case kScorePageSetupCommand: EditPageSettings(); return true;
    case kScoreFormatCommand: FormatScore(); return true;
    case kScoreHeaderCommand: EditScoreHeader(); return true;
    case kScoreUnifyCommand: UnifyScore(); return true;
    case kScoreDrumSetCommand: EditDrumSet(); return true;
    case kScoreDrumTrackCommand: EditAutoDrumTrack(); return true;
    case kScoreResetVelocityCommand: ResetVelocityControllers(); return true;
    case kScoreResetTempoCommand: ResetTempoControllers(); return true;
    case kScorePartAboveCommand: InsertPartAbove(); return true;
    case kScorePartBelowCommand: InsertPartBelow(); return true;
    default: break;
  }
  if (command >= kScoreFirstVelocityCommand && command <= kScoreLastVelocityCommand) {
    NormalizeVelocityControllers(command);
    return true;
  }
  if (command >= kScoreFirstTempoCommand && command <= kScoreLastTempoCommand) {
    // The four ids give 0.2, 0.4, 0.6 and 0.8, so they must stay consecutive and in rising order.
    NormalizeTempoControllers((command - kScoreFirstTempoCommand + 1) * 0.2);
    return true;
  }
  return false;
}

// Answers for the same ids as OnScoreCommand, and a command added there needs its case here. For
// other ids enabled is left untouched.
bool CScoreEditContext::OnUpdateScoreCommand(uint32_t command, bool& enabled) {
  switch (command) {
    case kScorePageSetupCommand:
    case kScoreFormatCommand: enabled = m_pPageDialogs && GetPartCount() > 0; return true;
    case kScoreHeaderCommand:
    case kScoreUnifyCommand:
    case kScorePartAboveCommand:
    case kScorePartBelowCommand: enabled = m_pScoreDialogs && GetPartCount() > 0; return true;
    // Drum set and drum track belong to the score itself, so they need the dialogs but no part.
    case kScoreDrumSetCommand:
    case kScoreDrumTrackCommand: enabled = m_pScoreDialogs != nullptr; return true;
    case kScoreResetVelocityCommand:
    case kScoreResetTempoCommand: enabled = GetPartCount() > 0; return true;
    default: break;
  }
  if ((command >= kScoreFirstVelocityCommand && command <= kScoreLastVelocityCommand) ||
      (command >= kScoreFirstTempoCommand && command <= kScoreLastTempoCommand)) {
    enabled = GetPartCount() > 0;
    return true;
  }
  return false;
}
