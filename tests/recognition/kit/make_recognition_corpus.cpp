// Writes the scores of the recognition corpus into a folder:
//   make_recognition_corpus tests/data/recognition
// The same build writes the same files.
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_io.h"
#include "recognition/kit/recognition_corpus.h"

// Serialises each entry of the corpus table in turn and writes it as its name plus .vaz, printing
// each path once written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_recognition_corpus FOLDER\n");
    return 2;
  }
  // Qt reads this variable when the application is constructed, so it is set first; a value
  // already present wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps a reference to this count, so it must outlive the application.
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  for (const nv::test::TCorpusScore& corpusScore : nv::test::kRecognitionCorpus) {
    const nv::test::Bytes bytes = nv::test::CorpusFileBytes(corpusScore);
    const std::string path =
        (std::filesystem::path(argv[1]) / (std::string(corpusScore.name) + ".vaz")).string();
    std::string error;
    // The first failed write ends the run with 1; files written before it stay.
    if (!nv::WriteFileAtomically(path, bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "make_recognition_corpus: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
