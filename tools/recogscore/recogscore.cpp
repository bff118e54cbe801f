// recogscore TRUTH RESULT.vaz: measures a recognised score against the
// truth vazrender wrote for the pages recognised (--truth): precision,
// recall and F1 of every class, a table on standard output.
// recogscore --source SOURCE.vaz RESULT.vaz: measures a score recognised
// from pages another program engraved against the score it engraved.
// Exit status: 0 measured; 1 a file cannot be read; 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "platform/message_box.h"
#include "recognition_scoring.h"
#include "source_scoring.h"

namespace {

// Also returned when the truth file opens but does not parse, or a document opens without a score
// in it. A poor result is no failure and still exits with 0.
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;

// Writes to standard error, so that a script reading the table from standard output does not take
// this text for figures. The caller returns the value as the exit status.
int Usage() {
  std::fprintf(
      stderr,
      "usage: recogscore TRUTH RESULT.vaz\n       recogscore --source SOURCE.vaz RESULT.vaz\n");
  return kExitUsage;
}

// Restates the pairing rules and tolerances of the scoring code and the classes ScoreAgainstSource
// keeps, so a change to any of them has to be carried over into this text by hand.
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
      "\n"
      "recogscore --source SOURCE.vaz RESULT.vaz\n"
      "\n"
      "Measures RESULT.vaz, recognised from pages another program engraved from\n"
      "SOURCE.vaz, against SOURCE.vaz by music alone. The normal staves of both\n"
      "are rows of measures; the rows pair in order, and their measures by the\n"
      "order-keeping alignment that pairs the most notes. A note is right with a\n"
      "note of the same sounding key at the same time in the paired measure; a\n"
      "barline with every paired measure that shares a note (or is empty in\n"
      "both); a clef, key or time signature when the paired measure changes to\n"
      "the same one (a row's first measure always does). Grace notes are not\n"
      "counted. Prints the lines of the classes staff, barline, note, clef, key\n"
      "and time; with NV_SOURCE_ROWS set, both scores' rows of measures (clef,\n"
      "key, time, and each note's key@time in 48ths of a quarter) on standard\n"
      "error.\n"
      "Exit status: 0 measured, 1 a file cannot be read, 2 usage error.\n");
}

// Both modes call this once before they open a document, so that the formats are registered by
// then and a message raised while reading goes to standard error instead of a dialog.
void SetUpDocuments() {
  RegisterProgramDocumentFormats();
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "recogscore: %s\n", text.c_str());
    // The low four bits of the type tell the buttons, higher ones the icon: MB_YESNO with
    // MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, MB_YESNO again. A yes-or-no question is
    // answered No, anything else OK.
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
}

int ScoreAgainstSource(const char* source, const char* result) {
  SetUpDocuments();
  CNotevander4Doc sourceDocument, resultDocument;
  // The source is opened first and the first failure ends the run. A document that opens but holds
  // no score counts as unreadable, so GetScore can be dereferenced after the loop.
  for (const auto& [path, document] :
       {std::pair{source, &sourceDocument}, std::pair{result, &resultDocument}})
    if (!document->OnOpenDocument(path) || !document->GetScore()) {
      std::fprintf(stderr, "recogscore: %s cannot be read as a score\n", path);
      return kExitUnreadable;
    }
  const nv::recogkit::TScoreReport report =
      nv::recogkit::CompareMusic(nv::recogkit::MusicRows(*sourceDocument.GetScore()),
                                 nv::recogkit::MusicRows(*resultDocument.GetScore()));
  // CompareMusic leaves the classes it does not measure at zero, yet the table has a line for each
  // class. The loop below drops those lines, which would otherwise read as total failures.
  const std::string table = nv::recogkit::FormatReport(report);
  // The header and the lines of the classes measured.
  std::string kept;
  size_t start = 0;
  for (int line = 0; start < table.size(); ++line) {
    const size_t end = table.find('\n', start);
    const std::string text = table.substr(start, end - start + 1);
    // The whole first word is compared, so that the line of "notevalue" is not kept as that of
    // "note".
    const std::string name = text.substr(0, text.find(' '));
    if (line == 0 || name == "staff" || name == "barline" || name == "note" || name == "clef" ||
        name == "key" || name == "time")
      kept += text;
    start = end + 1;
  }
  std::fputs(kept.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Help();
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--source") return ScoreAgainstSource(argv[2], argv[3]);
  // A leading dash is taken for an option: --source with only one file after it has argc 3 and
  // ends here, instead of being looked up as a truth file. A file whose name starts with a dash
  // needs a path such as ./-x.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return Usage();
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "recogscore: %s cannot be read\n", argv[1]);
    return kExitUnreadable;
  }
  std::string error;
  // The truth is parsed before any document is set up, so a malformed one ends the run early, with
  // the parser's message after the path.
  const auto truth = nv::recogkit::ReadTruth(in, &error);
  if (!truth) {
    std::fprintf(stderr, "recogscore: %s: %s\n", argv[1], error.c_str());
    return kExitUnreadable;
  }
  SetUpDocuments();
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
