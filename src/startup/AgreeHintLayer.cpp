/*
 * Shows one document's title and text in a layer of its own. The layout type is registered during
 * static initialisation, CreateSys loads the layout, and Start wires the buttons: one quits the
 * app, the other closes just this layer.
 */
#include "startup/AgreeHintLayer.h"

#include "engine/Device.h"
#include "engine/ui/LayoutTypes.h"
#include "ui/UIManager.h"

namespace sprout {

namespace {

const bool registered = [] {
  engine::LayoutType<AgreeHintLayer>("AgreeHintLayer")
      .Field("layerName", &AgreeHintLayer::mLayerName)
      .Field("mTitle", &AgreeHintLayer::mTitle)
      .Field("mContent", &AgreeHintLayer::mContent)
      .Field("mNoBtn", &AgreeHintLayer::mNoBtn)
      .Field("mOkBtn", &AgreeHintLayer::mOkBtn);
  return true;
}();

}  // namespace

void AgreeHintLayer::CreateSys(engine::Node* parent, std::function<void(AgreeHintLayer*)> loaded) {
  UILayer::CreateSys<AgreeHintLayer>(kLayoutPath, parent, std::move(loaded));
}

void AgreeHintLayer::AddOnLoadedListener(const std::string& title, const std::string& content) {
  // A text the layout does not provide is skipped.
  if (engine::Text* t = mTitle.Get()) t->SetText(title);
  if (engine::Text* c = mContent.Get()) c->SetText(content);
}

void AgreeHintLayer::Start() {
  UILayer::Start();
  if (engine::Button* no = mNoBtn.Get()) no->onClick.AddListener([] { engine::Device::Instance().RequestQuit(); });
  if (engine::Button* ok = mOkBtn.Get())
    ok->onClick.AddListener([self = engine::Ref<AgreeHintLayer>(this)] {
      // The click looks the layer up through a Ref, so it does nothing once the layer is gone.
      AgreeHintLayer* reader = self.Get();
      if (!reader) return;
      UINode* tips = UIManager::Single ? UIManager::Single->TipsLayer.Get() : nullptr;
      // Without a tips layer to remove it, the reader closes itself.
      if (tips) tips->RemoveLayer(reader);
      else reader->OnEixt();
    });
}

}  // namespace sprout
