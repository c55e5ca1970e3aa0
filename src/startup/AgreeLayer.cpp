/*
 * Runs the agreement screen, whose buttons are wired in Start. A document button posts a signed
 * request for one step word, parses the reply and opens an AgreeHintLayer on the tips layer.
 * Accepting stores the answer, closes the screen and then calls the listener, while refusing asks
 * the device to quit.
 */
#include "startup/AgreeLayer.h"

#include "core/BuildSettings.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/ui/LayoutTypes.h"
#include "net/NetworkManager.h"
#include "startup/AgreeHintLayer.h"
#include "startup/AgreementDocument.h"
#include "startup/SignedRequest.h"
#include "ui/UIManager.h"

namespace sprout {

namespace {

const bool registered = [] {
  engine::LayoutType<AgreeLayer>("AgreeLayer")
      .Field("layerName", &AgreeLayer::mLayerName)
      .Field("mNoBtn", &AgreeLayer::mNoBtn)
      .Field("mOkBtn", &AgreeLayer::mOkBtn)
      .Field("mUserBtn", &AgreeLayer::mUserBtn)
      .Field("mPrivacyBtn", &AgreeLayer::mPrivacyBtn);
  return true;
}();

// Null when there is no UIManager or its tips layer is gone, so callers check before use.
UINode* Tips() { return UIManager::Single ? UIManager::Single->TipsLayer.Get() : nullptr; }

void Wire(const engine::Ref<engine::Button>& button, std::function<void()> action) {
  if (engine::Button* b = button.Get()) b->onClick.AddListener(std::move(action));
}

}  // namespace

// The address is fixed at construction from the build settings current at that moment.
AgreeLayer::AgreeLayer() : url(BuildSettings::Current().service_base + kAgreementPath) {}

void AgreeLayer::CreateSys(engine::Node* parent, std::function<void(AgreeLayer*)> loaded) {
  UILayer::CreateSys<AgreeLayer>(kLayoutPath, parent, std::move(loaded));
}

void AgreeLayer::OnGetLinks(TextFunc succeedFunc, TextFunc failFunc, const std::string& step) {
  NetworkManager* network = NetworkManager::Instance();
  if (!network) {
    // This failure is reported before OnGetLinks returns, not later as a network reply would be.
    if (failFunc) failFunc("no network manager");
    return;
  }
  network->PostHttpBytes(
      url, SignedRequest::Agreement(step),
      [succeedFunc](const std::string& reply) {
        if (succeedFunc) succeedFunc(reply);
      },
      [failFunc](const std::string& error) {
        if (failFunc) failFunc(error);
      });
}

void AgreeLayer::Start() {
  UILayer::Start();
  engine::Ref<AgreeLayer> self(this);
  // Wraps a member function as a click action that finds the layer at click time and skips the
  // call if it no longer exists.
  auto call = [self](void (AgreeLayer::*action)()) {
    return [self, action] {
      if (AgreeLayer* layer = self.Get()) (layer->*action)();
    };
  };
  Wire(mNoBtn, call(&AgreeLayer::OnClickNoBtn));
  Wire(mOkBtn, call(&AgreeLayer::OnClickOkBtn));
  Wire(mUserBtn, call(&AgreeLayer::OnClickUserBtn));
  Wire(mPrivacyBtn, call(&AgreeLayer::OnClickPrivacyBtn));
}

void AgreeLayer::OnClickNoBtn() { engine::Device::Instance().RequestQuit(); }

void AgreeLayer::OnClickOkBtn() {
  engine::Settings& settings = engine::Settings::Instance();
  // Saved before the screen closes, so the listener already finds the answer stored.
  settings.SetString("AGREE", "ok");
  settings.Save();
  // The listener runs after the removal, so keep what it needs.
  LoadedListener listener = mOnLoadedListener;
  if (UINode* tips = Tips()) tips->RemoveLayer(this);
  else OnEixt();
  if (listener) listener(this);
}

// The step word tells the service which document to send.
void AgreeLayer::OnClickUserBtn() { OpenDocument("first"); }
void AgreeLayer::OnClickPrivacyBtn() { OpenDocument("second"); }
void AgreeLayer::OnClickChildrenBtn() { OpenDocument("third"); }

void AgreeLayer::OpenDocument(const std::string& step) {
  // The reply handler captures nothing of this layer, so a reply that arrives after the screen has
  // closed can still open the reader.
  OnGetLinks(
      [](const std::string& reply) {
        std::string error;
        auto document = AgreementDocument::Read(reply, error);
        if (!document) {
          engine::LogError(error);
          return;
        }
        UINode* tips = Tips();
        if (!tips) return;
        engine::Ref<UINode> tipsRef(tips);
        // The document is copied into the callback because the local one ends with this handler,
        // and the tips layer is held by Ref because it may vanish before the layout is loaded.
        AgreeHintLayer::CreateSys(tips->UIParent.Get(), [tipsRef, document = *document](AgreeHintLayer* reader) {
          // The texts are set before the reader joins the tips layer.
          reader->AddOnLoadedListener(document.title, document.text);
          if (UINode* t = tipsRef.Get()) t->AddLayer(reader);
        });
      },
      nullptr, step);
}

}  // namespace sprout
