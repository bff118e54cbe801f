// The names the MIDI editor shows: pitches over the whole key range, event
// kinds, meta and system types and controllers, spelled as the program
// always spelled them.
#include "midi/model/midi_event_names.h"

#include <gtest/gtest.h>

namespace {

// Holds the naming functions to exact strings by feeding them tables of inputs. Odd spellings such
// as "Channel Presure", "# Sequencer Specyfic" and "@ Pegistered MSB" are expected values here, so
// correcting one in the model fails a test. The tests share no state, and the table loops stream
// the key or controller into the message to show which row failed.
TEST(MidiEventNames, PitchNamesAtTheBoundsOfEveryOctaveStep) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "C-0"},  {1, "C#-0"},  {4, "E-0"},  {5, "F-0"},    {6, "F#-0"},    {11, "B-0"},
      {12, "C-1"}, {59, "B-4"},  {60, "C-5"}, {61, "C#-5"},  {63, "D#-5"},   {64, "E-5"},
      {65, "F-5"}, {70, "A#-5"}, {71, "B-5"}, {120, "C-10"}, {126, "F#-10"}, {127, "G-10"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(FormatPitchName(key), name) << key;
}

// The white index counts C as 0 up to B as 6, and a black key takes the index of the white key
// below it: 66 is F#, so it gives F's 3 with black set. Key 127 is 10 * 12 + 7, a G, hence octave
// 10 and index 4.
TEST(MidiEventNames, SplitPitchPlacesKeysOnTheKeyboard) {
  struct Case {
    int32_t key, octave, white;
    bool black;
  };
  const Case cases[] = {{60, 5, 0, false}, {61, 5, 0, true},   {64, 5, 2, false},
                        {65, 5, 3, false}, {66, 5, 3, true},   {71, 5, 6, false},
                        {0, 0, 0, false},  {127, 10, 4, false}};
  for (const Case& c : cases) {
    // No row expects -1, so an output that SplitPitch leaves unset fails.
    int32_t octave = -1, white = -1;
    bool black = false;
    SplitPitch(c.key, octave, white, black);
    EXPECT_EQ(octave, c.octave) << c.key;
    EXPECT_EQ(white, c.white) << c.key;
    EXPECT_EQ(black, c.black) << c.key;
  }
}

TEST(MidiEventNames, KindsAndTypesKeepTheirSpelling) {
  EXPECT_EQ(GetStatusName(0xD0), "Channel Presure");
  EXPECT_EQ(GetStatusName(0x80), "Note Off");
  EXPECT_EQ(GetStatusName(0xF7), "System Exclusive");
  // 0x70 lacks the high bit of a status byte, so it has no name.
  EXPECT_EQ(GetStatusName(0x70), "");
  EXPECT_EQ(GetMetaTypeName(0x7F), "# Sequencer Specyfic");
  EXPECT_EQ(GetMetaTypeName(0x21), "# Port Prefix");
  EXPECT_EQ(GetMetaTypeName(0x10), "# Undefined");
  EXPECT_EQ(GetSysExTypeName(0xF2), "Song Position");
  EXPECT_EQ(GetSysExTypeName(0xF6), "Tune Request");
  EXPECT_EQ(GetSysExTypeName(0xF4), "Simple");
}

TEST(MidiEventNames, ControllersAreNamedByNumberClampedToTheRange) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "@ Bank"},
      {7, "@ Volume"},
      {39, "@ Volume LSB"},
      {64, "@ Damper pedal"},
      {101, "@ Pegistered MSB"},
      {119, "@ Undefined"},
      {120, "~ All Sound Off"},
      {121, "~ Reset All Contr."},
      {127, "~ Poly Mode On"},
      {-1, "@ Bank"},
      {200, "~ Poly Mode On"},
  };
  for (const auto& [controller, name] : cases)
    EXPECT_EQ(GetControllerName(controller), name) << controller;
}

TEST(MidiEventNames, ValueTexts) {
  // The sign picks flats or sharps, and the count is shown without it.
  EXPECT_EQ(FormatKeySignature(-3), "3 b");
  EXPECT_EQ(FormatKeySignature(0), "C");
  EXPECT_EQ(FormatKeySignature(7), "7 #");
  EXPECT_EQ(FormatTonality(1), "minor");
  EXPECT_EQ(FormatTonality(0), "major");
  // A space follows the last byte too.
  EXPECT_EQ(FormatHexBytes({0x41, 0x10, 0xF7}), "41 10 F7 ");
  EXPECT_EQ(FormatNumericValue(64, 0, 127, false), "64");
  // 64 of 127 is 50.4 percent, shown as 50.
  EXPECT_EQ(FormatNumericValue(64, 0, 127, true), "50 %");
  EXPECT_EQ(FormatNumericValue(127, 0, 127, true), "100 %");
}

}  // namespace
