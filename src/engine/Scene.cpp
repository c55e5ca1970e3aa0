/*
 * Owns the top-level nodes in an ordered list and reaches all others through them. Searches follow
 * that order and the first match wins. A root changes place by being taken out and inserted again,
 * so its ownership passes through a local pointer on the way.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Node.h"

namespace sprout::engine {

Scene& Scene::Active() {
  static Scene scene;
  return scene;
}

std::vector<Node*> Scene::Roots() const {
  std::vector<Node*> out;
  for (auto& r : roots_) out.push_back(r.get());
  return out;
}

static Node* FindByName(Node* node, const std::string& name) {
  // An inactive or dying node hides its whole subtree, even active children.
  if (!node->ActiveInHierarchy() || node->IsDestroying()) return nullptr;
  if (node->Name() == name) return node;
  for (Node* child : node->Children())
    if (Node* found = FindByName(child, name)) return found;
  return nullptr;
}

Node* Scene::Find(const std::string& nameOrPath) const {
  auto slash = nameOrPath.find('/');
  if (slash != std::string::npos) {
    std::string rootName = nameOrPath.substr(0, slash);
    // "A/b/c" asks each root named "A" for "b/c" until one has it; inactive roots are not passed
    // over here.
    for (auto& r : roots_)
      if (r->Name() == rootName && !r->IsDestroying())
        if (Node* n = r->Find(nameOrPath.substr(slash + 1))) return n;
    return nullptr;
  }
  for (auto& r : roots_)
    if (Node* found = FindByName(r.get(), nameOrPath)) return found;
  return nullptr;
}

void Scene::Load(const std::function<void()>& build) {
  // This loop needs Destroy to leave roots_ unchanged; removing a root on the spot would
  // invalidate the iteration.
  for (auto& r : roots_)
    if (!r->persistent_) r->Destroy();
  if (build) build();
}

void Scene::DestroyAllNow() {
  std::vector<std::unique_ptr<Node>> roots;
  // Swapped out first, so code run by node destructors sees an empty root list, not one being
  // cleared.
  roots.swap(roots_);
  roots.clear();
}

void Scene::AddRoot(std::unique_ptr<Node> node, int index) {
  node->parent_ = nullptr;
  if (index < 0 || index > int(roots_.size())) roots_.push_back(std::move(node));
  else roots_.insert(roots_.begin() + index, std::move(node));
}

std::unique_ptr<Node> Scene::TakeRoot(Node* node) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == node; });
  if (it == roots_.end()) return nullptr;
  std::unique_ptr<Node> taken = std::move(*it);
  roots_.erase(it);
  return taken;
}

int Scene::RootIndex(const Node* node) const {
  for (size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i].get() == node) return int(i);
  return -1;
}

void Scene::MoveRoot(Node* node, int index) {
  std::unique_ptr<Node> taken = TakeRoot(node);
  if (!taken) return;
  // The index counts without the moved node: moving A to 2 in A, B, C gives B, C, A.
  AddRoot(std::move(taken), std::clamp(index, 0, int(roots_.size())));
}

}  // namespace sprout::engine
