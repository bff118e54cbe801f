// The order of events at one time: note-offs, program changes, sustain
// pedal by value, everything else, the end of track. Both orders must be
// strict weak orders, or a sort of them is undefined.
#include <gtest/gtest.h>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"

namespace {

using nv::test::CMidiTestDocument;

// Puts events of several kinds on one tick, so that time cannot separate them and rank alone
// decides. The helpers create and name the events, the test moves them into one measure, and the
// names later pick them out again and spell the expected order. The comparisons are first checked
// pair by pair and triple by triple, then the measure's own sort is run.
class EventOrderTest : public ::testing::Test {
 protected:
  EventOrderTest() {
    CMidiPart* part = doc_.AddPart(1);
    track_ = doc_.AddTrack(part);
    measure_ = track_->GetFirstMeasure();
  }
  template <class Event, class... Args>
  Event* Add(const std::string& name, Args... args) {
    auto* event = new Event(doc_.midi().NextObjectId(), args...);
    event->SetTimes(100, 100);
    names_[event] = name;
    events_.push_back(event);
    return event;
  }
  CMidiControlEvent* Control(const std::string& name, int32_t controller, int32_t value) {
    auto* event = Add<CMidiControlEvent>(name);
    event->SetData1(controller);
    event->SetValue(value);
    return event;
  }

  CMidiTestDocument doc_;
  CMidiTrack* track_;
  CMidiMeasure* measure_;
  std::vector<CMidiTrackEvent*> events_;
  std::map<const CMidiTrackEvent*, std::string> names_;
};

TEST_F(EventOrderTest, EqualTimesHaveOneRankPerEventAndSortStably) {
  Add<CMidiMetaEOT>("end1");
  Control("sustain 127", nv::controller::kSustainPedal, 127);
  Add<CMidiProgramChange>("program1");
  Add<CMidiMetaText>("text", nv::meta_type::kText);
  Control("volume", nv::controller::kVolume, 1);
  Control("sustain 0", nv::controller::kSustainPedal, 0);
  Add<CMidiProgramChange>("program2");
  Add<CMidiMetaEOT>("end2");
  for (CMidiTrackEvent* event : events_) measure_->AddEvent(event);
  // Note-offs: of a note that ended here, and of one that lasts nothing.
  CMidiNote* longNote = doc_.AddNote(track_, 40, 60, 60);
  // Starts and ends at 100, so its note-off shares a tick with its own note-on.
  CMidiNote* zeroNote = doc_.AddNote(track_, 100, 0, 62);
  names_[longNote->GetEndEvent()] = "off";
  names_[zeroNote] = "zero on";
  names_[zeroNote->GetEndEvent()] = "zero off";

  std::vector<CMidiTrackEvent*> all;
  // The measure also holds events without a name here, such as the start of the long note at 40;
  // they are left out.
  for (CMidiTrackEvent* e : measure_->GetEvents())
    if (names_.count(e)) all.push_back(e);
  for (bool sounding : {true, false}) {
    const auto less = sounding ? SoundsBefore : NotatedBefore;
    for (CMidiTrackEvent* a : all) {
      EXPECT_FALSE(less(*a, *a)) << names_[a];
      for (CMidiTrackEvent* b : all) {
        // Two events may not each come before the other.
        EXPECT_FALSE(less(*a, *b) && less(*b, *a)) << names_[a] << " / " << names_[b];
        for (CMidiTrackEvent* c : all) {
          // Being before must carry over from a to b to c.
          if (less(*a, *b) && less(*b, *c)) {
            EXPECT_TRUE(less(*a, *c));
          }
          // Events neither before the other rank alike, and so on.
          const bool ab = !less(*a, *b) && !less(*b, *a);
          const bool bc = !less(*b, *c) && !less(*c, *b);
          if (ab && bc) {
            EXPECT_TRUE(!less(*a, *c) && !less(*c, *a));
          }
        }
      }
    }
  }

  // Runs after the pairwise checks, because sorting with an inconsistent comparison has no defined
  // result.
  measure_->SortBySoundingTime();
  std::vector<std::string> order;
  for (CMidiTrackEvent* e : measure_->GetEvents())
    if (names_.count(e)) order.push_back(names_[e]);
  // The zero-length note is the exception to note-offs going first: its off stays behind its on.
  // Pedal value 0 precedes 127 although it was added later, while program1 and program2, like end1
  // and end2, tie and keep the order they were added in.
  EXPECT_EQ(order,
            (std::vector<std::string>{"off", "program1", "program2", "sustain 0", "sustain 127",
                                      "text", "volume", "zero on", "zero off", "end1", "end2"}));
}

}  // namespace
