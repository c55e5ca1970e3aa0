/*
 * Checks the components that fit backgrounds and characters to the screen's shape, those that clip
 * renderers and particles to a rectangle, and the ones for particle delays and the night effect.
 * Most tests build a small tree, set the component's fields, run a frame so that it starts, and
 * then read sizes, scales, material values or property blocks. The later tests set the same fields
 * from layout files and from Lua. The UI is 1500 units high on each device, so a screen's width in
 * units is 1500 × its pixel width / its pixel height.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "UiScriptState.h"
#include "engine/Device.h"
#include "engine/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/LayoutInstantiator.h"
#include "resources/resources_lua.h"
#include "ui/UILayer.h"
#include "ui/adapters/UIBGAdapter.h"
#include "ui/adapters/UIClipEffect.h"
#include "ui/adapters/UIClipSpine.h"
#include "ui/adapters/UIEffectClip.h"
#include "ui/adapters/UINight.h"
#include "ui/adapters/UIParticleTime.h"
#include "ui/adapters/UISpineAdapter.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

class AdaptersTest : public UiTest {
 protected:
  void TearDown() override {
    // The device is shared by the whole engine, so the profile a test played has to be dropped
    // here.
    engine::Device::Instance().Reset();
    UiTest::TearDown();
  }
  // A failed ASSERT leaves this helper and not the test that called it; the test is still marked
  // as failed.
  static void Play(const char* profile) {
    std::string error;
    ASSERT_TRUE(engine::Device::Instance().Use(profile, error)) << error;
  }
  // A bare rectangle around the parent's centre, with no image, so nothing but the component under
  // test acts on it.
  static RectTransform* Rect(Node* parent, const char* name, Vector2 position, Vector2 size) {
    Node* n = Node::Create(name, parent);
    auto* rt = n->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
  }
  // A new material on each call, so two renderers share one only where a test hands them the same
  // pointer.
  static std::shared_ptr<engine::Material> Mat(const char* shader) { return std::make_shared<engine::Material>("fx", shader); }
};

// The tall phone is 675 units wide (shape 0.45) and the tablet 1125 (shape 0.75), one on each side
// of the design's 0.5. Rule 1 covers the screen in the design's shape: 750 × 1500 is enough for
// the phone, while the tablet's 1125 needs a height of 2250. Rule 3 keeps the rectangle's shape
// and then adds the extra size: 200 × 100 becomes 1125 × 562.5, then 1129 × 568.5.
TEST_F(AdaptersTest, BackgroundRulesOnEachScreenShape) {
  struct Case {
    const char* profile;
    int rule;
    Vector2 expand;
    Vector2 start;  // the rectangle's size before
    Vector2 size;   // after
    Vector3 scale;  // after
  };
  const Case cases[] = {
      {"android-tall", 1, {0, 0}, {100, 100}, {750, 1500}, {1, 1, 1}},
      {"android-tall", 1, {20, 40}, {100, 100}, {770, 1540}, {1, 1, 1}},
      {"android-tablet", 1, {0, 0}, {100, 100}, {1125, 2250}, {1, 1, 1}},
      {"android-tablet", 1, {10, 5}, {100, 100}, {1135, 2255}, {1, 1, 1}},
      {"android-tablet", 2, {10, 5}, {100, 300}, {1135, 305}, {1, 1, 1}},
      {"android-tall", 2, {0, 0}, {100, 300}, {675, 300}, {1, 1, 1}},
      {"android-tablet", 3, {0, 0}, {750, 1500}, {1125, 2250}, {1, 1, 1}},
      {"android-tablet", 3, {4, 6}, {200, 100}, {1129, 568.5f}, {1, 1, 1}},
      {"android-tablet", 3, {0, 0}, {0, 100}, {0, 100}, {1, 1, 1}},  // no width to keep the shape of
      {"android-tablet", 4, {0, 0}, {100, 100}, {100, 100}, {1536.0f / 750, 2048.0f / 1500, 1}},
      {"android-tall", 4, {0, 0}, {100, 100}, {100, 100}, {1, 0.5f / 0.45f, 1}},
      {"android-tall", 0, {9, 9}, {100, 100}, {100, 100}, {1, 1, 1}},
      {"android-tall", 5, {9, 9}, {100, 100}, {100, 100}, {1, 1, 1}},
  };
  Node* canvas = MakeCanvas("Canvas");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " rule " + std::to_string(c.rule));
    Play(c.profile);
    RectTransform* rt = Rect(canvas, "BG", {0, 0}, c.start);
    auto* adapter = rt->node().AddComponent<UIBGAdapter>();
    adapter->adapterType = c.rule;
    adapter->expandSize = c.expand;
    engine::Loop::Instance().RunFrames(1);
    // The screen's size is recorded in pixels whatever the rule, even for 0 and 5, which change
    // nothing.
    EXPECT_EQ(adapter->width, engine::Device::Instance().ScreenWidth());
    EXPECT_EQ(adapter->height, engine::Device::Instance().ScreenHeight());
    EXPECT_NEAR(rt->Size().x, c.size.x, 1e-3);
    EXPECT_NEAR(rt->Size().y, c.size.y, 1e-3);
    EXPECT_NEAR(rt->node().localScale.x, c.scale.x, 1e-5);
    EXPECT_NEAR(rt->node().localScale.y, c.scale.y, 1e-5);
    // Without this, adapters from earlier cases would still be in the scene when the next profile
    // is played.
    rt->node().Destroy();
  }
}

// An adapter can size a rectangle other than its own node's. The target gets the tablet's 1125
// units of width and its own node stays at 50.
TEST_F(AdaptersTest, BackgroundSizesTheRectangleItIsGivenAndRunsOnce) {
  Play("android-tablet");
  Node* canvas = MakeCanvas("Canvas");
  RectTransform* target = Rect(canvas, "Target", {0, 0}, {100, 300});
  RectTransform* own = Rect(canvas, "Own", {0, 0}, {50, 50});
  auto* adapter = own->node().AddComponent<UIBGAdapter>();
  // Set before the first frame, because the adapter starts in that frame.
  adapter->mTransform = target;
  adapter->adapterType = 2;
  engine::Loop::Instance().RunFrames(3);
  EXPECT_FLOAT_EQ(target->Size().x, 1125);
  EXPECT_FLOAT_EQ(target->Size().y, 300);
  EXPECT_FLOAT_EQ(own->Size().x, 50);
  // A width of 0 and a height of 10 are added on the next run: 300 + 10 = 310.
  adapter->expandSize = {0, 10};
  adapter->AdjustScale();
  EXPECT_FLOAT_EQ(target->Size().y, 310) << "rule 2 reads the current height, so a second run compounds";

  // The node has no rectangle at all, and rule 1 would normally set a size, so this reaches the
  // case where there is nothing to set it on.
  Node* plain = Node::Create("NoRect");
  plain->AddComponent<UIBGAdapter>()->adapterType = 1;
  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(exceptions.empty()) << "no rectangle, nothing to size";
}

// The scale is the screen's shape over the design's 0.5, put on x for a wider screen and on y for
// a narrower one: 0.75 / 0.5 = 1.5 on the tablet, 0.45 / 0.5 = 0.9 on the phone. It replaces the
// axis and doesn't multiply it, so an x of 2 becomes 1.5 and not 3, and the other axes keep their
// values.
TEST_F(AdaptersTest, CharacterStretchSetsOneAxisOfAnyScale) {
  struct Case {
    const char* profile;
    int rule;
    Vector3 before, after;
  };
  const Case cases[] = {
      {"android-tablet", 1, {1, 1, 1}, {1.5f, 1, 1}},
      {"android-tablet", 1, {2, 3, 4}, {1.5f, 3, 4}},
      {"android-tall", 1, {2, 3, 4}, {2, 0.9f, 4}},
      {"windows-desktop", 1, {1, 1, 1}, {(1920.0f / 1080) / 0.5f, 1, 1}},
      {"android-tablet", 0, {2, 3, 4}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Play(c.profile);
    Node* character = Node::Create("Hero");
    character->localScale = c.before;
    character->AddComponent<engine::SpriteRenderer>();
    character->AddComponent<UISpineAdapter>()->adapterType = c.rule;
    engine::Loop::Instance().RunFrames(1);
    EXPECT_NEAR(character->localScale.x, c.after.x, 1e-5);
    EXPECT_NEAR(character->localScale.y, c.after.y, 1e-5);
    EXPECT_EQ(character->localScale.z, c.after.z);
    character->Destroy();
  }
}

// The mask goes into each renderer's own property set, so renderers that share a material can be
// clipped differently and the material isn't copied.
TEST_F(AdaptersTest, SpineClipPutsTheMaskInEachRenderersPropertySetAndSkipsPlainNodes) {
  Node* canvas = MakeCanvas("Canvas");
  RectTransform* mask = Rect(canvas, "Mask", {0, 0}, {200, 100});  // centred: 275..475 × 700..800
  auto shared = Mat(engine::Shader::kClipRectUI);
  Node* sprite = Node::Create("Sprite");
  sprite->AddComponent<engine::SpriteRenderer>()->SetSharedMaterial(shared);
  Node* mesh = Node::Create("Mesh");
  mesh->AddComponent<engine::MeshRenderer>();
  Node* both = Node::Create("Both");
  auto* bothSprite = both->AddComponent<engine::SpriteRenderer>();
  auto* bothMesh = both->AddComponent<engine::MeshRenderer>();
  Node* plain = Node::Create("Plain");
  Node* gone = Node::Create("Gone");
  auto* clip = Node::Create("Clip")->AddComponent<UIClipSpine>();
  clip->ClipRenderers = {sprite, plain, mesh, both, gone};
  // Destroyed after it was put in the list, so the list still has an entry for a node that no
  // longer exists when the mask is applied.
  gone->Destroy();
  engine::Loop::Instance().RunFrames(1);

  clip->SetMaskRect(mask);
  // The casts give the list one element type; the two kinds of renderer are read through their
  // common base.
  for (engine::Renderer* r : {static_cast<engine::Renderer*>(sprite->GetComponent<engine::SpriteRenderer>()),
                              static_cast<engine::Renderer*>(mesh->GetComponent<engine::MeshRenderer>()),
                              static_cast<engine::Renderer*>(bothSprite)}) {
    SCOPED_TRACE(r->node().Name());
    EXPECT_EQ(r->ShaderVector("_ClipRect"), (Vector4{275, 700, 475, 800}));
    EXPECT_EQ(r->ShaderFloat("_Threshold"), 1);
  }
  EXPECT_TRUE(bothMesh->PropertyBlock().IsEmpty()) << "the sprite renderer is taken before the mesh";
  EXPECT_FALSE(shared->HasVector("_ClipRect")) << "the shared material stays clean";
  EXPECT_FALSE(sprite->GetComponent<engine::SpriteRenderer>()->HasOwnMaterial());

  // Passing no mask is not a way to stop clipping: the last rectangle stays in place.
  clip->SetMaskRect(nullptr);
  EXPECT_EQ(sprite->GetComponent<engine::SpriteRenderer>()->ShaderVector("_ClipRect"), (Vector4{275, 700, 475, 800}));
}

// The clip area is the scroll rectangle's centre plus and minus half its size, scaled by the
// canvas. It's written to the materials of the active renderers below the effect, which the
// component also collects in a list.
TEST_F(AdaptersTest, EffectClipSendsTheScrollAreaToTheEffectsMaterials) {
  Node* canvas = MakeCanvas("Canvas");
  // Different on x and y, to show which one is used: with x the half height is 100 / 2 × 0.5 = 25,
  // with y it would be 100.
  canvas->localScale = {0.5f, 2, 1};
  RectTransform* scroll = Rect(canvas, "Scroll", {0, 0}, {300, 100});
  RectTransform* other = Rect(canvas, "Other", {0, 0}, {10, 10});
  Node* effect = Node::Create("Effect");
  auto* clip = effect->AddComponent<UIEffectClip>();
  Node* sparks = Node::Create("Sparks", effect);
  sparks->AddComponent<engine::ParticleSystem>();
  sparks->AddComponent<engine::ParticleSystemRenderer>()->SetSharedMaterial(Mat(engine::Shader::kClipAreaUI));
  Node* glow = Node::Create("Glow", effect);
  glow->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(Mat(engine::Shader::kClipAreaUI));
  Node* hidden = Node::Create("Hidden", effect);
  hidden->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(Mat(engine::Shader::kClipAreaUI));
  // Inactive, so its renderer is to be left out of the list and its material untouched.
  hidden->SetActive(false);
  Node* bare = Node::Create("Bare", effect);
  bare->AddComponent<engine::ParticleSystem>();  // no renderer
  engine::Loop::Instance().RunFrames(1);

  struct Case {
    const char* what;
    Node* scrollView;
    Node* canvas;
  };
  // In each of these cases the call must stop before it touches a renderer: no list, no half size
  // and no material of its own. The last one passes a node without a rectangle.
  const Case nothing[] = {{"no canvas", &scroll->node(), nullptr},
                          {"no area", nullptr, canvas},
                          {"a plain scene node", sparks, canvas}};
  for (const Case& c : nothing) {
    SCOPED_TRACE(c.what);
    clip->OnInitParticleArea(c.scrollView, c.canvas);
    EXPECT_TRUE(clip->m_materialList.empty());
    EXPECT_EQ(clip->m_halfWidth, 0);
    EXPECT_FALSE(sparks->GetComponent<engine::ParticleSystemRenderer>()->HasOwnMaterial());
  }

  clip->OnInitParticleArea(&scroll->node(), canvas);
  // Two of the four children count: one is inactive and one has no renderer.
  ASSERT_EQ(clip->m_materialList.size(), 2u);
  EXPECT_EQ(clip->m_materialList[0], sparks->GetComponent<engine::ParticleSystemRenderer>()->SharedMaterial());
  EXPECT_EQ(clip->m_materialList[1], glow->GetComponent<engine::MeshRenderer>()->SharedMaterial());
  EXPECT_FLOAT_EQ(clip->m_halfWidth, 75);   // the canvas's x scale for both sides
  EXPECT_FLOAT_EQ(clip->m_halfHeight, 25);
  // The rectangle is centred on its node, so the node's position is the middle of the area.
  Vector3 p = scroll->node().Position();
  for (auto& m : clip->m_materialList)
    EXPECT_EQ(m->GetVector("_Area"), (Vector4{p.x - 75, p.y - 25, p.x + 75, p.y + 25}));
  EXPECT_FALSE(hidden->GetComponent<engine::MeshRenderer>()->SharedMaterial()->HasVector("_Area"));

  // The component's own field wins over the argument. The other rectangle is 10 wide, and 10 / 2 ×
  // 0.5 = 2.5.
  clip->m_scrollView = &other->node();
  clip->OnInitParticleArea(&scroll->node(), canvas);
  EXPECT_FLOAT_EQ(clip->m_halfWidth, 2.5f) << "its own area overrides the argument";
  EXPECT_EQ(clip->m_materialList.size(), 2u) << "the list starts again each time";
}

// Here clipping is a shader keyword plus a rectangle on a material, so each renderer needs a
// material of its own; switching the keyword on in the shared one would clip everything else that
// uses it.
TEST_F(AdaptersTest, ClipEffectClipsEveryParticleRendererBelowItOnItsOwnMaterial) {
  Node* canvas = MakeCanvas("Canvas");
  RectTransform* mask = Rect(canvas, "Mask", {0, 0}, {200, 100});
  auto shared = Mat(engine::Shader::kDefaultUI);
  Node* effect = Node::Create("Effect");
  std::vector<engine::ParticleSystemRenderer*> renderers;
  for (const char* name : {"A", "B"}) {
    Node* n = Node::Create(name, effect);
    n->AddComponent<engine::ParticleSystem>();
    renderers.push_back(n->AddComponent<engine::ParticleSystemRenderer>());
    renderers.back()->SetSharedMaterial(shared);
  }
  // Inactive but still expected to be clipped, unlike in the effect clip above, so it's already
  // right when it's switched on later.
  renderers[1]->node().SetActive(false);
  Node* bare = Node::Create("NoMaterial", effect);
  // A renderer with no material has nothing to copy, and must be passed over without getting one.
  auto* noMaterial = bare->AddComponent<engine::ParticleSystemRenderer>();
  effect->AddComponent<UIClipEffect>()->maskRect = mask;
  // With no mask set the component still has to start normally.
  auto* unmasked = Node::Create("Unmasked")->AddComponent<UIClipEffect>();
  engine::Loop::Instance().RunFrames(1);

  for (auto* r : renderers) {
    SCOPED_TRACE(r->node().Name());
    ASSERT_TRUE(r->HasOwnMaterial());
    EXPECT_EQ(r->SharedMaterial()->GetVector("_ClipRect"), (Vector4{275, 700, 475, 800}));
    EXPECT_TRUE(r->SharedMaterial()->IsKeywordEnabled(engine::Shader::kClipRectKeyword));
  }
  EXPECT_FALSE(shared->IsKeywordEnabled(engine::Shader::kClipRectKeyword));
  EXPECT_EQ(noMaterial->SharedMaterial(), nullptr);
  EXPECT_TRUE(unmasked->Started());

  // The rectangle is read once, at the start, so moving the mask afterwards leaves the old clip in
  // place.
  mask->SetAnchoredPosition({100, 0});
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(renderers[0]->SharedMaterial()->GetVector("_ClipRect"), (Vector4{275, 700, 475, 800})) << "taken once";
}

// The wait is added to each active system's own delay, at any depth: A gets 0.5 + 2 = 2.5, C gets
// 0 + 2 and the nested D gets 1 + 2 = 3. B is inactive and keeps 0.5.
TEST_F(AdaptersTest, ParticleTimeDelaysTheActiveSystemsOfItsLayout) {
  WriteLayout("Fx", R"({"name": "Fx", "components": [{"type": "UIParticleTime", "waitTime": 2}],
    "children": [
      {"name": "A", "components": [{"type": "ParticleSystem", "startDelay": 0.5}]},
      {"name": "B", "active": false, "components": [{"type": "ParticleSystem", "startDelay": 0.5}]},
      {"name": "C", "components": [{"type": "ParticleSystem"}],
       "children": [{"name": "D", "components": [{"type": "ParticleSystem", "startDelay": 1}]}]}
    ]})");
  Node* fx = UILayer::CreateNode("Layout/Fx", nullptr);
  ASSERT_NE(fx, nullptr);
  // The delays are changed when the component starts, so they still hold the layout's values until
  // this frame has run.
  engine::Loop::Instance().RunFrames(1);
  EXPECT_FLOAT_EQ(fx->Find("A")->GetComponent<engine::ParticleSystem>()->startDelay, 2.5f);
  EXPECT_FLOAT_EQ(fx->Find("B")->GetComponent<engine::ParticleSystem>()->startDelay, 0.5f);
  EXPECT_FLOAT_EQ(fx->Find("C")->GetComponent<engine::ParticleSystem>()->startDelay, 2);
  EXPECT_FLOAT_EQ(fx->Find("C/D")->GetComponent<engine::ParticleSystem>()->startDelay, 3);
  Node* defaults = Node::Create("Default");
  Node::Create("S", defaults)->AddComponent<engine::ParticleSystem>();
  defaults->AddComponent<UIParticleTime>();
  engine::Loop::Instance().RunFrames(1);
  // No wait was set here, so the result shows the default, 3, added to a delay of 0.
  EXPECT_FLOAT_EQ(defaults->Find("S")->GetComponent<engine::ParticleSystem>()->startDelay, 3);
}

// No frame is run in this test, so the fields are read as the layout set them, before a component
// could act on them. A reference is found by node name, even when that node comes later in the
// file, and gives the field what its type needs: a rectangle for the masks, a node for the clip
// list.
TEST_F(AdaptersTest, LayoutsConfigureTheAdaptersAndClipLists) {
  // The layout names the material by its path under Resources and without the extension, so the
  // file has to be there before the layout is loaded.
  app.Write("Resources/Materials/Night.mat", R"({"shader": "UI/Night Spot"})");
  WriteLayout("Screen", R"({"name": "Screen", "components": [{"type": "RectTransform", "sizeDelta": [750, 1500]}],
    "children": [
      {"name": "BG", "components": [{"type": "RectTransform"},
        {"type": "UIBGAdapter", "adapterType": 3, "expandSize": [1, 2], "mTransform": {"ref": "Panel"}}]},
      {"name": "Panel", "components": [{"type": "RectTransform"}]},
      {"name": "Hero", "components": [{"type": "SpriteRenderer", "size": [10, 10], "sortingOrder": 3},
        {"type": "UISpineAdapter", "adapterType": 1}]},
      {"name": "Clip", "components": [{"type": "UIClipSpine", "ClipRenderers": [{"ref": "Hero"}, {"ref": "Panel"}]},
        {"type": "UIClipEffect", "maskRect": {"ref": "Panel"}}, {"type": "UIEffectClip", "m_scrollView": {"ref": "Panel"}},
        {"type": "DebugUILine"}]},
      {"name": "Camera", "components": [{"type": "Camera"},
        {"type": "UINight", "size": 2, "edgeBlurLength": 0.3, "pos": [0.2, 0.8], "material": "Materials/Night"}]}
    ]})");
  Node* screen = UILayer::CreateNode("Layout/Screen", nullptr);
  ASSERT_NE(screen, nullptr) << (errors.empty() ? "" : errors.back());
  auto* bg = screen->Find("BG")->GetComponent<UIBGAdapter>();
  EXPECT_EQ(bg->adapterType, 3);
  EXPECT_EQ(bg->expandSize, (Vector2{1, 2}));
  EXPECT_EQ(bg->mTransform.Get(), screen->Find("Panel")->GetComponent<RectTransform>());
  EXPECT_EQ(screen->Find("Hero")->GetComponent<UISpineAdapter>()->adapterType, 1);
  EXPECT_EQ(screen->Find("Hero")->GetComponent<engine::SpriteRenderer>()->sortingOrder, 3);
  auto* spine = screen->Find("Clip")->GetComponent<UIClipSpine>();
  ASSERT_EQ(spine->ClipRenderers.size(), 2u);
  EXPECT_EQ(spine->ClipRenderers[0].Get(), screen->Find("Hero"));
  EXPECT_EQ(screen->Find("Clip")->GetComponent<UIClipEffect>()->maskRect.Get(), bg->mTransform.Get());
  EXPECT_EQ(screen->Find("Clip")->GetComponent<UIEffectClip>()->m_scrollView.Get(), screen->Find("Panel"));
  auto* night = screen->Find("Camera")->GetComponent<UINight>();
  EXPECT_EQ(night->size, 2);
  EXPECT_FLOAT_EQ(night->edgeBlurLength, 0.3f);
  EXPECT_EQ(night->pos, (Vector2{0.2f, 0.8f}));
  ASSERT_NE(night->material, nullptr);
  EXPECT_EQ(night->material->ShaderName(), engine::Shader::kNightSpot);

  WriteLayout("Broken", R"({"name": "Broken", "components": [{"type": "UINight", "material": "Materials/Missing"}]})");
  // One missing material fails the whole layout: no node comes back, and the error names the path
  // once.
  EXPECT_EQ(UILayer::CreateNode("Layout/Broken", nullptr), nullptr);
  EXPECT_EQ(ErrorsContaining("Materials/Missing"), 1);
}

// The script sets the fields that C++ code would, and both sides check the result. The clip list
// counts from 1 in Lua and from 0 in C++.
TEST_F(AdaptersTest, ScriptsReachTheClipComponentsAndTheNight) {
  Node* canvas = MakeCanvas("Canvas");
  RectTransform* mask = Rect(canvas, "Mask", {0, 0}, {200, 100});
  Node* hero = Node::Create("Hero");
  hero->AddComponent<engine::SpriteRenderer>();
  auto* spine = Node::Create("Spine")->AddComponent<UIClipSpine>();
  auto* effect = Node::Create("Effect")->AddComponent<UIClipEffect>();
  auto* night = Node::Create("Camera")->AddComponent<UINight>();
  auto darkness = std::make_shared<engine::Material>("Night", engine::Shader::kNightSpot);
  UiScriptState state;
  // The script state doesn't register the resource classes itself, and the script needs them to
  // handle a material.
  RegisterResourcesLua(state->L());  // materials
  state.SetGlobal("darkness", darkness.get());
  state.SetGlobal("spine", spine);
  state.SetGlobal("effect", effect);
  state.SetGlobal("night", night);
  state.SetGlobal("mask", mask);
  state.SetGlobal("hero", hero);
  ASSERT_TRUE(state->DoString(R"(
    spine.ClipRenderers = {hero}
    assert(#spine.ClipRenderers == 1 and spine.ClipRenderers[1] == hero)
    spine:SetMaskRect(mask)
    effect.maskRect = mask
    assert(effect.maskRect == mask)
    night.size = 0.5
    night.edgeBlurLength = 0.25
    assert(night.material == nil)
    night.material = darkness
    assert(night.material == darkness)
  )")) << (errors.empty() ? "" : errors.back());
  // The script was given a plain pointer, yet the field must end up holding the same material as
  // the test's shared pointer, not a copy.
  EXPECT_EQ(night->material, darkness);
  // No frame has run since the script, so setting the mask has to reach the renderers at once.
  EXPECT_EQ(hero->GetComponent<engine::SpriteRenderer>()->ShaderVector("_ClipRect"), (Vector4{275, 700, 475, 800}));
  EXPECT_EQ(effect->maskRect.Get(), mask);
  // 0.5 and 0.25 are exact in binary, so these can be compared without a tolerance.
  EXPECT_EQ(night->size, 0.5f);
  EXPECT_EQ(night->edgeBlurLength, 0.25f);
}

}  // namespace
}  // namespace sprout::testing
