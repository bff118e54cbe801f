// make_legacy_vaz DIR: writes the golden old VAZ files (versions below 512),
// one per group of layout changes, with the tests' writer of the old
// layout: golden-legacy-<version>.vaz. Their expected dumps come from
// regenerate.sh.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_io.h"
#include "support/legacy_vaz_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_legacy_vaz DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  bool ok = true;
  for (uint16_t version : nv::test::kLegacyGoldenVersions) {
    const auto bytes = nv::test::WriteLegacyVaz(nv::test::LegacySampleScore(version));
    const auto path = dir / ("golden-legacy-" + std::to_string(version) + ".vaz");
    std::string error;
    if (!nv::WriteFileAtomically(path, bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "make_legacy_vaz: %s\n", error.c_str());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
