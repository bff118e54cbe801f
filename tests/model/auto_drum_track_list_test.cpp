/*
 * Checks a measure-by-measure plan of drum styles: how insertions reshape it, how it is stored and
 * read back, and how edits of one selected entry change it. Once built or read, a plan covers
 * measure 0 to the open end without gaps, with an unnamed entry wherever no style plays. The tests
 * turn a plan into plain tuples with Spans and into bytes with Written, while ReadPlan takes bytes
 * back to a plan under a chosen file version. Stored data holds named entries alone, so reading
 * has to rebuild the silent ones. Edits work on an index that must be set first, and they may move
 * it.
 */
#include "model/auto_drum_track_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// An entry with this last measure runs on without limit; on disk it is 0x7FFFFFFF, the largest
// int32_t.
constexpr int32_t kEnd = TAutoDrumTrackEntry::kOpenEnd;
// An entry as (first measure, last measure, style name).
using Span = std::tuple<int32_t, int32_t, std::string>;

// Silent entries are kept here, so a comparison also catches a wrong gap or a missed merge, which
// the written bytes would not show.
std::vector<Span> Spans(const CAutoDrumTrackList& plan) {
  std::vector<Span> spans;
  for (const TAutoDrumTrackEntry& e : plan.GetEntries())
    spans.emplace_back(e.firstMeasure, e.lastMeasure, e.styleName);
  return spans;
}

// The bytes are big-endian: a 2-byte count, then for each entry two 4-byte measures, a 2-byte name
// length and the name.
Bytes Written(const CAutoDrumTrackList& plan) {
  CVazWriter writer;
  plan.Write(writer);
  return writer.Bytes();
}

// The version must be set before Read, because it decides which layout is expected. The plan is
// returned even when reading failed, so a test can check what a failure leaves behind.
CAutoDrumTrackList ReadPlan(const Bytes& bytes, uint16_t version, bool* failed = nullptr) {
  CVazReader reader(bytes, nullptr);
  reader.SetVersion(version);
  CAutoDrumTrackList plan;
  plan.Read(reader);
  if (failed) *failed = reader.Failed();
  return plan;
}

// silent 0..2, "B" 3..4, "A" 5..end, as stored: the silent entry is left out.
// clang-format off
const Bytes kTwoStyles = {
    0, 2,                                              // named entries
    0, 0, 0, 3,   0, 0, 0, 4,            0, 1, 'B',    // first, last, name
    0, 0, 0, 5,   0x7F, 0xFF, 0xFF, 0xFF, 0, 1, 'A'};
// clang-format on

TEST(AutoDrumTrackPlan, AnEmptyPlanIsOneSilentEntryAndStoresNothing) {
  CAutoDrumTrackList plan;
  EXPECT_TRUE(plan.GetEntries().empty());
  plan.Reset();
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, kEnd, ""}}));
  EXPECT_EQ(plan.CountNamedEntries(), 0);
  EXPECT_EQ(Written(plan), (Bytes{0, 0}));
  // One side holds a silent entry and the other no entries at all, yet they are equal: silence
  // does not count in a comparison.
  EXPECT_EQ(plan, CAutoDrumTrackList());
}

TEST(AutoDrumTrackPlan, TheEarlierEntryYieldsAndGapsFillWithSilence) {
  CAutoDrumTrackList plan;
  plan.AddOpenEntry("A", 5);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 4, ""}, {5, kEnd, "A"}}));
  // An open entry ends just before the next one starts: B from 3 stops at 4 because A begins at 5.
  plan.AddOpenEntry("B", 3);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 2, ""}, {3, 4, "B"}, {5, kEnd, "A"}}));
  EXPECT_EQ(plan.CountNamedEntries(), 2);
  EXPECT_EQ(Written(plan), kTwoStyles);
}

TEST(AutoDrumTrackPlan, ClosedRangesAndSilentInsertions) {
  CAutoDrumTrackList plan;
  plan.Reset();
  plan.AddEntry("A", 5, 9);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 4, ""}, {5, 9, "A"}, {10, kEnd, ""}}));
  // Neighbours of the same style merge into one entry.
  plan.AddEntry("A", 10, 14);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 4, ""}, {5, 14, "A"}, {15, kEnd, ""}}));
  // A silent insertion cuts into the entry before it.
  plan.AddOpenEntry("", 8);
  // The new silence covers 8..14 and meets the silent entry from 15, so the two become one that
  // runs to the end.
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 4, ""}, {5, 7, "A"}, {8, kEnd, ""}}));
  // C starts where the silent 0..4 starts, so nothing of that entry is left in front and C takes
  // its whole range.
  plan.AddOpenEntry("C", 0);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 4, "C"}, {5, 7, "A"}, {8, kEnd, ""}}));
}

TEST(AutoDrumTrackPlan, AnEntryCutAwayLetsItsNeighboursOfOneStyleMerge) {
  CAutoDrumTrackList plan;
  plan.AddOpenEntry("B", 14);
  plan.AddOpenEntry("A", 15);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 13, ""}, {14, 14, "B"}, {15, kEnd, "A"}}));
  // B 15..21 starts on A's own first measure, which leaves A no measure. The B at 14 then touches
  // the new one and they join as 14..21. A does not resume at 22; silence follows instead.
  plan.AddEntry("B", 15, 21);  // A is cut to nothing
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 13, ""}, {14, 21, "B"}, {22, kEnd, ""}}));
}

TEST(AutoDrumTrackPlan, ReadsTheStoredEntriesAndRoundTrips) {
  // Starts as true so that the check below passes only if ReadPlan really reports success.
  bool failed = true;
  const CAutoDrumTrackList plan = ReadPlan(kTwoStyles, 530, &failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 2, ""}, {3, 4, "B"}, {5, kEnd, "A"}}));
  EXPECT_EQ(Written(plan), kTwoStyles);
  // Version 296 already uses the list layout; 295 is still read as a single name.
  EXPECT_EQ(ReadPlan(kTwoStyles, 296), plan);
}

TEST(AutoDrumTrackPlan, StyleNamesAreWindows1252OnDisk) {
  CAutoDrumTrackList plan;
  // The two UTF-8 bytes C3 A9 become the single byte E9, so the stored length is 4 and not 5.
  plan.AddOpenEntry("Caf\xc3\xa9", 0);
  const Bytes expected = {0, 1, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 4, 'C', 'a', 'f', 0xE9};
  EXPECT_EQ(Written(plan), expected);
  EXPECT_EQ(ReadPlan(expected, 530), plan);
}

TEST(AutoDrumTrackPlan, OlderFilesHoldOneStyleOrNone) {
  const Bytes rock = {0, 4, 'R', 'o', 'c', 'k'};
  for (uint16_t version : {292, 295}) {
    SCOPED_TRACE(version);
    bool failed = true;
    const CAutoDrumTrackList plan = ReadPlan(rock, version, &failed);
    EXPECT_FALSE(failed);
    // The single style starts at measure 1, leaving measure 0 silent; an empty name gives a fully
    // silent plan.
    EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, 0, ""}, {1, kEnd, "Rock"}}));
    EXPECT_EQ(Spans(ReadPlan({0, 0}, version)), (std::vector<Span>{{0, kEnd, ""}}));
  }
  // Version 291 has no plan in the file. Read must consume no bytes, or whatever follows would be
  // read from the wrong place, and it must still drop the style the plan held before.
  CVazReader reader(rock, nullptr);
  reader.SetVersion(291);
  CAutoDrumTrackList plan;
  plan.AddOpenEntry("A", 0);
  plan.Read(reader);
  EXPECT_EQ(reader.GetPosition(), 0);
  EXPECT_EQ(plan.CountNamedEntries(), 0);
}

TEST(AutoDrumTrackPlan, CraftedEntriesAreNormalizedOnReading) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<Span> spans;
  };
  // Bad entries are repaired or dropped without failing the read. In the first case A 0..15 is
  // stored after B 10..20; ordered by first measure, A yields to B and keeps 0..9. A first measure
  // of -1, or a range such as 9..5, drops the entry.
  const Case cases[] = {
      {"unsorted and overlapping",
       {0, 2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 1, 'B', 0, 0, 0, 0, 0, 0, 0, 15, 0, 1, 'A'},
       {{0, 9, "A"}, {10, 20, "B"}, {21, kEnd, ""}}},
      {"silent entry stored", {0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}, {{0, kEnd, ""}}},
      {"negative first measure",
       {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 5, 0, 1, 'A'},
       {{0, kEnd, ""}}},
      {"last before first", {0, 1, 0, 0, 0, 9, 0, 0, 0, 5, 0, 1, 'A'}, {{0, kEnd, ""}}},
      {"same style twice",
       {0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 'A', 0, 0, 0, 2, 0, 0, 0, 8, 0, 1, 'A'},
       {{0, 8, "A"}, {9, kEnd, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool failed = true;
    EXPECT_EQ(Spans(ReadPlan(c.bytes, 530, &failed)), c.spans);
    EXPECT_FALSE(failed);
  }
}

TEST(AutoDrumTrackPlan, TruncatedOrOvercountedPlansFailToAnEmptyPlan) {
  // Each proper prefix must fail, including the one of 13 bytes that ends exactly after B's entry:
  // a complete entry is not kept when the count promises another.
  for (size_t n = 0; n < kTwoStyles.size(); ++n) {
    SCOPED_TRACE(n);
    bool failed = false;
    const CAutoDrumTrackList plan =
        ReadPlan(Bytes(kTwoStyles.begin(), kTwoStyles.begin() + n), 530, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, kEnd, ""}}));
  }
  Bytes overcounted = kTwoStyles;
  // The count becomes 0xFF02, or 65282 entries, while the data still holds two.
  overcounted[0] = 0xFF;
  bool failed = false;
  EXPECT_EQ(ReadPlan(overcounted, 530, &failed).CountNamedEntries(), 0);
  EXPECT_TRUE(failed);
  failed = false;
  ReadPlan({0, 5}, 295, &failed);  // a single name cut short
  EXPECT_TRUE(failed);
}

TEST(AutoDrumTrackPlan, CopiesCompareByTheirStoredEntries) {
  CAutoDrumTrackList plan;
  plan.AddOpenEntry("A", 5);
  CAutoDrumTrackList copy = plan;
  EXPECT_EQ(copy, plan);
  EXPECT_EQ(copy.GetEntries(), plan.GetEntries());
  // A 5..end is cut to 5..5 and the new A 6..end joins it again, so the plan ends up unchanged.
  copy.AddOpenEntry("A", 6);  // merges into the same range
  EXPECT_EQ(copy, plan);
  copy.AddOpenEntry("B", 6);
  EXPECT_NE(copy, plan);
  CAutoDrumTrackList renamed;
  // Style names are compared case-sensitively.
  renamed.AddOpenEntry("a", 5);
  EXPECT_NE(renamed, plan);
}

}  // namespace

namespace {

// silent 0..2, A 3..5, silent 6..9, B 10..14, silent 15..end.
CAutoDrumTrackList TwoClosedStyles() {
  // The second insertion splits the silence from 6 to the end that the first one left, giving 6..9
  // and 15..end.
  CAutoDrumTrackList plan;
  plan.AddEntry("A", 3, 5);
  plan.AddEntry("B", 10, 14);
  return plan;
}

TEST(AutoDrumTrackPlan, TheDialogsEditsOfTheCurrentEntry) {
  ASSERT_EQ(
      Spans(TwoClosedStyles()),
      (std::vector<Span>{{0, 2, ""}, {3, 5, "A"}, {6, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}}));
  using Edit = std::function<bool(CAutoDrumTrackList&)>;
  struct Case {
    const char* name;
    int current;
    Edit edit;
    bool done;
    std::vector<Span> spans;
    int currentAfter;
  };
  // Wraps edits whose result is not examined, so they fit the same table as the swaps, which
  // report whether they were possible.
  auto ok = [](auto act) -> Edit {
    return [act](CAutoDrumTrackList& plan) {
      act(plan);
      return true;
    };
  };
  // A swap exchanges the names and leaves the ranges: A 3..5 and the silence 6..9 become silence
  // 3..5 and A 6..9, and the former joins 0..2. The expected index follows the moved style,
  // allowing for merged entries. After clearing A the index stays 1, which is now B.
  const Case cases[] = {
      {"clear a style",
       1,
       ok([](auto& p) { p.ClearCurrent(); }),
       true,
       {{0, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}},
       1},
      {"clear the silent end: the style before runs on",
       4,
       ok([](auto& p) { p.ClearCurrent(); }),
       true,
       {{0, 2, ""}, {3, 5, "A"}, {6, 9, ""}, {10, kEnd, "B"}},
       3},
      {"swap with next: the silences before merge",
       1,
       [](auto& p) { return p.SwapWithNext(); },
       true,
       {{0, 5, ""}, {6, 9, "A"}, {10, 14, "B"}, {15, kEnd, ""}},
       1},
      {"swap with previous",
       3,
       [](auto& p) { return p.SwapWithPrevious(); },
       true,
       {{0, 2, ""}, {3, 5, "A"}, {6, 9, "B"}, {10, kEnd, ""}},
       2},
      {"no previous of the first", 0, [](auto& p) { return p.SwapWithPrevious(); }, false,
       Spans(TwoClosedStyles()), 0},
      {"no next of the last", 4, [](auto& p) { return p.SwapWithNext(); }, false,
       Spans(TwoClosedStyles()), 4},
      {"begin earlier",
       3,
       ok([](auto& p) { p.SetCurrentFirstMeasure(8); }),
       true,
       {{0, 2, ""}, {3, 5, "A"}, {6, 7, ""}, {8, 14, "B"}, {15, kEnd, ""}},
       3},
      {"begin from the start",
       1,
       ok([](auto& p) { p.SetCurrentFirstMeasure(0); }),
       true,
       {{0, 5, "A"}, {6, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}},
       0},
      {"begin on the next entry's start moves it on",
       1,
       ok([](auto& p) { p.SetCurrentFirstMeasure(6); }),
       true,
       {{0, 5, ""}, {6, 6, "A"}, {7, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}},
       1},
      {"end later: the next starts after it",
       1,
       ok([](auto& p) { p.SetCurrentLastMeasure(7); }),
       true,
       {{0, 2, ""}, {3, 7, "A"}, {8, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}},
       1},
      {"end earlier: silence fills",
       1,
       ok([](auto& p) { p.SetCurrentLastMeasure(4); }),
       true,
       {{0, 2, ""}, {3, 4, "A"}, {5, 9, ""}, {10, 14, "B"}, {15, kEnd, ""}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh plan, since the edits change it in place.
    CAutoDrumTrackList plan = TwoClosedStyles();
    plan.SetCurrent(c.current);
    EXPECT_EQ(c.edit(plan), c.done);
    EXPECT_EQ(Spans(plan), c.spans);
    EXPECT_EQ(plan.GetCurrent(), c.currentAfter);
  }
}

TEST(AutoDrumTrackPlan, TheCurrentEntrysLimits) {
  struct Case {
    int current;
    int32_t begin, end;
    bool first, last;
  };
  // Limits look past silent entries to the nearest named one and leave it at least one measure.
  // For B at index 3 the begin limit is 4, A's first measure 3 plus 1; for A at index 1 the end
  // limit is 13, B's last measure 14 minus 1.
  const Case cases[] = {
      {0, 0, 4, true, false},  // no named entry before; A's last - 1 after
      {1, 0, 13, false, false},
      {2, 4, 13, false, false},                             // A's first + 1
      {3, 4, CAutoDrumTrackList::kEndLimit, false, false},  // an open end follows
      {4, 11, CAutoDrumTrackList::kEndLimit, false, true},  // open-ended itself
  };
  for (const Case& c : cases) {
    CAutoDrumTrackList plan = TwoClosedStyles();
    plan.SetCurrent(c.current);
    EXPECT_EQ(plan.GetBeginLimit(), c.begin) << c.current;
    EXPECT_EQ(plan.GetEndLimit(), c.end) << c.current;
    EXPECT_EQ(plan.IsCurrentFirst(), c.first) << c.current;
    EXPECT_EQ(plan.IsCurrentLast(), c.last) << c.current;
  }
  CAutoDrumTrackList plan = TwoClosedStyles();
  // The valid indexes are 0..4. Any edit after this must find no current entry, so ClearCurrent
  // leaves the plan as it was.
  plan.SetCurrent(5);  // no such line
  EXPECT_EQ(plan.GetCurrent(), -1);
  plan.ClearCurrent();
  EXPECT_EQ(plan, TwoClosedStyles());
}

}  // namespace
