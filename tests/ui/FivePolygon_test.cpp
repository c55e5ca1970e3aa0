#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/ui/LayoutInstantiator.h"
#include "ui/widgets/Outline.h"
#include "ui/widgets/UIFivePolygon.h"
#include "ui/widgets/WidgetLayoutTypes.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::UIVertex;
using engine::Vector2;

class FivePolygonTest : public UiTest {
 protected:
  UIFivePolygon* Make(Vector2 size, int sides, float factor) {
    Node* n = Node::Create("Chart", MakeCanvas("Canvas"));
    n->AddComponent<engine::RectTransform>()->SetSizeDelta(size);
    auto* chart = n->AddComponent<UIFivePolygon>();
    chart->sides = sides;
    chart->VerticesDistances.assign(size_t(sides) + 1, factor);
    engine::Loop::Instance().RunFrames(1);
    return chart;
  }
  // Corner k: the second vertex (P') of the quad of step k, the quad that ends there.
  static Vector2 Corner(UIFivePolygon* chart, int k) {
    const UIVertex& v = chart->Mesh().Vertices()[size_t(k) * 4 + 1];
    return {v.position.x, v.position.y};
  }
};

TEST_F(FivePolygonTest, CornersLieOnTheInscribedCircle) {
  // Five sides on 200 × 100: size 100, radius 50, corner k at −50 × (cos 72k°, sin 72k°).
  UIFivePolygon* chart = Make({200, 100}, 5, 1);
  EXPECT_FLOAT_EQ(chart->size, 100);
  ASSERT_EQ(chart->Mesh().VertexCount(), 6 * 4);  // sides + 1 quads, the first from the centre
  const Vector2 corners[] = {{-50, 0}, {-15.45085f, -47.55283f}, {40.45085f, -29.38926f}, {40.45085f, 29.38926f}, {-15.45085f, 47.55283f}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(Corner(chart, k).x, corners[k].x, 1e-3) << "corner " << k;
    EXPECT_NEAR(Corner(chart, k).y, corners[k].y, 1e-3) << "corner " << k;
  }
  EXPECT_NEAR(Corner(chart, 5).x, -50, 1e-3);  // the closing step returns to corner 0
  // Texture coordinates and colour of every quad.
  const UIVertex* q = &chart->Mesh().Vertices()[8];
  const Vector2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q[i].uv0.x, uvs[i].x) << i;
    EXPECT_EQ(q[i].uv0.y, uvs[i].y) << i;
  }
  EXPECT_EQ(q[0].color, engine::Color32::From(chart->GetColor()));
  EXPECT_EQ(q[0].normal.z, -1);  // the engine's default vertex otherwise
}

TEST_F(FivePolygonTest, FactorsRotationAndRing) {
  UIFivePolygon* chart = Make({100, 100}, 4, 1);
  chart->SetVerticesDistances(2, 0);  // corner 1 to the centre
  chart->SetVerticesDistances(3, 0.5f);
  chart->rotation = 90;
  engine::Loop::Instance().RunFrames(1);
  EXPECT_NEAR(Corner(chart, 0).x, 0, 1e-3);  // rotated a quarter turn: −50 × (cos 90°, sin 90°)
  EXPECT_NEAR(Corner(chart, 0).y, -50, 1e-3);
  EXPECT_NEAR(Corner(chart, 1).x, 0, 1e-3);
  EXPECT_NEAR(Corner(chart, 1).y, 0, 1e-3);
  EXPECT_NEAR(Corner(chart, 2).y, 25, 1e-3);  // half out, at 270°

  chart->fill = false;
  chart->thickness = 10;
  chart->rotation = 0;
  engine::Loop::Instance().RunFrames(1);
  // Ring: inner point Q' = (thickness + r) along the same angle; the fourth corner is the previous Q.
  const UIVertex* q = &chart->Mesh().Vertices()[0];  // corner 0's quad
  EXPECT_NEAR(q[1].position.x, -50, 1e-3);
  EXPECT_NEAR(q[2].position.x, -40, 1e-3);
  const UIVertex* next = &chart->Mesh().Vertices()[4];
  EXPECT_NEAR(next[3].position.x, -40, 1e-3);
}

TEST_F(FivePolygonTest, ThicknessAndIndicesAreKeptInRange) {
  UIFivePolygon* chart = Make({100, 100}, 5, 1);
  chart->thickness = 80;
  engine::Loop::Instance().RunFrames(1);
  EXPECT_FLOAT_EQ(chart->thickness, 50);
  chart->thickness = -3;
  engine::Loop::Instance().RunFrames(1);
  EXPECT_FLOAT_EQ(chart->thickness, 0);

  auto before = chart->VerticesDistances;
  for (int index : {0, 6, -1, 1000}) chart->SetVerticesDistances(index, 0.3f);
  EXPECT_EQ(chart->VerticesDistances, before);
  chart->SetVerticesDistances(5, 0.3f);
  EXPECT_FLOAT_EQ(chart->VerticesDistances[4], 0.3f);

  // Factors shorter than the corners (a template's) count as 0; impossible corner counts draw nothing.
  chart->sides = 7;
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(chart->VerticesDistances.size(), 8u);
  EXPECT_NEAR(Corner(chart, 6).x, 0, 1e-6);
  for (int sides : {0, -2, UIFivePolygon::kMaxSides + 1}) {
    chart->sides = sides;
    engine::Loop::Instance().RunFrames(1);
    EXPECT_EQ(chart->Mesh().VertexCount(), 0) << sides;
  }
}

// Setting a corner works on a factor list shorter than the corners: after sides was raised, or
// with a template's short list. The list grows with zeros; the corner shows on the next frame.
TEST_F(FivePolygonTest, ACornerSetOnAShortFactorListIsKept) {
  struct Case {
    const char* what;
    int sides;
    std::vector<float> factors, expected;
  };
  const Case cases[] = {
      {"sides raised since the last frame", 7, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 0.5f, 0}},
      {"a template's short list", 4, {1}, {1, 0, 0, 0.5f, 0}},
      {"an empty list", 4, {}, {0, 0, 0, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    UIFivePolygon* chart = Make({100, 100}, 5, 1);
    chart->VerticesDistances = c.factors;
    chart->sides = c.sides;
    chart->SetVerticesDistances(c.sides, 0.5f);
    EXPECT_EQ(chart->VerticesDistances, c.expected) << c.what;
    engine::Loop::Instance().RunFrames(1);
    // Corner k lies at radius 50 × its factor.
    Vector2 corner = Corner(chart, c.sides - 1);
    EXPECT_NEAR(std::hypot(corner.x, corner.y), 25, 1e-3) << c.what;
  }
  // A chart with more corners than it draws keeps no factors for them.
  UIFivePolygon* chart = Make({100, 100}, 3, 1);
  chart->sides = UIFivePolygon::kMaxSides + 1;
  chart->SetVerticesDistances(UIFivePolygon::kMaxSides + 1, 0.5f);
  EXPECT_EQ(chart->VerticesDistances.size(), 4u);
}

TEST_F(FivePolygonTest, ChartsAndOutlinesComeFromLayouts) {
  RegisterUiWidgetLayoutTypes();
  std::string error;
  Node* root = engine::LayoutInstantiator::InstantiateText(R"({"name": "Panel", "components": [{"type": "RectTransform"}],
    "children": [
      {"name": "Chart", "components": [{"type": "RectTransform"},
        {"type": "UIFivePolygon", "color": "#00FF00", "fill": false, "thickness": 8, "sides": 6, "rotation": 30,
         "VerticesDistances": [1, 0.5]}]},
      {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "A"},
        {"type": "Outline", "OutlineColor": "#FF000080", "OutlineWidth": 3}]}]})",
                                                           nullptr, error);
  ASSERT_NE(root, nullptr) << error;
  auto* chart = root->Find("Chart")->GetComponent<UIFivePolygon>();
  EXPECT_FALSE(chart->fill);
  EXPECT_EQ(chart->sides, 6);
  EXPECT_FLOAT_EQ(chart->rotation, 30);
  EXPECT_FLOAT_EQ(chart->thickness, 8);
  EXPECT_EQ(chart->VerticesDistances, (std::vector<float>{1, 0.5f}));  // the rest count as 0 when drawn
  EXPECT_EQ(chart->GetColor(), (engine::Color{0, 1, 0, 1}));
  auto* outline = root->Find("Title")->GetComponent<Outline>();
  EXPECT_EQ(outline->OutlineWidth(), 3);
  EXPECT_NEAR(outline->OutlineColor().a, 128 / 255.0f, 1e-6);

  for (const char* sides : {"0", "1025", "2.5"}) {
    std::string bad = std::string(R"({"name": "Bad", "components": [{"type": "RectTransform"}, {"type": "UIFivePolygon", "sides": )") +
                      sides + "}]}";
    EXPECT_EQ(engine::LayoutInstantiator::InstantiateText(bad, nullptr, error), nullptr) << sides;
    EXPECT_NE(error.find("UIFivePolygon.sides"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sprout::testing
