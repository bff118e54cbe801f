/*
 * Runs edits on the selected objects and measures, each as one undo step, and keeps two automatic
 * behaviours in line with the edit-mode word. Menu ids are looked up in a table whose entry
 * supplies the step name, the part method and the number of layout passes. The score-wide beaming
 * and spacing commands share one helper that differs by the member function passed to it. The
 * follow-up functions open no step, so they must be called while the caller's step is open. The
 * voice and stem-side functions answer false when they changed nothing, so a caller can skip its
 * own refresh.
 */
#include "editor/stem_voice_commands.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/measure_layout.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/measure_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

namespace {
struct TStemCommand {
  int32_t commandId;
  uint32_t stepName;
  void (*run)(CPart&, COperationManager&);
  // Times the part is laid out again afterwards.
  int relayouts;
};

// The array size must match the number of entries: a missing one would be zero-filled, so id 0
// would be found with a null run pointer.
constexpr std::array<TStemCommand, 8> kStemCommands{{
    {32776, IDS_BEAM_NOTES, [](CPart& p, COperationManager& m) { p.BeamSelectedNotes(m); }, 2},
    {32837, IDS_FLIP_SELECTED_STEMS, [](CPart& p, COperationManager& m) { p.FlipSelectedStems(m); },
     1},
    {32936, IDS_SPLIT_VOICES, [](CPart& p, COperationManager& m) { p.SplitSelectedVoices(m); }, 0},
    {32901, IDS_VERTICAL_ALIGNMENT, [](CPart& p, COperationManager& m) { p.AlignSelectedStems(m); },
     0},
    {63502, IDS_SWAP_STEMS, [](CPart& p, COperationManager& m) { p.SwapSelectedStems(m); }, 0},
    {63547, IDS_HALF_BEAM_DIRECTION,
     [](CPart& p, COperationManager& m) { p.ToggleSelectedHalfBeams(m); }, 0},
    {32900, IDS_DELETE_SELECTED_ARTICULATIONS,
     [](CPart& p, COperationManager& m) { p.DeleteSelectedArticulations(m); }, 0},
    {32892, IDS_DEFAULT_VOICES, [](CPart& p, COperationManager& m) { p.SetDefaultVoices(m); }, 0},
}};

const TStemCommand* FindStemCommand(int32_t commandId) {
  const auto found =
      std::find_if(kStemCommands.begin(), kStemCommands.end(),
                   [commandId](const TStemCommand& c) { return c.commandId == commandId; });
  return found == kStemCommands.end() ? nullptr : &*found;
}

// Unlike RunStemCommand, the layout passes run here before End, so they belong to the open step.
// They also run when nothing was treated.
bool ApplyToSelection(COperationManager& manager, CScore& score, IEditMessageHost& host,
                      uint32_t stepName, bool (CScore::*apply)(COperationManager&)) {
  manager.Begin(stepName);
  const bool any = (score.*apply)(manager);
  if (!any) host.ShowMessage(IDS_SELECT_MEASURES_FIRST);
  for (int pass = 0; pass < 2; ++pass) score.RelayoutParts(nullptr);
  manager.End();
  return any;
}

// The middle staff line's pitch word: a word below the one just above it
// lies on or under the middle line.
constexpr uint32_t kAboveMiddleLine = 0x88005;
}  // namespace

bool IsStemCommand(int32_t commandId) {
  return FindStemCommand(commandId) != nullptr;
}

bool RunStemCommand(COperationManager& manager, CPart& part, int32_t commandId) {
  const TStemCommand* command = FindStemCommand(commandId);
  if (!command) return false;
  manager.Begin(command->stepName);
  // The step ends before the layout passes below, and the answer is true even when the selection
  // gave the command nothing to do.
  command->run(part, manager);
  manager.End();
  for (int pass = 0; pass < command->relayouts; ++pass) part.Relayout();
  return true;
}

bool ApplyAutoBeamsCommand(COperationManager& manager, CScore& score, IEditMessageHost& host) {
  return ApplyToSelection(manager, score, host, IDS_APPLY_AUTO_BEAMS, &CScore::ApplyAutoBeams);
}

bool ApplyAutoSpacingCommand(COperationManager& manager, CScore& score, IEditMessageHost& host) {
  return ApplyToSelection(manager, score, host, IDS_APPLY_AUTO_SPACE, &CScore::ApplyAutoSpacing);
}

void RunRhythmFollowUps(COperationManager& manager, CMeasure& measure, uint32_t modeWord) {
  // Beaming goes before spacing, so the staff pass works on the new beams. A measure without a bar
  // is still beamed, but not spaced.
  if (modeWord & nv::edit_mode::kAutoBeaming) TMeasureLayout::Refresh(measure, manager);
  if (CSystem* bar = measure.GetBar(); bar && (modeWord & nv::edit_mode::kAutoSpacing))
    TMeasureLayout::RunStaffPass(*bar, manager);
}

void RunBarSplitFollowUps(COperationManager& manager, CSystem& left, CSystem& right,
                          uint32_t modeWord) {
  for (CSystem* bar : {&left, &right}) {
    if (modeWord & nv::edit_mode::kAutoBeaming) bar->AutoBeamMeasures(manager);
    if (modeWord & nv::edit_mode::kAutoSpacing) TMeasureLayout::RunStaffPass(*bar, manager);
  }
}

bool SetObjectVoice(COperationManager& manager, CChunk& chunk, int voice) {
  // Voices count from 1 and slots from 0: voice 1 becomes slot 0, while voice 0 gives -1 and is
  // refused.
  const int32_t slot = voice - 1;
  if (slot < 0 || slot >= CVerticalEventChunk::kVoiceCount) return false;
  // A chunk of neither type leaves measure null; it still gets its voice, without the invalidation
  // and timing steps.
  auto* durationChunk = dynamic_cast<CDurationChunk*>(&chunk);
  auto* measureChunk = dynamic_cast<CMeasureChunk*>(&chunk);
  CMeasure* measure = durationChunk  ? durationChunk->GetMeasure()
                      : measureChunk ? measureChunk->GetMeasure()
                                     : nullptr;
  if (durationChunk) {
    // Moving into a taken slot would push the other chunk out of it.
    const CVerticalEventChunk* ve = durationChunk->GetVe();
    const CDurationChunk* holder = ve ? ve->GetVoiceChunk(slot) : nullptr;
    // A stem or rest without an event is refused too. One that already holds the slot passes and
    // makes a step.
    if (!ve || (holder && holder != durationChunk)) return false;
  }
  manager.Begin(IDS_CHANGE_VOICE);
  chunk.SetVoiceWithUndo(manager, slot);
  // Stems and rests change what their events hold.
  if (durationChunk && measure) measure->Invalidate(manager, false, false);
  manager.End();
  // Timings are recomputed after the step has ended, and are not part of it.
  if (CSystemManager* bars = measure ? measure->GetSystemManager() : nullptr)
    bars->RecomputeTimings();
  return true;
}

bool TrackStemSide(uint32_t& modeWord, uint32_t pitchWord) {
  using namespace nv::edit_mode;
  if (modeWord & (kHand | kZoom)) return false;
  // Without the flip bit, word 0x88004 is low and clears the cursor bit, while 0x88005 is not low
  // and sets it. With the flip bit both results swap.
  const bool low = pitchWord < kAboveMiddleLine;
  const bool flipped = (modeWord & kStemFlip) != 0;
  const uint32_t updated =
      flipped == low ? (modeWord | kStemFlipCursor) : (modeWord & ~kStemFlipCursor);
  if (updated == modeWord) return false;
  modeWord = updated;
  return true;
}
