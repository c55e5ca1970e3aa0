/*
 * Describes the active scene as JSON for the pages: a depth-first walk from the roots, with a name
 * for each component, and a rectangle for a single node on request. Nodes and components already
 * being destroyed are left out of the tree, and with a node its whole subtree.
 */
#include "inspect/SceneTree.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "lua/ClassInfo.h"

namespace sprout::inspect {

namespace {

std::string Demangled(const std::type_info &type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so free must release the name; when it fails, the
  // mangled name is used.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

nlohmann::json DescribeNode(const engine::Node &node) {
  nlohmann::json components = nlohmann::json::array();
  for (const auto &component : node.Components())
    if (!component->IsDestroying())
      components.push_back(ComponentClassName(*component));
  nlohmann::json children = nlohmann::json::array();
  for (const engine::Node *child : node.Children())
    if (!child->IsDestroying())
      children.push_back(DescribeNode(*child));
  return {{"id", node.Id()},
          {"name", node.Name()},
          {"active", node.ActiveSelf()},
          {"activeInHierarchy", node.ActiveInHierarchy()},
          {"components", std::move(components)},
          {"children", std::move(children)}};
}

} // namespace

std::string ComponentClassName(const engine::Component &component) {
  // The type of the object itself, not of the reference, so a derived component gets its own name.
  const std::type_info &type = typeid(component);
  if (const lua::ClassInfo *info = lua::FindClassByType(type))
    return info->name;
  return Demangled(type);
}

nlohmann::json DescribeSceneTree() {
  nlohmann::json roots = nlohmann::json::array();
  for (const engine::Node *root : engine::Scene::Active().Roots())
    if (!root->IsDestroying())
      roots.push_back(DescribeNode(*root));
  return roots;
}

nlohmann::json SnapshotRect(const engine::Node &node, float snapshotHeight) {
  auto *rect = node.GetComponent<engine::RectTransform>();
  if (!rect)
    return nullptr;
  engine::Rect world = rect->Frame().WorldRect();
  // From y up to y down: in a snapshot 720 high, a top edge at 700 gives y 20.
  return {world.x, snapshotHeight - world.yMax(), world.width, world.height};
}

} // namespace sprout::inspect
