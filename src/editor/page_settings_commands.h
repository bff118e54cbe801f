#pragma once
// The editor commands that change the page setup or format the whole part:
// the page-setup dialog and its worker, the print preview's margin handles
// and "Format Score" with its worker. Each is one undo step; a cancelled
// dialog changes nothing. The workers run under the host's progress
// window and touch only the score, through the open step.
#include <cstdint>

#include "editor/system_staff_commands.h"
#include "model/page_format_list.h"

class COperationManager;
class CScore;
class IEditHost;
class IProgress;

// The "Document Page Setup" dialog.
struct TPageSetupForm {
  TPageFormatList formats;
  int partCount = 1;
  bool minimizeReformatting = false;
  // "Set these settings in all score-parts."
  bool allParts = false;
};
// The "Format Score" dialog. Lengths in the dialog's unit (inches or
// centimetres).
struct TFormatScoreForm {
  bool setupIndents = false;
  double firstIndent = 0;
  bool setBarsPerLine = false;
  int32_t barsPerLine = 1;
  bool setupSpacing = false;
  double overStaff = 0;
  double belowStaff = 0;
  double betweenSystems = 0;
  bool applyPunctuation = false;
};

class IPageSettingsDialogs {
 public:
  enum PageSetupResult { kCancel = 0, kOk = 1, kApply = 20900 };
  virtual ~IPageSettingsDialogs() = default;
  virtual PageSetupResult RunPageSetup(TPageSetupForm& form) = 0;
  virtual bool RunFormatScore(TFormatScoreForm& form) = 0;
};

// Layout units per inch and per centimetre.
inline constexpr int32_t kUnitsPerInch = 9144;
inline constexpr int32_t kUnitsPerCentimetre = 3600;

// Command 32818 for the current part: false after Apply (the print preview
// stays), true after OK or Cancel.
bool EditPageSettings(COperationManager& manager, CScore& score, const TStructurePosition& at,
                      IPageSettingsDialogs& dialogs, IEditHost* host);
// The page-settings worker: the dialog's formats for every part or the
// current one.
int ApplyPageSettings(COperationManager& manager, CScore& score, CPart& part,
                      const TPageSetupForm& form, IProgress* progress);

// The print preview's margin handles (page layout kind 5): the current
// page's recognised format gets its top (bottom) margin offset moved so
// that the margin stands at y (the bottom margin measured from the paper's
// top edge). Nothing without recognised pages.
void MoveTopMargin(COperationManager& manager, const TStructurePosition& at, int32_t y);
void MoveBottomMargin(COperationManager& manager, const TStructurePosition& at, int32_t y);

// The values "Format Score" opens with for the current line.
TFormatScoreForm InitialFormatScoreForm(const TStructurePosition& at, bool centimetres);
// Command 32947: the dialog, then the worker under the host's progress
// window. False when cancelled.
bool FormatScore(COperationManager& manager, const TStructurePosition& at,
                 IPageSettingsDialogs& dialogs, IEditHost* host, bool centimetres);
// Step "Format score" over the part with the dialog's values.
int FormatScoreWorker(COperationManager& manager, CPart& part, const TFormatScoreForm& form,
                      bool centimetres, IProgress* progress);

// The graphical controllers' commands over the whole score, each one step;
// they answer whether anything changed, and the views are updated then.
// 32991: every note at the default velocity.
bool ResetVelocityControllers(COperationManager& manager, CScore& score);
// 33140-33143: velocities drawn together by 20% to 80%.
bool NormalizeVelocityControllers(COperationManager& manager, CScore& score, int32_t command);
// 33144-33147: metronome marks' tempi drawn together by the fraction.
bool NormalizeTempoControllers(COperationManager& manager, CScore& score, double fraction);
