/*
 * Keeps a set of UI layers and gives them their drawing order. AddLayer resets a layer's
 * transform, records it and then has RefreshOrderLayer renumber the children of UIParent. The
 * order comes from the child nodes and not from mLayers, so a child that was never recorded is
 * numbered too. mLayers serves the two removal functions.
 */
#include "ui/UINode.h"

#include <algorithm>

#include "engine/ui/RectTransform.h"

namespace sprout {

using engine::Node;

void UINode::AddLayer(UILayer* layer) {
  if (!layer) return;
  Node& node = layer->node();
  node.localRotation = {};
  node.localScale = {1, 1, 1};
  if (auto* rt = node.GetComponent<engine::RectTransform>()) {
    rt->SetLocalPosition({0, 0, 0});
    rt->SetSizeDelta({0, 0});
  } else {
    node.localPosition = {0, 0, 0};
  }
  // With -1 the render layer comes from the parent of UIParent and is written to UIParent and its
  // whole subtree, hidden nodes included, not just to the new layer.
  OnSetAllChildrenLayer(UIParent.Get(), -1, true);
  mLayers.emplace_back(layer);
  RefreshOrderLayer();
}

void UINode::RefreshOrderLayer() {
  Node* parent = UIParent.Get();
  if (!parent) return;
  std::vector<Node*> children = parent->Children();
  for (size_t i = 0; i < children.size(); ++i) OnSetOrderLayer(children[i], int(i) * 100);
}

void UINode::OnSetOrderLayer(Node* layerNode, int layer) {
  if (!layerNode) return;
  auto* canvas = layerNode->GetComponent<engine::Canvas>();
  // Only a canvas created here gets override sorting and a raycaster; one that came with the
  // layout keeps its own settings.
  if (!canvas) {
    canvas = layerNode->AddComponent<engine::Canvas>();
    canvas->overrideSorting = true;
    layerNode->AddComponent<engine::GraphicRaycaster>();
  }
  // OnLayer runs only on a real change: a third child moving from 100 to 200 is told, one already
  // at 200 is not.
  if (canvas->sortingOrder == layer) return;
  canvas->sortingOrder = layer;
  if (auto* lua = layerNode->GetComponent<LuaComponent>()) lua->OnLayer();
}

namespace {

void SetLayerBelow(Node& node, int layer, bool includeHidden) {
  node.SetLayer(layer);
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node* child = node.GetChild(i);
    // Leaving out a hidden child leaves out everything below it as well. The starting node is set
    // even when hidden.
    if (includeHidden || child->ActiveSelf()) SetLayerBelow(*child, layer, includeHidden);
  }
}

}  // namespace

void UINode::OnSetAllChildrenLayer(Node* node, int layerMask, bool isIncludeHide) {
  if (!node) return;
  int layer = layerMask;
  if (layer == -1) {
    if (!node->Parent()) return;
    layer = node->Parent()->Layer();
  }
  SetLayerBelow(*node, layer, isIncludeHide);
}

void UINode::RemoveLayer(UILayer* layer) {
  if (!layer) return;
  // The other layers keep their orders until the next refresh: removing the middle of 0, 100, 200
  // leaves 0 and 200.
  std::erase_if(mLayers, [layer](const engine::Ref<UILayer>& r) { return r.Id() == layer->Id(); });
  layer->node().Destroy();
}

void UINode::RemoveAllLayer() {
  // A layer destroyed elsewhere leaves an empty reference, and one whose node is already being
  // destroyed must not be destroyed twice; both are passed over before the list is cleared.
  for (auto& ref : mLayers)
    if (UILayer* layer = ref.Get(); layer && !layer->node().IsDestroying()) layer->node().Destroy();
  mLayers.clear();
}

}  // namespace sprout
