// The confirm dialog on a fresh UI root, opened the way the startup screens open it.
#pragma once

#include <functional>

#include "engine/Loop.h"
#include "startup/LoginConfirmLayer.h"
#include "ui/UIManager.h"
#include "ui/UIRoot.h"
#include "ui/UiFixture.h"

namespace sprout::testing {

class ConfirmDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    CopyDemoLayout("LoginConfirmLayer");
    BuildUIRoot(nullptr);
    engine::Loop::Instance().RunFrames(1);
  }
  // Filled in the creation callback, before the dialog joins the tips layer.
  LoginConfirmLayer* Open(const std::function<void(LoginConfirmLayer&)>& fill) {
    UINode* tips = UIManager::Single->TipsLayer.Get();
    LoginConfirmLayer* dialog = nullptr;
    LoginConfirmLayer::CreateSys(tips->UIParent.Get(), [&](LoginConfirmLayer* d) {
      dialog = d;
      fill(*d);
      tips->AddLayer(d);
    });
    return dialog;
  }
};

}  // namespace sprout::testing
