// The layer rules hold for the whole source tree, and the check finds what
// breaks them.
#include "layer_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using nv::layers::CheckSourceTree;
using nv::layers::ParseLayerTable;

// A file that cannot be opened gives an empty string here, not an error, so callers have to notice
// missing content themselves.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts src/ before each file, as the paths are relative to the root that was checked, and ends
// each violation with a newline. The scratch tree's violations get the same prefix, which the
// searches below rely on.
std::string Describe(const std::vector<nv::layers::Violation>& violations) {
  std::string text;
  for (const auto& v : violations)
    text += "src/" + v.file + ":" + std::to_string(v.line) + ": " + v.message + "\n";
  return text;
}

TEST(LayerRules, TheSourceTreeKeepsToTheLayerTable) {
  std::vector<std::string> errors;
  const auto table = ParseLayerTable(ReadText(NV_SOURCE_DIR "/cmake/layers.txt"), &errors);
  // The message is built only when the assertion fails, so front() is not reached on an empty
  // list.
  ASSERT_TRUE(errors.empty()) << errors.front();
  // Guards against a table that came out empty or cut short, since checking the tree against too
  // few layers would prove little.
  ASSERT_GE(table.layers.size(), 10u);
  const auto violations = CheckSourceTree(NV_SOURCE_DIR "/src", table, NV_QT_WIDGETS_DIR);
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

class LayerCheck : public nv::test::ScratchDirTest {
 protected:
  LayerCheck() : ScratchDirTest("layer_check") {}
  // Creates missing parent folders and replaces an existing file. The temporary stream closes at
  // the end of its statement, so the text is on disk before a check reads it.
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << text;
  }
  // Errors are not collected here, so a mistyped row would show up only through the tests that use
  // the table. The tests depend on midi not naming platformdraw, and on platform naming no layer
  // at all.
  const nv::layers::LayerTable table_ = ParseLayerTable(
      "# layer | folders | may use\n"
      "platform | platform |\n"
      "platformdraw | platform/draw | platform\n"
      "score | model history | platformdraw platform\n"
      "midi | midi/model | score platform\n"
      "app | app | midi score platform\n"
      "ui | */ui | app midi score platform\n",
      nullptr);
};

TEST_F(LayerCheck, FolderOfAPathAndWhatALayerMayUse) {
  struct Case {
    const char* path;
    const char* layer;
  };
  // Folders match by whole path components: platform/drawing.h stays in platform although its name
  // begins like platform/draw. A ui folder wins over the layer around it at any depth, so
  // midi/model/ui/view.h is ui, not midi. A null layer means that no row covers the path.
  const Case cases[] = {
      {"model/score.h", "score"},
      {"history/x.cpp", "score"},
      {"midi/model/midi.h", "midi"},
      {"app/ui/frame.h", "ui"},
      {"midi/model/ui/view.h", "ui"},
      {"platform/ui/dlg.h", "ui"},
      {"app/doc.h", "app"},
      {"elsewhere/x.h", nullptr},
      {"model_dump.h", nullptr},
      {"platform/draw/dc.h", "platformdraw"},
      {"platform/drawing.h", "platform"},
      {"platform/draw/ui/font_dlg.h", "ui"},
  };
  for (const auto& c : cases) {
    const auto* layer = table_.LayerOfPath(c.path);
    // Both sides turn null into a word, so a path without a layer compares as ordinary text.
    EXPECT_EQ(layer ? layer->name : "none", c.layer ? c.layer : "none") << c.path;
  }
  EXPECT_TRUE(table_.MayUse(*table_.LayerOfPath("app/a.h"), *table_.LayerOfPath("model/b.h")));
  EXPECT_FALSE(table_.MayUse(*table_.LayerOfPath("model/b.h"), *table_.LayerOfPath("app/a.h")));
  // A subfolder layer is a layer of its own: its parent folder may not use
  // it, and a layer uses only the layers it names, not all below it.
  const auto& draw = *table_.LayerOfPath("platform/draw/dc.h");
  EXPECT_TRUE(table_.MayUse(draw, *table_.LayerOfPath("platform/file_io.h")));
  EXPECT_FALSE(table_.MayUse(*table_.LayerOfPath("platform/file_io.h"), draw));
  EXPECT_TRUE(table_.MayUse(*table_.LayerOfPath("model/b.h"), draw));
  // Permission is not passed on: midi may use score, and score may use platformdraw, yet midi does
  // not name platformdraw itself.
  EXPECT_FALSE(table_.MayUse(*table_.LayerOfPath("midi/model/m.h"), draw));
}

TEST_F(LayerCheck, FindsUpwardIncludesWidgetsAndMessageBoxesBelowTheApplication) {
  Write("platform/base.h", "#pragma once\n");
  Write("model/score.cpp",
        "#include \"model/score.h\"\n"          // own layer
        "#include \"platform/base.h\"\n"        // downward
        "#include \"app/notevander4_doc.h\"\n"  // upward
        "#include \"local_helper.h\"\n"         // not a project folder
        "#include <QWidget>\n"                  // widgets below ui
        "void F() { AfxMessageBox(35, 0); }\n"
        "#include \"platform/draw/dc.h\"\n");  // a layer it names
  Write("platform/draw/dc.h", "#include \"platform/base.h\"\n");
  Write("platform/file_io.cpp", "#include \"platform/draw/dc.h\"\n");
  Write("midi/model/midi.h", "#include \"app/ui/frame.h\"\n#include \"platform/draw/dc.h\"\n");
  // The same message box call that is reported in score is allowed in app, just as the widget
  // header in the next file is allowed in ui.
  Write("app/doc.cpp", "#include \"midi/model/midi.h\"\nvoid G() { AfxMessageBox(1, 0); }\n");
  Write("app/ui/frame.cpp", "#include <QWidget>\n#include \"app/doc.h\"\n");
  // An empty file named QWidget is enough for the include to be recognised, so this test needs no
  // installed Qt headers.
  fs::create_directories(dir_ / "widgets");
  std::ofstream(dir_ / "widgets" / "QWidget") << "";

  const auto violations = CheckSourceTree(dir_, table_, dir_ / "widgets");
  const std::string text = Describe(violations);
  // Three violations come from score.cpp, two from midi.h and one from file_io.cpp. With the exact
  // count, the six searches below also show that nothing permitted was reported.
  ASSERT_EQ(violations.size(), 6u) << text;
  EXPECT_NE(text.find("src/midi/model/midi.h:1: includes app/ui/frame.h (layer ui)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("src/model/score.cpp:3: includes app/notevander4_doc.h (layer app), which "
                      "layer score may not use"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("src/model/score.cpp:5: includes the Qt Widgets header <QWidget>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("src/model/score.cpp:6: shows a message box"), std::string::npos) << text;
  EXPECT_NE(
      text.find("src/platform/file_io.cpp:1: includes platform/draw/dc.h (layer platformdraw), "
                "which layer platform may not use"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("src/midi/model/midi.h:2: includes platform/draw/dc.h (layer platformdraw), "
                      "which layer midi may not use"),
            std::string::npos)
      << text;
}

TEST_F(LayerCheck, MalformedTablesAreReported) {
  std::vector<std::string> errors;
  // The second row names c, which no row defines, and the third has no separators. The third row's
  // error is expected first, although its line comes later.
  ParseLayerTable("a | x |\nb | y | a c\nno bars here\n", &errors);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("line 3"), std::string::npos);
  EXPECT_NE(errors[1].find("unknown layer c"), std::string::npos);
}

}  // namespace
