#include "app/FirstScene.h"

#include "audio/AudioManager.h"
#include "boot/Main.h"
#include "engine/Node.h"
#include "ui/UIRoot.h"

namespace sprout::app {

engine::Node* BuildUIRoot(engine::Node* parent) { return sprout::BuildUIRoot(parent); }

void BuildFirstScene() {
  engine::Node* root = engine::Node::Create("GameRoot");
  root->MarkPersistent();
  BuildUIRoot(root);
  root->AddComponent<Main>();
  // Music and sounds for the scripts, on a node of its own so its channels stay together.
  engine::Node::Create("Audio", root)->AddComponent<AudioManager>();
  engine::Node::Create("EventSystem");
}

}  // namespace sprout::app
