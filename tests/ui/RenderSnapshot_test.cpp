/*
 * Renders the scene to picture files and counts or reads pixels, to prove that clipping and the
 * night effect show on the screen. The clipping tests put shapes larger than the 200 × 100 scroll
 * area around it, first take a picture without a mask and then one with it. The first picture
 * matters: it shows that colour does reach beyond the area, so a count of 0 afterwards means it
 * was clipped. Frames are run after components are added and before pictures are taken.
 */
#include <gtest/gtest.h>

#include "SnapshotPng.h"
#include "UiFixture.h"
#include "engine/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Camera.h"
#include "ui/adapters/UIClipEffect.h"
#include "ui/adapters/UIClipSpine.h"
#include "ui/adapters/UIEffectClip.h"
#include "ui/adapters/UINight.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::Rect;

// A 200 × 100 scroll area in the middle of the screen and world renderers drawn over it.
class RenderSnapshotTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    canvas = MakeCanvas("Canvas");
    scroll = Node::Create("Scroll", canvas);
    auto* rt = scroll->AddComponent<engine::RectTransform>();
    rt->SetSizeDelta({200, 100});
  }
  // Makes a new material on each call, so values set on one do not show up in another.
  static std::shared_ptr<engine::Material> Mat(const char* shader) { return std::make_shared<engine::Material>("fx", shader); }
  // Pixels of one colour inside and outside the area.
  struct Counts {
    int inside, outside;
  };
  // Looks at every second pixel in both directions, so a count is about a quarter of the true
  // area; the whole scroll area gives 100 × 50 = 5000.
  Counts Count(const Png& png, Pixel colour) const {
    Counts c{0, 0};
    for (int y = 0; y < png.Height(); y += 2)
      for (int x = 0; x < png.Width(); x += 2) {
        Pixel p = png.At(float(x), float(y));
        // The three channel differences are added up: (245, 20, 0) is 10 + 20 away from pure red
        // and still counts. Blended edges further off count as neither inside nor outside.
        if (std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) > 30) continue;
        (area.Contains({float(x) + 0.5f, float(y) + 0.5f}) ? c.inside : c.outside)++;
      }
    return c;
  }
  std::string Snapshot(const char* name) { return WriteSnapshot(app.Path().string(), name); }

  Node* canvas = nullptr;
  Node* scroll = nullptr;
  // Must match the node from SetUp: 200 × 100 about the canvas's centre (375, 750).
  const Rect area{275, 700, 200, 100};
};

TEST_F(RenderSnapshotTest, ParticlesOfAClippedEffectDrawNothingOutsideTheirScrollArea) {
  for (bool clipped : {false, true}) {
    SCOPED_TRACE(clipped ? "clipped" : "not clipped");
    Node* effect = Node::Create("Effect");
    effect->localPosition = {375, 750, 0};
    auto* sparks = effect->AddComponent<engine::ParticleSystem>();
    // With no emission of its own and no speed, the system shows just the particles from Emit, and
    // they stay where they appear.
    sparks->emissionRate = 0;
    sparks->startSpeed = 0;
    // Particles can spread 250 from the centre, while the area ends 100 to the side and 50 above
    // and below.
    sparks->shapeRadius = 250;
    sparks->startSize = 8;
    sparks->startColor = {1, 0, 0, 1};
    auto* renderer = effect->AddComponent<engine::ParticleSystemRenderer>();
    renderer->SetSharedMaterial(Mat(engine::Shader::kDefaultUI));
    if (clipped) effect->AddComponent<UIClipEffect>()->maskRect = scroll->GetComponent<engine::RectTransform>();
    engine::Loop::Instance().RunFrames(1);
    sparks->Emit(600);
    ASSERT_GT(renderer->bounds().Size().x, 400) << "the particles reach well beyond the area";
    Png png(Snapshot("particles.png"));
    ASSERT_TRUE(png.Ok());
    Counts red = Count(png, {255, 0, 0});
    // Guards against a clip that hides everything, which would pass the outside check as well.
    EXPECT_GT(red.inside, 20);
    if (clipped) EXPECT_EQ(red.outside, 0);
    else EXPECT_GT(red.outside, 200);
    // Removed before the next pass, or its unclipped particles would appear in the clipped
    // picture.
    effect->Destroy();
    engine::Loop::Instance().RunFrames(1);
  }
}

TEST_F(RenderSnapshotTest, ClippedCharactersAndEffectMeshesStayInsideTheArea) {
  Node* hero = Node::Create("Hero");
  hero->localPosition = {375, 750, 0};
  auto* sprite = hero->AddComponent<engine::SpriteRenderer>();
  // Reaches 50 beyond the area on the left and right and 100 above and below.
  sprite->size = {300, 300};
  sprite->color = {0, 1, 0, 1};
  sprite->SetSharedMaterial(Mat(engine::Shader::kClipRectUI));
  auto* spine = Node::Create("Clip")->AddComponent<UIClipSpine>();
  spine->ClipRenderers = {hero};

  Node* effect = Node::Create("Glow");
  // The mesh sits on a child, while the clip component is added to the parent, so the clip has to
  // find it below itself.
  Node* glow = Node::Create("Quad", effect);
  glow->localPosition = {375, 750, 0};
  auto* mesh = glow->AddComponent<engine::MeshRenderer>();
  // A bar that sticks out 100 on both sides of the area but is lower than it, so green shows above
  // and below the blue.
  mesh->SetQuad({400, 40}, {0, 0, 1, 1});
  mesh->SetSharedMaterial(Mat(engine::Shader::kClipAreaUI));
  mesh->sortingOrder = 1;
  auto* area = effect->AddComponent<UIEffectClip>();
  engine::Loop::Instance().RunFrames(1);

  Png before(Snapshot("unclipped.png"));
  EXPECT_GT(Count(before, {0, 255, 0}).outside, 1000) << "without a mask the clip shader draws everything";
  EXPECT_GT(Count(before, {0, 0, 255}).outside, 100);

  // The masks are set with no frame run before the picture, so they must take effect at once.
  spine->SetMaskRect(scroll->GetComponent<engine::RectTransform>());
  area->OnInitParticleArea(scroll, canvas);
  Png after(Snapshot("clipped.png"));
  Counts green = Count(after, {0, 255, 0}), blue = Count(after, {0, 0, 255});
  EXPECT_GT(green.inside, 500);
  EXPECT_EQ(green.outside, 0);
  EXPECT_GT(blue.inside, 300);
  EXPECT_EQ(blue.outside, 0);
  // This point lies in the area and on both shapes, so its colour tells which one was drawn last.
  EXPECT_EQ(after.At(300, 750).b, 255) << "the effect's mesh sorts over the character";
}

TEST_F(RenderSnapshotTest, TheNightIsLitAtItsCentreAndDarkAtTheCorners) {
  // Fills the whole canvas with white, so any darkness in the picture comes from the night.
  Node* white = MakeBox("White", canvas, {0, 0}, {750, 1500});
  white->GetComponent<engine::Image>()->SetColor({1, 1, 1, 1});
  Node* camera = Node::Create("Camera");
  camera->AddComponent<engine::Camera>();
  auto* night = camera->AddComponent<UINight>();
  night->size = 1;  // a spot a tenth of the screen's height across
  engine::Loop::Instance().RunFrames(1);

  Png plain(Snapshot("no-material.png"));
  ExpectNear(plain.At(5, 5), {255, 255, 255}, 2, "without a material the picture is copied");

  night->material = Mat(engine::Shader::kNightSpot);
  night->pos = {0.5f, 0.25f};
  Png png(Snapshot("night.png"));
  // The position is a fraction of the screen: 0.5 × 750 and 0.25 × 1500 both give 375.
  ExpectNear(png.At(375, 375), {255, 255, 255}, 2, "the spot's centre");
  // Four points near the corners and the screen's centre. The last is 375 above the spot, far
  // outside a spot 150 across.
  for (auto [x, y] : {std::pair{2, 2}, {747, 2}, {2, 1497}, {747, 1497}, {375, 750}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    Pixel p = png.At(float(x), float(y));
    // White adds up to 765, so below 150 means under a fifth of full brightness.
    EXPECT_LT(p.r + p.g + p.b, 150);
  }
  // Size 1 reaches the shader as 0.1, a fraction of the height. The values are read after the
  // picture was drawn.
  EXPECT_FLOAT_EQ(night->material->GetFloat("_Size"), 0.1f);
  EXPECT_EQ(night->material->GetVector("_Pos"), (engine::Vector4{0.5f, 0.25f, 0, 0}));
  EXPECT_FLOAT_EQ(night->material->GetFloat("_EdgeBlurLength"), 0.1f);
}

}  // namespace
}  // namespace sprout::testing
