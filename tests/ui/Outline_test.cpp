/*
 * Drives an Outline on a graphic with hand-made triangles and checks the vertices that come out.
 * The geometry tests hand triangles to the graphic, set the outline's properties and read the mesh
 * back, comparing positions, texture coordinates and the extra channels with values worked out
 * from the input. The later tests run frames, because rebuilding a dirty mesh and picking a
 * material happen in the loop. Canvas, node, graphic and outline are set up afresh for each test,
 * while cases inside one test reuse them in turn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/assets/Shader.h"
#include "ui/widgets/Outline.h"

namespace sprout::testing {
namespace {

using engine::Color;
using engine::MeshBuilder;
using engine::Node;
using engine::UIVertex;
using engine::Vector4;

// A graphic whose mesh is whatever triangles the test gives it, with uv0.z, uv0.w set so their
// survival shows.
class Triangles : public engine::Graphic {
 public:
  // Assigning this directly leaves the graphic unaware of the change, so SetVerticesDirty must
  // follow. Quad does that itself.
  std::vector<UIVertex> triangles;
  // `start` rotates the corners the two triangles begin from, as a mesh of another origin would.
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, int start = 0) {
    auto at = [](float x, float y, float u, float v) {
      UIVertex vertex;
      vertex.position = {x, y, 0};
      vertex.uv0 = {u, v, 0.25f, 0.75f};
      vertex.color = {10, 20, 30, 40};
      return vertex;
    };
    // The order the engine's quads come in: around from the bottom-left, (0, 1, 2) and (2, 3, 0).
    const UIVertex corners[4] = {at(x0, y0, u0, v0), at(x0, y1, u0, v1), at(x1, y1, u1, v1), at(x1, y0, u1, v0)};
    // With start = 1 the stream becomes corners 1, 2, 3, 3, 0, 1, so the quad covers the same area
    // but is split along the other diagonal.
    auto corner = [&](int k) { return corners[(k + start) % 4]; };
    triangles = {corner(0), corner(1), corner(2), corner(2), corner(3), corner(0)};
    SetVerticesDirty();
  }

 protected:
  // A triangle stream shares no vertices between triangles, which is why a quad arrives as six
  // vertices and each triangle can be grown on its own.
  void OnPopulateMesh(MeshBuilder& mesh) override { mesh.AddUIVertexTriangleStream(triangles); }
};

class OutlineTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
    node = Node::Create("Icon", canvas);
    node->AddComponent<engine::RectTransform>()->SetSizeDelta({100, 50});
    graphic = node->AddComponent<Triangles>();
    outline = node->AddComponent<Outline>();
  }
  // Callers read this straight after a setter without running a frame, so they rely on the graphic
  // returning a mesh that already reflects the change.
  std::vector<UIVertex> Mesh() {
    std::vector<UIVertex> out;
    graphic->Mesh().GetUIVertexStream(out);
    return out;
  }
  // The limits start inverted so the first vertex replaces both ends. An empty mesh keeps the 1e9
  // values and fails the comparisons instead of passing as zeros.
  struct Bounds {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f, minU = 1e9f, minV = 1e9f, maxU = -1e9f, maxV = -1e9f;
  };
  static Bounds BoundsOf(const std::vector<UIVertex>& vs) {
    Bounds b;
    for (auto& v : vs) {
      b.minX = std::min(b.minX, v.position.x), b.maxX = std::max(b.maxX, v.position.x);
      b.minY = std::min(b.minY, v.position.y), b.maxY = std::max(b.maxY, v.position.y);
      b.minU = std::min(b.minU, v.uv0.x), b.maxU = std::max(b.maxU, v.uv0.x);
      b.minV = std::min(b.minV, v.uv0.y), b.maxV = std::max(b.maxV, v.uv0.y);
    }
    return b;
  }

  Node* canvas = nullptr;
  Node* node = nullptr;
  Triangles* graphic = nullptr;
  Outline* outline = nullptr;
};

// The smallest u is compared with u0 and the largest with u1, so the cases here need u0 < u1 and
// v0 < v1. Mirrored sprites belong in the next test. Width 0 must leave the quad as it was.
TEST_F(OutlineTest, QuadsGrowByTheWidthOnEverySideWithTheirTextureSpan) {
  struct Case {
    int width;
    float u0, v0, u1, v1;  // the sprite's part of its texture
  };
  for (const Case& c : {Case{2, 0, 0, 1, 1}, Case{2, 0.2f, 0.4f, 0.6f, 0.8f}, Case{5, 0, 0, 1, 1}, Case{0, 0.2f, 0.4f, 0.6f, 0.8f}}) {
    graphic->Quad(-50, -25, 50, 25, c.u0, c.v0, c.u1, c.v1);
    outline->SetOutlineWidth(c.width);
    Bounds b = BoundsOf(Mesh());
    float w = float(c.width);
    // 100 × 50 becomes (100 + 2w) × (50 + 2w) about the same centre.
    EXPECT_FLOAT_EQ(b.minX, -50 - w) << c.width;
    EXPECT_FLOAT_EQ(b.maxX, 50 + w) << c.width;
    EXPECT_FLOAT_EQ(b.minY, -25 - w) << c.width;
    EXPECT_FLOAT_EQ(b.maxY, 25 + w) << c.width;
    // The texture runs on by w/100 and w/50 of the sprite's span on each side.
    float du = w / 100 * (c.u1 - c.u0), dv = w / 50 * (c.v1 - c.v0);
    // For width 2 and the span 0.2 to 0.6, du = 2/100 × 0.4 = 0.008, so u runs from 0.192 to
    // 0.608. For v, dv = 2/50 × 0.4 = 0.016, giving 0.384 to 0.816.
    EXPECT_NEAR(b.minU, c.u0 - du, 1e-6) << c.width;
    EXPECT_NEAR(b.maxU, c.u1 + du, 1e-6) << c.width;
    EXPECT_NEAR(b.minV, c.v0 - dv, 1e-6) << c.width;
    EXPECT_NEAR(b.maxV, c.v1 + dv, 1e-6) << c.width;
  }
}

// Each moved corner samples the texture where the sprite's own mapping, carried on past its
// edge, puts that point: in both triangles, for mirrored sprites and either edge order.
TEST_F(OutlineTest, EveryVertexSamplesTheSpritesMappingCarriedOnPastItsEdge) {
  struct Case {
    const char* what;
    float u0, v0, u1, v1;
    int start;
  };
  const Case cases[] = {
      {"upright", 0.2f, 0.4f, 0.6f, 0.8f, 0},
      {"mirrored across", 0.6f, 0.4f, 0.2f, 0.8f, 0},
      {"upside down", 0.2f, 0.8f, 0.6f, 0.4f, 0},
      {"triangles from the next corner", 0.2f, 0.4f, 0.6f, 0.8f, 1},
      {"mirrored, from the next corner", 0.6f, 0.8f, 0.2f, 0.4f, 1},
  };
  outline->SetOutlineWidth(4);
  for (const Case& c : cases) {
    graphic->Quad(-50, -25, 50, 25, c.u0, c.v0, c.u1, c.v1, c.start);
    auto mesh = Mesh();
    ASSERT_EQ(mesh.size(), 6u) << c.what;
    for (size_t i = 0; i < mesh.size(); ++i) {
      const UIVertex& v = mesh[i];
      // The expected value is worked out from the vertex's final position, so no corner order is
      // assumed. Upright, the left edge at x = -54 gives 0.2 - 0.04 × 0.4 = 0.184; mirrored
      // across, the same edge gives 0.6 + 0.04 × 0.4 = 0.616.
      float u = c.u0 + (v.position.x + 50) / 100 * (c.u1 - c.u0);
      float w = c.v0 + (v.position.y + 25) / 50 * (c.v1 - c.v0);
      EXPECT_NEAR(v.uv0.x, u, 1e-5) << c.what << ", vertex " << i;
      EXPECT_NEAR(v.uv0.y, w, 1e-5) << c.what << ", vertex " << i;
    }
  }
}

// The width travels in normal.z and the colour is split in two, red and green in uv3.xy, blue and
// alpha in tangent.zw. These are plain copies, so exact comparison works.
TEST_F(OutlineTest, EveryChannelCarriesWhatTheShaderReads) {
  graphic->Quad(-50, -25, 50, 25, 0.2f, 0.4f, 0.6f, 0.8f);
  outline->SetOutlineWidth(3);
  outline->SetOutlineColor({0.1f, 0.2f, 0.3f, 0.4f});
  auto mesh = Mesh();
  ASSERT_EQ(mesh.size(), 6u);
  for (const UIVertex& v : mesh) {
    EXPECT_EQ(v.normal.x, 0);
    EXPECT_EQ(v.normal.y, 0);
    EXPECT_EQ(v.normal.z, 3);
    EXPECT_EQ(v.tangent, (Vector4{0, 0, 0.3f, 0.4f}));
    EXPECT_EQ(v.uv3, (Vector4{0.1f, 0.2f, 0, 0}));
    // These bounds must be taken before the growth: at width 3 uv0.x already starts at 0.2 - 0.03
    // × 0.4 = 0.188, while uv1.x stays 0.2.
    EXPECT_EQ(v.uv1, (Vector4{0.2f, 0.4f, 0, 0}));  // the triangle's incoming bounds
    EXPECT_EQ(v.uv2, (Vector4{0.6f, 0.8f, 0, 0}));
    EXPECT_EQ(v.uv0.z, 0.25f);
    EXPECT_EQ(v.uv0.w, 0.75f);
    EXPECT_EQ(v.color, (engine::Color32{10, 20, 30, 40}));
  }
}

TEST_F(OutlineTest, EdgeCasesOfSingleTriangles) {
  auto vertex = [](float x, float y, float u, float v) {
    UIVertex out;
    out.position = {x, y, 0};
    out.uv0 = {u, v, 0, 0};
    return out;
  };
  outline->SetOutlineWidth(2);
  // A vertex exactly at the centre's x moves left.
  graphic->triangles = {vertex(0, 0, 0, 0), vertex(10, 0, 1, 0), vertex(5, 10, 0.5f, 1)};
  graphic->SetVerticesDirty();
  auto mesh = Mesh();
  // The x centre is (0 + 10) / 2 = 5, so this vertex lies on neither side and the tie sends it to
  // 5 - 2 = 3.
  EXPECT_FLOAT_EQ(mesh[2].position.x, 3);
  EXPECT_FLOAT_EQ(mesh[2].position.y, 12);
  EXPECT_FLOAT_EQ(mesh[0].position.x, -2);
  EXPECT_FLOAT_EQ(mesh[1].position.x, 12);

  // A triangle with a repeated corner has an edge of no length: its coordinates stay numbers.
  graphic->triangles = {vertex(0, 0, 0, 0), vertex(0, 0, 0, 0), vertex(10, 10, 1, 1)};
  // Dividing by the length of the edge between the first two corners would give infinity or NaN,
  // which would then spread into uv0.
  graphic->SetVerticesDirty();
  for (const UIVertex& v : Mesh()) {
    EXPECT_TRUE(std::isfinite(v.uv0.x) && std::isfinite(v.uv0.y));
    EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
  }
}

TEST_F(OutlineTest, PropertyChangesRebuildOnTheNextFrame) {
  graphic->Quad(-50, -25, 50, 25, 0, 0, 1, 1);
  EXPECT_FLOAT_EQ(BoundsOf(Mesh()).maxX, 51);  // the default width is 1
  outline->SetOutlineWidth(4);
  EXPECT_TRUE(graphic->VerticesDirty());
  engine::Loop::Instance().RunFrames(1);
  EXPECT_FALSE(graphic->VerticesDirty());
  EXPECT_FLOAT_EQ(BoundsOf(Mesh()).maxX, 54);
  // The colour is stored in the vertices, so changing it needs a mesh rebuild just as a new width
  // does.
  outline->SetOutlineColor({1, 0, 0, 1});
  EXPECT_TRUE(graphic->VerticesDirty());
  // A disabled outline leaves the graphic's own mesh, with its right edge back at 50 instead of
  // 54.
  outline->SetEnabled(false);
  EXPECT_FLOAT_EQ(BoundsOf(Mesh()).maxX, 50);
}

TEST_F(OutlineTest, StartTakesTheBuiltInMaterialAndTheCanvasChannels) {
  // The material has to be in place, and the cache cleared, before the first frame runs, because
  // that is when the outline looks for it.
  app.Write("Resources/Material/Outline.mat", R"({"shader": "UI/Outline", "floats": {"_Soft": 1}})");
  engine::BuiltinAssets::Clear();
  struct Case {
    const char* what;
    std::shared_ptr<engine::Material> before;
    bool replaced;
  };
  // It has the right shader but is a separate object from the packaged material, so the pointer
  // comparison below shows whether it was swapped.
  auto own = std::make_shared<engine::Material>("Mine", "UI/Outline");
  const Case cases[] = {
      {"no material", nullptr, true},
      {"another shader", std::make_shared<engine::Material>("Glow", "UI/Glow"), true},
      {"already the outline shader", own, false},
  };
  for (const Case& c : cases) {
    Node* n = Node::Create("Label", canvas);
    n->AddComponent<engine::RectTransform>();
    auto* g = n->AddComponent<Triangles>();
    g->SetMaterial(c.before);
    n->AddComponent<Outline>();
    // The canvas is shared by the cases, so the channels are reset each time; otherwise the bits
    // set in one case would satisfy the check in the next.
    canvas->GetComponent<engine::Canvas>()->additionalShaderChannels = engine::kChannelNone;
    engine::Loop::Instance().RunFrames(1);
    if (c.replaced) {
      ASSERT_TRUE(g->GetMaterial()) << c.what;
      EXPECT_EQ(g->GetMaterial(), Outline::LoadOutlineMat()) << c.what;
      EXPECT_FLOAT_EQ(g->GetMaterial()->GetFloat("_Soft"), 1) << c.what << ": the package's own material";
    } else {
      EXPECT_EQ(g->GetMaterial(), c.before) << c.what;
    }
    EXPECT_EQ(canvas->GetComponent<engine::Canvas>()->additionalShaderChannels, 0x1fu) << c.what;
  }
}

// No material file is written here, so the outline has to end up with a material made for the
// shader itself.
TEST_F(OutlineTest, WithoutThePackagedMaterialTheShaderStillDraws) {
  engine::BuiltinAssets::Clear();
  engine::Loop::Instance().RunFrames(1);
  ASSERT_TRUE(graphic->GetMaterial());
  EXPECT_EQ(graphic->GetMaterial()->ShaderName(), "UI/Outline");
  EXPECT_TRUE(engine::Shader::Find("UI/Outline"));
}

}  // namespace
}  // namespace sprout::testing
