#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace sprout::engine {
class Component;
class Node;
} // namespace sprout::engine

namespace sprout::inspect {

// The script-visible class name of a component, or its C++ type name when
// scripts cannot see it.
std::string ComponentClassName(const engine::Component &component);

// Every root of the active scene and its children: id, name, active flag,
// components.
nlohmann::json DescribeSceneTree();

// The node's screen rectangle in snapshot pixels (x, y from the top, width,
// height), or null when it has none.
nlohmann::json SnapshotRect(const engine::Node &node, float snapshotHeight);

} // namespace sprout::inspect
