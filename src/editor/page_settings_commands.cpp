/*
 * Turns page-setup choices, margin drags and Format Score values into changes of the score made
 * through the operation manager. Both dialog commands fill a form, let the dialog edit it in
 * place, run a worker on it under the host's progress window, and lay the music out again once the
 * step is closed. Page setup opens its step before its worker starts, while the Format Score
 * worker opens and closes its own. Changes of page formats or spacing are followed by clearing the
 * recognised layout. The controller commands at the end pass straight to the score.
 */
#include "editor/page_settings_commands.h"

#include <cmath>
#include <functional>

#include "editor/layout_handles.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/measure_layout.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// 1/360 mm to thousandths of an inch and of a centimetre.
constexpr double kThousandthsOfAnInch = 0.10936132983377078;
constexpr double kThousandthsOfACentimetre = 0.2777777777777778;
// Must equal the number of Step calls in FormatScoreWorker, which makes one after each optional
// stage, chosen or not.
constexpr int kFormatSteps = 4;

// Runs the work under the host's progress window, or at once without one.
int RunWorker(IEditHost* host, const std::function<int(IProgress*)>& work) {
  // The host hands its progress as a reference; the lambda turns it into the pointer the workers
  // take, where null means no progress display.
  if (host) return host->RunWithProgress([&](IProgress& progress) { return work(&progress); });
  return work(nullptr);
}

// Rounds to three decimals: 914 units in inches give 99.96 thousandths, rounded to 100, shown as
// 0.1.
double ToDialogUnits(int32_t length, bool centimetres) {
  const double factor = centimetres ? kThousandthsOfACentimetre : kThousandthsOfAnInch;
  return std::round(length * factor) / 1000.0;
}

// Cuts off the fraction, so 0.1 inch is 914.4 and becomes 914. A thousandth of an inch spans about
// nine units, so a length sent through the dialog can shift slightly: 915 also shows as 0.1 and
// returns as 914.
int32_t ToLayoutUnits(double value, bool centimetres) {
  return static_cast<int32_t>(
      std::trunc(value * (centimetres ? kUnitsPerCentimetre : kUnitsPerInch)));
}

void Step(IProgress* progress) {
  if (progress) progress->Step();
}
}  // namespace

// The dialog runs before Begin, so cancelling leaves no step behind. The recognised layout is
// cleared inside the step, and the parts are laid out only after End.
bool EditPageSettings(COperationManager& manager, CScore& score, const TStructurePosition& at,
                      IPageSettingsDialogs& dialogs, IEditHost* host) {
  if (!at.part) return true;
  TPageSetupForm form;
  form.formats = at.part->GetPageFormats();
  form.partCount = score.GetPartCount();
  const IPageSettingsDialogs::PageSetupResult result = dialogs.RunPageSetup(form);
  if (result == IPageSettingsDialogs::kCancel) return true;
  manager.Begin(IDS_PAGE_SETTINGS);
  CPart& part = *at.part;
  RunWorker(host, [&](IProgress* progress) {
    return ApplyPageSettings(manager, score, part, form, progress);
  });
  ClearRecognisedLayout(manager, score);
  manager.End();
  score.RelayoutParts(nullptr);
  return result != IPageSettingsDialogs::kApply;
}

// Opens no step itself and relies on the caller's. The pushed progress range is popped again on
// the way out, whichever branch ran.
int ApplyPageSettings(COperationManager& manager, CScore& score, CPart& part,
                      const TPageSetupForm& form, IProgress* progress) {
  if (progress) progress->PushRange(1);
  if (form.allParts)
    score.ApplyPageTemplates(manager, form.formats, form.minimizeReformatting, progress);
  else
    part.ChangePageTemplates(manager, form.formats, form.minimizeReformatting, progress);
  if (progress) progress->PopRange();
  return 0;
}

// Works on a copy of the part's formats and adds a difference, not a position: with the margin at
// 3600 and y at 4000, the page's extra top grows by 400.
void MoveTopMargin(COperationManager& manager, const TStructurePosition& at, int32_t y) {
  if (!at.part || !at.page || at.part->GetPageFormats().GetRecognizedPageCount() == 0) return;
  TPageFormatList formats = at.part->GetPageFormats();
  formats.AddExtraTop(at.page->GetPageIndex(), y - at.page->topMargin);
  at.part->ChangePageTemplates(manager, formats, false, nullptr);
  if (CScore* score = at.part->GetScore()) ClearRecognisedLayout(manager, *score);
}

// y counts from the top edge, so the present margin line is at height minus bottomMargin. On a
// page 100000 high with margin 5000, y at 94000 adds 1000.
void MoveBottomMargin(COperationManager& manager, const TStructurePosition& at, int32_t y) {
  if (!at.part || !at.page || at.part->GetPageFormats().GetRecognizedPageCount() == 0) return;
  TPageFormatList formats = at.part->GetPageFormats();
  formats.AddExtraBottom(at.page->GetPageIndex(), at.page->height - at.page->bottomMargin - y);
  at.part->ChangePageTemplates(manager, formats, false, nullptr);
  if (CScore* score = at.part->GetScore()) ClearRecognisedLayout(manager, *score);
}

// Without a part or line the form keeps its defaults. The first indent comes from the first bar of
// the part's first page, not from the current line; the other lengths come from the current line
// and staff line.
TFormatScoreForm InitialFormatScoreForm(const TStructurePosition& at, bool centimetres) {
  TFormatScoreForm form;
  if (!at.part || !at.line) return form;
  form.barsPerLine = at.line->GetBarCount();
  const PageList& pages = GetPartPages(*at.part)->GetPages();
  if (!pages.empty() && !pages.front()->GetLines().empty())
    if (const CSystem* first = pages.front()->GetLines().front()->GetFirstBar())
      form.firstIndent = ToDialogUnits(first->GetParam(CSystem::kParamLeftIndent), centimetres);
  if (at.staffLine) {
    form.overStaff = ToDialogUnits(at.staffLine->GetSpaceAbove(), centimetres);
    form.belowStaff = ToDialogUnits(at.staffLine->GetSpaceBelow(), centimetres);
  }
  form.betweenSystems = ToDialogUnits(at.line->GetLineMargin(), centimetres);
  return form;
}

// No step is opened here because FormatScoreWorker does it; the part is laid out again after that
// step has ended.
bool FormatScore(COperationManager& manager, const TStructurePosition& at,
                 IPageSettingsDialogs& dialogs, IEditHost* host, bool centimetres) {
  if (!at.part) return false;
  TFormatScoreForm form = InitialFormatScoreForm(at, centimetres);
  if (!dialogs.RunFormatScore(form)) return false;
  CPart& part = *at.part;
  RunWorker(host, [&](IProgress* progress) {
    return FormatScoreWorker(manager, part, form, centimetres, progress);
  });
  part.Relayout();
  return true;
}

// A part without a system manager returns before Begin and PushRange, so neither is left open. The
// stages run in a fixed order: indents, bars per line, spacing, staff pass.
int FormatScoreWorker(COperationManager& manager, CPart& part, const TFormatScoreForm& form,
                      bool centimetres, IProgress* progress) {
  CSystemManager* bars = part.GetSystemManager();
  if (!bars) return 0;
  manager.Begin(IDS_FORMAT_SCORE);
  if (progress) {
    progress->PushRange(kFormatSteps);
    progress->SetStatusText(nv::LoadResString(IDS_FORMAT_SCORE));
  }
  if (form.setupIndents) {
    const int32_t indent = ToLayoutUnits(form.firstIndent, centimetres);
    for (CSystem* bar : bars->GetSystems()) {
      // Only the part's first bar gets the indent; the others are set to 0, which removes indents
      // left from earlier layouts.
      bar->SetParamUndoable(manager, CSystem::kParamLeftIndent, bar->GetIndex() == 0 ? indent : 0);
      bar->SetParamUndoable(manager, CSystem::kParamSecondOffset, 0);
    }
  }
  Step(progress);
  if (form.setBarsPerLine)
    part.DistributeBarWidths(manager, 0, 0x7fffffff, std::max(form.barsPerLine, 1));
  Step(progress);
  if (form.setupSpacing)
    part.SetBarsParam0AndMeasureParams(manager, ToLayoutUnits(form.betweenSystems, centimetres),
                                       ToLayoutUnits(form.overStaff, centimetres),
                                       ToLayoutUnits(form.belowStaff, centimetres));
  Step(progress);
  if (form.applyPunctuation)
    for (CSystem* bar : bars->GetSystems()) TMeasureLayout::RunStaffPass(*bar, manager);
  Step(progress);
  if (CScore* score = part.GetScore()) ClearRecognisedLayout(manager, *score);
  if (progress) progress->PopRange();
  manager.End();
  return 0;
}

bool ResetVelocityControllers(COperationManager& manager, CScore& score) {
  return score.ResetVelocitiesUndoable(manager);
}

// The command's place in the range gives the factor: 33141 is second, so 2 * 0.2 = 0.4. Other
// commands return false before the score is touched.
bool NormalizeVelocityControllers(COperationManager& manager, CScore& score, int32_t command) {
  // 33140 .. 33143 stand for 20% .. 80%.
  constexpr int32_t kFirstCommand = 33140;
  constexpr int32_t kLastCommand = 33143;
  if (command < kFirstCommand || command > kLastCommand) return false;
  const double factor = (command - kFirstCommand + 1) * 0.2;
  return score.CompressVelocitiesUndoable(manager, factor);
}

// Takes the fraction ready-made; unlike the velocity command, it decodes no command number.
bool NormalizeTempoControllers(COperationManager& manager, CScore& score, double fraction) {
  return score.CompressTemposUndoable(manager, fraction);
}
