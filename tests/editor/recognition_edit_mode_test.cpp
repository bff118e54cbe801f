// Recognition writes ties and slurs into its page score through the score
// builder's own calls: the editor's mode words (the palettes' mode and the
// saved mode of the toggling modes) stay as the user left them, whatever
// recognition makes.
#include <gtest/gtest.h>

#include <vector>

#include "editor/edit_mode_keys.h"
#include "editor/palette_set.h"
#include "model/measure.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

TEST(RecognitionEditModes, TiesAndSlursLeaveTheModeWordsAlone) {
  CPaletteSet& palettes = ThePaletteSet();
  const uint32_t paletteMode = palettes.GetModeFlags(), savedMode = TheSavedEditMode();
  palettes.SetModeFlags(edit_mode::kModeMask, edit_mode::kSelect);
  TheSavedEditMode() = edit_mode::kSelect;
  const uint32_t selectMode = palettes.GetModeFlags();

  test::BuilderFixture f;
  f.Build({test::Stave(300, 10, false)});
  CScoreBuilder& b = *f.builder;
  ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
  for (int32_t x : {500, 700, 900}) {
    ASSERT_NE(b.AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(b.AddNote(131, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
  }
  int32_t made = 0;
  EXPECT_TRUE(b.AddArc(0, {515, 322}, {685, 322}, false, {515, 312, 685, 322}, {515, 312, 685, 322},
                       true, &made));
  EXPECT_EQ(made, CScoreBuilder::kMadeTie);
  EXPECT_TRUE(b.AddArc(0, {515, 322}, {885, 356}, false, {515, 290, 885, 356}, {515, 290, 885, 356},
                       true, &made));
  EXPECT_EQ(made, CScoreBuilder::kMadeSlur);
  std::vector<CVerticalEventChunk*> events;
  f.Part().GetSystemManager()->GetSystem(0)->GetMeasure(0)->CollectVerticalEvents(events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(static_cast<CStemChunk*>(events[0]->GetVoiceChunk(0))->GetNotes()[0]->GetTieOut(),
            nullptr);

  EXPECT_EQ(palettes.GetModeFlags(), selectMode);
  EXPECT_EQ(TheSavedEditMode(), edit_mode::kSelect);
  palettes.SetModeFlags(0xFFFFFFFF, paletteMode);
  TheSavedEditMode() = savedMode;
}

}  // namespace
}  // namespace nv
