/*
 * Checks the arithmetic that turns anchors, pivot, size delta and anchored position into a
 * rectangle in world space. The span between the anchors plus the size delta gives the size, and
 * the anchored position places the pivot relative to the anchors. Tests set these values on a
 * child of a parent with known size and compare Frame().WorldRect() with numbers worked out by
 * hand. Some then change the parent, the scale or the node's own position, to show which values
 * stay fixed and which are derived anew.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;

class RectTransformTest : public UiTest {};

// One row of inputs and the rectangle they must give. The rectangle is written as x and y of its
// bottom-left corner, then width and height.
struct PlacementCase {
  const char* what;
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  Rect world;
};

TEST_F(RectTransformTest, WorldRectangleFollowsAnchorsPivotAndOffsets) {
  // Parent: 400 × 200 centred at (375, 750), so it spans x 175..575, y 650..850.
  const PlacementCase cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {325, 725, 100, 50}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {175, 650, 400, 200}},
      {"stretched with inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}, {185, 655, 380, 190}},
      {"top-left corner, top-left pivot", {0, 1}, {0, 1}, {0, 1}, {50, 40}, {10, -5}, {185, 805, 50, 40}},
      {"bottom-right corner, centre pivot", {1, 0}, {1, 0}, {0.5f, 0.5f}, {20, 20}, {-10, 10}, {555, 650, 20, 20}},
      {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 30}, {0, 0}, {175, 820, 400, 30}},
  };
  Node* parent = Node::Create("Parent");
  parent->localPosition = {375, 750, 0};
  parent->AddComponent<RectTransform>()->SetSizeDelta({400, 200});
  for (const auto& c : cases) {
    Node* n = Node::Create(c.what, parent);
    auto* rt = n->AddComponent<RectTransform>();
    rt->SetAnchorMin(c.anchorMin);
    rt->SetAnchorMax(c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetAnchoredPosition(c.anchoredPosition);
    // Top-left row: the anchor is the parent's corner (175, 850), and (10, -5) moves the pivot to
    // (185, 845). As the pivot is the child's own top-left corner, its 40 of height hang below it
    // and y starts at 805. Inset row: the anchors span 400 × 200, and (-20, -10) leaves 380 × 190,
    // so 10 and 5 are taken off each side.
    EXPECT_EQ(rt->Frame().WorldRect(), c.world) << c.what;
    auto corners = rt->GetWorldCorners();
    // Corner 0 is the bottom-left and corner 2 the top-right, so these two fix the whole
    // rectangle.
    EXPECT_FLOAT_EQ(corners[0].x, c.world.x) << c.what;
    EXPECT_FLOAT_EQ(corners[0].y, c.world.y) << c.what;
    EXPECT_FLOAT_EQ(corners[2].x, c.world.xMax()) << c.what;
    EXPECT_FLOAT_EQ(corners[2].y, c.world.yMax()) << c.what;
  }
}

TEST_F(RectTransformTest, ScaleAppliesToChildrenAndSizes) {
  Node* parent = Node::Create("Parent");
  parent->localPosition = {100, 100, 0};
  parent->localScale = {2, 2, 1};
  parent->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
  Node* child = Node::Create("Child", parent);
  auto* rt = child->AddComponent<RectTransform>();
  rt->SetSizeDelta({10, 10});
  rt->SetAnchoredPosition({20, 0});
  // The parent's scale doubles the offset as well as the size: the pivot lands at 100 + 20 × 2 =
  // 140, and the 20-wide child starts at 130. In y there is no offset, so it starts at 100 - 10 =
  // 90.
  EXPECT_EQ(rt->Frame().WorldRect(), (Rect{130, 90, 20, 20}));
}

TEST_F(RectTransformTest, ResizingTheParentKeepsAnchoredChildrenInPlace) {
  // A child anchored to the top-left corner must stay at the corner when the parent grows; a
  // position stored relative to the parent's pivot would drift by half the growth.
  Node* parent = Node::Create("Content");
  auto* content = parent->AddComponent<RectTransform>();
  // With the pivot on the top edge, a change of height moves the bottom edge and leaves the top
  // where it is.
  content->SetPivot({0, 1});
  content->SetSizeDelta({300, 100});
  Node* child = Node::Create("Item", parent);
  auto* item = child->AddComponent<RectTransform>();
  item->SetAnchorMin({0, 1});
  item->SetAnchorMax({0, 1});
  item->SetSizeDelta({50, 50});
  item->SetAnchoredPosition({25, -75});
  Rect before = item->Frame().WorldRect();
  // The content grows down by 800. The item keeps the rectangle from (0, -100) to (50, -50).
  content->SetSizeDelta({300, 900});
  EXPECT_EQ(item->Frame().WorldRect(), before);
  EXPECT_EQ(item->AnchoredPosition(), (Vector2{25, -75}));
}

TEST_F(RectTransformTest, LocalPositionZeroPutsThePivotOnTheParentsPivot) {
  Node* parent = Node::Create("Parent");
  parent->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
  Node* child = Node::Create("Child", parent);
  auto* rt = child->AddComponent<RectTransform>();
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetSizeDelta({10, 10});
  rt->SetLocalPosition({0, 0, 0});
  // The anchor is the parent's bottom-left corner, 100 left of and 50 below its pivot. To sit on
  // that pivot the child must be offset by (100, 50).
  EXPECT_EQ(rt->AnchoredPosition(), (Vector2{100, 50}));
  EXPECT_EQ(rt->Frame().WorldRect(), (Rect{-5, -5, 10, 10}));
}

TEST_F(RectTransformTest, SizeWithCurrentAnchorsAccountsForStretch) {
  Node* parent = Node::Create("Parent");
  parent->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
  auto* rt = Node::Create("Child", parent)->AddComponent<RectTransform>();
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0.5f, 1});
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 150);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 40);
  EXPECT_EQ(rt->Size(), (Vector2{150, 40}));
  // The anchors span half of 200 in x and all of 100 in y. The size delta is what is missing to
  // the wanted size: 150 - 100 = 50, and 40 - 100 = -60.
  EXPECT_EQ(rt->SizeDelta(), (Vector2{50, -60}));
}

// Monsters and bodies move a UI node through its transform; it is drawn there until the rectangle
// is placed again.
TEST_F(RectTransformTest, ANodeMovedByItsTransformIsDrawnWhereItIs) {
  Node* parent = Node::Create("Parent");
  parent->localPosition = {375, 750, 0};
  parent->AddComponent<RectTransform>()->SetSizeDelta({400, 200});
  auto* rt = Node::Create("Child", parent)->AddComponent<RectTransform>();
  rt->SetSizeDelta({10, 10});
  rt->SetAnchoredPosition({20, 0});
  EXPECT_EQ(rt->Frame().WorldRect(), (Rect{390, 745, 10, 10}));
  rt->node().SetPosition({300, 700, 0});
  // The new position places the pivot in world space, so the 10 × 10 rectangle lies 5 to each side
  // of (300, 700), whatever the anchored position said.
  EXPECT_EQ(rt->Frame().WorldRect(), (Rect{295, 695, 10, 10}));
  rt->SetAnchoredPosition({-20, 0});
  // Placing it again restores both axes from the anchors: x is 375 - 20 - 5 = 350, and y returns
  // to 745 although the move had changed it as well.
  EXPECT_EQ(rt->Frame().WorldRect(), (Rect{350, 745, 10, 10}));
}

}  // namespace
}  // namespace sprout::testing
