/*
 * Turns the view's selection into the sheet's starting values, and the sheet's answers into a list
 * of measures and one run of CTransposeJob. RunTransposeCommand loads the settings, finds the
 * measure to start from and hands the type and range forms to the sheet by reference, so the
 * answers are read back from the same objects. After OK it clamps and saves the settings, lets
 * BuildRange collect the measures and runs the job between Begin and End. Without a system
 * manager, or when the sheet is cancelled, it returns before saving settings or starting the step.
 */
#include "dialogs/transpose_command.h"

#include <algorithm>

#include "dialogs/transpose_job.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv::transpose {

void ReadKeyAndClef(const CMeasure* measure, int32_t& key, int32_t& clef) {
  key = 0;
  clef = CClefChunk::kTreble;
  if (!measure) return;
  if (const CKeySignatureChunk* signature = measure->GetKeySignature())
    key = signature->GetMidiKey();
  if (const CClefChunk* inForce = measure->GetClefAt(0)) clef = inForce->GetKind();
}

std::string NotesLeftMessage(int32_t count) {
  return nv::FormatPrintf(nv::LoadResString(IDS_TRANSPOSE_NOTES_LEFT).c_str(),
                          static_cast<int>(count));
}

// Staffs count from 0 but part choices from 1, because 0 stands for all parts: staff 2 suggests
// part 3.
int DefaultPart(int currentStaff) {
  return currentStaff >= 0 ? currentStaff + 1 : 1;
}

std::vector<CMeasure*> BuildRange(const TTransposeTarget& target,
                                  const CTransposeRangeForm& range) {
  std::vector<CMeasure*> out;
  const CSystemManager* manager = target.part ? target.part->GetSystemManager() : nullptr;
  if (!manager) return out;
  const int part = range.GetPart();
  // Part 0 lets every measure through, part 3 only those of staff index 2. A measure without a
  // staff matches no single part.
  const auto chosenStaff = [&](const CMeasure* measure) {
    return part == 0 || (measure->GetStaff() && measure->GetStaff()->GetIndex() == part - 1);
  };
  if (range.GetRange() == CTransposeRangeForm::kSelectedArea) {
    for (CMeasure* measure : target.selection)
      if (measure && chosenStaff(measure)) out.push_back(measure);
    // The job carries the key from one measure to the next and compares neighbours in this list,
    // so a selection made in any order is put in staff order, then bar order. A measure without a
    // staff sorts as staff 0.
    std::stable_sort(out.begin(), out.end(), [](const CMeasure* a, const CMeasure* b) {
      const int staffA = a->GetStaff() ? a->GetStaff()->GetIndex() : 0;
      const int staffB = b->GetStaff() ? b->GetStaff()->GetIndex() : 0;
      return staffA != staffB ? staffA < staffB : a->GetBarIndex() < b->GetBarIndex();
    });
    return out;
  }
  // The form counts bars from 1, this loop from 0 with both ends included. Bars 3 to 9 of a
  // six-bar score become 2 to 5; a first bar past the end leaves the loop empty.
  int first = 0, last = manager->GetSystemCount() - 1;
  if (range.GetRange() == CTransposeRangeForm::kMeasure) {
    first = std::max(range.GetFirstBar() - 1, 0);
    last = std::min(range.GetLastBar() - 1, last);
  }
  for (int staff = 0; staff < manager->GetStaffCount(); ++staff) {
    if (part != 0 && staff != part - 1) continue;
    for (int bar = first; bar <= last; ++bar)
      if (const CSystem* system = manager->GetSystem(bar))
        if (CMeasure* measure = system->GetMeasure(staff)) out.push_back(measure);
  }
  return out;
}

}  // namespace nv::transpose

using namespace nv::transpose;

TTransposeOutcome RunTransposeCommand(COperationManager& manager, IPropertiesOwner& settings,
                                      const TTransposeTarget& target, ITransposeSheet& sheet) {
  TTransposeOutcome outcome;
  const CSystemManager* parts = target.part ? target.part->GetSystemManager() : nullptr;
  if (!parts) return outcome;
  TTransposeSettings kept;
  kept.Load(settings);

  // The sheet starts from the first selected bar, else the current line,
  // else the part's first measure.
  const CMeasure* start = target.lineMeasure;
  // Bars count from 1 here, so 0 can mean that nothing is selected. Selected bar indexes 4, 2 and
  // 6 give first 3, last 7 and the measure at index 2 as the start.
  int firstSelected = 0, lastSelected = 0;
  for (const CMeasure* measure : target.selection) {
    if (!measure) continue;
    const int bar = measure->GetBarIndex() + 1;
    if (firstSelected == 0 || bar < firstSelected) {
      firstSelected = bar;
      start = measure;
    }
    lastSelected = std::max(lastSelected, bar);
  }
  if (!start) start = parts->GetFirstMeasure(true);
  int32_t key = 0, clef = 0;
  ReadKeyAndClef(start, key, clef);

  CTransposeTypeForm type(kept, key, clef);
  CTransposeRangeForm range(parts->GetSystemCount(), firstSelected > 0, firstSelected,
                            lastSelected);
  range.SetChangeType(type.GetChangeType());
  std::vector<std::string> staffNames;
  for (int staff = 0; staff < parts->GetStaffCount(); ++staff)
    staffNames.push_back(parts->GetStaff(staff)->GetDisplayName());
  range.SetPart(type.Open(DefaultPart(target.currentStaff)));
  if (!sheet.Run(type, range, staffNames)) return outcome;

  TTransposeSettings& chosen = type.Settings();
  chosen.Clamp();
  chosen.Save(settings);
  TTransposeJobOptions options;
  options.initialKey = type.GetInitialKey();
  options.newKey = type.GetKey();
  // Choice 0 becomes -1, which the job reads as no voice filter; choice 1 becomes voice 0.
  options.voiceFilter = range.GetVoice() - 1;
  options.adjustStems = chosen.adjustStems;
  options.moveRests = chosen.moveRests;
  options.transposeSymbols = chosen.transposeSymbols;
  options.changeType = chosen.changeType;
  options.strategy = chosen.strategy;
  options.initialClef = type.GetInitialClef();
  std::vector<CMeasure*> measures = BuildRange(target, range);
  // Must be read before the list is moved into the job.
  outcome.failed = measures.empty();
  CTransposeJob job(std::move(measures), options);

  // What value and move mean depends on the change type: half steps and direction, clef kind and
  // octaves, or key difference and direction. Going from one flat to two sharps gives the value 2
  // - (-1) = 3.
  int32_t value = chosen.halfSteps, move = chosen.moveDirection;
  if (chosen.changeType == kTransposeClef) {
    value = type.GetClef();
    move = chosen.octaves;
  } else if (chosen.changeType == kTransposeKey) {
    value = type.GetKey() - type.GetInitialKey();
  }
  manager.Begin(kTransposeStep);
  outcome.notesLeft = job.TransposeScore(manager, value, move, chosen.askForNewChord);
  manager.End();
  outcome.transposed = true;
  return outcome;
}
