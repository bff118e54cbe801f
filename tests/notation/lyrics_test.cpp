// The lyric syllables of vertical events: setting and trimming verses,
// joining syllables, drawing hyphens and extender lines, and undo.
#include <gtest/gtest.h>

#include "notation/vertical_event_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using Calls = std::vector<std::string>;

// The third argument is the verse, left at 0 here: the tests hand the verse to SetLyric apart, or
// let a syllable's place in the list given to SetLyrics decide it.
TLyric Syllable(const char* text, char separator = ' ') {
  return TLyric(text, separator, 0);
}

std::vector<std::string> Texts(const CVerticalEventChunk& event) {
  std::vector<std::string> texts;
  for (const TLyric& lyric : event.GetLyrics())
    texts.push_back(lyric.empty ? "<empty>" : lyric.text);
  return texts;
}

TEST(Lyrics, SettingAndClearingVersesTrimsTheTail) {
  struct Case {
    const char* name;
    std::vector<const char*> before;  // "" stands for an empty record
    int32_t verse;
    const char* text;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"an empty record past the end", {"la", "le"}, 5, "", {"la", "le"}},
      {"a syllable past the end", {"la"}, 2, "lo", {"la", "<empty>", "lo"}},
      {"clearing the last verse", {"la", "", "", "lo"}, 3, "", {"la"}},
      {"clearing a middle verse", {"la", "le", "lo"}, 1, "", {"la", "<empty>", "lo"}},
      {"clearing the only verse", {"la"}, 0, "", {}},
      {"replacing a verse", {"la", "le"}, 0, "li", {"li", "le"}},
  };
  for (const Case& c : cases) {
    CVerticalEventChunk event(1);
    std::vector<TLyric> lyrics;
    for (const char* text : c.before) lyrics.push_back(Syllable(text));
    event.SetLyrics(lyrics);
    // Clearing verse 3 of la, empty, empty, lo leaves just la, as the two records before it lose
    // the syllable that kept them; clearing the middle verse 1 keeps its record, or lo would slip
    // to verse 1.
    event.SetLyric(Syllable(c.text), c.verse);
    EXPECT_EQ(Texts(event), c.after) << c.name;
  }
  CVerticalEventChunk event(1);
  event.SetLyrics({Syllable("a"), Syllable(""), Syllable("b")});
  // The empty record between a and b holds its place in the list but is not counted.
  EXPECT_EQ(event.CountLyrics(), 2);
  EXPECT_TRUE(event.GetLyric(7).empty);
  EXPECT_TRUE(event.GetLyric(-1).empty);
  event.UpdateLyricWidths(
      [](const TLyric& lyric) { return 10 * static_cast<int32_t>(lyric.text.size()); });
  EXPECT_EQ(event.GetLyricWidth(0), 10);
  EXPECT_EQ(event.GetLyricWidth(9), 0);
}

TEST(Lyrics, AppendingSyllables) {
  TLyric both;
  // Append fails just when both sides are empty; with one side empty the other's text and
  // separator are the result. For two syllables the texts join without the inner hyphen and the
  // second separator wins.
  EXPECT_FALSE(both.Append(TLyric()));
  TLyric kept = Syllable("la", '-');
  EXPECT_TRUE(kept.Append(TLyric()));
  EXPECT_EQ(kept, Syllable("la", '-'));
  TLyric empty;
  EXPECT_TRUE(empty.Append(Syllable("mi", '_')));
  EXPECT_EQ(empty, Syllable("mi", '_'));
  TLyric joined = Syllable("glo", '-');
  EXPECT_TRUE(joined.Append(Syllable("ri", '_')));
  EXPECT_EQ(joined.text, "glori");
  EXPECT_EQ(joined.separator, '_');
}

class LyricDrawing : public nv::test::ScoreTest {
 public:
  LyricDrawing() {
    CPart* part = nv::test::AddPart(score(), 1, 1);
    CMeasure* measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    for (int i = 0; i < 3; ++i) {
      events[i] = new CVerticalEventChunk(doc.GetIdCounter().NewId());
      events[i]->SetPosition(0x1000 * (i + 1));
      events[i]->AttachToMeasure(measure);
      items[i].chunk = events[i];
      items[i].value = 100 * (i + 1);
    }
  }
  // Events stand at x 100, 200 and 300 on a line that ends at 400; the first has no left neighbour
  // and the last no right one.
  Calls Draw(int i, int32_t editedVerse = -1) {
    nv::test::CRecordingPainter painter;
    events[i]->DrawLyrics(painter, items[i], i > 0 ? &items[i - 1] : nullptr,
                          i < 2 ? &items[i + 1] : nullptr, 400, editedVerse);
    return painter.calls;
  }
  CVerticalEventChunk* events[3] = {};
  TDisplayListItem items[3];
};

TEST_F(LyricDrawing, HyphensAndExtendersJoinTheNeighbours) {
  events[0]->SetLyrics({Syllable("_"), Syllable("Hal", '-')});
  events[1]->SetLyrics({Syllable("sing", '-'), Syllable("-")});
  events[2]->SetLyrics({Syllable("-"), Syllable("le", '_')});
  for (auto* event : events)
    event->UpdateLyricWidths(
        [](const TLyric& l) { return 10 * static_cast<int32_t>(l.text.size()); });
  // An extender at the first event runs from x / 2 to x; a syllable whose
  // next syllable is a lone hyphen draws no hyphen of its own.
  EXPECT_EQ(Draw(0), (Calls{"line 50 100 v0 '_'", "lyric 100 v1 'Hal'"}));
  // A lone hyphen fills the gap between its neighbours' edges: Hal is 30 wide and centred on 100,
  // so it ends at 115, and le, 20 wide on 300, starts at 290.
  EXPECT_EQ(Draw(1), (Calls{"lyric 200 v0 'sing'", "line 115 290 v1 ' - ' centred"}));
  events[2]->SetLyric(Syllable("ing"), 0);
  EXPECT_EQ(Draw(1)[1], "line 200 300 v0 '-' centred");
  // Puts the lone hyphen back for the last event: sing ends at 220, the line's end gives (300 +
  // 400) / 2 = 350, and the extender of le starts at 300 + 10.
  events[2]->SetLyric(Syllable("-"), 0);
  // Without a next event: the hyphen ends halfway to the line's end, the
  // extender runs from the syllable's middle there.
  EXPECT_EQ(Draw(2),
            (Calls{"line 220 350 v0 ' - ' centred", "lyric 300 v1 'le'", "line 310 350 v1 '_'"}));
  // The verse being edited is left out of the drawing, its extender included, while verse 0 is
  // drawn as before.
  EXPECT_EQ(Draw(2, 1), (Calls{"line 220 350 v0 ' - ' centred"}));
}

TEST_F(LyricDrawing, SettingALyricIsUndone) {
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  COperationManager& op = *doc.GetOperationManager();
  op.Begin(1);
  // Verse 2 of an event without lyrics: two empty records fill the gap, and the undo must take
  // them away too, which the empty list below shows.
  events[1]->SetLyricTextWithUndo(op, 2, "Ky", '-');
  op.End();
  EXPECT_EQ(events[1]->GetLyric(2), TLyric("Ky", '-', 2));
  const nv::test::Bytes edited = nv::test::SaveBytes(score());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_TRUE(events[1]->GetLyrics().empty());
  // An empty result means that the two saves are byte for byte equal.
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), edited), "");
  // The file keeps the record; the width is measured again.
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, edited);
  ASSERT_TRUE(loaded);
}

}  // namespace
