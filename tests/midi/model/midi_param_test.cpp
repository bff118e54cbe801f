// Event parameters: percent display of velocities, numeric, time, duration
// and hex texts, the items and selections of the editors, the editor read
// back, and the columns each event class edits, applied as undo steps.
#include "midi/model/midi_param.h"

#include <gtest/gtest.h>

#include <memory>

#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_sysex_events.h"
#include "midi_test_document.h"
#include "model/staff.h"
#include "model/sync_objects.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

using nv::test::CMidiTestDocument;

namespace {

// Plays the part of an edit control with fixed contents, so that ReadFromEditor can be tested
// without a window.
class FakeEditor : public IMidiParamEditor {
 public:
  FakeEditor(bool combo, int selection, std::string text)
      : m_combo(combo), m_selection(selection), m_text(std::move(text)) {}
  bool IsCombo() const override { return m_combo; }
  int GetSelection() const override { return m_selection; }
  std::string GetText() const override { return m_text; }

 private:
  bool m_combo;
  int m_selection;
  std::string m_text;
};

// A song of four 4/4 bars (480 ticks a bar, 120 a beat) with one note at tick 120 that lasts 120
// ticks, shown through settings the test can switch.
class MidiParams : public nv::test::ScratchDirTest {
 protected:
  MidiParams() : ScratchDirTest("midi_params"), store_(dir_ / "Notevander.conf") {
    settings_ = std::make_unique<IPropertiesOwner>(store_);
    RegisterProgramOptions(*settings_);
    doc_.midi().SetProgramSettings(settings_.get());
    track_ = doc_.AddTrack(doc_.AddPart(4));
    note_ = doc_.AddNote(track_, 120, 120, 60);
    Show(0, 0);
  }
  // The document holds a plain pointer to the settings, so it is taken back before the members are
  // destroyed.
  ~MidiParams() override { doc_.midi().SetProgramSettings(nullptr); }
  // Velocity display 0 = percent; time display 1 = ticks.
  void Show(int velocity, int time) {
    settings_->SetSettingInt(nv::opt::kMidiVelocityDisplay, velocity);
    settings_->SetSettingInt(nv::opt::kMidiTimeDisplay, time);
  }

  // The settings are built on the store, so the store must be declared first: it is then
  // constructed before them and destroyed after them.
  nv::CProfileStore store_;
  std::unique_ptr<IPropertiesOwner> settings_;
  CMidiTestDocument doc_;
  CMidiTrack* track_ = nullptr;
  CMidiNote* note_ = nullptr;
};

TEST_F(MidiParams, VelocityInPercentAndAsNumber) {
  // Percent is taken of the upper limit: 64 of 127 is 50.4, shown as 50.
  CMidiNumericBoundParam velocity(64, 0, 127, note_, 5, "", 10, nv::opt::kMidiVelocityDisplay);
  EXPECT_EQ(velocity.GetText(), "50 %");
  struct Case {
    const char* text;
    int32_t value;
  };
  // Values past either limit are held at it. 50 % of 127 is 63.5 and becomes 63, so typing back
  // the text shown for 64 does not give 64 again.
  for (const Case& c : {Case{"100", 127}, Case{"150", 127}, Case{"-10", 0}, Case{"50", 63}}) {
    EXPECT_TRUE(velocity.SetText(c.text));
    EXPECT_EQ(velocity.GetValue(), c.value) << c.text;
  }
  Show(1, 0);
  velocity.SetValue(64);
  EXPECT_EQ(velocity.GetText(), "64");
  // Text without a number is refused and the old value stays.
  EXPECT_FALSE(velocity.SetText("x"));
  EXPECT_EQ(velocity.GetValue(), 64);
}

TEST_F(MidiParams, NumericTexts) {
  CMidiNumericParam number(7, nullptr, 5, "");
  struct Case {
    const char* text;
    bool valid;
  };
  // A leading number is enough, so 12x passes while x does not; an empty text passes too.
  for (const Case& c :
       {Case{"0", true}, Case{"", true}, Case{"x", false}, Case{"12x", true}, Case{" -3", true}})
    EXPECT_EQ(number.IsValidText(c.text), c.valid) << c.text;
  EXPECT_EQ(number.GetAllowedChars(), "+-0123456789");
  EXPECT_EQ(CMidiNumericParam(0, nullptr, 5, "", 16).GetAllowedChars(), "+-0123456789aAbBcCdDeEfF");
}

TEST_F(MidiParams, TimeAndDurationTexts) {
  CMidiTimeParam time(note_, 2, "");
  EXPECT_EQ(time.GetText(), "1:2:0000");
  // Bars count from 1 in a position, so bar 0 is refused.
  EXPECT_FALSE(time.IsValidText("0:1:0"));
  EXPECT_FALSE(time.SetText("0:1:0"));
  EXPECT_TRUE(time.SetText("3"));  // bar 3, beat 1
  // Two full bars lie before bar 3: 2 * 480 = 960.
  EXPECT_EQ(time.GetValue(), 960);
  EXPECT_EQ(time.GetAllowedChars(), "0123456789:");

  // A duration counts amounts, not positions, so its bars start at 0 and 0:1:0 is one beat of 120
  // ticks.
  CMidiDurationParam duration(note_, 3, "");
  EXPECT_EQ(duration.GetText(), "0:1:0000");
  EXPECT_TRUE(duration.SetText("0:1:0"));
  EXPECT_EQ(duration.GetValue(), 120);
  EXPECT_TRUE(duration.SetText("2"));  // two bars and a beat
  // The missing beat is read as 1, as in a position, which gives 2 * 480 + 120 = 1080.
  EXPECT_EQ(duration.GetValue(), 1080);

  Show(0, 1);
  // A tick count has no fields, so the colon is no longer accepted.
  EXPECT_EQ(time.GetAllowedChars(), "0123456789");
  EXPECT_TRUE(time.SetText("250"));
  EXPECT_EQ(time.GetText(), "250");
  // A new parameter reads the note's own 120 ticks: the 1080 set above stayed in the other
  // parameter because it was not applied.
  EXPECT_EQ(CMidiDurationParam(note_, 3, "").GetText(), "120");
}

TEST_F(MidiParams, HexData) {
  CMidiHexDataParam hex({0xF0, 0x01}, nullptr, 5, "");
  // A blank follows each byte, the last one included.
  EXPECT_EQ(hex.GetText(), "F0 01 ");
  EXPECT_FALSE(hex.IsModified());
  // Lower-case digits are refused, and the refusal leaves the bytes as they were.
  EXPECT_FALSE(hex.SetText("f0 7e"));
  EXPECT_EQ(hex.GetBytes(), (std::vector<uint8_t>{0xF0, 0x01}));
  EXPECT_TRUE(hex.SetText("F0 7E 7F"));
  EXPECT_EQ(hex.GetBytes(), (std::vector<uint8_t>{0xF0, 0x7E, 0x7F}));
  EXPECT_TRUE(hex.IsModified());
  // Blank text is valid and means no data.
  EXPECT_TRUE(hex.SetText("  "));
  EXPECT_TRUE(hex.GetBytes().empty());
  EXPECT_TRUE(hex.SetText("1FF"));  // the low byte of a long token
  EXPECT_EQ(hex.GetBytes(), (std::vector<uint8_t>{0xFF}));
}

TEST_F(MidiParams, EditorItemsAndSelections) {
  CMidiChannelParam channel(2, note_, 1, "");
  TMidiParamEditorLayout layout = channel.GetEditorLayout();
  EXPECT_EQ(layout.kind, TMidiParamEditorLayout::kColorCombo);
  ASSERT_EQ(layout.items.size(), 16u);
  EXPECT_EQ(layout.items.front(), "  1");
  // Channels are stored from 0 and listed from 1, so selection 2 is the item with the number 3.
  EXPECT_EQ(layout.selection, 2);
  EXPECT_FALSE(layout.voiceMode);
  EXPECT_EQ(layout.colours.size(), 16u);  // the channels' colours

  // In a track of a staff the items are the four voices, in the score's
  // voice colours.
  const uint32_t voiceColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
  DefineProgramPreferencesTree(*settings_);
  // The loop relies on the four voice colour options having consecutive ids.
  for (int v = 0; v < 4; ++v) settings_->SetPrefDword(nv::opt::kColourVoice1 + v, voiceColours[v]);
  CStaff staff(500);
  LinkSyncPartners(&staff, track_);
  layout = CMidiChannelParam(1, note_, 1, "").GetEditorLayout();
  EXPECT_TRUE(layout.voiceMode);
  EXPECT_EQ(layout.items, (std::vector<std::string>{"  1", "  2", "  3", "  4"}));
  EXPECT_EQ(layout.colours,
            std::vector<uint32_t>(std::begin(voiceColours), std::end(voiceColours)));
  // The staff is a local and goes before the fixture's track does, so the link between them is
  // undone here.
  LinkSyncPartners(nullptr, track_);

  layout = CMidiPitchParam(60, note_, 4, "").GetEditorLayout();
  ASSERT_EQ(layout.items.size(), 128u);
  EXPECT_EQ(layout.items.front(), "G-10");
  EXPECT_EQ(layout.items.back(), "C-0");
  // The list runs from the highest key down, so an index is 127 minus the key: 127 - 60 = 67.
  EXPECT_EQ(layout.selection, 67);

  auto* key = new CMidiMetaKeySignature(doc_.midi().NextObjectId());
  key->SetSharpsFlats(-3);
  key->SetTonality(1);
  track_->GetMeasure(0)->AddEvent(key);
  CMidiKeySignatureParam keyParam(key, 5, "");
  EXPECT_EQ(keyParam.GetText(), "3 b");
  layout = keyParam.GetEditorLayout();
  ASSERT_EQ(layout.items.size(), 15u);
  EXPECT_EQ(layout.items[7], "C");
  // The fifteen items run from seven flats to seven sharps with C in the middle, so an index is
  // the signed count plus 7: -3 gives 4, and item 9 below gives 2 sharps.
  EXPECT_EQ(layout.selection, 4);
  EXPECT_TRUE(keyParam.ReadFromEditor(FakeEditor(true, 9, "")));
  EXPECT_EQ(keyParam.GetText(), "2 #");
  EXPECT_EQ(CMidiTonalityParam(key, 6, "").GetText(), "minor");

  auto* metrum = new CMidiTimeSignature(doc_.midi().NextObjectId());
  track_->GetMeasure(0)->AddEvent(metrum);
  CMidiMetrumDenominator denominator(metrum, 6, "");
  layout = denominator.GetEditorLayout();
  EXPECT_EQ(layout.items, (std::vector<std::string>{"1", "2", "4", "8", "16", "32", "64"}));
  // The items are powers of two and the parameter holds the denominator itself, so index 3 gives 8
  // and not 3.
  EXPECT_TRUE(denominator.ReadFromEditor(FakeEditor(true, 3, "")));
  EXPECT_EQ(denominator.GetValue(), 8);

  CMidiPitchParam pitch(60, note_, 4, "");
  EXPECT_TRUE(pitch.ReadFromEditor(FakeEditor(true, 0, "")));
  EXPECT_EQ(pitch.GetValue(), 127);
  EXPECT_EQ(pitch.CreateEditor(CRect(), nullptr, 1), nullptr);  // no factory installed
}

TEST_F(MidiParams, EventColumnsApplyAsUndoSteps) {
  // Columns 1 to 5 can be edited for a note; the columns on either side give no parameter.
  EXPECT_EQ(note_->CreateParam(0), nullptr);
  EXPECT_NE(note_->CreateParam(1), nullptr);
  EXPECT_NE(note_->CreateParam(2), nullptr);
  EXPECT_EQ(note_->CreateParam(6), nullptr);

  // Velocity through its column: 100 % is 127.
  std::unique_ptr<CMidiParam> velocity = note_->CreateParam(5);
  ASSERT_NE(velocity, nullptr);
  EXPECT_EQ(velocity->GetText(), "50 %");
  ASSERT_TRUE(velocity->SetText("100"));
  nv::test::ExpectUndoRedoRestores(doc_, [&] { EXPECT_TRUE(velocity->Apply(doc_.manager())); });
  // The helper must leave the edit in force, since this reads the new velocity.
  EXPECT_EQ(note_->GetVelocity(), 127);
  EXPECT_FALSE(velocity->IsModified());
  // A successful Apply clears the modified state, and without a modification Apply reports false.
  EXPECT_FALSE(velocity->Apply(doc_.manager()));  // nothing left to apply

  // Pitch and duration.
  std::unique_ptr<CMidiParam> pitch = note_->CreateParam(4);
  // CreateParam returns the base type, which is cast here to set the number directly; this holds
  // only while column 4 gives a numeric parameter.
  static_cast<CMidiNumericParam&>(*pitch).SetValue(64);
  EXPECT_TRUE(pitch->Apply(doc_.manager()));
  EXPECT_EQ(note_->GetKey(), 64);
  std::unique_ptr<CMidiParam> duration = note_->CreateParam(3);
  ASSERT_TRUE(duration->SetText("0:2:0"));
  EXPECT_TRUE(duration->Apply(doc_.manager()));
  // Two beats of 120 ticks; the note now runs from 120 to 360.
  EXPECT_EQ(note_->GetTotalDuration(), 240);

  // The note-off row's time moves the note's end.
  CMidiDurationEndEvent* off = note_->GetChainEndEvent();
  ASSERT_NE(off, nullptr);
  std::unique_ptr<CMidiParam> end = off->CreateParam(2);
  ASSERT_TRUE(end->SetText("2:1:0"));
  EXPECT_TRUE(off->ApplyParam(doc_.manager(), *end));
  // The text 2:1:0 is tick 480. The start stays at 120, so the note now lasts 480 - 120 = 360.
  EXPECT_EQ(note_->GetTotalDuration(), 360);

  // Data of a system exclusive event.
  auto* sysex = new CMidiSysExEvent(doc_.midi().NextObjectId());
  track_->GetMeasure(1)->AddEvent(sysex);
  std::unique_ptr<CMidiParam> data = sysex->CreateParam(5);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->SetText("F0 7E 7F"));
  EXPECT_TRUE(data->Apply(doc_.manager()));
  EXPECT_EQ(sysex->GetBytes(), (std::vector<uint8_t>{0xF0, 0x7E, 0x7F}));
  // A parameter of another class does not fit the column.
  CMidiNumericParam wrong(3, sysex, 5, "");
  wrong.SetValue(4);
  EXPECT_FALSE(sysex->ApplyParam(doc_.manager(), wrong));
}

}  // namespace
