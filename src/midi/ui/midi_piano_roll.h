#pragma once
// CMidiPianoRoll: one MIDI track as 128 key rows with a keyboard in the
// header, note bars as long as the notes and as thick as their velocity,
// program changes as triangles hanging in the ruler. Notes are moved, their
// start, end and velocity dragged with the left button, new notes drawn
// with the right one; the header keyboard sounds the keys.
#include <QComboBox>

#include "midi/ui/midi_grid_view.h"
#include "midi/viewmodels/midi_note_drag.h"

class CMidiPianoRoll : public CMidiViewBase, public CMidiPerTrackView {
  Q_OBJECT

 public:
  explicit CMidiPianoRoll(CNotevander4Doc* document, QWidget* parent = nullptr);
  ~CMidiPianoRoll() override;

  CMidiTrack* GetTrack() const override { return m_pTrack; }
  void SetTrack(CMidiTrack* track) override;
  void SetPart(CMidiPart* part) override;
  // The edits of score-linked tracks go back into the score through it;
  // without one such tracks are shown but not edited.
  void SetScoreWriteBack(IMidiScoreWriteBack* writeBack) { m_pWriteBack = writeBack; }
  // The voice (score) or channel new notes take.
  int32_t GetRecordVoice() const override { return m_recordChannel; }
  void SetRecordVoice(int32_t voice);
  // The record channel combo in the corner: the staff's four voices in
  // their colours, or the sixteen MIDI channels in theirs.
  QComboBox* GetRecordCombo() const { return m_pRecordCombo; }

  // Zooms vertically so that the track's keys (48 to 72 without notes)
  // fill the window.
  void FitToTrackKeys();
  int32_t GetDragKind() const { return m_timeDrag.kind; }
  int32_t GetLastPlayedKey() const { return m_lastPlayedKey; }
  // The key under a client point in the header (a black key's row in the
  // right quarter belongs to its white neighbours); -1 when none.
  int32_t KeyAtHeaderPoint(CPoint client) const;
  bool IsTracking() const override;
  void RecalcLayout() override;

  // The piano roll's commands (pages, clipboard, paste special, select all,
  // velocity and duration, program change, delete track, recording and
  // drum-kit arming); false for any other.
  bool OnCommand(uint32_t command);
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const;
  // A program change at the model's current time, at the start when no
  // position is set, unless the track has one exactly there; answers the
  // program change there (null in the sounding values or without a track).
  CMidiTrackEvent* InsertProgramChangeAtCurrentTime();
  // "Delete Track": the shown track goes (when its part allows it), and
  // with it the window.
  void DeleteShownTrack();

 protected:
  // The track's clipboard commands ask through the same dialogs as the
  // part's.
  bool AskPaste(CMidiPart& part, TMidiPasteChoice& choice) override {
    return CMidiViewBase::AskPaste(part, choice);
  }
  bool AskVelocityDuration(int32_t& velocityPercent, int32_t& durationPercent) override {
    return CMidiViewBase::AskVelocityDuration(velocityPercent, durationPercent);
  }
  std::string GetToolTipText(const CMidiRect& rect) const override;
  void UpdateTitle() override;
  void DrawFrame(CDC& dc) override;
  void DrawRows(CDC& dc) override;
  void DrawRow(CDC& dc, int32_t y1, int32_t y2, int32_t row) override;
  void UpdateHover(CPoint client) override;
  void OnAutoScrollTick(CPoint client) override;
  void LeaveShownTrackOrPart() override;
  void OnSnapCommand(int32_t command) override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CPianoRollCells& RollCells() const;
  bool CanEdit() const;
  void BeginNoteDrag(CPoint client);
  void MoveNoteDrag(CPoint client);
  // The velocity of the dragged note follows the pointer's height.
  void DragVelocity(CPoint client);
  // The dragged note goes to the key under the pointer; false when its
  // rectangle is gone after the change (the drag then ends).
  bool DragPitch(CPoint client);
  void BeginNewNote(CPoint client);
  void MoveNewNote(CPoint client);
  void EndNewNote();
  void PlayKey(int32_t key);
  void FillRecordCombo();
  int32_t KeyAtLogicalY(int32_t y) const;

  CMidiTrack* m_pTrack = nullptr;
  IMidiScoreWriteBack* m_pWriteBack = nullptr;
  int32_t m_newNoteKey = 0;
  CPoint m_velocityPoint;
  bool m_keyboardPlaying = false;
  int32_t m_lastPlayedKey = -1;
  int32_t m_recordChannel = 0;
  QComboBox* m_pRecordCombo = nullptr;
};
