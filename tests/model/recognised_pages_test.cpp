// Recognised page scores merged into the document's score and tidied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/text_style_mgr.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace nv {
namespace {

using test::AddPart;

// A page score is built apart from the fixture's score() but belongs to the same document, so a
// test can merge one into the other and follow a measure by its id. Tests with a table of cases
// give the document a new score at the start of each case, so that no bars carry over from the
// case before.
class RecognisedPagesTest : public test::ScoreTest {
 protected:
  // A page score of the document: one part of the staves and one bar, its
  // first staff's measure recognised on page 0, holding a text in a
  // recognition style of the size.
  std::unique_ptr<CScore> Page(int staves, int textSize) {
    auto page = std::make_unique<CScore>();
    page->SetDocument(&doc);
    CPart* part = AddPart(*page, staves, 1);
    CMeasure& measure = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    CRecogRect rect;
    // The first argument is the page number. It is 0 because a page score knows only its own page;
    // a merge behind another page has to renumber it.
    rect.Assign(0, 1, 2, 3, 4);
    measure.SetRecogRect(rect);
    // The returned index counts in the page's own style table. It is stored in the text block
    // below, so a merge has to translate it into the index the style has in the receiving score.
    const int style = page->GetTextStyles().AddRecognitionStyle(textSize, false);
    // The ids come from the document's counter, which the tests' other managers share, so objects
    // made here and in the score do not get the same id.
    COperationManager manager(&doc, nullptr, &doc.GetIdCounter());
    CTextChunk* text = InsertTextWithUndo(manager, &measure, 0);
    TTextBlock block;
    block.lines = {"dolce"};
    block.style = style;
    text->SetTextBlock(block);
    // This is the page format that page 0 of the rectangle above refers to. Rectangle and format
    // have to stay in step when the page joins a part that already has pages.
    part->GetPageFormats().AddRecognizedPage(TPageFormat{});
    return page;
  }
  static const CTextChunk* FirstText(const CMeasure& measure) {
    // The cast relies on the tag to pick a text chunk. A measure without one gives null, which the
    // caller asserts against before reading the text.
    return static_cast<const CTextChunk*>(measure.GetFirstChunk(tags::kText));
  }
};

// The score has two staves and the page one, so the direction of pairing shows: counted from the
// bottom the page's staff meets staff 1, counted from the top staff 0. As a new part the page
// keeps its single staff, so its measure is on staff 0 of part 1.
TEST_F(RecognisedPagesTest, PagesBecomePartsOrJoinTheLastPairedByDirection) {
  struct Case {
    const char* name;
    bool asNewPart;
    bool pairFromEnd;
    int parts;
    int staffOfPage;  // the staff of the last part that takes the page's staff
  } cases[] = {
      {"after a header", true, false, 2, 0},
      {"paired from the bottom", false, true, 1, 1},
      {"paired from the top", false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetScore(std::make_unique<CScore>());
    CPart* first = AddPart(score(), 2, 1);
    // The first part gets a page and an image of its own, so the arriving page cannot keep number
    // 0 and must become page 1.
    first->GetPageFormats().AddRecognizedPage(TPageFormat{});
    first->SetPageImage(0, "one.tif", 1, {});
    std::unique_ptr<CScore> page = Page(1, 9);
    page->GetParts()[0]->SetPageImage(0, "two.tif", 1, {});
    // The id is read before the merge, because afterwards the page has no parts left to ask.
    const ObjectId pageMeasure =
        page->GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0)->GetId();
    score().MergePageScore(*page, c.asNewPart, c.pairFromEnd);
    EXPECT_EQ(page->GetPartCount(), 0);
    ASSERT_EQ(score().GetPartCount(), c.parts);
    CPart& last = *score().GetParts().back();
    const CSystemManager& manager = *last.GetSystemManager();
    // The page's bar is the last one in either mode: index 1 behind the part's own bar when
    // joined, index 0 in a part of its own.
    const CMeasure* taken =
        manager.GetStaff(c.staffOfPage)->GetMeasure(manager.GetSystemCount() - 1);
    ASSERT_NE(taken, nullptr);
    // An equal id shows that the page's measure itself was taken over, not a fresh one filled from
    // it.
    EXPECT_EQ(taken->GetId(), pageMeasure);
    if (!c.asNewPart) {
      test::ExpectConsistent(manager);
      EXPECT_EQ(manager.GetSystemCount(), 2);
      EXPECT_EQ(last.GetPageFormats().GetRecognizedPageCount(), 2);
      EXPECT_EQ(taken->GetRecogRect().page, 1);  // numbered after the part's own page
      // The page's image follows the part's own, where the page number
      // points.
      ASSERT_EQ(last.GetPageImages().GetSlotCount(), 2u);
      std::string name;
      int32_t index = 0;
      for (const auto& [slot, file] : {std::pair{0, "one.tif"}, std::pair{1, "two.tif"}}) {
        ASSERT_TRUE(last.GetPageImageInfo(slot, name, index));
        EXPECT_EQ(name, file);
      }
    }
    // The part must point to the score that now holds it. For a part taken from the page this
    // would otherwise still be the page score, which is destroyed at the end of the case.
    EXPECT_EQ(last.GetScore(), &score());
  }
}

// Two pages with the same text style are merged in turn. The first adds its style to the score;
// the second must find that style again, so the size grows by one over both rounds.
TEST_F(RecognisedPagesTest, PageTextStylesAreAddedOnce) {
  AddPart(score(), 1, 1);
  CETextStyleMgr& styles = score().GetTextStyles();
  styles.AddRecognitionStyle(12, true);  // the score's own style at index 5
  // The size before any merge is also the index that the first added style will take, which is why
  // it serves below both as a count and as an index.
  const int before = styles.GetSize();
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<CScore> page = Page(1, 9);
    score().MergePageScore(*page, false, false);
    EXPECT_EQ(styles.GetSize(), before + 1);
    const CSystemManager& manager = *score().GetParts()[0]->GetSystemManager();
    // Each round appends one bar, so the text of the page just merged is in the last one. In the
    // second round this checks that the reused style is given to the new text too.
    const CTextChunk* text = FirstText(*manager.GetLastSystem()->GetMeasure(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTextBlock().style, before);
    EXPECT_EQ(styles[before].Name(), "Recognition 9");
  }
}

// Barline 0 starts an ending and gets mask 1. Barline 1 closes it and starts the next, which gets
// 2. Barline 2 closes that one without starting another, so the numbering begins again and barline
// 4 gets 1.
TEST_F(RecognisedPagesTest, EndingsNumberedInOrder) {
  CSystemManager& manager = *AddPart(score(), 1, 5)->GetSystemManager();
  struct Mark {
    bool starts, ends;
    int32_t mask;  // afterwards
  } marks[] = {
      {true, false, 1}, {true, true, 2}, {false, true, 0}, {false, false, 0}, {true, false, 1}};
  for (int i = 0; i < 5; ++i) {
    CBarlineChunk* end = manager.GetSystem(i)->GetBarline(false);
    // Before numbering, the mask only tells whether an ending starts here: each start carries the
    // same 1, and NumberEndings replaces it with the place in the run.
    end->SetEndingMask(marks[i].starts ? 1 : 0);
    end->SetEndsEnding(marks[i].ends);
  }
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  manager.NumberEndings(ops);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(manager.GetSystem(i)->GetBarline(false)->GetEndingMask(), marks[i].mask) << i;
}

// One, two and three staves each get a fixed set of templates and empty names. With five staves
// the templates stay as they were and the staves are numbered by name instead. An empty templates
// list means unchanged, and an empty groups list means the bracketing is not checked.
TEST_F(RecognisedPagesTest, DefaultStaffSetUpByStaffCount) {
  struct Case {
    int staves;
    std::vector<int32_t> templates;
    std::vector<uint32_t> groups;  // bracketing bits 0x770
    std::vector<std::string> names;
  } cases[] = {
      {1, {9}, {0}, {""}},
      {2, {0, 1}, {768, 1280}, {"", ""}},
      {3, {21, 0, 1}, {0, 0, 0}, {"", "", ""}},
      {5, {}, {}, {"Part 1", "Part 2", "Part 3", "Part 4", "Part 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.staves);
    doc.SetScore(std::make_unique<CScore>());
    CPart& part = *AddPart(score(), c.staves, 1);
    // The templates are copied before the setup runs, since the five-staff case compares against
    // them afterwards.
    const std::vector<int32_t> before = [&] {
      std::vector<int32_t> t;
      for (const CStaff* staff : part.GetSystemManager()->GetStaves())
        t.push_back(staff->GetTemplate());
      return t;
    }();
    part.ApplyDefaultStaffSetup();
    const auto& staves = part.GetSystemManager()->GetStaves();
    for (size_t i = 0; i < staves.size(); ++i) {
      EXPECT_EQ(staves[i]->GetTemplate(), c.templates.empty() ? before[i] : c.templates[i]) << i;
      // Only the bits in 0x770 are compared; others may be set freely. The expected 768 is 0x300
      // and 1280 is 0x500, so both lie within the mask.
      if (!c.groups.empty()) EXPECT_EQ(staves[i]->GetBracketing() & 0x770u, c.groups[i]) << i;
      EXPECT_EQ(staves[i]->GetName(), c.names[i]) << i;
    }
    if (c.staves == 5) EXPECT_EQ(staves[4]->GetShortName(), "Prt5");
  }
}

// Bar 1 has two barlines to reconcile when it is joined: the kind at its start and the left repeat
// at its end. One barline remains before the notes, and its kind depends on the start kind, for
// example 1 becomes 4 and 2 becomes 7.
TEST_F(RecognisedPagesTest, BarOfClefsBeforeALeftRepeatJoinsTheNextBar) {
  struct Case {
    int32_t startKind, joinedKind;
  } cases[] = {{1, 4}, {2, 7}, {3, 8}, {5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startKind);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 1, 3)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    // Bar 0 holds notes; bar 1 only a clef and ends with a left repeat; bar 2 notes.
    test::AddChord(ops, *manager.GetSystem(0)->GetMeasure(0), 0, 0, 4, {{4}});
    // A clef is not a vertical event, so the bar counts as having no music, and the check for
    // events at the end can only be met by the notes of bar 2.
    test::AddClef(*manager.GetSystem(1)->GetMeasure(0), 0, CClefChunk::kBass);
    test::AddChord(ops, *manager.GetSystem(2)->GetMeasure(0), 0, 0, 4, {{4}});
    manager.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, c.startKind);
    manager.GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind,
                                                      CBarlineChunk::kLeftRepeat);
    manager.JoinCourtesyBars(ops);
    // The count is asserted, not just expected, because with three bars left index 1 would still
    // be the clef bar and the checks below would look at the wrong one.
    ASSERT_EQ(manager.GetSystemCount(), 2);
    EXPECT_EQ(manager.GetSystem(1)->GetBarline(true)->GetKind(), c.joinedKind);
    EXPECT_TRUE(manager.GetSystem(1)->GetMeasure(0)->HasChunkWithTag(tags::kVerticalEvent));
  }
  // Without the repeat the bar stays.
  doc.SetScore(std::make_unique<CScore>());
  CSystemManager& manager = *AddPart(score(), 1, 3)->GetSystemManager();
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  // The clef bar is the same as above, but its end barline keeps the kind it was made with. The
  // clef alone is no reason to join, so the three bars remain.
  test::AddClef(*manager.GetSystem(1)->GetMeasure(0), 0, CClefChunk::kBass);
  manager.JoinCourtesyBars(ops);
  EXPECT_EQ(manager.GetSystemCount(), 3);
}

// A numerator of 2 gives 60 beats per minute, also when the denominator is 0; numerators 3 and 4
// give 120. The same pass copies the staff distances of the first shown bar back to the hidden bar
// 0.
TEST_F(RecognisedPagesTest, PostProcessingSetsTwoBeatTempoAndFirstMeasureDistances) {
  struct Case {
    int32_t numerator, denominator, tempo;
  } cases[] = {{2, 4, 60}, {2, 0, 60}, {3, 4, 120}, {4, 4, 120}};
  for (const Case& c : cases) {
    // The two numbers make one readable label: 2 and 4 print as 24, 2 and 0 as 20.
    SCOPED_TRACE(c.numerator * 10 + c.denominator);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 1, 3)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    // The signature is first made as a plain 3/4 and then overwritten through the chunk, which
    // lets the table set a denominator of 0 directly.
    CTimeSignatureChunk* signature = manager.GetSystem(0)->ChangeTimeSignature(ops, 3, 4);
    signature->Set(c.numerator, c.denominator, true);
    // The staff is shown from bar 1 on, its distances set there.
    manager.GetSystem(0)->GetMeasure(0)->SetShown(false);
    CMeasure& shown = *manager.GetSystem(1)->GetMeasure(0);
    shown.SetStaffDistancesUndoable(ops, 100, 200, 300);
    score().PostProcessRecognition();
    EXPECT_EQ(score().GetDefaultTempo().perMinute, c.tempo);
    const CMeasure& hidden = *manager.GetSystem(0)->GetMeasure(0);
    EXPECT_EQ(hidden.GetParam(CMeasure::kParamTopDistance), 100);
    EXPECT_EQ(hidden.GetParam(CMeasure::kParamBottomDistance), 200);
    EXPECT_EQ(hidden.GetParam(CMeasure::kParamLineDistance), 300);
  }
  // Neither the edits through the local managers nor the post-processing may leave a step in the
  // document's history.
  EXPECT_EQ(doc.GetUndoHistory().CanUndo(), false);
}

// A bar recognised as a multi-measure rest: notes found in it win over the
// sign; rests found there are the sign read twice.
TEST_F(RecognisedPagesTest, MultiRestBarsKeepTheirNotesOrLoseTheirRests) {
  // The note goes on staff 1 and the rest on staff 0, while the count belongs to the whole bar. A
  // note on one staff is therefore enough to reset the count from 8 to 0, whereas a rest is
  // removed and the 8 stays.
  struct Case {
    const char* name;
    bool note, rest;
    int32_t count;
    size_t events;
  } cases[] = {
      {"the sign alone", false, false, 8, 0},
      {"a rest found too", false, true, 8, 0},
      {"a note found too", true, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 2, 3)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    CSystem& bar = *manager.GetSystem(1);
    if (c.note) test::AddChord(ops, *bar.GetMeasure(1), 0, 0, 4, {{2}});
    if (c.rest) test::AddRest(ops, *bar.GetMeasure(0), 0, 0, 2);
    bar.SetMeasureCount(8);
    score().FinishMergedBars(ops);
    EXPECT_EQ(bar.GetMeasureCount(), c.count);
    std::vector<CVerticalEventChunk*> events;
    // Both staves are collected into one list, so the expected number of events holds for the bar
    // as a whole.
    for (int staff = 0; staff < 2; ++staff) bar.GetMeasure(staff)->CollectVerticalEvents(events);
    EXPECT_EQ(events.size(), c.events);
    // The bar before had no count set, and finishing the merged bars must leave it at 0.
    EXPECT_EQ(manager.GetSystem(0)->GetMeasureCount(), 0);
  }
  EXPECT_EQ(doc.GetUndoHistory().CanUndo(), false);
}

// A stem that joined a trill's range after the trill was made is covered
// once the staff updates its trills.
TEST_F(RecognisedPagesTest, TrillsCollectTheirStemsAgain) {
  CSystemManager& manager = *AddPart(score(), 1, 2)->GetSystemManager();
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& measure = *manager.GetSystem(0)->GetMeasure(0);
  CStemChunk* first = test::AddChord(ops, measure, 0x1000, 0, 4, {{2}});
  CTrillChunkData* trill = CreateTrillWithUndo(ops, &measure, 0, &measure, 0x6000);
  ASSERT_NE(trill, nullptr);
  // Only the first chord exists when the trill is made over 0 to 0x6000, so it is the only stem
  // covered so far.
  ASSERT_EQ(trill->GetCoveredStems(), std::vector<CStemChunk*>{first});
  // Position 0x3000 lies inside the trill's range, yet adding the chord does not by itself extend
  // the list; the staff's update below does. The stems are expected in order of position.
  CStemChunk* second = test::AddChord(ops, measure, 0x3000, 0, 4, {{3}});
  manager.GetStaff(0)->UpdateTrillsAndTuplets(ops);
  EXPECT_EQ(trill->GetCoveredStems(), (std::vector<CStemChunk*>{first, second}));
}

// Voices of one chord read as events a little apart join by their
// recognition rectangles, as far as the option lets them; their syllables
// run together.
TEST_F(RecognisedPagesTest, CloseEventsJoinByTheOption) {
  // The first two heads span 100 to 112 and 114 to 126, a gap of 2 pixels. Option 0 leaves the
  // three events apart, and from option 1 on the two join. The third head, at 300, is too far off
  // even for option 9.
  struct Case {
    int32_t option;
    size_t events;
  } cases[] = {{0, 3}, {1, 2}, {4, 2}, {9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 1, 1)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    CMeasure& measure = *manager.GetSystem(0)->GetMeasure(0);
    // Noteheads 12 pixels wide; the second 2 pixels right of the first.
    auto chord = [&](MeasurePos position, int32_t left, int steps, const char* syllable) {
      CStemChunk* stem = test::AddChord(ops, measure, position, 0, 4, {{steps}});
      CRecogRect rect;
      rect.Assign(0, left, 100, left + 12, 110);
      // Stem and notehead get the same rectangle, so here both measures of distance agree; the
      // next test sets them apart.
      stem->SetRecogRect(rect);
      std::vector<CNoteChunk*> heads;
      stem->GetVe()->CollectNoteHeads(heads);
      heads.front()->SetRecogRect(rect);
      stem->GetVe()->SetLyric(TLyric(syllable, ' ', 0), 0);
      return stem;
    };
    CStemChunk* first = chord(0x1000, 100, 2, "to");
    CStemChunk* second = chord(0x1400, 114, 6, "day");
    chord(0x4000, 300, 3, "we");
    measure.Tidy(ops, c.option);
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), c.events);
    // With option 0 nothing was joined, so there is no shared event, column or syllable to look
    // at.
    if (c.events == 3) continue;
    // The second stem moves into the first one's event. Its head stands to the right, so it takes
    // column 11 next to the first one's 10, and "to" and "day" become "today".
    EXPECT_EQ(second->GetVe(), first->GetVe());
    EXPECT_EQ(first->GetColumn(), 10);
    EXPECT_EQ(second->GetColumn(), 11);
    EXPECT_EQ(events[0]->GetLyric(0).text, "today");
  }
}

// Two voices on one column of heads, the upper stem up on the heads' right
// and the lower stem down on their left, sound as one chord: their strokes
// lie most of a head apart, their heads do not, so they join even where the
// option joins no offset voices. Heads side by side (a second between the
// voices) join only as far as the option lets them; a later note never.
TEST_F(RecognisedPagesTest, VoicesOnOneColumnOfHeadsJoinWhicheverSideTheirStemsStand) {
  // With the upper head at 100 the heads coincide, though the strokes start at 100 and 110, most
  // of a 12 pixel head apart. With the head at 114 there is a gap of 2 pixels between the heads,
  // and the voices join only with option 3, not with 0.
  struct Case {
    const char* name;
    int32_t option;
    int32_t upperHeadLeft;  // the lower voice's head spans 100 to 112
    size_t events;
  } cases[] = {
      {"one column, never", 0, 100, 2},
      {"one column, an eighth", 1, 100, 2},
      {"a second apart, never", 0, 114, 3},
      {"a second apart, a half", 3, 114, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 1, 1)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    CMeasure& measure = *manager.GetSystem(0)->GetMeasure(0);
    auto voice = [&](MeasurePos position, int32_t strokeLeft, int32_t headLeft, int steps) {
      CStemChunk* stem = test::AddChord(ops, measure, position, 0, 4, {{steps}});
      CRecogRect stroke, head;
      // The stroke is 2 pixels wide and gets a rectangle of its own, separate from the head's, so
      // that a comparison by strokes and one by heads give different answers.
      stroke.Assign(0, strokeLeft, 60, strokeLeft + 2, 110);
      head.Assign(0, headLeft, 100, headLeft + 12, 110);
      stem->SetRecogRect(stroke);
      std::vector<CNoteChunk*> heads;
      stem->GetVe()->CollectNoteHeads(heads);
      heads.front()->SetRecogRect(head);
      return stem;
    };
    CStemChunk* lower = voice(0x1000, 100, 100, 2);
    CStemChunk* upper = voice(0x1400, c.upperHeadLeft + 10, c.upperHeadLeft, 3);
    CStemChunk* later = voice(0x4000, 160, 150, 4);
    measure.Tidy(ops, c.option);
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    EXPECT_EQ(events.size(), c.events);
    // Two events can only mean that upper and lower share one, since the later note must stay on
    // its own in each case.
    EXPECT_EQ(upper->GetVe() == lower->GetVe(), c.events == 2);
    EXPECT_NE(later->GetVe(), upper->GetVe());
  }
}

// Verses empty in every event go; a lone syllable of a later verse moves
// to the first.
TEST_F(RecognisedPagesTest, LyricsArePacked) {
  // Verse 0 is empty in both events and goes, which leaves a with an empty verse and "la", and b
  // with "lu" and an empty verse. The lone "la" then moves to the first verse, so both events end
  // with a single verse.
  CSystemManager& manager = *AddPart(score(), 1, 1)->GetSystemManager();
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& measure = *manager.GetSystem(0)->GetMeasure(0);
  CStemChunk* a = test::AddChord(ops, measure, 0x1000, 0, 4, {{2}});
  CStemChunk* b = test::AddChord(ops, measure, 0x4000, 0, 4, {{2}});
  a->GetVe()->SetLyrics({TLyric(), TLyric(), TLyric("la", ' ', 0)});
  b->GetVe()->SetLyrics({TLyric(), TLyric("lu", ' ', 0), TLyric()});
  measure.CleanUpLyrics();
  ASSERT_EQ(a->GetVe()->GetLyrics().size(), 1u);
  EXPECT_EQ(a->GetVe()->GetLyric(0).text, "la");
  ASSERT_EQ(b->GetVe()->GetLyrics().size(), 1u);
  EXPECT_EQ(b->GetVe()->GetLyric(0).text, "lu");
}

TEST_F(RecognisedPagesTest, OssiaStavesWithoutSpansGo) {
  CPart& part = *AddPart(score(), {CStaff::kNormal, CStaff::kOssiaBelow}, 2);
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  // Neither bar was given a span for the ossia staff, so the staff has nothing to show and is
  // removed; the normal staff stays although its bars are empty as well.
  score().RemoveUnusedOssiaStaves(ops);
  ASSERT_EQ(part.GetSystemManager()->GetStaffCount(), 1);
  EXPECT_TRUE(part.GetSystemManager()->GetStaff(0)->IsNormal());
}

// Bars 1 and 2 of a two-staff part in 4/4 stand at a line's end and the
// next line's start; a hidden barline between them is one the page did not
// print.
TEST_F(RecognisedPagesTest, ABarBrokenAcrossALineEndIsJoinedWhenItsMusicAddsUpToOneBar) {
  using Codes = std::vector<int32_t>;
  // In quarters these codes count 4, 2 and 1, and a 4/4 bar holds 4. In the first case the upper
  // staff has 1 and 3 and the lower 0 and 4, so bars 1 and 2 make one bar. In the second the lower
  // staff has only 3, which is accepted because the upper reaches 4. An upper staff of 2 and 3
  // makes 5 and prevents the join.
  constexpr int32_t kWhole = 2, kHalf = 3, kQuarter = 4;
  struct Case {
    const char* name;
    int endHidden;             // the bar whose end barline the page did not print
    Codes upper[3], lower[3];  // the codes of bars 0, 1 and 2
    bool nextOwnsTime;
    int bars;
  } cases[] = {
      {"a bar broken across the line end",
       1,
       {{kWhole}, {kQuarter}, {kHalf, kQuarter}},
       {{kWhole}, {}, {kWhole}},
       false,
       3},
      {"a staff short of a rest not read",
       1,
       {{kWhole}, {kQuarter}, {kHalf, kQuarter}},
       {{kWhole}, {kHalf}, {kQuarter}},
       false,
       3},
      {"a short bar before its printed barline",
       -1,
       {{kWhole}, {kQuarter}, {kHalf, kQuarter}},
       {{kWhole}, {}, {kWhole}},
       false,
       4},
      {"an upbeat before its printed barline",
       1,
       {{kQuarter}, {kHalf, kQuarter}, {kWhole}},
       {{}, {kHalf, kQuarter}, {kWhole}},
       false,
       4},
      {"music running over the bar",
       1,
       {{kWhole}, {kHalf}, {kHalf, kQuarter}},
       {{kWhole}, {}, {kWhole}},
       false,
       4},
      {"a whole bar and nothing after it",
       1,
       {{kWhole}, {kWhole}, {}},
       {{kWhole}, {kWhole}, {}},
       false,
       4},
      {"a new time signature on the next line",
       1,
       {{kWhole}, {kQuarter}, {kHalf, kQuarter}},
       {{kWhole}, {}, {kWhole}},
       true,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 2, 4)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    manager.GetSystem(0)->ChangeTimeSignature(ops, 4, 4);
    if (c.nextOwnsTime) manager.GetSystem(2)->ChangeTimeSignature(ops, 3, 4);
    for (int bar = 0; bar < 3; ++bar)
      for (int staff = 0; staff < 2; ++staff) {
        CMeasure& measure = *manager.GetSystem(bar)->GetMeasure(staff);
        MeasurePos position = 0;
        for (int32_t code : (staff == 0 ? c.upper : c.lower)[bar]) {
          test::AddChord(ops, measure, position, 0, code, {{4}});
          // The step is the same for a whole note as for a quarter, so positions give only the
          // order of the chords. ComputeTiming therefore runs after the last chord has been added.
          position += 0x1000;
        }
      }
    test::AddChord(ops, *manager.GetSystem(3)->GetMeasure(0), 0, 0, kWhole, {{4}});
    for (CSystem* bar : manager.GetSystems())
      for (int staff = 0; staff < 2; ++staff) bar->GetMeasure(staff)->ComputeTiming(true);
    // Bars 0 and 1 were read from the page's first line, 2 and 3 from the
    // second.
    for (int bar = 0; bar < 4; ++bar) {
      CRecogRect rect;
      // The rows differ, 100 to 200 against 400 to 500, and this alone places the line end between
      // bars 1 and 2.
      rect.Assign(0, 100, bar < 2 ? 100 : 400, 2000, bar < 2 ? 200 : 500);
      manager.GetSystem(bar)->GetMeasure(0)->SetRecogRect(rect);
    }
    if (c.endHidden >= 0)
      manager.GetSystem(c.endHidden)->GetBarline(false)->SetParam(CBarlineChunk::kParamHidden, 1);
    // The bytes are saved after the barline has been hidden and before the join, so an undo must
    // also bring the hidden barline back.
    const test::Bytes before = test::SaveBytes(score());

    // The document's own manager is used here, unlike in the setup, because the edits have to
    // reach its undo history. Begin and End enclose them as one step, so the single Undo below
    // takes back everything.
    COperationManager& edits = *doc.GetOperationManager();
    edits.Begin(1);
    manager.JoinBarsBrokenAcrossLines(edits);
    edits.End();
    ASSERT_EQ(manager.GetSystemCount(), c.bars);
    test::ExpectConsistent(manager);
    // Every barline left is shown.
    for (const CSystem* bar : manager.GetSystems())
      EXPECT_FALSE(bar->GetBarline(false)->IsHidden()) << bar->GetIndex();
    if (c.bars == 3) {
      const CSystem& joined = *manager.GetSystem(1);
      size_t events = 0;
      for (int staff = 0; staff < 2; ++staff) {
        std::vector<CVerticalEventChunk*> list;
        joined.GetMeasure(staff)->CollectVerticalEvents(list);
        events += list.size();
      }
      // No chord may be lost in the join: in the first case the four lists hold 1, 2, 0 and 1
      // chords, so the joined bar has 4 events.
      EXPECT_EQ(events,
                c.upper[1].size() + c.upper[2].size() + c.lower[1].size() + c.lower[2].size());
    }
    if (c.endHidden >= 0) {
      ASSERT_TRUE(doc.GetUndoHistory().Undo());
      EXPECT_EQ(test::FirstDifference(test::SaveBytes(score()), before), "") << "undo";
    }
  }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// A signature goes when it equals the one in force just before it, not when it has occurred
// earlier: bars 1 and 3 repeat their neighbour, while bar 4 returns to G after D and keeps its
// own.
TEST_F(RecognisedPagesTest, RepeatedKeySignaturesGo) {
  CSystemManager& manager = *AddPart(score(), 1, 5)->GetSystemManager();
  COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
  // G, G, D, D, then G again.
  const struct { int32_t count; } keys[] = {{1}, {1}, {2}, {2}, {1}};
  for (int i = 0; i < 5; ++i) {
    CKeySignatureChunk* key = InsertKeySignatureWithUndo(ops, doc.GetIdCounter().NewId(),
                                                         manager.GetSystem(i)->GetMeasure(0));
    ASSERT_NE(key, nullptr);
    key->SetKey(keys[i].count, CKeySignatureChunk::kSharps, false);
  }
  CStaff& staff = *manager.GetStaff(0);
  // This confirms that each bar starts with a signature of its own, so one missing afterwards was
  // removed by the call.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(staff.GetMeasure(i)->OwnsKeySignature()) << i;
  staff.RemoveRedundantKeySignatures(ops);
  const bool owns[] = {true, false, true, false, true};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(staff.GetMeasure(i)->OwnsKeySignature(), owns[i]) << i;
    // A bar that lost its signature still reports the key in force: bar 3 gives 2 from bar 2.
    EXPECT_EQ(staff.GetMeasure(i)->GetKeySignature()->GetCount(), keys[i].count) << i;
  }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// Bar 1 has no notes and stands between two bars with notes. It is joined when it carries a time
// or key signature or when the next bar changes key; a bar that is merely empty stays, as it may
// be a real silent bar.
TEST_F(RecognisedPagesTest, CourtesyBarsJoinTheBarBefore) {
  struct Case {
    const char* name;
    bool timeInBar, keyInBar, keyInNext;
    int bars;
    bool hairpinEndsInBar = false;
  } cases[] = {
      {"a courtesy time signature", true, false, false, 2},
      {"a courtesy key signature", false, true, false, 2},
      {"an empty bar before a key change", false, false, true, 2},
      {"an empty bar", false, false, false, 3},
      // The hairpin read up to the line's end: its end marker moves first.
      {"a courtesy key signature where a hairpin ends", false, true, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetScore(std::make_unique<CScore>());
    CSystemManager& manager = *AddPart(score(), 1, 3)->GetSystemManager();
    COperationManager ops(&doc, nullptr, &doc.GetIdCounter());
    test::AddChord(ops, *manager.GetSystem(0)->GetMeasure(0), 0, 0, 4, {{4}});
    test::AddChord(ops, *manager.GetSystem(2)->GetMeasure(0), 0, 0, 4, {{4}});
    if (c.timeInBar) manager.GetSystem(1)->ChangeTimeSignature(ops, 3, 4);
    if (c.keyInBar)
      manager.GetSystem(1)->GetMeasure(0)->ChangeKeySignature(ops, 2, CKeySignatureChunk::kFlats,
                                                              false);
    if (c.keyInNext)
      manager.GetSystem(2)->GetMeasure(0)->ChangeKeySignature(ops, 2, CKeySignatureChunk::kFlats,
                                                              false);
    // The hairpin starts in bar 0 and ends in bar 1, the bar about to go, so its end marker must
    // have moved to bar 0 by the time that bar is removed.
    if (c.hairpinEndsInBar)
      ASSERT_NE(CreateHairpinWithUndo(ops, manager.GetSystem(0)->GetMeasure(0), 0x2000,
                                      manager.GetSystem(1)->GetMeasure(0), 0x1000, 0),
                nullptr);
    manager.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind,
                                                     CBarlineChunk::kDouble);
    manager.JoinCourtesyBars(ops);
    ASSERT_EQ(manager.GetSystemCount(), c.bars);
    if (c.hairpinEndsInBar) {
      const CStaff& staff = *manager.GetStaff(0);
      ASSERT_EQ(staff.GetSpanners().size(), 1u);
      EXPECT_EQ(staff.GetSpanners()[0]->GetEndMarker()->GetMeasure(),
                manager.GetSystem(0)->GetMeasure(0));
    }
    test::ExpectConsistent(manager);
    if (c.bars == 2) {
      // The line's double barline now stands before the bar of notes.
      EXPECT_EQ(manager.GetSystem(1)->GetBarline(true)->GetKind(), CBarlineChunk::kDouble);
      EXPECT_TRUE(manager.GetSystem(1)->GetMeasure(0)->HasChunkWithTag(tags::kVerticalEvent));
      // The signature read in the joined bar must hold for the bar of notes after it, or that bar
      // would fall back to the earlier time. The key check below is the same whether the change
      // was in bar 1 or already in bar 2.
      if (c.timeInBar) EXPECT_EQ(manager.GetSystem(1)->GetTimeSignature()->GetNumerator(), 3);
      if (c.keyInBar || c.keyInNext)
        EXPECT_EQ(manager.GetSystem(1)->GetMeasure(0)->GetKeySignature()->GetCount(), 2);
    }
  }
}

}  // namespace
}  // namespace nv
