/*
 * Looks up nodes below a parent by name, either directly through the parent or in a name map of
 * its whole subtree. Results follow the order of the requested names, and a name listed twice is
 * returned twice.
 */
#include <stdexcept>

#include "engine/Node.h"
#include "util/HelperUtil.h"

namespace sprout {

bool HelperUtil::FindChildrenByName(const std::optional<std::string>& childs, engine::Node* parent, bool isGrandson,
                                    std::vector<engine::Node*>& children) {
  children.clear();
  // Tested before the parent, so an empty request returns false even when the parent is null.
  if (!childs || childs->empty()) return false;
  if (!parent) throw std::invalid_argument("FindChildrenByName: parent is missing");
  const auto names = ParseList<std::string>(childs, ";,");
  if (!isGrandson) {
    // Names not found are skipped silently here, while the subtree search below logs them.
    for (const auto& name : names)
      if (engine::Node* child = parent->Find(name)) children.push_back(child);
    return true;
  }
  std::map<std::string, engine::Node*> descendants;
  FindAllChilds(parent, descendants);
  for (const auto& name : names) {
    auto it = descendants.find(name);
    if (it == descendants.end()) {
      Logger::LogError("error:not find child by name is  " + name);
      continue;
    }
    children.push_back(it->second);
  }
  return true;
}

void HelperUtil::FindAllChilds(engine::Node* parent, std::map<std::string, engine::Node*>& list) {
  if (!parent) throw std::invalid_argument("FindAllChilds: parent is missing");
  for (size_t i = 0; i < parent->ChildCount(); ++i) {
    engine::Node* child = parent->GetChild(i);
    // Descending before adding the child lets deeper nodes claim a name first: if "Icon" contains
    // another "Icon", the inner one is kept.
    if (child->ChildCount() > 0) FindAllChilds(child, list);
    list.emplace(child->Name(), child);  // keeps the first node entered under a name
  }
}

}  // namespace sprout
