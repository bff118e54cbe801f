#pragma once
// A laid-out score for the editor's command tests, and the check that a
// command makes exactly one undo step: undone it gives back the saved bytes
// from before, redone the bytes it made.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "history/undo_history.h"
#include "render/layout_fixture.h"
#include "support/note_builder.h"
#include "support/test_support.h"

namespace nv::test {

// A row of a table of edits: what it is, the text of its undo step and the
// edit itself.
template <class Fixture>
struct TNamedEdit {
  const char* name;
  const char* step;
  std::function<void(Fixture&)> edit;
};

class EditorCommandTest : public LayoutTest {
 public:
  // Runs the command (which opens its own step): one step more, undo and
  // redo give the bytes from before and after, and it is undone at the end.
  void CheckOneStep(const std::string& name, const std::function<void()> command) {
    SCOPED_TRACE(name);
    const Bytes before = SaveBytes(score());
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    command();
    const Bytes edited = SaveBytes(score());
    EXPECT_NE(edited, before);
    ASSERT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "") << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), edited), "") << "redo";
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    RelayoutAll();
  }
  void RelayoutAll() { score().RelayoutParts(nullptr); }
  // CheckOneStep for a command whose step carries the name in the undo list.
  void CheckNamedStep(const std::string& name, const std::string& step,
                      const std::function<void()> command) {
    CheckOneStep(name, command);
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(LastStepName(), step) << name;
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    RelayoutAll();
  }
  // The text of the step that undo takes back next; empty when none.
  std::string LastStepName() {
    const auto names = doc.GetUndoHistory().GetNameList(nv::kUndoCommandId);
    return names.empty() ? "" : names.front();
  }
  int CountSteps() { return doc.GetUndoHistory().CountUndoSteps(); }
};

}  // namespace nv::test
