#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "ui/UILayer.h"

namespace sprout {

// One of the UI root's four nodes (game screens, pop-ups, tips, guides): it keeps the layers added
// to it and orders its layers' drawing by child position under UIParent.
class UINode : public engine::Component {
 public:
  engine::Ref<engine::Node> UIRoos;
  engine::Ref<engine::Node> UIParent;
  engine::Ref<engine::Camera> UICamera;
  engine::Ref<engine::Canvas> UICanvas;
  std::vector<engine::Ref<UILayer>> mLayers;
  int childCount = 0;

  // The layer must already be a child of UIParent.
  void AddLayer(UILayer* layer);
  // Child k of UIParent gets sorting order 100 × k.
  void RefreshOrderLayer();
  void OnSetOrderLayer(engine::Node* layerNode, int layer);
  // A layerMask of -1 means the render layer of the node's parent.
  static void OnSetAllChildrenLayer(engine::Node* node, int layerMask, bool isIncludeHide);
  void RemoveLayer(UILayer* layer);
  void RemoveAllLayer();
};

}  // namespace sprout
