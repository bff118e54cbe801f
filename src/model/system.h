#pragma once
// One bar of a part across all of the part's staves (not a line of music):
// one measure per staff, the barlines it shares with its neighbours, its
// width, layout parameters, multi-measure-rest count and place in the part.
// The time signature in effect, timing, paste and the bar-wide edits of
// notation join it with the notation objects.
#include <array>
#include <cstdint>
#include <vector>

#include "model/score_object.h"

class CBarlineChunk;
class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CStaff;
class CSystemManager;

class CSystem : public CScoreObject {
 public:
  static constexpr int32_t kDefaultWidth = 21336;
  static constexpr int32_t kDefaultStartTempo = 120;
  // Layout parameters 0 to 5; 5 is the nominal-length flag.
  static constexpr int kParamCount = 6;
  static constexpr int kParamNominalLength = 5;

  // A bar read from a file; its slots come with its body.
  explicit CSystem(ObjectId id) : CSystem(id, 0, nullptr, 0) {}
  CSystem(ObjectId id, int staffCount, CSystemManager* manager, int index);
  // Detaches from both barlines (a barline left without bars deletes
  // itself) and deletes the measures.
  ~CSystem() override;

  CSystemManager* GetSystemManager() const { return m_pManager; }
  void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
  CPart* GetPart() const;
  CScore* GetScore() const;
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }
  // Through the shared barlines, else by index; null at the ends.
  CSystem* GetNextSystem() const;
  CSystem* GetPrevSystem() const;

  // --- Measures, one slot per staff
  int GetSlotCount() const { return static_cast<int>(m_measures.size()); }
  // Null for an empty slot or an index out of range.
  CMeasure* GetMeasure(int staffIndex) const;
  // Stores the measure in the slot (growing the list when needed) and makes
  // this bar its bar.
  void SetMeasure(int staffIndex, CMeasure* measure);
  // Empties the slot; answers what it held.
  CMeasure* TakeMeasure(int staffIndex);
  // Staff index of the measure; -1 when absent.
  int FindMeasure(const CMeasure* measure) const;
  // The measure with that id (and its slot); null and the slot count when
  // absent.
  CMeasure* FindMeasureById(ObjectId id, int* index = nullptr) const;
  // After the staves were reordered: every measure goes to the slot of its
  // staff in the new order. A measure whose staff is not in the list can
  // belong nowhere and is deleted.
  void ReorderMeasures(const std::vector<CStaff*>& staves);
  // Fills a bar made by the system manager: a new shown measure with a
  // fresh id for every staff, inserted into the staff at this bar's index.
  void InitFromStaves(CSystemManager* manager, const std::vector<CStaff*>& staves, int index,
                      int32_t width);
  // The same for the first bar of a one-staff part, with the measure's id.
  void InitSingleStaff(CSystemManager* manager, CStaff* staff, ObjectId measureId,
                       int32_t width);

  // --- Barlines
  CBarlineChunk* GetBarline(bool start) const { return start ? m_pStartBarline : m_pEndBarline; }
  // Sets the pointer only; the barline keeps its own links.
  void SetBarline(bool start, CBarlineChunk* barline) {
    (start ? m_pStartBarline : m_pEndBarline) = barline;
  }

  // --- Width, parameters and counts
  int32_t GetStoredWidth() const { return m_storedWidth; }
  int32_t GetCurrentWidth() const { return m_currentWidth; }
  // Stored and current width; at least 1.
  void SetWidth(int32_t width);
  void ResizeUndoable(COperationManager& manager, int32_t width);
  int32_t GetParam(int index) const;
  void SetParam(int index, int32_t value);
  void SetParamUndoable(COperationManager& manager, int index, int32_t value);
  // Bars this bar stands for as a multi-measure rest; 0 and 1 both mean an
  // ordinary bar.
  int32_t GetMeasureCount() const { return m_multiRestCount; }
  // Stores the count and renumbers the part's bars.
  void SetMeasureCount(int32_t count);
  int32_t GetStartTempo() const { return m_startTempo; }
  void SetStartTempo(int32_t tempo) { m_startTempo = tempo; }

  // --- Removal
  // Takes the bar out of its part (keepRightBarline: its start barline goes
  // with it, else its end barline), appends it with its measures to the
  // collector when given, and deletes it.
  void Remove(bool keepRightBarline, ScoreObjectList* collector);
  // Deletes the bar as an edit: its values are recorded first so that undo
  // brings it back as it was.
  void Delete(COperationManager& manager);
  // Records, with undo, the width and the barlines' values, and deletes the
  // measures' content.
  void ClearForDelete(COperationManager& manager);

  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  // Every measure's collect, then the bar itself.
  void CollectObjects(ScoreObjectList& list) override;
  void WriteBody(CVazWriter& writer) const override;
  // The record, then the measures' records in staff order.
  void Write(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

 private:
  int32_t m_multiRestCount = 0;
  int m_index;
  int32_t m_startTempo = kDefaultStartTempo;
  CSystemManager* m_pManager;
  std::vector<CMeasure*> m_measures;
  int32_t m_storedWidth = kDefaultWidth;
  int32_t m_currentWidth = kDefaultWidth;
  // Layout parameters 0 to 4.
  std::array<int32_t, kParamCount - 1> m_params{};
  uint8_t m_nominalLength = 1;
  CBarlineChunk* m_pStartBarline = nullptr;
  CBarlineChunk* m_pEndBarline = nullptr;
};
