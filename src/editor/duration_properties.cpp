// The properties dialog of a note or rest, and the expression dialog: what
// they show and what OK writes, each as one undo step.
#include <algorithm>
#include <vector>

#include "editor/palette_set.h"
#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/stem_voice_commands.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "render/staff_line_layout.h"

namespace {

using Tab = TDurationPropertiesForm::TTab;
using A = TStemArticulations;

// One row per articulation tab: its slider range in percent, the setting
// that keeps its default as a stored byte, the byte "Reset defaults"
// stores, and the duration property that carries it.
struct TArticulationTabRow {
  // Must equal the row's position in kTabRows, because the rows are looked up by kind when OK
  // writes.
  int32_t kind;
  int32_t minimum;
  int32_t maximum;
  int32_t setting;
  int32_t factory;
  int32_t property;
  // When true, a rest does not show the tab and "apply to all" passes over rests.
  bool notesOnly;
};

constexpr TArticulationTabRow kTabRows[] = {
    {Tab::kStaccato, 25, 90, nv::opt::kStemArticulation1, 50, CStemChunk::kPropStaccatoLength,
     true},
    {Tab::kTenuto, 105, 150, nv::opt::kStemArticulation2, 30, CStemChunk::kPropTenutoLength, true},
    {Tab::kFermata, 25, 90, nv::opt::kDefaultFermataTempo, 50, CDurationChunk::kPropFermataTempo,
     false},
    {Tab::kAccents, 110, 200, nv::opt::kStemArticulation3, 25, CStemChunk::kPropAccentStrength,
     true},
};

// The shortest duration code that shows a note-head choice (a half), and
// the first that can carry a half beam (an eighth).
constexpr int32_t kHeadStyleCode = 3;
constexpr int32_t kHalfBeamCode = 5;
constexpr int32_t kLastDurationCode = 9;

// Tells whether the object has the mark that the tab adjusts. The stem is null for a rest, which
// can then carry only a fermata; the accents tab answers for both the accent and the soft accent.
bool CarriesArticulation(const CDurationChunk& object, const CStemChunk* stem, int32_t kind) {
  switch (kind) {
    case Tab::kFermata: return object.GetProperty(CDurationChunk::kPropFermata) != 0;
    case Tab::kStaccato: return stem && stem->GetArticulations()[A::kStaccato] != 0;
    case Tab::kTenuto: return stem && stem->GetArticulations()[A::kTenuto] != 0;
    case Tab::kAccents:
      return stem && (stem->GetArticulations()[A::kAccent] != 0 ||
                      stem->GetArticulations()[A::kSoftAccent] != 0);
    default: return false;
  }
}

// Every note stem and rest of the score.
std::vector<CDurationChunk*> AllDurationObjects(const CScore& score) {
  // Goes through parts, bars, staff slots and the voices of each vertical event. Slots without a
  // measure and voices without a chunk are left out, so the result holds no null pointers.
  std::vector<CDurationChunk*> found;
  for (const CPart* part : score.GetParts()) {
    const CSystemManager* bars = part->GetSystemManager();
    if (!bars) continue;
    for (const CSystem* bar : bars->GetSystems())
      for (int s = 0; s < bar->GetSlotCount(); ++s)
        if (const CMeasure* measure = bar->GetMeasure(s))
          for (CMeasureChunk* chunk : measure->GetChunks())
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
              for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
                if (CDurationChunk* voice = event->GetVoiceChunk(slot)) found.push_back(voice);
  }
  return found;
}

void SetPropertyIfChanged(COperationManager& manager, CDurationChunk& object, int32_t property,
                          int32_t value) {
  // An equal value records nothing, so applying one value to the whole score adds undo entries
  // only for the objects that differ.
  if (object.GetProperty(property) != value) object.SetPropertyWithUndo(manager, property, value);
}

}  // namespace

// Fills a form from the touched note or rest, runs the dialog on it and writes the differences
// back as one step. A note head is edited through its stem: object is that stem or the rest, while
// stem stays null for a rest, which the tests on stem below rely on.
void CScoreEditContext::EditDurationProperties() {
  EnsurePositionCurrent();
  CChunk* touched = TouchedChunk();
  auto* note = dynamic_cast<CNoteChunk*>(touched);
  CStemChunk* stem = note ? note->GetStem() : dynamic_cast<CStemChunk*>(touched);
  // A note without a stem gives null here, as it is no rest either, and the dialog does not open.
  CDurationChunk* object = stem ? static_cast<CDurationChunk*>(stem)
                                : static_cast<CDurationChunk*>(dynamic_cast<CRestChunk*>(touched));
  if (!object || !m_pDialogs) return;
  const int32_t code = object->GetDurationCode();
  TDurationPropertiesForm form;
  form.isNote = stem != nullptr;
  // Asks for note rather than stem: the head style belongs to one head, so a click on the stem
  // itself offers no choice.
  form.showHeadStyle = note && code >= kHeadStyleCode;
  form.halfBeamEnabled = stem && code >= kHalfBeamCode && stem->IsBeamed();
  // The form counts durations from 0 and the codes start at 1: an eighth, code 5, is shown as 4,
  // and OK adds the 1 again.
  form.duration = std::clamp(code, 1, kLastDurationCode) - 1;
  form.dots = object->GetDots();
  form.headStyle = note ? note->GetHeadStyle() : 0;
  form.halfBeam = stem ? stem->GetProperty(CStemChunk::kPropHalfBeam) : 0;
  if (stem) {
    const TStemArticulations& marks = stem->GetArticulations();
    // The form holds a single ornament, so with several marks set the turn wins over the mordent,
    // and that over the inverted mordent.
    form.ornament = marks[A::kTurn]              ? TDurationPropertiesForm::kTurn
                    : marks[A::kMordent]         ? TDurationPropertiesForm::kMordent
                    : marks[A::kInvertedMordent] ? TDurationPropertiesForm::kInvertedMordent
                                                 : TDurationPropertiesForm::kNoOrnament;
    form.accidentalUp = stem->GetArticulations()[A::kOrnamentAbove];
    form.accidentalDown = stem->GetArticulations()[A::kOrnamentBelow];
  }
  for (const TArticulationTabRow& row : kTabRows) {
    Tab& tab = form.tabs[static_cast<size_t>(row.kind)];
    tab.kind = row.kind;
    // A rest gets the fermata tab alone. A tab can be shown without being present, when the object
    // lacks the mark, and OK then writes nothing from it.
    tab.shown = stem || !row.notesOnly;
    tab.present = tab.shown && CarriesArticulation(*object, stem, row.kind);
    tab.minimum = row.minimum;
    tab.maximum = row.maximum;
    tab.saved = ReadSetting(row.setting, row.factory);
    tab.factory = row.factory;
    tab.setting = row.setting;
    tab.value = tab.shown ? object->GetProperty(row.property) : 0;
  }
  // Kept for comparison after the dialog, so that fields the user left alone are not written.
  const TDurationPropertiesForm before = form;
  if (!m_pDialogs->RunDurationProperties(form)) return;

  m_manager.Begin(IDS_PROPERTIES_STEP);
  if (form.showHeadStyle && form.headStyle != before.headStyle)
    note->SetHeadStyleWithUndo(m_manager, form.headStyle);
  if (stem && form.halfBeamEnabled && form.halfBeam != before.halfBeam)
    stem->SetPropertyWithUndo(m_manager, CStemChunk::kPropHalfBeam, form.halfBeam);
  const int32_t newCode = std::clamp(form.duration + 1, 1, kLastDurationCode);
  const int32_t newDots = std::clamp(form.dots, 0, CDurationChunk::kMaxDots);
  // Worked out before the setters run; afterwards GetDots would already give the new count and a
  // change of dots alone would go unnoticed.
  const bool rhythmChanged = newCode != code || newDots != object->GetDots();
  if (newCode != code) object->SetDurationWithUndo(m_manager, newCode);
  if (newDots != object->GetDots()) object->SetDotsWithUndo(m_manager, newDots, false);
  // Runs once for both changes, with the new duration and dots in place and the step still open.
  if (CMeasure* measure = object->GetMeasure(); measure && rhythmChanged)
    RunRhythmFollowUps(m_manager, *measure, GetModeWord());
  // Fermata first, then the stem's accent, staccato and tenuto.
  constexpr int32_t kOrder[] = {Tab::kFermata, Tab::kAccents, Tab::kStaccato, Tab::kTenuto};
  for (int32_t kind : kOrder) {
    const TArticulationTabRow& row = kTabRows[static_cast<size_t>(kind)];
    const Tab& tab = form.tabs[static_cast<size_t>(kind)];
    if (!tab.shown || !tab.present) continue;
    // Both lines write the same setting, so with both flags set the tab's value is stored last and
    // stays.
    if (tab.reset) StoreSetting(row.setting, row.factory);
    if (tab.forFutureFiles) StoreSetting(row.setting, tab.value);
    const bool changed = tab.value != before.tabs[static_cast<size_t>(kind)].value;
    // Applies even an unchanged value, because other objects may still differ from it. Without the
    // flag only a changed tab writes, and only to this object.
    if (tab.applyAll) {
      for (CDurationChunk* each : AllDurationObjects(m_score))
        if (!row.notesOnly || each->GetTag() == tags::kStem)
          SetPropertyIfChanged(m_manager, *each, row.property, tab.value);
    } else if (changed) {
      SetPropertyIfChanged(m_manager, *object, row.property, tab.value);
    }
  }
  if (stem) {
    // Edits a copy, so the stem's own record stays available for the comparison and changes only
    // through undo. The limits 0 to 3 also keep the values within int8_t.
    TStemArticulations record = stem->GetArticulations();
    record[A::kOrnamentAbove] = static_cast<int8_t>(std::clamp(form.accidentalUp, 0, 3));
    record[A::kOrnamentBelow] = static_cast<int8_t>(std::clamp(form.accidentalDown, 0, 3));
    if (!record.SameValues(stem->GetArticulations()))
      stem->SetArticulationsWithUndo(m_manager, record);
  }
  m_manager.End();
  RefreshPosition();
}

// Changes the text of the given expression, or inserts a new one at x when it is null. A cancelled
// dialog, an empty text or the same text as before ends the method before a step is opened.
void CScoreEditContext::EditExpression(int32_t x, CExpressionChunk* expression) {
  if (!m_pDialogs || !EnsurePositionCurrent()) return;
  TExpressionForm form;
  if (expression) form.text = expression->GetUncommonName();
  if (!m_pDialogs->RunExpression(form) || form.text.empty()) return;
  if (expression && form.text == expression->GetUncommonName()) return;
  CMeasure* measure = expression ? expression->GetMeasure() : nullptr;
  int32_t position = 0;
  if (!expression) {
    if (!m_pStaffLine) return;
    // Yields both the measure and the position that the insertion needs; an existing expression
    // brings its own measure and leaves position unused.
    measure = m_pStaffLine->FindMeasureAtOffset(x, position, true);
  }
  if (!measure) return;
  m_manager.Begin(expression ? IDS_CHANGE_EXPRESSION : IDS_INSERT_EXPRESSION);
  if (!expression) expression = InsertExpressionWithUndo(m_manager, measure, position);
  if (!expression) {
    // Cancel rather than End, as there is no expression to keep in the step.
    m_manager.Cancel();
    return;
  }
  // Showing a hidden measure belongs to the same step, so one undo takes back the text and hides
  // the measure again.
  if (!measure->IsShown()) measure->ShowHide(m_manager, true);
  expression->SetUncommonNameWithUndo(m_manager, form.text);
  // Comes after the new text is set, since the width depends on it.
  expression->UpdateTextWidth();
  m_manager.End();
  RefreshPosition();
}
