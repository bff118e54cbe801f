// recogtrain: writes the trained tables of the recognition
// (resources/recognition), run by hand:
//   recogtrain symbols OUT SCORE.vaz...
//       the grace-note and jump-sign classifiers, from crops of the scores'
//       pages drawn clean and worn
//   recogtrain characters RESOURCE_DIR HELD_OUT_FIXTURE
//       the character reader's tables, from characters of the system's fonts
// The same inputs give the same tables.
// Exit status: 0 written; 1 an input cannot be read or a table written;
// 2 usage.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "character_training.h"
#include "platform/message_box.h"
#include "symbol_training.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: recogtrain symbols OUT_FOLDER SCORE.vaz...\n"
               "       recogtrain characters RESOURCE_DIR HELD_OUT_FIXTURE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool symbols = args.size() >= 3 && args[0] == "symbols";
  const bool characters = args.size() == 3 && args[0] == "characters";
  if (!symbols && !characters) return Usage();
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "recogtrain: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  if (symbols)
    return TrainSymbolTables(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  return TrainCharacterTables(args[1], args[2]);
}
