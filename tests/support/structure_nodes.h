#pragma once
// Score Structure models built by hand: a node standing for itself.
#include <string>
#include <vector>

#include "model/score_structure_model.h"

namespace nv::test {

// A node of the level under the parent id, with one source per name; its id.
inline int AddStructureNode(CScrStrucLevelModel& model, int level, int parent,
                            std::vector<std::string> names, int row = 0, uint32_t colour = 0) {
  CScrStrucLevelModel::TLevel& nodes = model.GetLevel(level);
  TScrStrucNode node;
  node.id = static_cast<int16_t>(nodes.nextId++);
  node.parent = static_cast<int16_t>(parent);
  node.row = static_cast<int16_t>(row);
  node.sources.assign(names.size(), node.id);
  node.names = std::move(names);
  node.colour = colour;
  nodes.nodes.push_back(std::move(node));
  return nodes.nodes.back().id;
}

}  // namespace nv::test
