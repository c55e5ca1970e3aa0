/*
 * Builds the UI hierarchy in code rather than from a layout. BuildUIRoot makes the design-size
 * root with its manager, and BuildNode makes each of the four branches with a camera, a canvas and
 * a "Layers" node. The references between them are stored here as the nodes are made;
 * UIManager::Start adds only UIRoot and Single.
 */
#include "ui/UIRoot.h"

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RenderLayers.h"
#include "ui/UIConfig.h"
#include "ui/UIManager.h"

namespace sprout {

using engine::Node;

namespace {

engine::RectTransform* Stretched(Node& node) {
  auto* rt = node.AddComponent<engine::RectTransform>();
  rt->Stretch();
  return rt;
}

UINode* BuildNode(Node* root, const char* name, float depth) {
  Node* node = Node::Create(name, root);
  node->SetLayer(engine::RenderLayers::kUI);
  Stretched(*node);
  auto* ui = node->AddComponent<UINode>();
  Node* cameraNode = Node::Create("Camera", node);
  cameraNode->SetLayer(engine::RenderLayers::kUI);
  auto* camera = cameraNode->AddComponent<engine::Camera>();
  // Cameras draw in rising depth, so guides at 3 end up above tips at 2, pop-ups at 1 and game
  // screens at 0.
  camera->depth = depth;
  // The mask has one bit per render layer, so this camera sees only nodes on kUI. UINode::AddLayer
  // relies on the branch node being on kUI, because added layers copy their render layer from it.
  camera->cullingMask = 1u << engine::RenderLayers::kUI;
  auto* canvas = node->AddComponent<engine::Canvas>();
  canvas->worldCamera = camera;
  node->AddComponent<engine::GraphicRaycaster>();
  Node* layers = Node::Create("Layers", node);
  layers->SetLayer(engine::RenderLayers::kUI);
  Stretched(*layers);
  ui->UIRoos = node;
  // Layers get a parent of their own, so the camera node beside it does not take a place in the
  // sorting order.
  ui->UIParent = layers;
  ui->UICamera = camera;
  ui->UICanvas = canvas;
  return ui;
}

}  // namespace

Node* BuildUIRoot(Node* parent) {
  Node* root = Node::Create("UIRoot", parent);
  root->SetLayer(engine::RenderLayers::kUI);
  engine::Vector2 size = UIConfig::BaseFullSize;
  // The UI is drawn unscaled at its full size, which makes that the screen pointers point into.
  engine::Screen::SetSize(size);
  // For a 750 by 1500 design this is (375, 750), so a rectangle centred there spans 0 to 750 and 0
  // to 1500.
  root->localPosition = {size.x * 0.5f, size.y * 0.5f, 0};
  auto* rt = root->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta(size);
  auto* manager = root->AddComponent<UIManager>();
  manager->GameUILayer = BuildNode(root, "GameUILayer", 0);
  manager->PopupLayer = BuildNode(root, "PopupLayer", 1);
  manager->TipsLayer = BuildNode(root, "TipsLayer", 2);
  manager->GuideLayer = BuildNode(root, "GuideLayer", 3);
  return root;
}

}  // namespace sprout
