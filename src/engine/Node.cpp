/*
 * Keeps the scene as a tree in which a parent, or the scene for a root, owns each node through a
 * unique_ptr, while parent_ is a plain back pointer. Moves take that ownership out of one list and
 * put it in another, so the node's address stays the same. The active flag of the hierarchy is
 * cached on the node and pushed downwards by RefreshActive when a flag or parent changes. World
 * transforms are not cached: they are worked out by walking up the parents.
 */
#include "engine/Node.h"

#include <algorithm>
#include <sstream>

#include "engine/Loop.h"
#include "engine/Scene.h"

namespace sprout::engine {

Node* Node::Create(const std::string& name, Node* parent) {
  std::unique_ptr<Node> node(new Node(name));
  Node* raw = node.get();
  if (parent) {
    raw->parent_ = parent;
    // Copied directly, not through RefreshActive: a new node has no components or children to
    // tell.
    raw->activeInHierarchy_ = parent->activeInHierarchy_;
    parent->children_.push_back(std::move(node));
  } else {
    Scene::Active().AddRoot(std::move(node));
  }
  return raw;
}

Node::~Node() {
  // Children first, then components, so OnDestroy of a component still finds its children gone
  // exactly as they were destroyed.
  children_.clear();
  components_.clear();
}

void Node::Attach(std::unique_ptr<Component> component, uint8_t callbacks) {
  Component* raw = component.get();
  raw->node_ = this;
  raw->callbacks_ = callbacks;
  components_.push_back(std::move(component));
  Loop::Instance().Register(raw);
  // On an inactive node the component is only registered; RefreshActive activates it once the node
  // becomes active.
  if (activeInHierarchy_ && !destroying_) raw->Activate();
}

void Node::RemoveComponent(Component* component) {
  std::erase_if(components_, [&](const auto& c) { return c.get() == component; });
}

std::vector<Node*> Node::Children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // A root has no parent to hold it back, so it counts as being under an active one.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // Stopping here also spares the subtree: a child that is switched off itself stays inactive
  // whatever its parent does.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Components of a parent hear about it before those of its children, on the way in and out.
  for (size_t i = 0; i < components_.size(); ++i) {
    // By index and raw pointer, since a callback may add components and make the vector
    // reallocate; the component itself does not move.
    Component* c = components_[i].get();
    if (now) {
      c->Activate();
    } else {
      c->Deactivate();
      c->StopAllRoutines();
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(now);
}

// The caller now owns the node and must hand it to a new list, or it is destroyed with the
// returned pointer.
std::unique_ptr<Node> Node::Detach() {
  if (!parent_) return Scene::Active().TakeRoot(this);
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  std::unique_ptr<Node> self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  return self;
}

void Node::SetParent(Node* parent, int index) {
  // A node placed under itself or its own descendant would form a cycle cut off from the scene.
  if (parent == this || (parent && parent->IsChildOf(this))) return;
  ++reparentCount_;
  std::unique_ptr<Node> self = Detach();
  if (parent) {
    parent_ = parent;
    auto& siblings = parent->children_;
    // The index counts the siblings after the node was taken out: moving A to 1 in A, B, C inserts
    // into B, C and gives B, A, C.
    if (index < 0 || index > int(siblings.size())) siblings.push_back(std::move(self));
    else siblings.insert(siblings.begin() + index, std::move(self));
  } else {
    Scene::Active().AddRoot(std::move(self), index);
  }
  RefreshActive(parent ? parent->activeInHierarchy_ : true);
}

int Node::SiblingIndex() const {
  if (!parent_) return Scene::Active().RootIndex(this);
  auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return int(i);
  return -1;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) {
    Scene::Active().MoveRoot(this, index);
    return;
  }
  auto& siblings = parent_->children_;
  int from = SiblingIndex();
  // The target is the final position. In A, B, C, D, moving A to 2 leaves B, C, D, then gives B,
  // C, A, D.
  int to = std::clamp(index, 0, int(siblings.size()) - 1);
  if (from == to) return;
  std::unique_ptr<Node> self = std::move(siblings[from]);
  siblings.erase(siblings.begin() + from);
  siblings.insert(siblings.begin() + to, std::move(self));
}

void Node::SetAsLastSibling() {
  size_t count = parent_ ? parent_->children_.size() : Scene::Active().Roots().size();
  SetSiblingIndex(int(count) - 1);
}

// A node is not its own child, which is why SetParent tests for that case separately.
bool Node::IsChildOf(const Node* ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

// Takes the first match at each level and does not go back to try a later sibling of the same
// name. Inactive children are found too.
Node* Node::Find(const std::string& path) const {
  const Node* current = this;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    // Extra slashes are ignored, so "/a//b" equals "a/b", and an empty path gives this node.
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (auto& c : current->children_)
      if (c->name_ == part && !c->destroying_) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Node*>(current);
}

std::string Node::Path() const { return parent_ ? parent_->Path() + "/" + name_ : name_; }

// Scale, then rotation, then position, at each level upwards. With scale 2, no rotation and
// position x = 10, local x = 1 becomes 12.
Vector3 Node::TransformPoint(Vector3 local) const {
  Vector3 p = localRotation.Rotate(Scale(local, localScale)) + localPosition;
  return parent_ ? parent_->TransformPoint(p) : p;
}

// Undoes TransformPoint from the root down, in reverse order: x = 12 less 10 is 2, divided by
// scale 2 is 1.
Vector3 Node::InverseTransformPoint(Vector3 world) const {
  Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vector3 r = localRotation.Inverse().Rotate(p - localPosition);
  // An axis flattened by zero scale cannot be recovered; it reads 0 instead of infinity or NaN.
  auto safe = [](float v, float s) { return s == 0 ? 0 : v / s; };
  return {safe(r.x, localScale.x), safe(r.y, localScale.y), safe(r.z, localScale.z)};
}

Vector3 Node::Position() const { return parent_ ? parent_->TransformPoint(localPosition) : localPosition; }

void Node::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Node::Rotation() const { return parent_ ? parent_->Rotation() * localRotation : localRotation; }

void Node::SetRotation(Quaternion world) {
  // Rotation is the parent's times the local one, so the parent's inverse goes on the left.
  localRotation = parent_ ? parent_->Rotation().Inverse() * world : world;
}

void Node::Translate(Vector3 delta) { SetPosition(Position() + Rotation().Rotate(delta)); }

Vector3 Node::LossyScale() const { return parent_ ? Scale(parent_->LossyScale(), localScale) : localScale; }

void Node::Destroy() {
  if (destroying_) return;
  Loop::Instance().QueueDestroy(this);
}

// Flags the whole subtree, so Find passes over these nodes and Attach no longer activates
// components on them.
void Node::MarkDestroying() {
  destroying_ = true;
  for (auto& c : children_) c->MarkDestroying();
}

// The flag lives on the root, so a node moved under another root takes that root's answer.
void Node::MarkPersistent() {
  Node* root = this;
  while (root->parent_) root = root->parent_;
  root->persistent_ = true;
}

bool Node::Persistent() const {
  const Node* root = this;
  while (root->parent_) root = root->parent_;
  return root->persistent_;
}

}  // namespace sprout::engine
