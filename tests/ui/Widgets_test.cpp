/*
 * Checks mesh effects, filled images, grid layout and scrolling by number, without rendering.
 * Meshes are rebuilt lazily: Mesh() rebuilds a dirty one on request and the late update rebuilds
 * it otherwise, so the tests mark, step and read in that order. Layout and scroll positions are
 * compared with values worked out from sizes, padding and anchors.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/ScrollRect.h"

namespace sprout::testing {
namespace {

using engine::GridLayoutGroup;
using engine::Image;
using engine::MeshBuilder;
using engine::Node;
using engine::Vector2;

class WidgetsTest : public UiTest {};

// Moves every vertex right by `shift` and counts its runs.
class Shift : public engine::BaseMeshEffect {
 public:
  float shift = 10;
  int runs = 0;
  // Expands the mesh into a plain triangle list, moves it and writes it back. Clear is needed
  // because the old vertices would otherwise remain beside the new ones. Shared corners are not
  // merged again, so a quad of 4 vertices comes back as 6.
  void ModifyMesh(MeshBuilder& mesh) override {
    ++runs;
    std::vector<engine::UIVertex> triangles;
    mesh.GetUIVertexStream(triangles);
    for (auto& v : triangles) v.position.x += shift;
    mesh.Clear();
    mesh.AddUIVertexTriangleStream(triangles);
  }
};

TEST_F(WidgetsTest, MeshModifiersRewriteTheMeshOnEachRebuild) {
  Node* n = Node::Create("Icon");
  n->AddComponent<engine::RectTransform>()->SetSizeDelta({100, 50});
  auto* image = n->AddComponent<Image>();
  auto* shift = n->AddComponent<Shift>();
  const MeshBuilder& mesh = image->Mesh();
  ASSERT_EQ(mesh.VertexCount(), 6);  // one quad as two triangles after the rewrite
  // A box 100 wide, centred on its pivot, has its left edge at -50.
  EXPECT_FLOAT_EQ(mesh.Vertices()[0].position.x, -50 + 10);
  int runs = shift->runs;
  image->Mesh();
  EXPECT_EQ(shift->runs, runs);  // nothing changed, nothing rebuilt

  shift->shift = 20;
  // Writing the public field does not tell the image anything, so the mesh has to be marked dirty
  // by hand.
  image->SetVerticesDirty();
  engine::Loop::Instance().RunFrames(1);  // rebuilt in the late update
  EXPECT_EQ(shift->runs, runs + 1);
  EXPECT_FLOAT_EQ(image->Mesh().Vertices()[0].position.x, -50 + 20);

  shift->SetEnabled(false);  // marks the mesh dirty itself
  EXPECT_FLOAT_EQ(image->Mesh().Vertices()[0].position.x, -50);
  // With the effect off the quad has its 4 shared corners again.
  EXPECT_EQ(image->Mesh().VertexCount(), 4);
}

TEST_F(WidgetsTest, FillAmountIsClampedAndShapesTheMesh) {
  Node* n = Node::Create("Bar");
  n->AddComponent<engine::RectTransform>()->SetSizeDelta({200, 20});
  auto* bar = n->AddComponent<Image>();
  bar->type = Image::Type::Filled;
  struct Case {
    float set, stored, right;
  };
  // The bar runs from -100 to 100, so 0.25 puts its right edge at -100 + 200 × 0.25 = -50, and the
  // texture is cut at the same fraction. Values above 1 are stored as 1; negative values and NaN
  // become 0, which draws no vertices at all.
  for (const Case& c : {Case{0.25f, 0.25f, -50}, Case{1.7f, 1, 100}, Case{-3, 0, 0}, Case{NAN, 0, 0}}) {
    bar->SetFillAmount(c.set);
    EXPECT_EQ(bar->FillAmount(), c.stored) << c.set;
    const MeshBuilder& mesh = bar->Mesh();
    if (c.stored == 0) {
      EXPECT_EQ(mesh.VertexCount(), 0) << c.set;
    } else {
      ASSERT_EQ(mesh.VertexCount(), 4) << c.set;
      EXPECT_FLOAT_EQ(mesh.Vertices()[2].position.x, c.right) << c.set;
      EXPECT_FLOAT_EQ(mesh.Vertices()[2].uv0.x, c.stored) << c.set;
    }
  }
}

TEST_F(WidgetsTest, GridLayoutPlacesActiveChildrenRowByRow) {
  Node* grid = Node::Create("Grid");
  auto* rt = grid->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta({330, 400});
  auto* layout = grid->AddComponent<GridLayoutGroup>();
  layout->cellSize = {100, 50};
  layout->spacing = {10, 5};
  layout->padding = {5, 5, 8, 0};
  std::vector<engine::RectTransform*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(Node::Create("Cell", grid)->AddComponent<engine::RectTransform>());
  cells[1]->node().SetActive(false);
  layout->Arrange();
  // Flexible: floor((330 - 10 + 10) / 110) = 3 per row; the inactive cell is skipped.
  EXPECT_EQ(layout->ColumnCount(4, 330), 3);
  // Positions are cell centres measured from the top-left corner: x = 5 + 50 and y = -(8 + 25).
  // The next column adds 110 and the next row subtracts 55. Cells 0, 2 and 3 fill the first row,
  // so cell 4 wraps.
  EXPECT_EQ(cells[0]->AnchoredPosition(), (Vector2{55, -33}));
  EXPECT_EQ(cells[2]->AnchoredPosition(), (Vector2{165, -33}));
  EXPECT_EQ(cells[4]->AnchoredPosition(), (Vector2{55, -88}));
  EXPECT_EQ(cells[4]->Size(), (Vector2{100, 50}));

  struct Case {
    GridLayoutGroup::Constraint constraint;
    int count, children, columns;
  };
  // Five children in two rows need three columns, rounded up. A count of 0 gives one column under
  // either constraint.
  for (const Case& c : {Case{GridLayoutGroup::Constraint::FixedColumnCount, 2, 5, 2}, Case{GridLayoutGroup::Constraint::FixedColumnCount, 0, 5, 1},
                        Case{GridLayoutGroup::Constraint::FixedRowCount, 2, 5, 3}, Case{GridLayoutGroup::Constraint::FixedRowCount, 0, 5, 1}}) {
    layout->constraint = c.constraint;
    layout->constraintCount = c.count;
    EXPECT_EQ(layout->ColumnCount(c.children, 330), c.columns) << int(c.constraint) << " " << c.count;
  }
}

TEST_F(WidgetsTest, ElasticScrollViewsReturnInsideWhenTheDragEnds) {
  Node* canvas = MakeCanvas("Canvas");
  Node* view = MakeBox("View", canvas, {0, 0}, {300, 300});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  scroll->horizontal = false;
  Node* c = Node::Create("Content", view);
  auto* content = c->AddComponent<engine::RectTransform>();
  // Anchored and pivoted at the top, so y = 0 shows the start. With 600 of content in a 300 high
  // view, y ranges from 0 to 300.
  content->SetAnchorMin({0, 1});
  content->SetAnchorMax({1, 1});
  content->SetPivot({0.5f, 1});
  content->SetSizeDelta({0, 600});
  scroll->content = content;
  engine::EventSystem::Current().Drag({375, 750}, {375, 650}, 5);  // pulls the content down past the top
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
  engine::EventSystem::Current().Drag({375, 650}, {375, 850}, 5);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 200);
  // Normalized y is 1 at the top and 0 at the bottom, so scrolling by 200 of 300 leaves a third.
  EXPECT_NEAR(scroll->NormalizedPosition().y, 1 - 200.0f / 300.0f, 1e-5f);
  scroll->SetNormalizedPosition({0, 0});
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 300);
  // Moved by code: reported in the next late update.
  int reports = 0;
  scroll->onValueChanged.AddListener([&](Vector2) { ++reports; });
  content->SetAnchoredPosition({0, 120});
  // The second frame sees no further movement and must not report again.
  engine::Loop::Instance().RunFrames(2);
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace sprout::testing
