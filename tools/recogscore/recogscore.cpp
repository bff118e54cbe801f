// recogscore TRUTH RESULT.vaz: measures a recognised score against the
// truth vazrender wrote for the pages recognised (--truth): precision,
// recall and F1 of every class, a table on standard output.
// Exit status: 0 measured; 1 a file cannot be read; 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/notevander4_doc.h"
#include "app/notevander_subsystems.h"
#include "platform/message_box.h"
#include "recognition_scoring.h"

namespace {

constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fprintf(stderr, "usage: recogscore TRUTH RESULT.vaz\n");
  return kExitUsage;
}

void Help() {
  std::printf(
      "recogscore TRUTH RESULT.vaz\n"
      "\n"
      "Measures RESULT.vaz, recognised from pages vazrender drew, against the truth\n"
      "vazrender wrote for them (--truth; see vazrender --help). Staves are paired\n"
      "page by page in reading order, then the symbols of each pair by class, each\n"
      "pairing the one that leaves the fewest symbols unpaired, so that a staff,\n"
      "barline or note missed or found in excess costs only itself. A note is right\n"
      "when it pairs with a note of the same staff position within a staff space\n"
      "and a half along the staff; as a \"notevalue\" only when its accidental,\n"
      "duration and dots agree too. A rest is right only with a rest of the same\n"
      "duration and dots; a mark or fermata only with one of the same kind and side\n"
      "within a staff space and a half. Clefs, keys and times pair within their\n"
      "measure; a line's last measure holds the courtesy key and time of the next\n"
      "line's change wherever the page draws them. A tie is right with both its\n"
      "heads (or its end on the next line for both), a slur or tuplet with the\n"
      "chords at both ends, a hairpin of its kind with its ends in the same bars,\n"
      "an ending mark with the same endings at the same barline, an arpeggio\n"
      "before the same chord on each staff. An ossia counts on the staff it stands\n"
      "over; the notes and barlines of its measures count on a staff of their own,\n"
      "at the bars of that staff. Prints, a line per class: the symbols in the\n"
      "truth, found, and right, with precision, recall and F1.\n"
      "Exit status: 0 measured, 1 a file cannot be read, 2 usage error.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Help();
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return Usage();
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "recogscore: %s cannot be read\n", argv[1]);
    return kExitUnreadable;
  }
  std::string error;
  const auto truth = nv::recogkit::ReadTruth(in, &error);
  if (!truth) {
    std::fprintf(stderr, "recogscore: %s: %s\n", argv[1], error.c_str());
    return kExitUnreadable;
  }
  CNotevanderSubsystems().RegisterDocumentFormats();
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "recogscore: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  CNotevander4Doc document;
  if (!document.OnOpenDocument(argv[2]) || !document.GetScore()) {
    std::fprintf(stderr, "recogscore: %s cannot be read as a score\n", argv[2]);
    return kExitUnreadable;
  }
  const nv::recogkit::TScoreReport report = nv::recogkit::ScoreStaves(
      nv::recogkit::TruthStaves(*truth), nv::recogkit::ResultStaves(*document.GetScore()));
  std::fputs(nv::recogkit::FormatReport(report).c_str(), stdout);
  return 0;
}
