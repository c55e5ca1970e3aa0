#include <gtest/gtest.h>

#include "ScrollViewLoopFixture.h"
#include "UiScriptState.h"
#include "ui/widgets/Outline.h"
#include "ui/widgets/UIFivePolygon.h"

namespace sprout::testing {
namespace {

class WidgetsLuaTest : public ScrollViewLoopTest {
 protected:
  void SetUp() override {
    ScrollViewLoopTest::SetUp();
    state = std::make_unique<UiScriptState>();
  }
  // Teardown mirrors SetUp in reverse: the script state, whose globals refer to the widgets, goes
  // before the base fixture is torn down.
  void TearDown() override {
    state.reset();
    ScrollViewLoopTest::TearDown();
  }
  std::string LastError() const { return errors.empty() ? "" : errors.back(); }

  std::unique_ptr<UiScriptState> state;
};

TEST_F(WidgetsLuaTest, ScriptsDriveTheListThroughItsMembers) {
  Build(ListShape{}, 4);
  state->SetGlobal("list", loop);
  // Lua names count from 1 while the pool counts from 0, so item1 is pool[0], the node named
  // "Item0".
  for (int i = 0; i < 4; ++i) state->SetGlobal(("item" + std::to_string(i + 1)).c_str(), pool[size_t(i)]);
  // The listener records each index change as "name old->new"; an item that has not been placed
  // yet reports -2. Start index 3 is 1-based, so the four items then cover zero-based indexes from
  // 2: Item2 stays at 2 and Item0, no longer needed at 0, is reused at 4. The write to Items goes
  // through pcall because it must raise an error without ending the script.
  ASSERT_TRUE((*state)->DoString(R"(
    seen = {}
    list:SetLuaTable({item1, item2, item3, item4})
    list:AddUpdateListener(function(item, old, new)
      seen[#seen + 1] = string.format("%s %d->%d", item.node.name, old, new)
    end)
    list:SetMaxCount(20, false)
    assert(#list.Items == 4 and list.Items[2] == item2)
    assert(#seen == 4 and seen[1] == "Item0 -2->0" and seen[4] == "Item3 -2->3", table.concat(seen, ", "))
    seen = {}
    list:UpdateStartIndex(3)
    assert(#seen == 4 and seen[1] == "Item2 2->2" and seen[3] == "Item0 0->4", table.concat(seen, ", "))
    local ok = pcall(function() list.Items = {} end)
    assert(not ok, "Items is read-only")
  )")) << LastError();
  EXPECT_EQ(loop->Items().size(), 4u);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 220);
}

TEST_F(WidgetsLuaTest, ScriptsJumpToAnEntryAtOnceOrGliding) {
  Build(ListShape{}, 5);
  loop->SetMaxCount(20, false);
  state->SetGlobal("list", loop);
  ASSERT_TRUE((*state)->DoString("list:JumpToIndex(7)")) << LastError();
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 770);
  ASSERT_TRUE((*state)->DoString("list:JumpToIndex(2, 0.2)")) << LastError();
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 770);
  engine::Loop::Instance().RunFrames(20);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 220);
  EXPECT_EQ(loop->mCurrStartIndex, 2);
  EXPECT_FALSE((*state)->DoString("list:JumpToIndex('far')"));
}

TEST_F(WidgetsLuaTest, OutlineAndChartFieldsFromScripts) {
  engine::Node* n = engine::Node::Create("Title", canvas);
  n->AddComponent<engine::RectTransform>();
  auto* image = n->AddComponent<engine::Image>();
  auto* outline = n->AddComponent<Outline>();
  engine::Node* c = engine::Node::Create("Chart", canvas);
  c->AddComponent<engine::RectTransform>();
  auto* chart = c->AddComponent<UIFivePolygon>();
  engine::Loop::Instance().RunFrames(1);
  state->SetGlobal("outline", outline);
  state->SetGlobal("chart", chart);
  ASSERT_TRUE((*state)->DoString(R"(
    assert(outline.OutlineWidth == 1)
    outline.OutlineWidth = 3
    outline.OutlineColor = Color(1, 0, 0, 1)
    chart.sides = 5
    chart.VerticesDistances = {1, 0.5, 1, 0.5, 1, 1}
    chart:SetVerticesDistances(2, 0.25)
    chart.fill = false
    assert(chart.VerticesDistances[2] == 0.25 and chart.thickness == 5)
  )")) << LastError();
  EXPECT_EQ(outline->OutlineWidth(), 3);
  EXPECT_EQ(outline->OutlineColor(), (engine::Color{1, 0, 0, 1}));
  // No frame runs after the script, so the dirty mark is read before another frame could rebuild
  // the image.
  EXPECT_TRUE(image->VerticesDirty());
  EXPECT_EQ(chart->sides, 5);
  EXPECT_FALSE(chart->fill);
  // Lua's index 2 is element 1 here: the script first sets it to 0.5 through the table, then to
  // 0.25 through the setter.
  EXPECT_FLOAT_EQ(chart->VerticesDistances[1], 0.25f);
}

}  // namespace
}  // namespace sprout::testing
