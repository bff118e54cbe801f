/*
 * Converts staff and system distances between stored and shown units, and previews edits of the
 * current line inside one open undo step. Refresh opens the step and reads the line; EditRow, or a
 * changed public field followed by Apply, rewrites the line from the step's starting state; Commit
 * or Cancel closes the step. The bar range found by Refresh decides what Apply writes, so Refresh
 * has to come first.
 */
#include "dialogs/spacing_model.h"

#include <algorithm>
#include <cmath>

#include "editor/score_edit_context.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_table.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

constexpr int kSpacingStepId = 44114;
// Stored distances count 360 to the millimetre, and a tenth of an inch is 2.54 mm, hence 2.54 x
// 360 = 914.4.
constexpr double kSpacingInchTenth = 914.4;
constexpr double kSpacingMillimetre = 360.0;

const TSpacingSpin& SpinOf(TSpacingField field) {
  return kSpacingSpins[static_cast<size_t>(field)];
}

}  // namespace

double SpacingUnitFactor(int32_t pageUnits) {
  return pageUnits != 0 ? kSpacingMillimetre : kSpacingInchTenth;
}

int32_t StoredSpacing(double shown, double factor) {
  // In millimetres 2.5 is stored as 900; in tenths of an inch 1.0 gives 914.4 and is stored as
  // 914.
  return static_cast<int32_t>(std::trunc(shown * factor));
}

double RoundSpacing(double value, int scale) {
  // At scale 10, 2.96 becomes 29.6, then 30.1, is cut to 30 and comes back as 3.0.
  return std::trunc(value * scale + 0.5) / scale;
}

double ClampSpacing(TSpacingField field, double shown) {
  const TSpacingSpin& spin = SpinOf(field);
  // The spin limits are positions, so they are divided by the scale first: the line distance runs
  // from 1 / 100 = 0.01 to 1000 / 100 = 10.
  return std::clamp(shown, static_cast<double>(spin.low) / spin.scale,
                    static_cast<double>(spin.high) / spin.scale);
}

int StepSpacingSpin(TSpacingField field, int position, int delta) {
  const TSpacingSpin& spin = SpinOf(field);
  return std::clamp(position + delta, spin.low, spin.high);
}

std::string FormatSpacing(TSpacingField field, double shown) {
  return nv::FormatPrintf(SpinOf(field).format, shown);
}

CSpacingSession::CSpacingSession(CScoreEditContext& editor, IPropertiesOwner* settings)
    : m_editor(editor) {
  IPropertiesOwner& options = settings ? *settings : *GetProgramOptions();
  // The factor is read once, so a change of the page units during the session does not reach it.
  m_factor = SpacingUnitFactor(options.GetPrefInt(nv::opt::kPageUnits));
}

CSpacingSession::~CSpacingSession() {
  if (m_open) m_editor.GetOperationManager().Cancel();
}

CSystemManager* CSpacingSession::Bars() const {
  CPart* part = m_editor.GetCurrentPart();
  return part ? part->GetSystemManager() : nullptr;
}

void CSpacingSession::Refresh() {
  // A second Refresh within an open step only reads the line again; the step goes on.
  if (!m_open) {
    m_editor.GetOperationManager().Begin(kSpacingStepId);
    m_open = true;
  }
  m_rows.clear();
  m_editedRow = -1;
  m_firstBar = m_lastBar = -1;
  m_editor.EnsurePositionCurrent();
  const CSystemLineLayout* line = m_editor.GetCurrentLine();
  // Without a line the first bar stays -1, which makes Apply return before it touches the step.
  if (!line || !line->GetFirstBar()) return;
  m_firstBar = line->GetFirstBar()->GetIndex();
  m_lastBar = line->GetLastBar()->GetIndex();
  for (const auto& staffLine : line->GetStaffLines()) {
    TStaffDistances row;
    row.staffIndex = staffLine->GetStaff()->GetIndex();
    // The stored values, not the ones the layout may have compressed.
    const CMeasure* first = staffLine->GetFirstMeasure();
    // A staff line without a first measure falls back to the distances of the layout.
    row.top = first ? first->GetParam(CMeasure::kParamTopDistance) : staffLine->GetSpaceAbove();
    row.bottom =
        first ? first->GetParam(CMeasure::kParamBottomDistance) : staffLine->GetSpaceBelow();
    row.line = first ? first->GetParam(CMeasure::kParamLineDistance) : staffLine->GetStaffSpace();
    m_rows.push_back(row);
  }
  const CSystem* bar = line->GetFirstBar();
  systemSpacing =
      RoundSpacing(ShownSpacing(bar->GetParam(CSystem::kParamSystemSpacing), m_factor), 10);
  topOffset = std::trunc(ShownSpacing(bar->GetParam(CSystem::kParamTopOffset), m_factor) + 0.5);
}

std::vector<std::string> CSpacingSession::RowTexts() const {
  std::vector<std::string> texts;
  const CSystemManager* bars = Bars();
  for (const TStaffDistances& row : m_rows) {
    const CStaff* staff = bars ? bars->GetStaff(row.staffIndex) : nullptr;
    texts.push_back(nv::FormatPrintf(
        "%i.\t%s\t%s\t%.1lf\t%.1lf\t%.2lf", row.staffIndex + 1,
        staff ? staff->GetDisplayName().c_str() : "",
        staff ? staff->GetDisplayShortName().c_str() : "", ShownSpacing(row.top, m_factor),
        ShownSpacing(row.bottom, m_factor), ShownSpacing(row.line, m_factor)));
  }
  return texts;
}

void CSpacingSession::EditRow(int row, double top, double bottom, double line) {
  // An index outside the rows becomes -1, and Apply then writes each row back with its own values.
  m_editedRow = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
  m_edited = {ClampSpacing(kSpacingTop, top), ClampSpacing(kSpacingBottom, bottom),
              ClampSpacing(kSpacingLine, line)};
  Apply(false);
}

void CSpacingSession::Apply(bool following) {
  CSystemManager* bars = Bars();
  if (!m_open || !bars || m_firstBar < 0) return;
  COperationManager& manager = m_editor.GetOperationManager();
  // The rows keep what the line shows now, earlier edits of the step
  // included, before the step goes back to where it began.
  for (TStaffDistances& row : m_rows)
    if (const CStaff* staff = bars->GetStaff(row.staffIndex))
      if (const CMeasure* measure = staff->GetMeasure(m_firstBar)) {
        row.top = measure->GetParam(CMeasure::kParamTopDistance);
        row.bottom = measure->GetParam(CMeasure::kParamBottomDistance);
        row.line = measure->GetParam(CMeasure::kParamLineDistance);
      }
  // The edited row stays set until the next Refresh or EditRow, so a later Apply writes the typed
  // values again.
  if (m_editedRow >= 0) {
    TStaffDistances& edited = m_rows[static_cast<size_t>(m_editedRow)];
    edited.top = StoredSpacing(m_edited[0], m_factor);
    edited.bottom = StoredSpacing(m_edited[1], m_factor);
    edited.line = StoredSpacing(m_edited[2], m_factor);
  }
  // Each change starts again from the state the step began in.
  manager.Cancel();
  // The same step is opened anew, so a series of previews ends as a single step to undo.
  manager.Begin(kSpacingStepId);
  const int end = following ? bars->GetSystemCount() - 1 : m_lastBar;
  for (const TStaffDistances& values : m_rows) {
    const CStaff* staff = bars->GetStaff(values.staffIndex);
    for (int b = m_firstBar; staff && b <= end; ++b)
      if (CMeasure* measure = staff->GetMeasure(b))
        measure->SetStaffDistancesUndoable(manager, values.top, values.bottom, values.line);
  }
  // The public fields may hold what was typed, so they are clamped here on their way to storage.
  const int32_t spacing = StoredSpacing(ClampSpacing(kSpacingSystem, systemSpacing), m_factor);
  for (int b = m_firstBar; b <= end; ++b)
    if (CSystem* bar = bars->GetSystem(b))
      bar->SetParamUndoable(manager, CSystem::kParamSystemSpacing, spacing);
  // The top offset goes to the line's first bar alone, where Refresh reads it.
  if (CSystem* first = bars->GetSystem(m_firstBar))
    first->SetParamUndoable(manager, CSystem::kParamTopOffset,
                            StoredSpacing(ClampSpacing(kSpacingOffset, topOffset), m_factor));
  m_editor.RefreshPosition();
}

void CSpacingSession::CopyTo(bool allSystems) {
  CSystemManager* bars = Bars();
  if (!m_open || !bars) return;
  // For the following systems Apply already reaches the last bar; for all systems it writes the
  // line first, and the line's first bar then serves as the source for the rest.
  Apply(!allSystems);
  if (allSystems) {
    COperationManager& manager = m_editor.GetOperationManager();
    const int32_t spacing = StoredSpacing(ClampSpacing(kSpacingSystem, systemSpacing), m_factor);
    for (CSystem* bar : bars->GetSystems())
      bar->SetParamUndoable(manager, CSystem::kParamSystemSpacing, spacing);
    for (size_t j = 0; j < m_rows.size(); ++j) {
      CStaff* staff = bars->GetStaff(m_rows[j].staffIndex);
      const CMeasure* source = staff ? staff->GetMeasure(m_firstBar) : nullptr;
      if (!source) continue;
      staff->SetAllMeasureParams(manager, source->GetParam(CMeasure::kParamTopDistance),
                                 source->GetParam(CMeasure::kParamBottomDistance),
                                 source->GetParam(CMeasure::kParamLineDistance));
    }
    m_editor.RefreshPosition();
  }
  // Closing this step and opening another puts the copy out of reach of a later Cancel.
  Commit();
  Refresh();
}

void CSpacingSession::Commit() {
  if (!m_open) return;
  m_open = false;
  m_editor.GetOperationManager().End();
}

void CSpacingSession::Cancel() {
  if (!m_open) return;
  m_open = false;
  m_editor.GetOperationManager().Cancel();
  m_editor.RefreshPosition();
}
