/*
 * Checks what the renderers, particles and image effects compute, by reading values and pixels
 * back from small scenes. A renderer looks a shader value up in its property set first and in its
 * material after that, and the clip rectangle is built from the same lookup. Bounds and drawing
 * order come from the nodes' placement, state and order of creation. Image effects form a chain in
 * which each one reads the picture the last successful one left. Exceptions thrown by effects end
 * up in the fixture's list, where the tests count them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Camera.h"

namespace sprout::engine {
namespace {

class RenderTest : public testing::EngineTest {};

// Every call makes a new material, so changes made for one case do not reach another.
std::shared_ptr<Material> MaterialOf(const char* shader) { return std::make_shared<Material>("m", shader); }

TEST_F(RenderTest, ARenderersOwnMaterialIsACopyMadeOnceAndTheSharedOneStaysAsItWas) {
  auto shared = MaterialOf(Shader::kDefaultUI);
  shared->SetVector("_V", {1, 2, 3, 4});
  shared->SetColor("_Color", {1, 0, 0, 1});
  shared->EnableKeyword("K");
  Node* a = Node::Create("a");
  auto* first = a->AddComponent<SpriteRenderer>();
  auto* second = Node::Create("b")->AddComponent<SpriteRenderer>();
  first->SetSharedMaterial(shared);
  second->SetSharedMaterial(shared);

  // The first ask makes the copy and gives it to this renderer alone; asking again returns the
  // same object, so changes made through it add up.
  auto own = first->GetMaterial();
  EXPECT_NE(own, shared);
  EXPECT_EQ(first->GetMaterial(), own) << "a second ask must not copy again";
  EXPECT_EQ(own->GetVector("_V"), (Vector4{1, 2, 3, 4}));
  EXPECT_EQ(own->GetColor("_Color"), (Color{1, 0, 0, 1}));
  EXPECT_TRUE(own->IsKeywordEnabled("K"));
  // Values and keywords are changed on the copy after it was made, to show that neither is still
  // tied to the shared material.
  own->SetVector("_V", {9, 9, 9, 9});
  own->DisableKeyword("K");
  EXPECT_EQ(shared->GetVector("_V"), (Vector4{1, 2, 3, 4}));
  EXPECT_TRUE(shared->IsKeywordEnabled("K"));
  // The other renderer never asked for its own material and so still points at the shared one.
  EXPECT_EQ(second->SharedMaterial(), shared);
  // Without a material there is nothing to copy, and the result is null instead of a default
  // material.
  EXPECT_EQ(Node::Create("c")->AddComponent<MeshRenderer>()->GetMaterial(), nullptr);
}

TEST_F(RenderTest, BuiltInShadersClipByTheirRectangleWithPropertySetsOverMaterials) {
  const Vector4 rect{10, 20, 110, 220};
  struct Case {
    const char* what;
    const char* shader;  // null: no material
    bool keyword;
    const char* materialVector;  // set on the material
    float blockThreshold;        // < 0: not in the property set
    const char* blockVector;     // set in the property set
    bool clips;
  };
  // The standard shader clips only with both the keyword and a rectangle. The clip shader needs a
  // threshold of 1 as its switch, while the area shader has no switch and looks only at "_Area".
  const Case cases[] = {
      {"no material", nullptr, false, nullptr, -1, nullptr, false},
      {"standard shader without the keyword", Shader::kDefaultUI, false, "_ClipRect", -1, nullptr, false},
      {"standard shader with the keyword", Shader::kDefaultUI, true, "_ClipRect", -1, nullptr, true},
      {"keyword but no rectangle", Shader::kDefaultUI, true, nullptr, -1, nullptr, false},
      {"clip shader, threshold 0", Shader::kClipRectUI, false, nullptr, 0, "_ClipRect", false},
      {"clip shader, threshold 1 in the set", Shader::kClipRectUI, false, nullptr, 1, "_ClipRect", true},
      {"area shader with its area", Shader::kClipAreaUI, false, "_Area", -1, nullptr, true},
      {"area shader, area in the set", Shader::kClipAreaUI, false, nullptr, -1, "_Area", true},
      {"area shader reads no clip rectangle", Shader::kClipAreaUI, false, "_ClipRect", -1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* r = Node::Create("r")->AddComponent<SpriteRenderer>();
    if (c.shader) {
      auto m = MaterialOf(c.shader);
      if (c.keyword) m->EnableKeyword(Shader::kClipRectKeyword);
      if (c.materialVector) m->SetVector(c.materialVector, rect);
      r->SetSharedMaterial(m);
    }
    MaterialPropertyBlock block;
    // The negative mark leaves the threshold out of the set altogether, which is not the same as
    // setting it to 0.
    if (c.blockThreshold >= 0) block.SetFloat("_Threshold", c.blockThreshold);
    if (c.blockVector) block.SetVector(c.blockVector, rect);
    r->SetPropertyBlock(block);
    auto clip = ShaderClipRect(*r);
    ASSERT_EQ(clip.has_value(), c.clips);
    if (clip) {
      // The shader vector holds two corners, (10, 20) and (110, 220); the result holds a corner
      // and a size, hence 100 by 200.
      EXPECT_EQ(*clip, (Rect{10, 20, 100, 200}));
    }
  }
}

TEST_F(RenderTest, PropertySetValuesWinOverTheMaterials) {
  auto* r = Node::Create("r")->AddComponent<MeshRenderer>();
  auto m = MaterialOf(Shader::kClipRectUI);
  m->SetFloat("_Threshold", 0);
  m->SetVector("_ClipRect", {1, 1, 2, 2});
  r->SetSharedMaterial(m);
  MaterialPropertyBlock block;
  // Only the rectangle goes into the set, so the two lookups below take different paths.
  block.SetVector("_ClipRect", {5, 5, 6, 6});
  r->SetPropertyBlock(block);
  EXPECT_EQ(r->ShaderVector("_ClipRect"), (Vector4{5, 5, 6, 6}));
  // The set has no threshold, so the material's 0 is used. The 7 is a fallback for a name that
  // neither has, and a stored 0 must not be taken for a missing value.
  EXPECT_EQ(r->ShaderFloat("_Threshold", 7), 0);
  // The set overrides on reading and writes nothing into the material.
  EXPECT_EQ(m->GetVector("_ClipRect"), (Vector4{1, 1, 2, 2}));
}

TEST_F(RenderTest, WorldBoundsFollowTheNodesPlacementAndScale) {
  Node* parent = Node::Create("parent");
  parent->localPosition = {100, 200, 0};
  parent->localScale = {2, 3, 1};
  Node* child = Node::Create("child", parent);
  child->localPosition = {10, 0, 0};
  auto* sprite = child->AddComponent<SpriteRenderer>();
  sprite->size = {20, 10};
  Bounds b = sprite->bounds();
  ASSERT_FALSE(b.empty);
  // The parent's scale applies to the child's offset too: 100 + 2 * 10 = 120. The size becomes 20
  // * 2 by 10 * 3.
  EXPECT_EQ(b.Center(), (Vector3{120, 200, 0}));
  EXPECT_EQ(b.Size(), (Vector3{40, 30, 0}));

  child->localRotation = Quaternion::Euler(0, 0, 90);
  // The turn makes the 20 by 10 sprite 10 wide and 20 high, and the parent then scales that to 20
  // by 60. Scaling before turning would give 30 by 40.
  b = sprite->bounds();
  EXPECT_NEAR(b.Size().x, 20, 1e-3) << "a quarter turn swaps the sides before the parent's scale";
  EXPECT_NEAR(b.Size().y, 60, 1e-3);
  EXPECT_NEAR(b.Center().x, 120, 1e-3);

  auto* mesh = Node::Create("mesh")->AddComponent<MeshRenderer>();
  EXPECT_TRUE(mesh->bounds().empty) << "no triangles, nothing drawn";
  mesh->mesh.vertices = {{10, 10, 0}, {20, 10, 0}, {20, 30, 0}};
  mesh->mesh.triangles = {0, 1, 2};
  // The centre is the middle of the vertices' extent, (10 + 20) / 2 and (10 + 30) / 2, and not the
  // node's position.
  EXPECT_EQ(mesh->bounds().Center(), (Vector3{15, 20, 0})) << "an off-centre mesh";
  // The quad replaces the triangle; if the old vertices stayed, the bounds would be larger than 8
  // by 4.
  mesh->SetQuad({8, 4}, {});
  EXPECT_EQ(mesh->bounds().Size(), (Vector3{8, 4, 0}));

  Node* fx = Node::Create("fx");
  fx->AddComponent<ParticleSystem>()->startSize = 2;
  auto* particles = fx->AddComponent<ParticleSystemRenderer>();
  // As long as no particle is alive there is nothing to enclose, so the bounds are empty, not a
  // point at the node.
  EXPECT_TRUE(particles->bounds().empty);
  fx->GetComponent<ParticleSystem>()->Emit(1);
  EXPECT_EQ(particles->bounds().Size(), (Vector3{2, 2, 0}));
}

TEST_F(RenderTest, DrawingOrderIsSortingOrderThenSceneOrderOfEnabledRenderersOnActiveNodes) {
  auto make = [](const char* name, int order) {
    auto* r = Node::Create(name)->AddComponent<SpriteRenderer>();
    r->sortingOrder = order;
    return r;
  };
  // Created first but with the highest sorting order, so it must come last. The other two share
  // order 0 and keep the order in which they were created.
  auto* late = make("late", 5);
  auto* a = make("a", 0);
  auto* b = make("b", 0);
  auto* off = make("off", 0);
  // The two ways to drop out: here the component is switched off, while below the component stays
  // enabled on an inactive node.
  off->SetEnabled(false);
  auto* hidden = make("hidden", 0);
  hidden->node().SetActive(false);
  EXPECT_EQ(Renderer::InDrawingOrder(), (std::vector<Renderer*>{a, b, late}));
}

TEST_F(RenderTest, ParticlesAreEmittedAtTheRateAfterTheDelayAndDieAtTheirLifetime) {
  Node* n = Node::Create("fx");
  auto* ps = n->AddComponent<ParticleSystem>();
  ps->emissionRate = 10;
  ps->startDelay = 0.5f;
  ps->startLifetime = 1;
  ps->looping = true;
  // The delay uses up this whole call. The next half second then emits 0.5 * 10 = 5 particles.
  ps->Simulate(0.5f);
  EXPECT_EQ(ps->ParticleCount(), 0) << "nothing during the start delay";
  ps->Simulate(0.5f);
  EXPECT_EQ(ps->ParticleCount(), 5);
  ps->Simulate(0.5f);
  EXPECT_EQ(ps->ParticleCount(), 10);
  // Stopping ends the emission only; particles already alive go on until their lifetime is over.
  ps->Stop();
  // The extra 0.05 s carries the first five clearly past the end of their one-second life, so the
  // count does not hang on a rounding at the limit.
  ps->Simulate(0.55f);
  EXPECT_EQ(ps->ParticleCount(), 5) << "the first five have lived their second";
  ps->Simulate(1);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_TRUE(ps->IsStopped());

  ps->maxParticles = 3;
  // Emit works on a stopped system too, and what exceeds maxParticles is dropped: ten are asked
  // for, three appear.
  ps->Emit(10);
  EXPECT_EQ(ps->ParticleCount(), 3);
  for (const Particle& p : ps->Particles()) EXPECT_EQ(p.lifetime, 1);
}

TEST_F(RenderTest, AOneShotEmitsOnlyDuringItsDuration) {
  auto* ps = Node::Create("fx")->AddComponent<ParticleSystem>();
  ps->looping = false;
  ps->duration = 1;
  ps->emissionRate = 10;
  // Far longer than the simulated time, so no particle dies and the count equals the number
  // emitted.
  ps->startLifetime = 100;
  // One long step of 3 s must still be cut at the duration: 1 s at rate 10 gives 10 particles, not
  // 30.
  ps->Simulate(3);
  EXPECT_EQ(ps->ParticleCount(), 10);
}

// Replaces every pixel with one value, or throws.
class Fill : public ImageEffect {
 public:
  explicit Fill(uint32_t value, bool fail = false) : value_(value), fail_(fail) {}
  void OnRenderImage(const RenderImage& source, RenderImage& destination) override {
    // Taken before a possible throw, so a failing effect also shows which picture it was given.
    seen = source.At(0, 0);
    if (fail_) {
      // The picture is spoilt on purpose before the throw; if it were passed on, the next effect
      // would see this colour.
      destination.pixels.assign(destination.pixels.size(), 0xff00ff00u);
      throw std::runtime_error("effect broke");
    }
    destination.pixels.assign(destination.pixels.size(), value_);
  }
  uint32_t seen = 0;

 private:
  uint32_t value_;
  bool fail_;
};

TEST_F(RenderTest, CameraImageEffectsRunByCameraDepthAndAFailingOneLeavesThePicture) {
  Node* front = Node::Create("front");
  // The camera with the greater depth is created first, so running the effects in scene order
  // would give a different result.
  front->AddComponent<Camera>()->depth = 2;
  auto* last = front->AddComponent<Fill>(3u);
  Node* back = Node::Create("back");
  back->AddComponent<Camera>()->depth = 1;
  auto* first = back->AddComponent<Fill>(2u);
  auto* broken = back->AddComponent<Fill>(9u, true);
  RenderImage image(4, 3);
  image.pixels.assign(12, 1u);
  // The pixels go from 1 to 2 by the first effect; the broken one reads 2 and its output is
  // dropped; the last one therefore also reads 2 and writes 3.
  ApplyCameraImageEffects(image);
  EXPECT_EQ(first->seen, 1u);
  EXPECT_EQ(broken->seen, 2u);
  EXPECT_EQ(last->seen, 2u) << "the broken effect's half-written picture must not pass on";
  EXPECT_EQ(image.At(3, 2), 3u);
  // The exception is recorded once and does not leave the call, so the effects after it still run.
  EXPECT_EQ(exceptions.size(), 1u);
}

TEST_F(RenderTest, TheDarkeningShaderLightsItsSpotAndDarkensTheCorners) {
  RenderImage source(200, 100);
  source.pixels.assign(source.pixels.size(), 0xffc8c8c8u);
  Material night("night", Shader::kNightSpot);
  // The position is in fractions of width and height: 0.25 * 200 and 0.5 * 100 put the spot at
  // pixel (50, 50).
  night.SetVector("_Pos", {0.25f, 0.5f, 0, 0});
  // Lengths are in picture heights, here 100 pixels: full light up to 10 pixels from the centre,
  // then a soft edge until 20.
  night.SetFloat("_Size", 0.1f);
  night.SetFloat("_EdgeBlurLength", 0.1f);
  RenderImage out;
  // The target starts without a size and gets the source's, as the reads up to (199, 99) need.
  Blit(source, out, &night);
  // Pixels hold alpha in the top byte and red in the one below it; the grey source has 0xc8 = 200
  // in each colour.
  auto red = [&](int x, int y) { return int((out.At(x, y) >> 16) & 0xff); };
  EXPECT_EQ(red(50, 50), 200) << "the spot's centre keeps its colour";
  EXPECT_LT(red(0, 0), 40);
  EXPECT_LT(red(199, 99), 40);
  EXPECT_LT(red(150, 50), 40) << "the spot is at a quarter of the width, not the middle";
  EXPECT_EQ(out.At(0, 0) >> 24, 0xffu) << "alpha is untouched";
  int edge = red(50 + 15, 50);  // 0.15 picture heights out: inside the soft edge
  EXPECT_GT(edge, 40);
  EXPECT_LT(edge, 200);

  RenderImage copy;
  // Without a material the picture is copied unchanged, and so it is below with a shader that is
  // not an image effect.
  Blit(source, copy, nullptr);
  EXPECT_EQ(copy.pixels, source.pixels);
  Material other("plain", Shader::kDefaultUI);
  Blit(source, copy, &other);
  EXPECT_EQ(copy.pixels, source.pixels);
}

}  // namespace
}  // namespace sprout::engine
