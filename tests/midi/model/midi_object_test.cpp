/*
 * Checks the linked item list and the selection and mark flags that song objects carry. The list
 * part uses a small item that counts its own deletions, so that taking an item out can be told
 * from destroying it. The flag part builds a small song for a test, calls a marking or selecting
 * method on the song, a part or a track, and reads back the flags of single events and of their
 * containers. The events of that song differ in tick, channel and kind, so a wrong range or
 * channel check shows up as one wrong flag.
 */
#include "midi/model/midi_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_linked_list.h"
#include "midi/model/midi_meta_events.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;

namespace {

// ---------------------------------------------------------------------------
// Chains

struct Link : ILinkedItem {
  explicit Link(int v, int* deleted = nullptr) : value(v), deletions(deleted) {}
  ~Link() override {
    if (deletions) ++*deletions;
  }
  int value;
  // The counter belongs to the test and must outlive the link, because the destructor writes
  // through this pointer; null means no counting.
  int* deletions;
};

// Reads the chain through the next links and again through the previous links, so a link mended on
// one side only fails here even if the forward order looks right.
std::vector<int> Values(const TLinkedItemList<Link>& list) {
  std::vector<int> values;
  for (Link* link = list.GetFirst(); link; link = TLinkedItemList<Link>::GetNext(link))
    values.push_back(link->value);
  // The chain reads the same backwards.
  std::vector<int> backwards;
  for (Link* link = list.GetLast(); link; link = TLinkedItemList<Link>::GetPrevious(link))
    backwards.insert(backwards.begin(), link->value);
  EXPECT_EQ(values, backwards);
  EXPECT_EQ(static_cast<int>(values.size()), list.GetCount());
  return values;
}

TEST(LinkedItemList, InsertRemoveAndIndex) {
  int deletions = 0;
  TLinkedItemList<Link> list;
  Link* b = list.InsertBefore(nullptr, new Link(2, &deletions));
  list.InsertBefore(b, new Link(1, &deletions));
  list.InsertAt(2, new Link(4, &deletions));  // index == count: appended
  // The list is 1, 2, 4 at this point, so index 2 puts the 3 in front of the 4.
  list.InsertAt(2, new Link(3, &deletions));
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.GetAt(4), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(2)->value, 3);
  EXPECT_EQ(list.IndexOf(b), 1);

  Link* last = list.GetLast();
  // Remove returns the item that followed the removed one. With false the item is only unlinked,
  // so the test still owns it and deletes it below.
  EXPECT_EQ(list.Remove(last, false), nullptr);  // the last one: nothing follows
  EXPECT_EQ(list.GetLast()->value, 3);
  EXPECT_EQ(TLinkedItemList<Link>::GetNext(last), nullptr);
  EXPECT_EQ(TLinkedItemList<Link>::GetPrevious(last), nullptr);
  EXPECT_EQ(list.IndexOf(last), -1);
  delete last;
  EXPECT_EQ(list.Remove(list.GetFirst(), true)->value, 2);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
  // One deletion is the test's own delete of 4, the other is the list deleting 1.
  EXPECT_EQ(deletions, 2);
  list.RemoveAll(true);
  EXPECT_EQ(deletions, 4);
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetLast(), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Flags and range marks

TEST(MidiObject, SavingAMarkCopiesIt) {
  CMidiObject object(7);
  object.SetMarkSaved(1);
  // The object is unmarked, so saving overwrites the saved 1 with 0; SaveMark returns the value it
  // saved.
  EXPECT_FALSE(object.SaveMark());
  EXPECT_FALSE(object.IsMarkSaved());
  object.Mark();
  EXPECT_TRUE(object.SaveMark());
  EXPECT_EQ(CMidiObject().GetId(), -1);
}

// One part of two bars: a track with notes on channel 0 at ticks 0, 100 and
// 480, a note on channel 1 at 100, a note without instrument at 200 and a
// key signature at 0; the master track holds a tempo event at 0.
class RangeMarks : public testing::Test {
 protected:
  RangeMarks() {
    part = doc.AddPart(2);
    track = doc.AddTrack(part);
    CMidiInstrument* zero = doc.Instrument(0);
    first = doc.AddNote(track, 0, 10, 60, zero);
    atHundred = doc.AddNote(track, 100, 10, 62, zero);
    secondBar = doc.AddNote(track, 480, 10, 64, zero);
    otherChannel = doc.AddNote(track, 100, 10, 65, doc.Instrument(1));
    noInstrument = doc.AddNote(track, 200, 10, 67);
    part->GetFirstSystem()->SetKeySignature(1, 2, false);
    key = part->GetFirstSystem()->GetKeySignatureEvent(1);
    tempo = new CMidiTempo(doc.midi().NextObjectId());
    part->GetFirstTrack()->GetFirstMeasure()->AddEvent(tempo);
  }
  // The order of these flags is the order of the expected lists in the cases; change both
  // together.
  std::vector<bool> Marks() const {
    return {first->IsMarked(),        atHundred->IsMarked(),    secondBar->IsMarked(),
            otherChannel->IsMarked(), noInstrument->IsMarked(), key->IsMarked(),
            tempo->IsMarked()};
  }

  CMidiTestDocument doc;
  CMidiPart* part;
  CMidiTrack* track;
  CMidiNote *first, *atHundred, *secondBar, *otherChannel, *noInstrument;
  CMidiMetaKeySignature* key;
  CMidiTempo* tempo;
};

struct MarkCase {
  const char* name;
  // A start or end of -1 leaves that side of the range open.
  int32_t start, end;
  // Bit n admits the events of channel n, so a mask of 1 lets through channel 0 only.
  uint32_t mask;
  std::vector<bool> marked;
};
void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkRange : public RangeMarks, public testing::WithParamInterface<MarkCase> {};

// A start of 5000 lies past the song's 960 ticks, so the whole song is marked although the end is
// 10. The key signature and the tempo have no channel and are marked under either channel mask,
// but they still obey the range: from 480 on they stay unmarked.
TEST_P(MarkRange, MarksTheRangeAndTheChannels) {
  const MarkCase& c = GetParam();
  doc.midi().MarkRange(c.start, c.end, c.mask);
  EXPECT_EQ(Marks(), c.marked);
  EXPECT_TRUE(doc.midi().IsMarked());
  EXPECT_TRUE(part->IsMarked());
  EXPECT_TRUE(track->HasMarks());
}

constexpr uint32_t kAll = 0xFFFFFFFF;
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkRange,
    testing::Values(
        MarkCase{"Everything", -1, -1, kAll, {true, true, true, true, true, true, true}},
        MarkCase{"StartPastTheEndOpensTheRange",
                 5000,
                 10,
                 kAll,
                 {true, true, true, true, true, true, true}},
        MarkCase{
            "BothEndsInclusive", 100, 200, kAll, {false, true, false, true, true, false, false}},
        MarkCase{"OnlyChannelZero", -1, -1, 1, {true, true, true, false, false, true, true}},
        // An event without instrument has channel -1: bit 31.
        MarkCase{
            "BitThirtyOne", -1, -1, 0x80000000, {false, false, false, false, true, true, true}},
        MarkCase{"SecondBarOnly", 480, -1, kAll, {false, false, true, false, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangeMarks, RecursiveSelectionLeavesTheContainersWhenNotSelf) {
  doc.midi().SelectAll(true);
  EXPECT_TRUE(part->IsSelected());
  EXPECT_TRUE(track->GetFirstMeasure()->IsSelected());
  EXPECT_TRUE(first->IsSelected());
  // With false the call passes over the part and its tracks and clears the events below them,
  // those of the master track included.
  part->DeselectAll(false);
  EXPECT_TRUE(part->IsSelected());
  EXPECT_TRUE(track->IsSelected());
  EXPECT_FALSE(first->IsSelected());
  EXPECT_FALSE(tempo->IsSelected());
  doc.midi().DeselectAll(true);
  EXPECT_FALSE(doc.midi().IsSelected());
  EXPECT_FALSE(track->IsSelected());

  track->MarkAll(false);
  EXPECT_FALSE(track->IsMarked());
  // HasMarks looks at what the track contains, so it is true while the track's own mark is off.
  EXPECT_TRUE(track->HasMarks());
  EXPECT_FALSE(part->GetFirstTrack()->HasMarks());
  track->SaveMarkAll(false);
  EXPECT_TRUE(track->GetFirstMeasure()->HasSavedMarks());
  track->UnmarkAll(true);
  EXPECT_FALSE(track->HasMarks());
  // Saved marks are kept apart from the marks, so they are cleared by a call of their own after
  // UnmarkAll.
  track->SetMarkSavedAll(0, true);
  EXPECT_FALSE(track->GetFirstMeasure()->HasSavedMarks());
}

TEST_F(RangeMarks, APieceOfATiedNoteReportsTheChain) {
  // Ticks 400 to 600 cross the bar line at 480, which gives pieces of 80 and 120 ticks. A flag set
  // on either piece must be readable from the other.
  CMidiNote* tied = doc.AddNote(track, 400, 200, 70);
  ASSERT_NE(tied->GetTieNext(), nullptr);
  tied->GetTieNext()->Select();
  EXPECT_TRUE(tied->IsSelected());
  tied->GetTieNext()->Deselect();
  tied->Mark();
  EXPECT_TRUE(tied->GetTieNext()->IsMarked());
}

}  // namespace
