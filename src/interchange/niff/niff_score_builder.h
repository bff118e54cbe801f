#pragma once
// Builds the part a NIFF import adds to a score: one bar per NIFF system to
// begin with, split at the barlines, staves by staff ID, and the notation
// objects placed by horizontal offset. Offsets are score units from the left
// edge of the current NIFF system's staff. Every change goes through the
// import's operation manager inside one transaction, which the builder's
// Finish (or destructor) closes after tidying the part.
#include <cstdint>
#include <map>
#include <vector>

#include "interchange/niff/niff_read.h"
#include "model/score_types.h"

class CBarlineChunk;
class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;
class CTupletChunkData;

// Where an offset falls: the bar and its current staff's measure, and the
// measure position (0..0x8000).
struct TNiffPlace {
  CSystem* bar = nullptr;
  CMeasure* measure = nullptr;
  MeasurePos position = 0;
  explicit operator bool() const { return measure != nullptr; }
};

class CNiffScoreBuilder {
 public:
  // The import's limits: staff IDs at or beyond it are refused.
  static constexpr int kMaxStaves = 100;

  CNiffScoreBuilder(CScore& score, CPart& part, COperationManager& manager);
  ~CNiffScoreBuilder();
  CNiffScoreBuilder(const CNiffScoreBuilder&) = delete;
  CNiffScoreBuilder& operator=(const CNiffScoreBuilder&) = delete;

  COperationManager& Manager() const { return m_manager; }
  CPart& Part() const { return m_part; }

  // Structure.
  void NewSystemBar();
  // The staff of the index (made when missing) shows its measure in the
  // current bar with the line spacing of the rectangle; false for an index
  // beyond the limit.
  bool SetupStaff(int index, const TNiffRect& scaled);
  void SetSystemParams(int32_t leftIndent, int32_t rightOffset);
  void SetStaffDistances(int index, int32_t above, int32_t below);

  // Conversion state.
  int GetSystemIndex() const { return m_system; }
  void ResetSystems() { m_system = -1; }
  void NextSystem();
  int GetStaffIndex() const { return m_staff; }
  void SetStaffIndex(int index) { m_staff = index; }
  // The next staff whose measure is shown in the system's first bar; false
  // when none is left.
  bool NextStaff();
  // The recorded scaled rectangle of a staff of the current system (zero
  // when none).
  TNiffRect StaffRect(int index) const;

  // The bar and measure of the current staff for the offset; none beyond
  // the system's last bar.
  TNiffPlace FindPlace(int64_t x) const;
  CBarlineChunk* FindOrSplitBarline(int64_t x);
  CSystem* SystemFirstBar() const;

  // Closes the transaction after the finishing steps; runs once.
  void Finish();

  // Tuplets made so far, by NIFF ID (-1 for those without one).
  std::map<int, CTupletChunkData*>& Tuplets() { return m_tuplets; }

 private:
  CSystem* SystemEnd() const;
  CMeasure* CurrentMeasure(CSystem* bar) const;
  void HideNewMeasures(CStaff* staff);

  CScore& m_score;
  CPart& m_part;
  COperationManager& m_manager;
  CSystemManager& m_bars;
  std::vector<CSystem*> m_firstBars;
  std::vector<std::map<int, TNiffRect>> m_staffRects;
  int m_system = -1;
  int m_staff = -1;
  std::map<int, CTupletChunkData*> m_tuplets;
  bool m_finished = false;
};
