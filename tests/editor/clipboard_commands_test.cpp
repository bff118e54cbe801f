// The Edit-menu commands on the selection, the clipboard pastes at a barline
// and at a position, the Nudge move and the visibility toggle: each one undo
// step under its own name, none when it changes nothing.
#include "editor/clipboard_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor_command_fixture.h"
#include "model/measure_layout.h"
#include "model/score_clipboard.h"
#include "notation/clef_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/text_chunk.h"

namespace {

using nv::test::AddChord;
using nv::test::AddClef;
using Fixture = nv::test::EditorCommandTest;

constexpr int32_t kClipboardQuarter = 4;
constexpr uint32_t kClipboardFollowUps = nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing;

// One part of two staves and four bars; bar 1 holds two chords on the first
// staff, selected, and a hidden clef on the second.
class ClipboardCommands : public Fixture {
 public:
  ClipboardCommands() {
    part = MakePart(2, {21000, 21000, 21000, 21000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    first = AddChord(direct, Measure(1), 0, 0, kClipboardQuarter, {{2}, {4}});
    second = AddChord(direct, Measure(1), 0x4000, 0, kClipboardQuarter, {{5}});
    hiddenClef = AddClef(Measure(1, 1), 0x2000, CClefChunk::kBass, /*hidden=*/true);
    RelayoutAll();
    Reselect();
  }
  // Undo brings deleted objects back as new ones: the stems are found again
  // and selected.
  void Reselect() {
    std::vector<CStemChunk*> stems;
    for (CMeasureChunk* chunk : Measure(1).GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk))
        if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(0))) stems.push_back(stem);
    ASSERT_EQ(stems.size(), 2u);
    first = stems[0];
    second = stems[1];
    first->Select();
    second->Select();
  }
  CMeasure& Measure(int bar, int staff = 0) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CSystem& Bar(int bar) { return *part->GetSystemManager()->GetSystem(bar); }
  size_t CountEvents(int bar) {
    size_t events = 0;
    for (const CMeasureChunk* chunk : Measure(bar).GetChunks())
      events += chunk->GetTag() == tags::kVerticalEvent ? 1 : 0;
    return events;
  }

  CPart* part = nullptr;
  CStemChunk* first = nullptr;
  CStemChunk* second = nullptr;
  CClefChunk* hiddenClef = nullptr;
  CScoreClipboard clipboard;
};

TEST_F(ClipboardCommands, EachEditIsOneNamedStep) {
  ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
  using Edit = nv::test::TNamedEdit<ClipboardCommands>;
  const std::vector<Edit> edits = {
      {"delete", "Delete selection",
       [](ClipboardCommands& t) { DeleteSelectionCommand(t.manager(), t.score()); }},
      {"cut", "Delete selection",
       [](ClipboardCommands& t) { CutSelectionCommand(t.manager(), t.score(), t.clipboard); }},
      {"paste at a bar's start barline", "Paste",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(PasteAtBarline(t.manager(), t.clipboard, *t.Bar(3).GetBarline(true), false));
       }},
      {"paste at the part's last barline", "Paste",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(PasteAtBarline(t.manager(), t.clipboard, *t.Bar(3).GetBarline(false), false));
       }},
      {"paste at a position", "Paste",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(
             PasteAtMeasurePosition(t.manager(), t.clipboard, t.Measure(2), 0x2000, true, 0));
       }},
      {"paste at a position, beamed and spaced", "Paste",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(PasteAtMeasurePosition(t.manager(), t.clipboard, t.Measure(2), 0x6000, false,
                                            kClipboardFollowUps));
       }},
      {"nudge", "Edit object's shape and position",
       [](ClipboardCommands& t) { NudgeSelectionCommand(t.manager(), *t.part, 0x800, 1); }},
      {"show a hidden clef", "Change chunk visibility",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(ToggleChunkVisibility(t.manager(), *t.hiddenClef));
         EXPECT_FALSE(t.hiddenClef->IsHidden());
       }},
      {"hide a note's stem", "Change chunk visibility",
       [](ClipboardCommands& t) {
         EXPECT_TRUE(ToggleChunkVisibility(t.manager(), *t.first->GetNotes()[0]));
         EXPECT_TRUE(t.first->IsHidden());
       }},
  };
  for (const Edit& e : edits)
    CheckNamedStep(e.name, e.step, [&] {
      Reselect();
      e.edit(*this);
    });
}

TEST_F(ClipboardCommands, PastesLandWhereTheTargetSays) {
  ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
  clipboard.SetShowDialog(false);
  // The last barline starts no bar: the bars go after the last one.
  PasteAtBarline(manager(), clipboard, *Bar(3).GetBarline(false), false);
  ASSERT_EQ(part->GetSystemManager()->GetSystemCount(), 5);
  EXPECT_EQ(CountEvents(4), 2u);
  PasteAtMeasurePosition(manager(), clipboard, Measure(2), 0x2000, false, 0);
  ASSERT_EQ(CountEvents(2), 2u);
  EXPECT_EQ(Measure(2).GetChunks().front()->GetPosition(), 0x2000);
}

// Pasted late in a bar, the notes are not left squeezed there: with
// automatic spacing the bars that took them are spaced as after notes
// entered one by one, which spacing them again does not change.
TEST_F(ClipboardCommands, APasteLateInABarIsSpacedWithAutomaticSpacing) {
  ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
  const auto positions = [&](int bar) {
    std::vector<MeasurePos> at;
    for (const CMeasureChunk* chunk : Measure(bar).GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent) at.push_back(chunk->GetPosition());
    return at;
  };
  PasteAtMeasurePosition(manager(), clipboard, Measure(2), 0x3000, false, 0);
  EXPECT_EQ(positions(2), (std::vector<MeasurePos>{0x3000, 0x7000}));
  ASSERT_TRUE(doc.GetUndoHistory().Undo());

  PasteAtMeasurePosition(manager(), clipboard, Measure(2), 0x3000, false, kClipboardFollowUps);
  const std::vector<MeasurePos> spaced = positions(2);
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_LT(spaced.front(), 0x3000);
  manager().Begin(1);
  TMeasureLayout::RunStaffPass(Bar(2), manager());
  manager().End();
  EXPECT_EQ(positions(2), spaced);
}

// A position paste joins a pasted voice to the chord standing where it
// lands (closer than a note head), compared where the paste puts it, before
// any spacing; a head or more away, or beside another pasted event (they
// stood apart in the copy), it stays an event of its own. Undo takes the
// joined voice out again.
TEST_F(ClipboardCommands, APositionPasteJoinsTheChordWhereItLands) {
  first->Deselect();
  second->Deselect();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  AddChord(direct, Measure(0), 0x2000, 0, kClipboardQuarter, {{6}});
  const auto copyChordsAt = [&](std::initializer_list<std::pair<int, MeasurePos>> chords) {
    std::vector<CStemChunk*> stems;
    for (const auto& [bar, position] : chords)
      stems.push_back(AddChord(direct, Measure(bar), position, 0, kClipboardQuarter, {{3}}));
    RelayoutAll();
    for (CStemChunk* stem : stems) stem->Select();
    ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
    for (CStemChunk* stem : stems) stem->DeleteWithUndo(direct);
  };
  const auto voicesAt = [&](int bar) {
    std::vector<int> voices;
    for (const CMeasureChunk* chunk : Measure(bar).GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent)
        voices.push_back(static_cast<const CVerticalEventChunk*>(chunk)->CountVoices(false));
    return voices;
  };
  const struct {
    const char* what;
    std::initializer_list<std::pair<int, MeasurePos>> copied;
    MeasurePos at;
    uint32_t modeWord;
    std::vector<int> voices;  // per event of bar 0 after the paste
  } cases[] = {
      {"onto the chord", {{3, 0x1000}}, 0x2000, 0, {2}},
      {"a little beside it", {{3, 0x1000}}, 0x2080, 0, {2}},
      {"a little beside it, then spaced", {{3, 0x1000}}, 0x2080, kClipboardFollowUps, {2}},
      {"well beside it", {{3, 0x1000}}, 0x3000, 0, {1, 1}},
      {"two pasted chords close together", {{2, 0x7C00}, {3, 0x10}}, 0x400, 0, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    copyChordsAt(c.copied);
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    ASSERT_TRUE(PasteAtMeasurePosition(manager(), clipboard, Measure(0), c.at, false, c.modeWord));
    EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
    EXPECT_EQ(voicesAt(0), c.voices);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(voicesAt(0), (std::vector<int>{1}));
  }
}

// A position paste keeps what the notes sound where they land: a head
// sharpened only by an earlier sharp of its bar is spelled with a sign of
// its own in a bar without one, and keeps none after a sharp on its step.
TEST_F(ClipboardCommands, APositionPasteKeepsWhatTheNotesSound) {
  first->Deselect();
  second->Deselect();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  constexpr uint8_t kSharp = 0x80;
  AddChord(direct, Measure(3), 0, 0, kClipboardQuarter, {{3, kSharp}});
  CStemChunk* sharpened = AddChord(direct, Measure(3), 0x4000, 0, kClipboardQuarter, {{3}});
  AddChord(direct, Measure(2), 0, 0, kClipboardQuarter, {{3, kSharp}});
  RelayoutAll();
  const int32_t key = sharpened->GetNotes()[0]->GetSoundingKey();
  ASSERT_EQ(sharpened->GetNotes()[0]->GetAccidental(), 0);
  sharpened->Select();
  ASSERT_TRUE(CopySelectionToClipboard(score(), clipboard));
  sharpened->Deselect();
  const auto headAt = [&](int bar, MeasurePos position) -> const CNoteChunk* {
    for (const CMeasureChunk* chunk : Measure(bar).GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent && chunk->GetPosition() == position)
        if (auto* stem = dynamic_cast<const CStemChunk*>(
                static_cast<const CVerticalEventChunk*>(chunk)->GetVoiceChunk(0)))
          return stem->GetNotes().empty() ? nullptr : stem->GetNotes()[0];
    return nullptr;
  };
  const struct {
    const char* what;
    int bar;
    bool signWritten;
  } cases[] = {
      {"into a bar without a sharp", 0, true},
      {"after a sharp on its step", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PasteAtMeasurePosition(manager(), clipboard, Measure(c.bar), 0x6000, false, 0));
    const CNoteChunk* pasted = headAt(c.bar, 0x6000);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetSoundingKey(), key);
    EXPECT_EQ(pasted->GetAccidental() != 0, c.signWritten);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(ClipboardCommands, CommandsThatChangeNothingLeaveNoStep) {
  first->Deselect();
  second->Deselect();
  ASSERT_FALSE(CopySelectionToClipboard(score(), clipboard));
  EXPECT_FALSE(clipboard.HasContent());
  DeleteSelectionCommand(manager(), score());
  EXPECT_FALSE(PasteAtMeasurePosition(manager(), clipboard, Measure(2), 0, false, 0));
  EXPECT_FALSE(PasteAtBarline(manager(), clipboard, *Bar(2).GetBarline(true), false));
  // An event is none of the objects a click shows or hides.
  EXPECT_FALSE(ToggleChunkVisibility(manager(), *Measure(1).GetChunks().front()));
  EXPECT_EQ(CountSteps(), 0);

  // A copy with objects of two parts marked takes nothing either.
  first->Select();
  CPart* other = MakePart(1, {21000});
  AddClef(*other->GetSystemManager()->GetSystem(0)->GetMeasure(0), 0, CClefChunk::kBass)->Select();
  EXPECT_FALSE(CopySelectionToClipboard(score(), clipboard));
  EXPECT_FALSE(clipboard.HasContent());
}

}  // namespace
