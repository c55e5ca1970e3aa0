/*
 * Drives UI objects built in C++ from Lua snippets and checks the result on whichever side holds
 * it. The fixture makes a script state and a UI root before each test; tests then put a pointer to
 * a component into a Lua global, where they need one, and run a chunk against it. A failed assert
 * inside a chunk makes DoString return false, and numbers come back through Lua globals.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "UiScriptState.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"
#include "ui/UIRoot.h"

namespace sprout::testing {
namespace {

using engine::Node;

class UiLuaTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    state = std::make_unique<UiScriptState>();
    BuildUIRoot(nullptr);
    engine::Loop::Instance().RunFrames(1);
  }
  // The script state goes first, the reverse of SetUp, so it is gone before the base fixture tears
  // down.
  void TearDown() override {
    state.reset();
    UiTest::TearDown();
  }
  template <typename T>
  void SetGlobal(const char* name, T* value) {
    state->SetGlobal(name, value);
  }
  double Number(const char* global) { return state->Number(global); }

  std::unique_ptr<UiScriptState> state;
};

TEST_F(UiLuaTest, ScriptsReachTheUIRootAndItsNodes) {
  ASSERT_TRUE((*state)->DoString(R"(
    local manager = UIManager.Single
    assert(manager.UIRoot.name == "UIRoot")
    local tips = manager.TipsLayer
    assert(tips.UIRoos.name == "TipsLayer", tips.UIRoos.name)
    assert(tips.UIParent.name == "Layers")
    assert(tips.UICanvas.sortingOrder == 0)
    assert(tips.UICamera.depth == 2)
    assert(#tips.mLayers == 0)
    local size = UIConfig.BaseFullSize
    assert(size.x == 750 and size.y == 1500)
  )")) << (errors.empty() ? "" : errors.back());
}

TEST_F(UiLuaTest, ScriptListenersHearClicksUntilRemoved) {
  Node* canvas = MakeCanvas("Canvas");
  auto* button = MakeBox("Button", canvas, {0, 0}, {100, 100})->AddComponent<engine::Button>();
  SetGlobal("button", button);
  // The function is kept in a global because RemoveListener must be given the same value later; a
  // new function with the same body would be a different one.
  ASSERT_TRUE((*state)->DoString(R"(
    clicks = 0
    onClick = function() clicks = clicks + 1 end
    button.onClick:AddListener(onClick)
  )"));
  engine::EventSystem::Current().Click({375, 750});
  EXPECT_EQ(Number("clicks"), 1);
  ASSERT_TRUE((*state)->DoString("button.onClick:RemoveListener(onClick)"));
  engine::EventSystem::Current().Click({375, 750});
  EXPECT_EQ(Number("clicks"), 1);
  EXPECT_EQ(button->onClick.ListenerCount(), 0u);
}

TEST_F(UiLuaTest, TextOperationsAndWidgetPropertiesFromScripts) {
  Node* n = Node::Create("Label");
  n->AddComponent<engine::RectTransform>()->SetSizeDelta({60, 30});
  auto* text = n->AddComponent<engine::Text>();
  SetGlobal("label", text);
  // Measured before the script runs, because the script changes the text and sets the font size to
  // 18 after taking its own width. Both widths must come from the same font size to agree.
  float expected = UIManager::CalculateLengthOfText(text, "abc");
  ASSERT_TRUE((*state)->DoString(R"(
    width = UIManager.CalculateLengthOfText(label, "abc")
    UIManager.SetTextWithEllipsis(label, "a rather long label")
    label.fontSize = 18
    label.rectTransform.sizeDelta = Vector2(61, 30)
  )")) << (errors.empty() ? "" : errors.back());
  EXPECT_NEAR(Number("width"), expected, 1e-3);
  // The label is 60 wide, too narrow for the long text, so the text is cut.
  EXPECT_TRUE(text->GetText().ends_with("...")) << text->GetText();
  EXPECT_EQ(text->fontSize, 18);
  EXPECT_EQ(text->rectTransform()->SizeDelta().x, 61);
}

}  // namespace
}  // namespace sprout::testing
