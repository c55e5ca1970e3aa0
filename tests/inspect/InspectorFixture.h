/*
 * Gives the inspector tests a common starting point: a Lua machine with its script loaded, and a
 * small scene whose label lies at known coordinates. SetUp starts the machine, builds the scene
 * and then runs one frame, so a test begins with a frame behind it.
 */
#pragma once

#include "engine/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "scripting/ScriptingFixture.h"

namespace sprout::inspect::testing {

// A running Lua machine and a canvas holding one label, "Canvas/Label", reading
// "hello".
class InspectorTest : public sprout::testing::ScriptingTest {
protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    WriteScript("Main.lua", R"(
      function Main() end
      -- Called often enough to be compiled before the console runs anything.
      function Hot(n) local s = 0 for i = 1, n do s = s + i end return s end
      function Spin() while true do end end
      for i = 1, 2000 do Hot(100) end
    )");
    manager = StartLua();
    canvas = engine::Node::Create("Canvas");
    canvas->localPosition = {375, 750, 0};
    canvas->AddComponent<engine::RectTransform>()->SetSizeDelta({750, 1500});
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::GraphicRaycaster>();
    label = engine::Node::Create("Label", canvas);
    auto *rect = label->AddComponent<engine::RectTransform>();
    rect->SetSizeDelta({200, 100});
    // The label's centre is at x 375 - 200 = 175 and y 750 + 500 = 1250, which is 250 below the
    // top of the 1500 high canvas. Moving it breaks the tests that click there.
    rect->SetAnchoredPosition({-200, 500});
    text = label->AddComponent<engine::Text>();
    text->SetText("hello");
    engine::Loop::Instance().RunFrame();
  }

  lua_State *L() const { return manager->GetLuaState()->L(); }

  LuaManager *manager = nullptr;
  engine::Node *canvas = nullptr;
  engine::Node *label = nullptr;
  engine::Text *text = nullptr;
};

} // namespace sprout::inspect::testing
