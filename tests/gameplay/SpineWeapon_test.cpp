// Weapons hung into a character's slots from atlases loaded through the resource facade, from the
// package at once or from a bundle in a later frame.
#include <gtest/gtest.h>

#include "SkeletonFixture.h"
#include "engine/Node.h"
#include "engine/assets/PngCodec.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "gameplay/SpineWeapon.h"
#include "resources/ResourceFixture.h"

namespace sprout {
namespace {

using engine::Node;

// Makes a solid, fully opaque 8x8 picture: 64 pixels of 4 bytes give 256 bytes before encoding.
// The PNG bytes come back as a string so they can be passed as file contents, just like the atlas
// text.
std::string Png(uint8_t r, uint8_t g, uint8_t b) {
  engine::RgbaImage image{8, 8, {}};
  for (int i = 0; i < 64; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
  auto bytes = engine::EncodePng(image);
  return {bytes.begin(), bytes.end()};
}

// The two regions split the 8x8 page down the middle: axe covers columns 0 to 3, bow columns 4 to
// 7. Both folders use this same text, so a region name alone does not tell which atlas a picture
// came from.
constexpr const char* kAtlas = R"({"texture":"page.png","sprites":[
  {"name":"axe","rect":[0,0,4,8]},{"name":"bow","rect":[4,0,4,8]}]})";

// A character whose skeleton sits on its child "Spine"; one weapon atlas in the package, one in a
// bundle of the data folder.
class SpineWeaponTest : public testing::ResourceTest {
 protected:
  // The base SetUp runs first because the lines after it already use the folder and loader it
  // prepares.
  void SetUp() override {
    ResourceTest::SetUp();
    root.Write("app/Resources/Weapons/Near/page.png", Png(255, 0, 0));
    root.Write("app/Resources/Weapons/Near/Near.atlas", kAtlas);
    auto bundles = BuildBundles({{"Weapons/Far/page.png", Png(0, 0, 255)}, {"Weapons/Far/Far.atlas", kAtlas}}, "", Data());
    loader->CopyFilesDic(true);
    // BuildBundles returns names, and each one's record is entered in the loader's local list,
    // which is how the Far atlas comes to be loaded from the data folder.
    for (auto& name : bundles) loader->UpdateLocalFilesDic(name, Record(name));
    loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());

    hero = Node::Create("Hero");
    auto* animation = Node::Create("Spine", hero)->AddComponent<engine::SkeletonAnimation>();
    ASSERT_TRUE(animation->Initialize(testing::kArmSkeleton, testing::ArmAtlas()));
    weapon = hero->AddComponent<SpineWeapon>();
    skeleton = animation->GetSkeleton();
    RunFrames(1);
  }
  // Gives the name of the picture in the slot, or "-" when the slot is empty. The slot must exist
  // in the skeleton, since the lookup result is dereferenced directly.
  std::string Shown(const char* slot) {
    auto& a = skeleton->FindSlot(slot)->attachment;
    return a ? a->Name() : "-";
  }

  Node* hero = nullptr;
  SpineWeapon* weapon = nullptr;
  // Borrowed from the animation component. Initialize replaces the skeleton, so a test that calls
  // it again must fetch this pointer anew before using Shown.
  engine::Skeleton* skeleton = nullptr;
  int calls = 0;
};

TEST_F(SpineWeaponTest, OneTwoAndSharedPicturesGoIntoTheirSlots) {
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "weapon", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
  EXPECT_EQ(Shown("weapon"), "axe");
  EXPECT_FLOAT_EQ(skeleton->FindSlot("weapon")->attachment->scaleX, 0.01f);

  weapon->OnLaodTowWeapon("Weapons/Near/Near.atlas", "bow", "body", "axe", "weapon", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
  EXPECT_EQ(Shown("body"), "bow");
  EXPECT_EQ(Shown("weapon"), "axe");
  // Two entries, not three: the one left by the first load was dropped when this load began.
  ASSERT_EQ(weapon->allNode.size(), 2u);

  weapon->OnLaodTowParent("Weapons/Near/Near.atlas", "bow", "body", "weapon", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 3; }));
  EXPECT_EQ(skeleton->FindSlot("body")->attachment, skeleton->FindSlot("weapon")->attachment);  // one object
  // The list counts filled slots, not pictures: one shared attachment in two slots still gives two
  // entries.
  EXPECT_EQ(weapon->allNode.size(), 2u);
}

TEST_F(SpineWeaponTest, LoadingAgainEmptiesTheOldSlotsAtOnce) {
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "body", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
  weapon->OnLaodWeapon("Weapons/Far/Far.atlas", "bow", "weapon", [&] { ++calls; });
  EXPECT_EQ(Shown("body"), "-");  // before the second atlas arrives
  ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
  EXPECT_EQ(Shown("weapon"), "bow");
}

TEST_F(SpineWeaponTest, LoadsFinishingInReverseOrderLeaveTheLastToFinish) {
  std::vector<std::string> order;
  weapon->OnLaodWeapon("Weapons/Far/Far.atlas", "bow", "weapon", [&] { order.push_back("far"); });
  // Neither load has hung anything when this call is made, so its clearing step finds nothing and
  // both completions go ahead. The package atlas finishes first, then the bundle's bow replaces
  // the axe in the same slot.
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "weapon", [&] { order.push_back("near"); });
  ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"near", "far"}));
  EXPECT_EQ(Shown("weapon"), "bow");
  EXPECT_EQ(weapon->allNode.size(), 2u);  // the slot of both completions
}

TEST_F(SpineWeaponTest, ASkeletonReplacedSinceTheLastLoadIsNotTouched) {
  auto* animation = hero->Find("Spine")->GetComponent<engine::SkeletonAnimation>();
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "body", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; }));

  // The old skeleton, and the slot the axe hangs in, are freed here.
  ASSERT_TRUE(animation->Initialize(testing::kArmSkeleton, testing::ArmAtlas()));
  skeleton = animation->GetSkeleton();
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "bow", "weapon", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
  // Had the old entry been cleared by slot name in the new skeleton, this would read "-".
  EXPECT_EQ(Shown("body"), "torso");  // the new skeleton's own picture
  EXPECT_EQ(Shown("weapon"), "bow");
  EXPECT_EQ(weapon->allNode.size(), 1u);

  // A new child "Spine" in place of the old one.
  hero->Find("Spine")->Destroy();
  RunFrames(1);
  animation = Node::Create("Spine", hero)->AddComponent<engine::SkeletonAnimation>();
  ASSERT_TRUE(animation->Initialize(testing::kArmSkeleton, testing::ArmAtlas()));
  skeleton = animation->GetSkeleton();
  // The weapon component is still the one from SetUp, so it has to reach the new child's skeleton
  // rather than one remembered from an earlier load.
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "body", [&] { ++calls; });
  ASSERT_TRUE(RunUntil([&] { return calls == 3; }));
  EXPECT_EQ(Shown("body"), "axe");
  EXPECT_EQ(weapon->allNode.size(), 1u);
}

TEST_F(SpineWeaponTest, MissingRegionOrSlotAttachesNothingMoreAndSkipsTheCallback) {
  weapon->OnLaodTowWeapon("Weapons/Near/Near.atlas", "axe", "weapon", "sword", "body", [&] { ++calls; });
  weapon->OnLaodWeapon("Weapons/Near/Near.atlas", "axe", "cape", [&] { ++calls; });
  // No callback is expected, so there is nothing to wait on and a fixed number of frames runs
  // instead. The two log counts below show that both loads got as far as their lookups, so zero
  // calls does not just mean they were still pending.
  RunFrames(30);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(CountLines(engine::LogLevel::Error, "no region \"sword\""), 1);
  EXPECT_EQ(CountLines(engine::LogLevel::Error, "no slot \"cape\""), 1);
  EXPECT_EQ(Shown("body"), "torso");  // never touched by this component
}

TEST_F(SpineWeaponTest, PlaysActionsOnTrackZeroAndReportsUnknownOnes) {
  weapon->OnPlayAction("swing", true);
  auto* state = hero->Find("Spine")->GetComponent<engine::SkeletonAnimation>()->GetAnimationState();
  ASSERT_TRUE(state->GetCurrent(0));
  EXPECT_TRUE(state->GetCurrent(0)->loop);
  weapon->OnPlayAction("dance", false);
  EXPECT_EQ(CountLines(engine::LogLevel::Error, "Animation not found: \"dance\""), 1);
  // The unknown name is only logged; the looping swing stays on the track.
  EXPECT_EQ(state->GetCurrent(0)->animation->name, "swing");
}

}  // namespace
}  // namespace sprout
