#pragma once
// The Transpose command: the sheet opens on the kept settings, the score's
// key and clef and the view's selection; on OK the settings are kept and the
// chosen bars and staves are transposed as one undoable step "Transpose".
// Notes the transposition cannot reach are left as they are and counted;
// the caller names their number after the step (NotesLeftMessage).
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/transpose_settings.h"

class CMeasure;
class COperationManager;
class CPart;
class IPropertiesOwner;

// What the command works on, as the view sees it.
struct TTransposeTarget {
  CPart* part = nullptr;
  int currentStaff = -1;             // index in the part; -1 none
  CMeasure* lineMeasure = nullptr;   // first measure of the current staff line
  std::vector<CMeasure*> selection;  // the selected measures, each once
};

// The window of the two pages; the command does not care how it looks.
class ITransposeSheet {
 public:
  virtual ~ITransposeSheet() = default;
  // Shows the pages on the forms; true for OK. staffNames: the "Part"
  // list's entries after "All Parts".
  virtual bool Run(CTransposeTypeForm& type, CTransposeRangeForm& range,
                   const std::vector<std::string>& staffNames) = 0;
};

namespace nv::transpose {

inline constexpr int kTransposeStep = 44184;
inline constexpr uint32_t kSheetCaption = 24609;

// The key (signed count) and clef kind the sheet starts from: those in
// force in the measure (key 0 and treble without one).
void ReadKeyAndClef(const CMeasure* measure, int32_t& key, int32_t& clef);
// What the user is told when notes were left unchanged.
std::string NotesLeftMessage(int32_t count);
// The "Part" choice the sheet suggests: the current staff + 1, 1 without one.
int DefaultPart(int currentStaff);
// The measures to transpose, staff by staff in bar order.
std::vector<CMeasure*> BuildRange(const TTransposeTarget& target, const CTransposeRangeForm& range);

}  // namespace nv::transpose

struct TTransposeOutcome {
  bool transposed = false;  // OK was pressed and the step ran
  int32_t notesLeft = 0;    // notes outside the engine's reach, left as they were
  // The chosen bars and staves held no measure: nothing could be changed.
  bool failed = false;
};

TTransposeOutcome RunTransposeCommand(COperationManager& manager, IPropertiesOwner& settings,
                                      const TTransposeTarget& target, ITransposeSheet& sheet);
