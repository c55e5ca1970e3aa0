#pragma once

#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "scripting/ScriptFixture.h"

namespace sprout::testing {

// A screen-space canvas of 1080 x 1920 pixels on top of the script fixture; pointer input goes
// through the real event system.
class UiEventsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    engine::EventSystem::Current().Reset();
    canvas = engine::Node::Create("Canvas");
    auto* rect = canvas->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta({1080, 1920});
    canvas->localPosition = {540, 960, 0};
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
  }
  void TearDown() override {
    engine::EventSystem::Current().Reset();
    ScriptTest::TearDown();
  }

  // A hit-testable rectangle of `size` centred at `at` (its parent's space).
  engine::Node* Panel(const std::string& name, engine::Node* parent, engine::Vector2 at, engine::Vector2 size) {
    engine::Node* node = engine::Node::Create(name, parent);
    auto* rect = node->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(at);
    node->AddComponent<engine::Image>();
    return node;
  }
  static engine::Vector2 CentreOf(engine::Node* node) {
    engine::Vector2 p;
    engine::EventSystem::ScreenPointOf(*node, p);
    return p;
  }

  engine::Node* canvas = nullptr;
};

}  // namespace sprout::testing
