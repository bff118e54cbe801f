#pragma once
// The layer rules of the source tree: which folder belongs to which layer and
// which layers each layer may use (read from cmake/layers.txt, the one table
// the build and this check share), and the check of every source file's
// includes against them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nv::layers {

struct Layer {
  std::string name;
  std::vector<std::string> folders;  // relative to src/; "*/ui" = every ui subfolder
  std::vector<std::string> uses;
};

struct LayerTable {
  std::vector<Layer> layers;

  // The layer of a path relative to src/ (a source file or an included
  // header): files under any "ui" folder are ui, others belong to the layer
  // of the longest folder their path starts with; none when no folder fits.
  const Layer* LayerOfPath(const std::string& relativePath) const;
  bool MayUse(const Layer& from, const Layer& to) const;
};

// Parses the table ("name | folders | may use" per line, '#' comments).
// Malformed lines are reported in `errors`.
LayerTable ParseLayerTable(const std::string& text, std::vector<std::string>* errors);

struct Violation {
  std::string file;  // relative to src/
  int line = 0;
  std::string message;
};

// Checks every .h and .cpp under `sourceRoot`: project includes must stay
// within the layer's own and used layers; below the ui layer no Qt Widgets
// header (one found in `widgetsIncludeDir`, when given) may be included, and
// below the application layer no message box may be shown.
std::vector<Violation> CheckSourceTree(const std::filesystem::path& sourceRoot,
                                       const LayerTable& table,
                                       const std::filesystem::path& widgetsIncludeDir = {});

}  // namespace nv::layers
