#include "app/FirstScene.h"

#include "core/Main.h"
#include "engine/Node.h"
#include "ui/UIRoot.h"

namespace sprout::app {

engine::Node* BuildUIRoot(engine::Node* parent) { return sprout::BuildUIRoot(parent); }

void BuildFirstScene() {
  engine::Node* root = engine::Node::Create("GameRoot");
  root->MarkPersistent();
  BuildUIRoot(root);
  root->AddComponent<Main>();
  engine::Node::Create("EventSystem");
}

}  // namespace sprout::app
