// layercheck SRC_DIR LAYER_TABLE [QT_WIDGETS_INCLUDE_DIR]: checks every
// source file's includes against the layer table and prints one line per
// violation. Exits 0 when there is none, 1 otherwise, 2 on bad arguments.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "layer_rules.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: layercheck SRC_DIR LAYER_TABLE [QT_WIDGETS_INCLUDE_DIR]\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::fprintf(stderr, "layercheck: cannot read %s\n", argv[2]);
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> errors;
  const auto table = nv::layers::ParseLayerTable(text.str(), &errors);
  for (const auto& e : errors) std::fprintf(stderr, "layercheck: %s: %s\n", argv[2], e.c_str());
  if (!errors.empty()) return 2;
  const auto violations = nv::layers::CheckSourceTree(argv[1], table, argc == 4 ? argv[3] : "");
  for (const auto& v : violations)
    std::printf("src/%s:%d: %s\n", v.file.c_str(), v.line, v.message.c_str());
  return violations.empty() ? 0 : 1;
}
