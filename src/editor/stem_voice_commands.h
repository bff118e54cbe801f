#pragma once
// The "Special" commands over the selected objects of the current part,
// automatic beaming and spacing of the selected measures and of what an
// edit touched, the Voice-mode click and the stem side of the insert
// cursor. Each command is one undo step.
#include <cstdint>

class CChunk;
class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CSystem;

// What the commands tell the user; the score view shows it in a message
// box with OK owned by the main window.
class IEditMessageHost {
 public:
  virtual ~IEditMessageHost() = default;
  virtual void ShowMessage(uint32_t stringId) = 0;
};

// The selection commands, by menu command id: beam notes, flip stems,
// split voices, vertical alignment, swap stems, half-beam direction, delete
// articulations and default voices. False for any other id.
bool IsStemCommand(int32_t commandId);
// Runs one as its step over the part's selected objects and lays the part
// out again as the command needs; false for an id that is none of them.
bool RunStemCommand(COperationManager& manager, CPart& part, int32_t commandId);

// "Apply auto beaming" / "Apply auto spacing" over the selected measures of
// every part; without any the host says "Please select measures first."
// (the empty step is discarded). All parts are laid out again either way.
// Answers whether any measure was treated.
bool ApplyAutoBeamsCommand(COperationManager& manager, CScore& score, IEditMessageHost& host);
bool ApplyAutoSpacingCommand(COperationManager& manager, CScore& score, IEditMessageHost& host);

// What an edit that changed a measure's rhythm runs inside its step while
// the automatic modes of the edit-mode word are on; for a bar split in two
// the same for both bars.
void RunRhythmFollowUps(COperationManager& manager, CMeasure& measure, uint32_t modeWord);
void RunBarSplitFollowUps(COperationManager& manager, CSystem& left, CSystem& right,
                          uint32_t modeWord);

// The Voice-mode click on a chunk: it moves to the voice (1-4) as step
// "Change voice". Refused, without a step, for a stem or rest whose event
// holds another chunk in that voice. Answers whether it moved.
bool SetObjectVoice(COperationManager& manager, CChunk& chunk, int voice);

// The stem side of the insert cursor for the pitch word under the pointer:
// a stem-down note above the middle line, stem-up on or below it, the other
// way round with the stem-flip bit. Nothing while the hand or zoom mode is
// on. Answers whether the mode word changed.
bool TrackStemSide(uint32_t& modeWord, uint32_t pitchWord);
