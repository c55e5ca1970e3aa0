#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace sprout::engine {

// A scene node: name, active flags, ordered children, render layer, transform and components.
// Nodes and components are created and destroyed on the main thread only; Destroy is deferred to
// the end of the frame so pointers taken during a frame stay valid until then.
class Node : public Object {
 public:
  // A node with no parent is a root of the scene.
  static Node* Create(const std::string& name, Node* parent = nullptr);
  ~Node() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  Node* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  Node* GetChild(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  std::vector<Node*> Children() const;
  // index < 0 appends; the node keeps its local transform.
  void SetParent(Node* parent, int index = -1);
  // Counts every SetParent: what was worked out from the hierarchy holds while this stays the same.
  static uint64_t ReparentCount() { return reparentCount_; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Node* ancestor) const;

  // A '/'-separated path of child names below this node ("a/b/c").
  Node* Find(const std::string& path) const;
  // The node's path from its root, "Root/a/b".
  std::string Path() const;

  // Transform.
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale{1, 1, 1};
  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  // Moves by `delta` along the node's own axes (its world rotation; scale does not apply).
  void Translate(Vector3 delta);
  Vector3 LossyScale() const;
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  template <typename T, typename... A>
  T* AddComponent(A&&... args) {
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = component.get();
    uint8_t callbacks = (Overrides<T>(&T::Update) ? Component::kUpdate : 0) |
                        (Overrides<T>(&T::LateUpdate) ? Component::kLateUpdate : 0) |
                        (Overrides<T>(&T::FixedUpdate) ? Component::kFixedUpdate : 0);
    Attach(std::move(component), callbacks);
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  // This node's and its descendants' components of type T, depth first; inactive nodes only when asked.
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Deferred to the end of the frame; children go with the node.
  void Destroy();
  bool IsDestroying() const { return destroying_; }

  // Survives a scene change (applies to this node's root).
  void MarkPersistent();
  bool Persistent() const;

 private:
  friend class Scene;
  friend class Loop;
  friend class Component;

  explicit Node(std::string name) : name_(std::move(name)) {}
  // A member still typed as Component's own was not overridden anywhere below it.
  template <typename T, typename M>
  static constexpr bool Overrides(M) {
    return !std::is_same_v<M, void (Component::*)()>;
  }
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
    for (auto& child : children_) child->CollectInChildren(out, includeInactive);
  }
  void Attach(std::unique_ptr<Component> component, uint8_t callbacks);
  void RefreshActive(bool parentActive);
  void MarkDestroying();
  std::unique_ptr<Node> Detach();
  void RemoveComponent(Component* component);

  static inline uint64_t reparentCount_ = 0;
  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  bool persistent_ = false;
  int layer_ = 0;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace sprout::engine
