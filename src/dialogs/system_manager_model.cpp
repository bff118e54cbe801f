/*
 * Holds the editable state behind a dialog over the staves of a part and writes it to the score in
 * one undo step. LoadModel fills the part list, the line list and the flags per staff and voice;
 * ComputeRows lays the rows of the score's parts over them; the Commit and Set methods change this
 * state alone. ApplyEdits or ApplyToNewPart then carries it into the model, while InsertStaff and
 * RemoveStaff act on the score at once and load again. Rows, records, normal indices and staff
 * indices are different numberings, converted by the helpers here.
 */
#include "dialogs/system_manager_model.h"

#include <algorithm>

#include "editor/bar_width_snapshot.h"
#include "editor/score_edit_context.h"
#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "model/instrument_names.h"
#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

constexpr uint32_t kSmTitleId = 57344;
constexpr uint32_t kSmNoStaffCheckedId = 167;
constexpr uint32_t kSmDataLossId = 47;
constexpr uint32_t kSmDontAskId = 30;
constexpr uint32_t kSmOkNewId = 24608;
constexpr uint32_t kSmOkId = 24604;
constexpr uint32_t kSmCancelId = 24603;
constexpr uint32_t kSmStepId = 44113;
constexpr uint32_t kSmAddNewPartId = 24607;
constexpr size_t kSmLongestName = 15;
constexpr size_t kSmShortenedName = 14;
// The spacing of a part made by "Apply to New" (1/360 mm).
constexpr int32_t kSmNewBarSpacing = 914;
// At 360 to the millimetre, 2743 is about 7.62 mm and the line distance 457 about 1.27 mm.
constexpr int32_t kSmNewStaffDistance = 2743;
constexpr int32_t kSmNewLineDistance = 457;

// Rows of the capability table: Active, then Super.
constexpr TSystemManagerCapabilities kSmActiveRow{true,  true,  false, true, true,
                                                  false, false, false, true};
constexpr TSystemManagerCapabilities kSmSuperRow{false, false, true, true, true,
                                                 true,  true,  true, true};

std::string SmTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

TSystemManagerCapabilities SystemManagerCapabilities(int32_t controlling, int32_t scope) {
  // A controlling value other than kSmSuper takes the Active row.
  TSystemManagerCapabilities caps = controlling == kSmSuper ? kSmSuperRow : kSmActiveRow;
  if (controlling == kSmActive &&
      (scope == kSmScopePart || scope == kSmScopeAll || scope == kSmScopeSuperSystem))
    caps.names = true;
  // This scope takes the staff boxes away in either mode, and ApplyEdits skips visibility for it
  // as well.
  if (scope == kSmScopeSuperSystem) caps.staffVisibility = false;
  return caps;
}

std::string AbbreviationOfName(const std::string& name) {
  // Lengths count characters, not bytes. A name of 15 characters is its own abbreviation; one of
  // 16 gives its first 14 and a dot, 15 in all.
  if (nv::FirstUtf8Chars(name, kSmLongestName).size() == name.size()) return name;
  return std::string(nv::FirstUtf8Chars(name, kSmShortenedName)) + ".";
}

CSystemManagerModel::CSystemManagerModel(CScoreEditContext& editor, IPropertiesOwner* settings)
    : m_editor(editor), m_pSettings(settings) {}

void CSystemManagerModel::LoadModel(bool rebuildPartList) {
  m_editor.EnsurePositionCurrent();
  CPart* part = m_editor.GetCurrentPart();
  // Without a rebuild the records keep the names and programs typed so far; the flags below are
  // still read anew.
  if (rebuildPartList && part) m_partList.BuildFromPart(*part);
  // The editor hands its line out read-only; the records keep it to find
  // their staff lines again.
  if (auto* line = const_cast<CSystemLineLayout*>(m_editor.GetCurrentLine()))
    m_lineList.BuildFromLine(*line);
  const size_t count = static_cast<size_t>(m_partList.GetCount());
  m_checked.assign(count, false);
  m_inSystem.assign(count, false);
  for (size_t i = 0; i < count; ++i)
    if (const CStaff* staff = m_partList[static_cast<int>(i)].staff)
      m_checked[i] = staff->HasMarkedMeasure();
  for (const TPartRecord& record : m_lineList.GetRecords()) {
    // Line and part records may stand at different positions, so the normal index joins them.
    const int position = m_partList.FindByNormalIndex(record.NormalIndex());
    if (position < 0) continue;
    m_checked[static_cast<size_t>(position)] = true;
    m_inSystem[static_cast<size_t>(position)] = true;
  }
  m_pending = false;
  m_somethingHidden = false;
  const CSystemManager* manager = part ? part->GetSystemManager() : nullptr;
  const size_t slots = manager ? static_cast<size_t>(manager->GetStaffCount()) * 4 : 0;
  // The voice ticks outlive a reload as long as the number of staves is the same; a change of it
  // sets all of them to shown.
  if (m_voiceShown.size() != slots) m_voiceShown.assign(slots, true);
  // Each staff owns four slots from its index x 4, so voice 1 of staff 2 is slot 9.
  m_voiceInLine.assign(slots, false);
  m_voiceInPart.assign(slots, false);
  if (!manager) return;
  for (int s = 0; s < manager->GetStaffCount(); ++s) {
    const CStaff* staff = manager->GetStaff(s);
    for (int b = 0; staff && b < manager->GetSystemCount(); ++b)
      if (const CMeasure* measure = staff->GetMeasure(b)) {
        bool used[4] = {};
        measure->GetUsedVoices(used);
        for (size_t v = 0; v < 4; ++v)
          if (used[v]) m_voiceInPart[static_cast<size_t>(s) * 4 + v] = true;
      }
  }
  if (const CSystemLineLayout* line = m_editor.GetCurrentLine())
    for (const auto& staffLine : line->GetStaffLines()) {
      const size_t s = static_cast<size_t>(staffLine->GetStaff()->GetIndex());
      for (const CMeasure* measure : staffLine->GetMeasures()) {
        bool used[4] = {};
        if (measure) measure->GetUsedVoices(used);
        for (size_t v = 0; v < 4; ++v)
          if (used[v] && s * 4 + v < slots) m_voiceInLine[s * 4 + v] = true;
      }
    }
}

void CSystemManagerModel::ComputeRows() {
  const CScore& score = m_editor.GetScore();
  m_firstRow = 0;
  std::vector<uint8_t> flags;
  for (const CPart* part : score.GetParts()) {
    const bool current = part == m_partList.GetPart();
    if (current) m_firstRow = static_cast<int>(flags.size());
    // The current part is counted by its records, the others by their normal staves; RowText has
    // to count the same way. With parts of 3 and 2 staves and the second current, m_firstRow is 3
    // and row 4 is record 1.
    const int rows =
        current ? m_partList.GetCount() : part->GetSystemManager()->GetNormalStaffCount();
    flags.insert(flags.end(), static_cast<size_t>(rows), current ? 0 : kSmRowOtherPart);
  }
  m_rowFlags = std::move(flags);
  UpdateRowFlags();
}

int CSystemManagerModel::RecordOfRow(int row) const {
  const int record = row - m_firstRow;
  return record >= 0 && record < m_partList.GetCount() ? record : -1;
}

void CSystemManagerModel::UpdateRowFlags() {
  const bool staffBoxes = Capabilities().staffVisibility;
  for (int row = 0; row < GetRowCount(); ++row) {
    uint8_t& flags = m_rowFlags[static_cast<size_t>(row)];
    flags = static_cast<uint8_t>(flags & ~kSmRowChecked);
    const int record = RecordOfRow(row);
    // Rows of other parts carry the tick whatever the mode.
    if (record < 0) {
      flags |= kSmRowChecked;
      continue;
    }
    // Super shows whether the staff is checked for the part, Active whether the current line holds
    // it.
    const bool on = m_controlling == kSmSuper ? IsChecked(record) : IsInSystem(record);
    if (on) flags |= kSmRowChecked;
    flags = staffBoxes ? static_cast<uint8_t>(flags & ~kSmRowNoStaffBox)
                       : static_cast<uint8_t>(flags | kSmRowNoStaffBox);
  }
  ClampApplyFlags();
}

std::string CSystemManagerModel::RowText(int row) const {
  const int record = RecordOfRow(row);
  const CScore& score = m_editor.GetScore();
  const int scheme = score.GetInstrumentTable().GetInstrumentScheme();
  TPartRecord shown;
  if (record >= 0) {
    // Rows of the current part show the record with its edits not yet applied; rows of other parts
    // are read from the staff itself.
    shown = m_partList[record];
  } else {
    int first = 0;
    for (const CPart* part : score.GetParts()) {
      const CSystemManager* manager = part->GetSystemManager();
      const int rows =
          part == m_partList.GetPart() ? m_partList.GetCount() : manager->GetNormalStaffCount();
      if (row < first + rows) {
        if (CStaff* staff = manager->GetNormalStaff(row - first))
          shown = TPartRecord::FromStaff(*staff);
        break;
      }
      first += rows;
    }
  }
  std::string text = "\t" + shown.name + "\t" + shown.abbreviation;
  for (int v = 0; v < 4; ++v) {
    // Each voice adds its tab even when its instrument is left out, so the columns keep their
    // places.
    text += "\t";
    if (record >= 0 && IsVoicePresent(record, v))
      text += GetInstrumentName(shown.programs[static_cast<size_t>(v)], scheme);
  }
  return text;
}

void CSystemManagerModel::ClampApplyFlags() {
  const TSystemManagerCapabilities caps = Capabilities();
  // The flags can only be turned off here: a box the capabilities do not offer must not take part
  // in an apply.
  applyVisibility = applyVisibility && caps.staffVisibility;
  applyNames = applyNames && caps.names;
  applyVoices = applyVoices && caps.voicesBox;
}

size_t CSystemManagerModel::VoiceSlot(int record, int voice) const {
  // The slot is taken from the staff index, which counts ossia staves too, and not from the record
  // number; the record must therefore hold a staff.
  const CStaff* staff = m_partList[record].staff;
  return static_cast<size_t>(staff->GetIndex()) * 4 + static_cast<size_t>(voice);
}

bool CSystemManagerModel::IsVoiceShown(int record, int voice) const {
  const size_t slot = VoiceSlot(record, voice);
  return slot < m_voiceShown.size() && m_voiceShown[slot];
}

void CSystemManagerModel::SetVoiceShown(int record, int voice, bool on) {
  const size_t slot = VoiceSlot(record, voice);
  if (slot >= m_voiceShown.size()) return;
  m_voiceShown[slot] = on;
  // Ticking the voice again does not reset this; the next LoadModel does.
  if (!on) m_somethingHidden = true;
}

bool CSystemManagerModel::IsVoicePresent(int record, int voice) const {
  const size_t slot = VoiceSlot(record, voice);
  // From the summary a voice counts as present if the whole part uses it, else only if the current
  // line does.
  const std::vector<bool>& present = m_fromSummary ? m_voiceInPart : m_voiceInLine;
  return slot < present.size() && present[slot];
}

void CSystemManagerModel::SetStaffInSystem(int record, bool on) {
  const int normal = m_partList[record].NormalIndex();
  if (!on) {
    if (IsInSystem(record)) {
      const int position = m_lineList.FindByNormalIndex(normal);
      if (position >= 0) m_lineList.SetInSystem(position, false);
      m_somethingHidden = true;
    }
  } else {
    // A staff absent from the line may have no record there, so the list is asked to insert one
    // before it is marked.
    const int position = m_lineList.InsertByNormalIndex(normal);
    if (position >= 0) m_lineList.SetInSystem(position, true);
  }
  m_inSystem[static_cast<size_t>(record)] = on;
  m_checked[static_cast<size_t>(record)] = true;
  UpdateRowFlags();
}

void CSystemManagerModel::CommitVoice(int record, int voice, int32_t program) {
  // Choosing the same program again writes nothing to the record but still turns the voices on for
  // the next apply.
  if (m_partList[record].programs.at(static_cast<size_t>(voice)) != program)
    m_partList.SetVoiceProgram(record, voice, program);
  m_pending = true;
  applyVoices = true;
}

void CSystemManagerModel::CommitAbbreviation(int record, const std::string& text) {
  m_partList.SetAbbreviation(record, SmTrimmed(text));
  m_pending = true;
  applyNames = true;
}

void CSystemManagerModel::CommitName(int record, const std::string& typed,
                                     const std::vector<std::string>& items) {
  const std::string text = SmTrimmed(typed);
  // The first item is the command that adds a part, never a name: a staff
  // left with it keeps its own.
  if (SamePartName(text, nv::LoadResString(kSmAddNewPartId))) return;
  const bool listed = std::any_of(items.begin(), items.end(), [&](const std::string& item) {
    return SamePartName(item, text);
  });
  // A listed name is offered to ChooseName first; free text, or a refusal, sets the typed name
  // with an abbreviation made from it.
  if (!listed || !m_partList.ChooseName(record, text, m_editor.GetScore().GetInstrumentTable()))
    m_partList.SetNames(record, AbbreviationOfName(text), text);
  m_pending = true;
  applyNames = true;
  applyVoices = true;
}

std::vector<std::string> CSystemManagerModel::NameEditorItems() const {
  // The order is the command, then each distinct name of the part, then the template names;
  // CommitName leaves the staff unchanged when the first is picked.
  std::vector<std::string> items = {nv::LoadResString(kSmAddNewPartId)};
  for (int i = 0; i < m_partList.GetCount(); ++i)
    if (m_partList.IsFirstOccurrence(i)) items.push_back(m_partList[i].name);
  const CInstrumentTemplates& templates = m_editor.GetScore().GetInstrumentTable();
  for (int t = 0; t < templates.GetCount(); ++t) items.push_back(templates.GetTemplate(t).Name());
  return items;
}

bool CSystemManagerModel::CanInsert(int selectedRow) const {
  const int record = RecordOfRow(selectedRow);
  const CPart* part = m_partList.GetPart();
  if (record < 0 || !part) return false;
  const TSystemManagerCapabilities caps = Capabilities();
  return part->GetSystemManager()->CanAddStaff() && (caps.insertAbove || caps.insertBelow);
}

bool CSystemManagerModel::CanRemove(int selectedRow) const {
  const int record = RecordOfRow(selectedRow);
  const CPart* part = m_partList.GetPart();
  if (record < 0 || !part || !Capabilities().remove) return false;
  if (!part->GetSystemManager()->CanDeleteStaff()) return false;
  // Some other staff has to be checked, or the removal is refused.
  for (int i = 0; i < m_partList.GetCount(); ++i)
    if (i != record && IsChecked(i)) return true;
  return false;
}

bool CSystemManagerModel::InsertStaff(int selectedRow, bool below) {
  CPart* part = m_partList.GetPart();
  if (!part || !part->GetSystemManager()->CanAddStaff()) return false;
  const CSystemManager& staves = *part->GetSystemManager();
  int index = below ? staves.GetStaffCount() : 0;
  // With no row selected the new staff goes to the very top or bottom of the part.
  if (selectedRow >= 0) {
    const int record = RecordOfRow(selectedRow);
    if (record < 0) return false;
    const CStaff* staff = m_partList[record].staff;
    index = staff->GetIndex();
    // Ossia staves next to the selected staff stay with it: with the staff at 2 and its lower
    // ossia at 3, a new staff below goes to 4; for one above, the index moves up past the upper
    // ossias.
    if (below) {
      index += 1;
      while (index < staves.GetStaffCount() &&
             staves.GetStaff(index)->GetKind() == CStaff::kOssiaBelow)
        ++index;
    } else {
      while (index > 0 && staves.GetStaff(index - 1)->GetKind() == CStaff::kOssiaAbove) --index;
    }
  }
  if (!part->InsertStaffUndoable(m_editor.GetOperationManager(), index, CStaff::kNormal, nullptr))
    return false;
  // The position is refreshed before LoadModel reads the current line, and ComputeRows comes last
  // since it counts the new records.
  m_editor.RefreshPosition();
  LoadModel(true);
  ComputeRows();
  return true;
}

bool CSystemManagerModel::RemoveStaff(int selectedRow) {
  const int record = RecordOfRow(selectedRow);
  if (record < 0 || !m_partList.GetPart()->GetSystemManager()->CanDeleteStaff()) return false;
  // Delete takes the staff's ossia staves along in its own step.
  m_partList[record].staff->Delete(m_editor.GetOperationManager(), true);
  m_editor.RefreshPosition();
  LoadModel(true);
  ComputeRows();
  return true;
}

bool CSystemManagerModel::AnyInSystem() const {
  return std::find(m_inSystem.begin(), m_inSystem.end(), true) != m_inSystem.end();
}

int CSystemManagerModel::ApplyEdits(bool fromOk) {
  m_message.clear();
  // Leaving no staff in the system is refused here, before a step is begun, and the message tells
  // the caller why.
  if (applyVisibility && !AnyInSystem()) {
    m_message = nv::LoadResString(kSmNoStaffCheckedId);
    return kApplyStay;
  }
  IPropertiesOwner& settings = m_pSettings ? *m_pSettings : *GetProgramOptions();
  if (applyVisibility && fromOk && m_somethingHidden &&
      settings.GetPrefBool(nv::opt::kWarnDataLoss)) {
    int dontAsk = 0;
    const int answer = CheckedMessageBoxButtonIds(
        kSmTitleId, kSmDataLossId, kSmDontAskId, kSmOkNewId, kSmOkId, kSmCancelId, 0, &dontAsk, -1);
    // The choice is stored before the answer is looked at, so it holds even when the apply is then
    // cancelled.
    settings.SetPrefBool(nv::opt::kWarnDataLoss, dontAsk == 0);
    if (answer == IDYES) {
      applyNames = true;
      // No step is open at this return, and the edits stay in the model for ApplyToNewPart, which
      // begins its own.
      return kApplyToNew;
    }
    // IDNO goes on with the current part; an answer other than these two leaves the score
    // untouched.
    if (answer != IDNO) return kApplyStay;
  }
  CPart* part = m_partList.GetPart();
  if (!part) return kApplyStay;
  // The line's bars and staves are taken before anything is written: the
  // voice visibility lays the score out again, which makes the editor's
  // line anew.
  TBarRange lineBars;
  std::vector<CStaff*> lineStaves;
  if (const CSystemLineLayout* line = m_editor.GetCurrentLine(); line && line->GetFirstBar()) {
    // The range is half open: a line with bars 4 to 7 gives 4 and 8.
    lineBars = {line->GetFirstBar()->GetIndex(), line->GetLastBar()->GetIndex() + 1};
    for (const auto& staffLine : line->GetStaffLines()) lineStaves.push_back(staffLine->GetStaff());
  }
  COperationManager& manager = m_editor.GetOperationManager();
  manager.Begin(kSmStepId);
  ApplyNamesAndVoices(manager, *part, applyNames, applyVoices);
  const bool visibility = applyVisibility && m_scope != kSmScopeSuperSystem;
  if (visibility) {
    // For the voices "All" is the whole part, as "Score \ Part" is.
    const bool wholePart = m_scope == kSmScopePart || m_scope == kSmScopeAll;
    const int bars = part->GetSystemManager()->GetSystemCount();
    // From the line on, the range runs to the part's end: 4 and 8 in a part of 20 bars become 4
    // and 20. An empty range is not stretched.
    const TBarRange fromLine =
        lineBars.second > lineBars.first ? TBarRange{lineBars.first, bars} : lineBars;
    const TBarRange scoped = m_scope == kSmScopeSystemOn ? fromLine : lineBars;
    if (wholePart) lineStaves = part->GetSystemManager()->GetStaves();
    // Voices come before staves: the slots are found by staff index, and a deletion would shift
    // the indices.
    HideUntickedVoices(manager, lineStaves, wholePart ? TBarRange{0, bars} : scoped);
    if (CScore* score = part->GetScore()) score->RelayoutParts(nullptr);
    if (m_scope == kSmScopeAll) {
      // The records hold the staves, so deleting one does not lose the others.
      for (int i = 0; i < m_partList.GetCount(); ++i)
        KeepOrDeleteStaff(manager, i, *m_partList[i].staff);
    } else {
      ApplyStaffVisibility(manager, *part, scoped);
    }
  }
  manager.End();
  m_editor.RefreshPosition();
  // Only this scope can delete staves, so only then are the part records built again.
  LoadModel(visibility && m_scope == kSmScopeAll);
  UpdateRowFlags();
  m_pending = false;
  m_somethingHidden = false;
  return kApplyDone;
}

void CSystemManagerModel::HideUntickedVoices(COperationManager& manager,
                                             const std::vector<CStaff*>& staves, TBarRange bars) {
  for (CStaff* staff : staves)
    for (int v = 0; v < 4; ++v) {
      const size_t slot = static_cast<size_t>(staff->GetIndex()) * 4 + static_cast<size_t>(v);
      // A slot beyond the stored ticks counts as shown, so such a voice is left as it is.
      if (slot >= m_voiceShown.size() || m_voiceShown[slot]) continue;
      for (int b = bars.first; b < bars.second; ++b)
        if (CMeasure* measure = staff->GetMeasure(b)) measure->HideVoice(manager, v);
    }
}

void CSystemManagerModel::ApplyNamesAndVoices(COperationManager& manager, CPart& part, bool names,
                                              bool voices) {
  const CSystemManager* staves = part.GetSystemManager();
  for (int j = 0; j < m_partList.GetCount(); ++j) {
    // Records meet staves by normal index and not by their stored staff pointer, which lets the
    // same code write to the new part; a part with fewer staves ends the loop.
    CStaff* staff = staves->GetNormalStaff(j);
    if (!staff) break;
    const TPartRecord& record = m_partList[j];
    if (names) {
      staff->SetTemplateUndoable(manager, record.templateIndex);
      // The voices follow the staff's (new) transposition again; part of
      // the step, so that undo brings the old transpositions back.
      CStaff::VoiceRecords setups = staff->GetVoiceRecords();
      bool changed = false;
      for (TStaffVoiceRecord& setup : setups)
        if (setup.transposition != TStaffVoiceRecord::kNoTransposition) {
          setup.transposition = TStaffVoiceRecord::kNoTransposition;
          changed = true;
        }
      // Applied only when a transposition was set, so an unchanged staff adds no such operation to
      // the step.
      if (changed) manager.Apply(new COpStaffVoiceSetups(staff, setups));
      staff->SetNamesUndoable(manager, record.name, record.abbreviation);
    }
    if (voices)
      for (int v = 0; v < 4; ++v)
        staff->SetVoiceInstrumentUndoable(manager, v, record.programs[static_cast<size_t>(v)]);
  }
}

void CSystemManagerModel::ApplyStaffVisibility(COperationManager& manager, CPart& part,
                                               TBarRange range) {
  CSystemManager* staves = part.GetSystemManager();
  std::vector<CSystem*> bars;
  // The part scope works on whole staves further down, so it needs no bars.
  if (m_scope != kSmScopePart)
    for (int b = range.first; b < range.second; ++b) bars.push_back(staves->GetSystem(b));
  for (int i = 0; i < m_partList.GetCount(); ++i) {
    CStaff* staff = m_partList[i].staff;
    const bool shown = IsInSystem(i);
    if (m_scope == kSmScopePart) {
      if (shown) {
        staff->ShowAllMeasures(manager);
      } else {
        staff->HideAllMeasures(manager);
      }
      continue;
    }
    std::vector<const CStaff*> group = {staff};
    // Hiding takes the neighbouring ossia staves along, upwards and downwards until a staff of
    // another kind; showing touches the staff alone.
    if (!shown) {
      for (const CStaff* s = staff->GetPrevStaff(); s && s->GetKind() == CStaff::kOssiaAbove;
           s = s->GetPrevStaff())
        group.push_back(s);
      for (const CStaff* s = staff->GetNextStaff(); s && s->GetKind() == CStaff::kOssiaBelow;
           s = s->GetNextStaff())
        group.push_back(s);
    }
    for (CSystem* bar : bars)
      for (const CStaff* s : group)
        if (CMeasure* measure = bar ? bar->GetMeasure(s->GetIndex()) : nullptr)
          measure->ShowHide(manager, shown);
  }
}

void CSystemManagerModel::KeepOrDeleteStaff(COperationManager& manager, int record, CStaff& staff) {
  if (!IsInSystem(record)) {
    staff.Delete(manager);
  } else {
    // A staff shown from its first bar needs its opening signs there; they
    // come only across hidden measures, so no shown music changes its clef.
    staff.PullStartSignaturesIntoFirstMeasure(manager);
    // This comes after the pull, which relies on the measures still being hidden.
    staff.ShowAllMeasures(manager);
  }
}

void CSystemManagerModel::ApplyToNewPart(COperationManager& manager, CPart& part) {
  CScore* score = part.GetScore();
  if (score) score->RelayoutParts(nullptr);
  manager.Begin(kSmStepId);
  // The lines keep their bars in the same proportions whatever the new
  // names and spacing do to their widths.
  CBarWidthSnapshot widths(nullptr, part);
  // Taken before the names, spacing and staves change, and used by Rescale inside the same step,
  // so one undo covers both.
  widths.Capture();
  CSystemManager* staves = part.GetSystemManager();
  if (applyVisibility) {
    // The ticks were set on the part shown in the dialog and are found by staff index, so the new
    // part's staves must have the same order and none may be deleted yet.
    HideUntickedVoices(manager, staves->GetStaves(), {0, staves->GetSystemCount()});
    if (score) score->RelayoutParts(nullptr);
  }
  // Names are written whatever applyNames says; voices still follow their flag.
  ApplyNamesAndVoices(manager, part, true, applyVoices);
  if (applyVisibility) {
    // The new part's staves match the records by normal index; from the
    // last, so that a deletion does not renumber the staves still to come.
    for (int i = m_partList.GetCount() - 1; i >= 0; --i)
      if (CStaff* staff = staves->GetNormalStaff(i)) KeepOrDeleteStaff(manager, i, *staff);
    part.SetBarsParam0AndMeasureParams(manager, kSmNewBarSpacing, kSmNewStaffDistance,
                                       kSmNewStaffDistance);
    // The staff list is asked for after the deletions, so only the staves that stay get the line
    // distance.
    for (CStaff* staff : staves->GetStaves())
      staff->SetMeasureParamRange(manager, kSmNewLineDistance, 0, staves->GetSystemCount() - 1);
  }
  widths.Rescale(manager);
  manager.End();
  if (score) score->RelayoutParts(nullptr);
}
