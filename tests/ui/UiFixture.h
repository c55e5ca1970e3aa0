#pragma once

#include <string>
#include <vector>

#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/tween/Tween.h"

namespace sprout::testing {

// A clean loop, an app package in a temp folder, and helpers for small UI trees. The screen is
// 750 × 1500 with its origin at the bottom-left, as the UI root lays it out.
class UiTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::AppPaths::Set(app.Path().string(), (app.Path() / "data").string(), (app.Path() / "settings.json").string());
    engine::EventSystem::Current().Reset();
    engine::Tweens::KillAll();
    errorListener_ = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel level) {
      if (level == engine::LogLevel::Error) errors.push_back(m);
    });
  }
  void TearDown() override {
    engine::Tweens::KillAll();
    engine::EventSystem::Current().Reset();
    engine::Log::Instance().RemoveListener(errorListener_);
    EngineTest::TearDown();
  }

  void WriteLayout(const std::string& name, const std::string& json) const { app.Write("Resources/Layout/" + name + ".json", json); }
  // The demo app's layout, copied into this test's package.
  void CopyDemoLayout(const std::string& name) const;

  // A screen-space canvas covering the screen, hit-testable.
  static engine::Node* MakeCanvas(const std::string& name, int sortingOrder = 0, engine::Node* parent = nullptr) {
    engine::Node* n = engine::Node::Create(name, parent);
    auto* rt = n->AddComponent<engine::RectTransform>();
    if (parent && parent->GetComponent<engine::RectTransform>()) {
      rt->Stretch();
    } else {
      n->localPosition = {375, 750, 0};
      rt->SetSizeDelta({750, 1500});
    }
    auto* canvas = n->AddComponent<engine::Canvas>();
    canvas->sortingOrder = sortingOrder;
    canvas->overrideSorting = parent != nullptr;
    n->AddComponent<engine::GraphicRaycaster>();
    return n;
  }
  // A centred box of `size` at `position` (anchored to the parent's centre) with an image.
  static engine::Node* MakeBox(const std::string& name, engine::Node* parent, engine::Vector2 position, engine::Vector2 size) {
    engine::Node* n = engine::Node::Create(name, parent);
    auto* rt = n->AddComponent<engine::RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    n->AddComponent<engine::Image>();
    return n;
  }
  static engine::Vector2 CentreOf(engine::Node* n) {
    engine::Vector2 p;
    engine::EventSystem::ScreenPointOf(*n, p);
    return p;
  }
  int ErrorsContaining(const std::string& text) const {
    int n = 0;
    for (auto& e : errors) n += e.find(text) != std::string::npos;
    return n;
  }

  engine::testing::TempFolder app;
  std::vector<std::string> errors;

 private:
  int errorListener_ = 0;
};

}  // namespace sprout::testing
