/*
 * Checks that the includes and message box calls in a source tree obey a table of layers.
 * ParseLayerTable builds the table from text, and CheckSourceTree then uses LayerOfPath to place
 * both a file and the header it includes, and MayUse to judge the pair. Source lines are matched
 * one at a time as text, without preprocessing. Layers are passed around as pointers into the
 * table's vector, so the table must not change while they are in use.
 */
#include "layer_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace nv::layers {
namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  // A blank string must leave here, because substr throws when its start is npos.
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Matches ui as a whole folder name at any depth: "score/ui/a.h" counts, "gui/a.h" does not.
bool HasUiFolder(const std::string& relativePath) {
  return relativePath.starts_with("ui/") || relativePath.find("/ui/") != std::string::npos;
}

// The layers that may show messages to the user (and everything above).
constexpr const char* kMessageLayers[] = {"app", "appstart", "ui"};

}  // namespace

const Layer* LayerTable::LayerOfPath(const std::string& relativePath) const {
  const Layer* best = nullptr;
  size_t bestLength = 0;
  for (const Layer& layer : layers) {
    for (const std::string& folder : layer.folders) {
      if (folder == "*/ui") {
        if (HasUiFolder(relativePath)) return &layer;
        continue;
      }
      // The added slash keeps folder "app" from claiming "appstart/x.h".
      if (relativePath.starts_with(folder + "/") && folder.size() > bestLength) {
        best = &layer;
        bestLength = folder.size();
      }
    }
  }
  return best;
}

// Layers are compared by address, so both must come from the same table. Permission is not
// transitive: if a uses b and b uses c, a must still name c itself.
bool LayerTable::MayUse(const Layer& from, const Layer& to) const {
  return &from == &to || std::find(from.uses.begin(), from.uses.end(), to.name) != from.uses.end();
}

// A malformed row is reported and skipped while the remaining rows are kept. The errors pointer
// may be null, in which case problems go unreported.
LayerTable ParseLayerTable(const std::string& text, std::vector<std::string>* errors) {
  LayerTable table;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '|');) fields.push_back(Trim(field));
    // A row may leave out its last column, meaning the layer uses no other. "x | y |" also arrives
    // here with two fields, since getline yields nothing after a final separator.
    if (fields.size() == 2) fields.emplace_back();
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty()) {
      if (errors)
        errors->push_back("line " + std::to_string(lineNo) + ": expected name | folders | may use");
      continue;
    }
    table.layers.push_back({fields[0], Words(fields[1]), Words(fields[2])});
  }
  // A layer may only use layers the table names.
  for (const Layer& layer : table.layers)
    for (const std::string& used : layer.uses)
      if (std::none_of(table.layers.begin(), table.layers.end(),
                       [&](const Layer& l) { return l.name == used; }) &&
          errors)
        errors->push_back("layer " + layer.name + " uses unknown layer " + used);
  // The name check runs after all rows are read, so a layer may refer to one further down. A layer
  // with an unknown name stays in the table.
  return table;
}

// An empty widgetsIncludeDir turns the Qt Widgets check off.
std::vector<Violation> CheckSourceTree(const fs::path& sourceRoot, const LayerTable& table,
                                       const fs::path& widgetsIncludeDir) {
  static const std::regex projectInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  static const std::regex systemInclude(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  static const std::regex messageBox(R"re(\bAfxMessageBox\s*\()re");
  // Stays null when the table has no layer called ui, and then the Widgets check applies to every
  // layer.
  const Layer* ui = nullptr;
  for (const Layer& layer : table.layers)
    if (layer.name == "ui") ui = &layer;

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
  }
  // Directory iteration has no defined order; sorting keeps the report the same between runs.
  std::sort(files.begin(), files.end());

  std::vector<Violation> violations;
  for (const fs::path& file : files) {
    // The generic form uses forward slashes on every platform, which the folder comparison depends
    // on.
    const std::string relative = fs::relative(file, sourceRoot).generic_string();
    const Layer* layer = table.LayerOfPath(relative);
    if (!layer) {
      violations.push_back({relative, 0, "is in no folder of the layer table"});
      continue;
    }
    const bool mayShowMessages = std::any_of(std::begin(kMessageLayers), std::end(kMessageLayers),
                                             [&](const char* name) { return layer->name == name; });
    std::ifstream in(file);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      std::smatch m;
      if (std::regex_search(line, m, projectInclude)) {
        const std::string header = m[1];
        // The quoted path is looked up as if it began at the source root. A header that falls in
        // no layer, such as one named without a folder, is accepted.
        const Layer* target = table.LayerOfPath(header);
        if (target && !table.MayUse(*layer, *target))
          violations.push_back({relative, lineNo,
                                "includes " + header + " (layer " + target->name +
                                    "), which layer " + layer->name + " may not use"});
      } else if (layer != ui && !widgetsIncludeDir.empty() &&
                 std::regex_search(line, m, systemInclude)) {
        std::string header = m[1];
        // The prefix is 10 characters long, so both <QtWidgets/QLabel> and <QLabel> are looked up
        // as QLabel. Presence in the Widgets directory decides, so no list of class names is
        // needed.
        if (header.starts_with("QtWidgets/")) header = header.substr(10);
        if (fs::exists(widgetsIncludeDir / header))
          violations.push_back({relative, lineNo,
                                "includes the Qt Widgets header <" + std::string(m[1]) +
                                    ">, which only the ui layer may use"});
      }
      // Tested on its own rather than as another else branch, so it applies to include lines as
      // well. The two files named here are exempt by exact path.
      if (!mayShowMessages && relative != "platform/message_box.h" &&
          relative != "platform/message_box.cpp" && std::regex_search(line, messageBox))
        violations.push_back({relative, lineNo,
                              "shows a message box; below the application layer code "
                              "returns what happened and the application tells the user"});
    }
  }
  return violations;
}

}  // namespace nv::layers
