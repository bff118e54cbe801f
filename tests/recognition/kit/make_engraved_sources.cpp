// Builds the scores other engravers draw for the recognition measurements
// from their text form: every NAME.txt of the folder becomes NAME.vaz
// beside it.
//   make_engraved_sources tests/data/recognition/engraved
// The same build writes the same files.
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "recognition/kit/engraved_sources.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_engraved_sources FOLDER\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);
  std::vector<std::filesystem::path> texts;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec))
    if (entry.path().extension() == ".txt") texts.push_back(entry.path());
  if (ec) {
    std::fprintf(stderr, "make_engraved_sources: %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  std::sort(texts.begin(), texts.end());
  int failed = 0;
  for (const std::filesystem::path& path : texts) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each score in a document of its own, so that its ids do not depend
    // on what was built before.
    nv::test::CTestDocument document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager direct(&document, nullptr, &document.GetIdCounter());
    std::string error;
    if (!nv::test::BuildEngravedScore(*document.GetScore(), direct, text.str(), &error)) {
      std::fprintf(stderr, "make_engraved_sources: %s: %s\n", path.c_str(), error.c_str());
      ++failed;
      continue;
    }
    const nv::test::Bytes bytes = nv::test::SaveBytes(*document.GetScore());
    const std::string out = std::filesystem::path(path).replace_extension(".vaz").string();
    if (!nv::WriteFileAtomically(out, bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "make_engraved_sources: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\n", out.c_str());
  }
  return failed ? 1 : 0;
}
