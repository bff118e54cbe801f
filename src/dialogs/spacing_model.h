#pragma once
// The Spacing dialog's model apart from its window: the distances of the
// current system line in the units the user works in, and the live preview
// that keeps one undo step "Change spacing" open while the dialog shows the
// line. Every change is applied again from the state in which the step
// began; OK or a move keeps the step, Cancel takes it back.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CScoreEditContext;
class CSystemManager;
class IPropertiesOwner;

// Shown units: tenths of an inch (914.4 per unit) or millimetres (360).
double SpacingUnitFactor(int32_t pageUnits);
inline double ShownSpacing(int32_t stored, double factor) {
  return stored / factor;
}
// Truncated toward zero.
int32_t StoredSpacing(double shown, double factor);
// Rounded as the dialog shows them: (x x scale + 0.5) truncated, divided back.
double RoundSpacing(double value, int scale);

// The spin controls: range of the spin position and its scale (position =
// shown value x scale).
struct TSpacingSpin {
  int spinId;
  int editId;
  int low;
  int high;
  int scale;
  const char* format;
};
enum TSpacingField { kSpacingTop, kSpacingBottom, kSpacingLine, kSpacingSystem, kSpacingOffset };
inline constexpr std::array<TSpacingSpin, 5> kSpacingSpins = {{
    {2061, 1152, 1, 1000, 10, "%.1lf"},
    {2062, 1153, 1, 1000, 10, "%.1lf"},
    {2063, 1154, 1, 1000, 100, "%.02f"},
    {2064, 1155, 1, 100, 10, "%.1lf"},
    {2065, 1156, -3200, 3200, 1, "%.0lf"},
}};
// A typed value kept inside its spin's range, so that a line distance of 0
// or a negative distance never reaches the layout.
double ClampSpacing(TSpacingField field, double shown);
// The spin's new position after a step of delta, kept in the range.
int StepSpacingSpin(TSpacingField field, int position, int delta);
std::string FormatSpacing(TSpacingField field, double shown);

class CSpacingSession {
 public:
  struct TStaffDistances {
    int staffIndex = 0;
    int32_t top = 0, bottom = 0, line = 0;  // stored
  };

  // Null settings: the program's options.
  explicit CSpacingSession(CScoreEditContext& editor, IPropertiesOwner* settings = nullptr);
  // A step still open is taken back.
  ~CSpacingSession();
  CSpacingSession(const CSpacingSession&) = delete;
  CSpacingSession& operator=(const CSpacingSession&) = delete;

  // Opens the step "Change spacing" and reads the current line.
  void Refresh();
  double GetFactor() const { return m_factor; }
  const std::vector<TStaffDistances>& GetRows() const { return m_rows; }
  // The row texts of the list: "n.\tname\tabbr\ttop\tbottom\tline".
  std::vector<std::string> RowTexts() const;
  // The shown values of the line; the two edits of the dialog.
  double systemSpacing = 0.0;
  double topOffset = 0.0;

  // A row's shown distances typed in (clamped to their ranges); -1 edits
  // none. Then applied.
  void EditRow(int row, double top, double bottom, double line);
  // Applies the shown values from the beginning of the step; with following
  // to the end of the part.
  void Apply(bool following);
  // "Copy": to the following systems (next) or to all systems of the part;
  // the step is kept and a new one opened.
  void CopyTo(bool allSystems);
  // Keeps the step (OK, a move).
  void Commit();
  // Takes the step back (Cancel).
  void Cancel();
  bool IsOpen() const { return m_open; }

 private:
  CSystemManager* Bars() const;

  CScoreEditContext& m_editor;
  double m_factor = 914.4;
  std::vector<TStaffDistances> m_rows;
  int m_editedRow = -1;
  std::array<double, 3> m_edited{};
  int m_firstBar = -1;
  int m_lastBar = -1;
  bool m_open = false;
};
