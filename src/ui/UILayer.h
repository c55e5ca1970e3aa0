#pragma once

#include <functional>
#include <string>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/assets/Asset.h"
#include "scripting/LuaComponent.h"

namespace sprout {

// The base of every screen and dialog: a node tree made from a layout resource, carrying a
// component of the layer's class.
class UILayer : public LuaComponent {
 public:
  std::string mLayerName;
  const std::string& layerName() const { return mLayerName; }
  void SetLayerName(std::string name) { mLayerName = std::move(name); }

  // Loads the layout now; nothing (and nothing created) when it is missing or cannot be built.
  template <typename T>
  static T* Create(const std::string& path, engine::Node* parent) {
    return LayerOf<T>(CreateNode(path, parent), path);
  }
  // The same for any layout: its root node, or null (with a log line).
  static engine::Node* CreateNode(const std::string& path, engine::Node* parent) {
    return Instantiate(LoadLayout(path), path, parent);
  }
  // Loads the layout through the resource manager, which may call back in a later frame.
  template <typename T>
  static void CreateSys(const std::string& path, engine::Node* parent, std::function<void(T*)> loaded) {
    engine::Ref<engine::Node> parentRef(parent);
    LoadLayoutAsync(path, [path, parentRef, hadParent = parent != nullptr, loaded](const engine::AssetPtr& asset) {
      engine::Node* under = parentRef.Get();
      if (hadParent && !under) {
        engine::LogWarning("UILayer: the parent of \"" + path + "\" is gone");
        return;
      }
      T* layer = LayerOf<T>(Instantiate(asset, path, under), path);
      if (layer && loaded) loaded(layer);
    });
  }

  virtual void AddLayer(UILayer* layer);
  virtual void AddLayer(UILayer* layer, engine::Node* parent);
  void Remove(UILayer* layer);
  // Closes this layer (the name is the scripts' contract).
  void OnEixt();
  // Detaches every child of this layer's node; they live on as scene roots.
  void RemoveAll();

  // Local scale 1, position 0, no rotation.
  static void ResetTransform(engine::Node& node);

 private:
  static engine::AssetPtr LoadLayout(const std::string& path);
  static void LoadLayoutAsync(const std::string& path, std::function<void(const engine::AssetPtr&)> done);
  // A copy of the layout under parent with its transform reset, or null (with a log line).
  static engine::Node* Instantiate(const engine::AssetPtr& asset, const std::string& path, engine::Node* parent);
  static void Discard(engine::Node* node, const std::string& path);

  template <typename T>
  static T* LayerOf(engine::Node* node, const std::string& path) {
    if (!node) return nullptr;
    if (T* layer = node->GetComponent<T>()) return layer;
    Discard(node, path);
    return nullptr;
  }
};

}  // namespace sprout
