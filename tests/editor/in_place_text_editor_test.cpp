// The text box's editing: keys, typed and pasted characters, the selection
// and what of it is copied.
#include "editor/in_place_text_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Editor = InPlaceTextEditor;

// The lines joined by '|', the caret marked by '^'.
std::string Show(const Editor& editor) {
  // The caret mark goes into a copy of its line before the lines are joined, so the column needs
  // no adjusting for the bars. Columns count bytes, as the string insert does.
  std::string text;
  const auto& lines = editor.GetTextBlock().lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (static_cast<int32_t>(i) == editor.GetCaret().line)
      line.insert(static_cast<size_t>(editor.GetCaret().column), "^");
    text += (i ? "|" : "") + line;
  }
  return text;
}

// The text is set before the caret, since a position only has meaning within lines that exist. The
// column is a byte offset: the end of "aé" in UTF-8 is 3, not 2.
Editor Make(std::vector<std::string> lines, int32_t line, int32_t column) {
  Editor editor;
  TTextBlock block;
  block.lines = std::move(lines);
  editor.SetTextBlock(block);
  editor.SetCaret({line, column});
  return editor;
}

// Shift defaults to false so that a plain key can be written as a single value in the tables.
struct TKeyStroke {
  int key;
  bool shift = false;
};

TEST(InPlaceTextEditor, KeysEditAndMoveTheCaret) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int32_t line, column;
    std::vector<TKeyStroke> keys;
    std::string expected;
  };
  // In the multi-byte rows, backspace from byte 3 of "aé" removes the two bytes of é, and left
  // from byte 3 of "€x" goes back three bytes to 0. In the last row the selection runs from column
  // 1 of "abc" to column 1 of "def", so "a" and "ef" are joined.
  const std::vector<Case> cases = {
      {"backspace joins with the line above", {"ab", "cd"}, 1, 0, {{Editor::kBack}}, "ab^cd"},
      {"backspace at the very start", {"ab"}, 0, 0, {{Editor::kBack}}, "^ab"},
      {"backspace deletes a whole character", {"aé"}, 0, 3, {{Editor::kBack}}, "a^"},
      {"delete joins with the line below", {"ab", "cd"}, 0, 2, {{Editor::kDelete}}, "ab^cd"},
      {"delete at the very end", {"ab"}, 0, 2, {{Editor::kDelete}}, "ab^"},
      {"return splits the line", {"abcd"}, 0, 2, {{Editor::kReturn}}, "ab|^cd"},
      {"right wraps to the next line", {"ab", "cd"}, 0, 2, {{Editor::kRight}}, "ab|^cd"},
      {"left wraps to the previous line", {"ab", "cd"}, 1, 0, {{Editor::kLeft}}, "ab^|cd"},
      {"left steps over a whole character", {"€x"}, 0, 3, {{Editor::kLeft}}, "^€x"},
      {"down keeps within the shorter line", {"abcd", "e"}, 0, 3, {{Editor::kDown}}, "abcd|e^"},
      {"page down and end",
       {"ab", "cd", "ef"},
       0,
       0,
       {{Editor::kPageDown}, {Editor::kEnd}},
       "ab|cd|ef^"},
      {"a selection deleted by backspace",
       {"abcd"},
       0,
       1,
       {{Editor::kRight, true}, {Editor::kRight, true}, {Editor::kBack}},
       "a^d"},
      {"a selection over lines deleted",
       {"abc", "def"},
       0,
       1,
       {{Editor::kDown, true}, {Editor::kDelete}},
       "a^ef"},
  };
  for (const Case& c : cases) {
    Editor editor = Make(c.lines, c.line, c.column);
    // The key counts as handled even where nothing changes, such as backspace at the very start of
    // the text.
    for (const TKeyStroke& stroke : c.keys) EXPECT_TRUE(editor.HandleKey(stroke.key, stroke.shift));
    EXPECT_EQ(Show(editor), c.expected) << c.name;
  }
}

TEST(InPlaceTextEditor, ShiftMovesSelectWhatIsCopied) {
  struct Case {
    const char* name;
    int key;
    std::string selected;
  };
  // The caret starts between "ab" and "cd" of the first line, so Home selects backwards and End
  // forwards. A break inside the selection is copied as carriage return and line feed, although
  // the block keeps separate lines.
  for (const Case& c : std::vector<Case>{{"Shift+End", Editor::kEnd, "cd"},
                                         {"Shift+Page Down", Editor::kPageDown, "cd\r\nef"},
                                         {"Shift+Home", Editor::kHome, "ab"}}) {
    Editor editor = Make({"abcd", "ef"}, 0, 2);
    editor.HandleKey(c.key, true);
    EXPECT_EQ(editor.GetSelectedText(), c.selected) << c.name;
    // A move without Shift forgets the selection.
    editor.HandleKey(Editor::kHome, false);
    EXPECT_FALSE(editor.HasSelection()) << c.name;
  }
}

TEST(InPlaceTextEditor, OnlyCharactersAFileCanHoldAreTyped) {
  struct Case {
    char32_t character;
    bool inserted;
  };
  for (const Case& c : std::vector<Case>{{U'a', true},
                                         {U'\u00e9', true},  // é
                                         {U'\u20ac', true},  // € has a byte
                                         {U'\u0153', true},  // œ has a byte
                                         {U'\t', false},
                                         {U'\r', false},
                                         {31, false},
                                         {127, false},
                                         {0x85, false},       // a C1 control
                                         {U'\u0416', false},  // Cyrillic
                                         {U'\u266B', false},  // a music sign
                                         {0x1F3B5, false}}) {
    // A new editor for each row, so that the modified flag can only come from this one character.
    // A refused character must leave the flag clear.
    Editor editor;
    // The cast prints the code as a number, which is readable for the control characters too.
    EXPECT_EQ(editor.InsertChar(c.character), c.inserted) << static_cast<uint32_t>(c.character);
    EXPECT_EQ(editor.IsModified(), c.inserted) << static_cast<uint32_t>(c.character);
  }
  // A character typed over a selection replaces it.
  Editor editor = Make({"abc"}, 0, 0);
  // Shift+End from column 0 selects all of "abc", so the typed character is the only one left.
  editor.HandleKey(Editor::kEnd, true);
  EXPECT_TRUE(editor.InsertChar(U'x'));
  EXPECT_EQ(Show(editor), "x^");
}

TEST(InPlaceTextEditor, PastedTextBreaksAtLineFeedsAndDropsTheRest) {
  Editor editor = Make({"ab"}, 0, 1);
  // The literal is split because a hex escape takes all hex digits that follow, and the 3 would
  // become part of it. The two bytes before the split are one Cyrillic letter. Carriage return,
  // tab and that letter are dropped, the line feed breaks the line, and "1", "2" and "3" remain.
  editor.PasteText(
      "1\r\n2\t\xD0\x96"
      "3");
  EXPECT_EQ(Show(editor), "a1|23^b");
  EXPECT_TRUE(editor.IsModified());
  EXPECT_FALSE(editor.IsCaretAtEnd());
  editor.HandleKey(Editor::kEnd, false);
  EXPECT_TRUE(editor.IsCaretAtEnd());
  // Page Up reaches the first line and Home its first column; the start of the text needs both.
  editor.HandleKey(Editor::kPageUp, false);
  editor.HandleKey(Editor::kHome, false);
  EXPECT_TRUE(editor.IsCaretAtStart());
}

}  // namespace
