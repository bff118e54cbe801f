// Times the MusicXML export of a long score: the layout benchmark's 600 bars
// of a grand staff (chords of quarters over eighths), laid out once as the
// export command does it, then written as one MusicXML file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "interchange/musicxml/musicxml_export.h"
#include "long_score.h"

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "musicxml_export_bench.xml").string();
  nv::test::CTestDocument document;
  CScore& score = bench::BuildLongScore(document);
  using bench::kBars;
  using bench::Milliseconds;

  const double layout = Milliseconds([&] { PrepareMusicXmlExport(score); });
  std::string error;
  bool written = false;
  const double exported =
      Milliseconds([&] { written = ExportMusicXmlPart(score, 0, path, &error); });
  if (!written) {
    std::fprintf(stderr, "musicxml_export_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("musicxml_export_bench: %d bars, %ju bytes written to %s\n", kBars,
              static_cast<uintmax_t>(std::filesystem::file_size(path)), path.c_str());
  std::printf("layout before the export: %.2f ms\n", layout);
  std::printf("export: %.2f ms\n", exported);
  return 0;
}
