/*
 * Builds a small document and compares its whole text dump with a literal, so a change to a field,
 * its order or the indentation shows up here. Objects appear as # and their id, by which lines
 * refer to each other. Ids follow the order of creation, so reordering the setup changes the
 * expected text.
 */
#include "midi/model/midi_model_dump.h"

#include <gtest/gtest.h>

#include "midi_test_document.h"

using nv::test::CMidiTestDocument;

namespace {

TEST(MidiModelDump, ListsEveryContainerAndEvent) {
  CMidiTestDocument doc;
  doc.midi().SetTransposition(-3);
  doc.midi().SetPortVolumeLeft(100, 2);
  CMidiPart* part = doc.AddPart(2, 3, 4);
  CMidiTrack* track = doc.AddTrack(part, "Lead");
  // Bars of 3/4 at 120 ticks a quarter last 360. A note at 300 lasting 200 is thus split into 60
  // ticks here and 140 in the next bar, tied as #13 and #15, with a single end at 140 that points
  // to both.
  doc.AddNote(track, 300, 200, 67, doc.Instrument(1));
  part->GetFirstSystem()->GetMeasureAt(1)->Mark();

  EXPECT_EQ(doc.Dump(),
            "midi division=120 format=1 transposition=-3 snap=22404/1 current=-1 "
            "play-range=0..0 whole=1 loop=0 tempo=500000\n"
            "port 2 volume=100/52428\n"
            "instrument #12 channel=1 port=0 program=255 transposition=100 drum=0 lock=0 pan=64 "
            "volume=100 mute=0 uses=2/2 name=\"\"\n"
            "part #2 index=0 first-global=0 name=\"\" drum-track=-\n"
            "  bar #4 index=0 start=0 time=3/4/24/8 count=1 nominal=1 slots=#5,#10\n"
            "  bar #6 index=1 start=360 time=3/4/24/8 count=1 nominal=1 slots=#7,#11\n"
            "  track #3 index=0 global=0 master=1 editable=1 name=\"\" end=-\n"
            "    measure #5 bar=#4 start=0\n"
            "      event #8 status=0xff sub=88 time=0/0 values=3/4/24/8\n"
            "    measure #7 bar=#6 start=360\n"
            "  track #9 index=1 global=1 master=0 editable=1 name=\"Lead\" end=-\n"
            "    uses #12=2\n"
            "    note uses #12=2\n"
            "    measure #10 bar=#4 start=0 marked\n"
            "      event #13 status=0x90 time=300/300 data1=128 instrument=#12 duration=60/60 "
            "key=67 velocity=64/64 release=64/64 tie-next=#15\n"
            "    measure #11 bar=#6 start=360\n"
            "      event #15 status=0x90 time=0/0 data1=128 instrument=#12 duration=140/140 "
            "key=67 velocity=64/64 release=64/64 tie-prev=#13\n"
            "      end status=0x80 time=140/0 owner=#15 head=#13\n");
}

}  // namespace
