#include "app/FirstScene.h"

#include "core/Main.h"
#include "engine/Node.h"

namespace sprout::app {

engine::Node* BuildUIRoot(engine::Node* parent) {
  engine::Node* root = engine::Node::Create("UIRoot", parent);
  for (const char* layer : {"GameUILayer", "PopupLayer", "TipsLayer", "GuideLayer"}) engine::Node::Create(layer, root);
  return root;
}

void BuildFirstScene() {
  engine::Node* root = engine::Node::Create("GameRoot");
  root->MarkPersistent();
  BuildUIRoot(root);
  root->AddComponent<Main>();
  engine::Node::Create("EventSystem");
}

}  // namespace sprout::app
