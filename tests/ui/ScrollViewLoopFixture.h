#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UILayer.h"
#include "ui/widgets/UIScrollViewLoop.h"
#include "ui/widgets/WidgetLayoutTypes.h"

namespace sprout::testing {

// How a list under test is laid out.
struct ListShape {
  bool vertical = true, horizontal = false;
  engine::Vector2 view{300, 500};
  engine::Vector2 cell{280, 100};
  engine::Vector2 spacing{0, 10};
  int left = 10, right = 10, top = 5, bottom = 5;
  std::string constraint = "Flexible";
  int constraintCount = 2;
  std::string movement = "Elastic";
};

// A scroll view made from a layout (so the layout fields are what connects it) with a pool of
// plain image items, and every listener call recorded as (pool position, old index, new index).
class ScrollViewLoopTest : public UiTest {
 protected:
  using Call = std::tuple<int, int, int>;

  void SetUp() override {
    UiTest::SetUp();
    RegisterUiWidgetLayoutTypes();
    canvas = MakeCanvas("Canvas");
  }

  static std::string LayoutOf(const ListShape& s) {
    auto v2 = [](engine::Vector2 v) { return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + "]"; };
    return R"({"name": "List", "components": [
      {"type": "RectTransform", "sizeDelta": )" + v2(s.view) + R"(},
      {"type": "Image", "color": "#202020"},
      {"type": "ScrollRect", "content": {"ref": "Viewport/Content"}, "viewport": {"ref": "Viewport"},
       "vertical": )" + (s.vertical ? "true" : "false") + R"(, "horizontal": )" + (s.horizontal ? "true" : "false") + R"(,
       "movementType": ")" + s.movement + R"("},
      {"type": "UIScrollViewLoop", "mScroll": {"ref": "."}, "mGridLayout": {"ref": "Viewport/Content"}}],
     "children": [{"name": "Viewport", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "RectMask2D"}],
       "children": [{"name": "Content", "components": [{"type": "RectTransform"},
         {"type": "GridLayoutGroup", "cellSize": )" + v2(s.cell) + R"(, "spacing": )" + v2(s.spacing) + R"(,
          "padding": [)" + std::to_string(s.left) + ", " + std::to_string(s.right) + ", " + std::to_string(s.top) + ", " +
           std::to_string(s.bottom) + R"(], "constraint": ")" + s.constraint + R"(", "constraintCount": )" +
           std::to_string(s.constraintCount) + R"(}]}]}]})";
  }

  // The list with `poolSize` items handed over as a script would, and the listener recording.
  UIScrollViewLoop* Build(const ListShape& shape, int poolSize) {
    std::string error;
    list = engine::LayoutInstantiator::InstantiateText(LayoutOf(shape), canvas, error);
    EXPECT_NE(list, nullptr) << error;
    if (!list) return nullptr;
    loop = list->GetComponent<UIScrollViewLoop>();
    content = list->Find("Viewport/Content")->GetComponent<engine::RectTransform>();
    std::vector<UILayer*> items;
    for (int i = 0; i < poolSize; ++i) {
      engine::Node* n = engine::Node::Create("Item" + std::to_string(i), &content->node());
      n->AddComponent<engine::RectTransform>();
      n->AddComponent<engine::Image>();
      items.push_back(n->AddComponent<UILayer>());
    }
    pool = items;
    loop->SetLuaTable(items);
    loop->AddUpdateListener([this](UILayer* item, int oldIndex, int newIndex) { calls.emplace_back(PoolPosition(item), oldIndex, newIndex); });
    engine::Loop::Instance().RunFrames(1);  // the scroll view learns where its content starts
    return loop;
  }

  int PoolPosition(UILayer* item) const {
    for (size_t i = 0; i < pool.size(); ++i)
      if (pool[i] == item) return int(i);
    return -1;
  }
  // The data index each pool item's position stands for, -1 for hidden ones.
  std::vector<int> Shown() const {
    std::vector<int> out;
    for (UILayer* item : pool)
      out.push_back(item->node().ActiveSelf()
                        ? int(loop->IndexOfPosition(item->node().GetComponent<engine::RectTransform>()->AnchoredPosition()))
                        : -1);
    return out;
  }
  void ScrollTo(float y) {
    content->SetAnchoredPosition({content->AnchoredPosition().x, y});
    engine::Loop::Instance().RunFrames(1);  // the scroll view reports the move in its late update
  }

  engine::Node* canvas = nullptr;
  engine::Node* list = nullptr;
  UIScrollViewLoop* loop = nullptr;
  engine::RectTransform* content = nullptr;
  std::vector<UILayer*> pool;
  std::vector<Call> calls;
};

}  // namespace sprout::testing
