/*
 * Answers dependency questions from a table of direct dependencies; a bundle the table does not
 * know gives an empty list rather than an error.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <unordered_set>

namespace sprout::engine {

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  for (auto& [name, deps] : direct_) names.push_back(name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  auto it = direct_.find(bundle);
  return it == direct_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  // Iterative post-order walk: a long chain of bundles must not exhaust the stack.
  std::vector<std::string> order;
  std::unordered_set<std::string> seen{bundle};
  struct Frame {
    const std::vector<std::string>* deps;
    size_t next;
    const std::string* name;
  };
  static const std::vector<std::string> kNone;
  auto depsOf = [&](const std::string& name) -> const std::vector<std::string>* {
    auto it = direct_.find(name);
    return it == direct_.end() ? &kNone : &it->second;
  };
  // The root frame has no name, which keeps the bundle itself out of the result.
  std::vector<Frame> stack{{depsOf(bundle), 0, nullptr}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.deps->size()) {
      if (top.name) order.push_back(*top.name);
      stack.pop_back();
      continue;
    }
    const std::string& dep = (*top.deps)[top.next++];
    // Marking a name when it is pushed lists shared bundles once and cuts cycles. If a needs b and
    // c, and b needs c, the walk for a finishes c, then b, then skips c. The push may move the
    // frames, so top must not be used after it.
    if (seen.insert(dep).second) stack.push_back({depsOf(dep), 0, &dep});
  }
  return order;
}

}  // namespace sprout::engine
