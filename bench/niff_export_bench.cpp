// Times the NIFF export of a long score (bench/long_score.h), laid out once
// as the Save As command does it, then composed and written as one NIFF
// file and as one FFIN file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "interchange/niff/niff_export.h"
#include "long_score.h"

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  nv::test::CTestDocument document;
  CScore& score = bench::BuildLongScore(document);

  const double layout = bench::Milliseconds([&] { PrepareNiffExport(score); });
  std::string error;
  bool written = false;
  const std::string niff = (folder / "niff_export_bench.nif").string();
  const std::string ffin = (folder / "niff_export_bench.fin").string();
  const double niffTime = bench::Milliseconds([&] { written = ExportNiff(score, niff, &error); });
  if (written) {
    const double ffinTime = bench::Milliseconds([&] { written = ExportFfin(score, ffin, &error); });
    if (written) {
      std::printf("niff_export_bench: %d bars, %ju bytes of NIFF, %ju bytes of FFIN\n",
                  bench::kBars, static_cast<uintmax_t>(std::filesystem::file_size(niff)),
                  static_cast<uintmax_t>(std::filesystem::file_size(ffin)));
      std::printf("layout before the export: %.2f ms\n", layout);
      std::printf("NIFF: %.2f ms, FFIN: %.2f ms\n", niffTime, ffinTime);
      return 0;
    }
  }
  std::fprintf(stderr, "niff_export_bench: %s\n", error.c_str());
  return 1;
}
