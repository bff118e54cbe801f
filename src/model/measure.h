#pragma once
// One staff's portion of one bar. The measure knows its bar and its staff
// and carries the staff's layout distances there, its display flags and the
// page region recognition took it from. Its chunk list, clefs and key
// signature join it with the notation objects.
#include <cstdint>

#include "model/score_object.h"
#include "notation/recog_rect.h"

class COperationManager;
class CStaff;
class CSystem;

class CMeasure : public CScoreObject {
 public:
  // Parameters of GetParam / SetParam.
  enum Param { kParamTopDistance = 0, kParamBottomDistance = 1, kParamLineDistance = 2,
               kParamPositionWord = 3 };
  static constexpr int kParamCount = 4;
  static constexpr int32_t kDefaultTopDistance = 0x8ee;
  static constexpr int32_t kDefaultBottomDistance = 0x8ee;
  static constexpr int32_t kDefaultLineDistance = 0x261;
  static constexpr uint32_t kDefaultPositionWord = 0x87ff900;

  explicit CMeasure(ObjectId id);

  CSystem* GetBar() const { return m_pBar; }
  CStaff* GetStaff() const { return m_pStaff; }
  // Sets the bar and the shown flag (a bar filling itself).
  void SetBar(CSystem* bar, bool shown) {
    m_pBar = bar;
    m_shown = shown ? 1 : 0;
  }
  void SetStaff(CStaff* staff) { m_pStaff = staff; }
  // Index of the measure along its staff; -1 without a staff.
  int GetBarIndex() const;

  // Hangs a new measure into a bar and a staff at the bar's index and the
  // staff's index; the measure starts hidden.
  bool Attach(CSystem* bar, CStaff* staff);
  // Takes the measure out of its bar and its staff (their slots stay, empty),
  // appends it to the collector when given, and deletes it.
  void Remove(ScoreObjectList* collector);
  // Deletes the measure as an edit: with an undo history its values are
  // recorded first so that undo brings it back as it was; without one it
  // goes at once.
  void Delete(COperationManager& manager);
  // Empties the measure as an edit (its repeat-last sign included) and,
  // with hide, hides it.
  void ClearContent(COperationManager& manager, bool hide);

  // Gives the target, as an edit, this measure's distances (converted
  // between the sizes of a normal and an ossia staff) and position word;
  // with withState also its shown state and repeat-last sign.
  void CopyLayoutTo(CMeasure& target, COperationManager& manager, bool withState) const;

  int32_t GetParam(int param) const;
  void SetParam(int param, int32_t value);
  void SetParamUndoable(COperationManager& manager, int param, int32_t value);

  bool IsShown() const { return m_shown != 0; }
  void SetShown(bool shown) { m_shown = shown ? 1 : 0; }
  // Its own step "Show / hide measure".
  void ShowHide(COperationManager& manager, bool show);
  bool IsInLayout() const { return m_inLayout != 0; }
  void SetInLayout(bool value) { m_inLayout = value ? 1 : 0; }
  bool IsRepeatLast() const { return m_repeatLast != 0; }
  void SetRepeatLast(bool on) { m_repeatLast = on ? 1 : 0; }
  void SetRepeatLastUndoable(COperationManager& manager, bool on);
  bool IsWholeSelected() const { return m_wholeSelected != 0; }
  void SelectWhole() { m_wholeSelected = 1; }
  void DeselectWhole() { m_wholeSelected = 0; }

  const CRecogRect& GetRecogRect() const { return m_recogRect; }
  void SetRecogRect(const CRecogRect& rect) { m_recogRect = rect; }
  void SetRecogRectUndoable(COperationManager& manager, const CRecogRect& rect);

  // No notation objects are held yet: every measure is empty.
  bool IsEmpty() const { return true; }
  bool IsOnOssiaStaff() const;
  // The chunk with that id; none while measures hold no chunks.
  CScoreObject* FindChunkById(ObjectId id) const {
    (void)id;
    return nullptr;
  }

  // The copy mark follows the whole selection (and, with chunks, theirs).
  bool UpdateCopyMark() override {
    m_copyMark = m_wholeSelected;
    return m_copyMark != 0;
  }
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;
  // The chunks the measure owns (none yet); the measure itself is not
  // appended: whoever needs the measures walks the bars.
  void CollectObjects(ScoreObjectList& list) override { (void)list; }

 private:
  CSystem* m_pBar = nullptr;
  CStaff* m_pStaff = nullptr;
  int32_t m_topDistance = kDefaultTopDistance;
  int32_t m_bottomDistance = kDefaultBottomDistance;
  int32_t m_lineDistance = kDefaultLineDistance;
  uint32_t m_positionWord = kDefaultPositionWord;
  uint8_t m_shown = 1;
  uint8_t m_inLayout = 1;
  uint8_t m_repeatLast = 0;
  uint8_t m_wholeSelected = 0;
  CRecogRect m_recogRect;
};
