// The skeletal-animation runtime: reading skeleton files (and refusing broken ones), posing bones
// and attachments, tracks, events, and the graphic that draws a posed skeleton.
#include <gtest/gtest.h>

#include <cmath>

#include "SkeletonFixture.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonData.h"

namespace sprout {
namespace {

using engine::SkeletonData;

// Parses the two-bone arm afresh on each call, so a skeleton and an animation state built from two
// calls hold separate data objects with equal contents. A failed parse is reported here and still
// returns null, because a fatal assertion cannot be used in a function that returns a value; check
// the result before dereferencing it.
std::shared_ptr<const SkeletonData> Arm() {
  std::string error;
  auto data = SkeletonData::Parse(testing::kArmSkeleton, error);
  EXPECT_TRUE(data) << error;
  return data;
}

TEST(SkeletonDataTest, BrokenFilesAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"{", "not valid JSON"},
      {"[]", "is not an object"},
      {R"({"bones": []})", "no bones"},
      {R"({"bones": [{"name": 3}]})", "wrong type"},
      {R"({"bones": [{"x": 1}]})", "\"name\" is missing"},
      {R"({"bones": [{"name": "a", "parent": "ghost"}]})", "parent \"ghost\" that is not there"},
      {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})", "form a cycle"},
      {R"({"bones": [{"name": "a", "parent": "a"}]})", "form a cycle"},
      {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "two bones"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "bone \"b\" that is not there"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "attachment": "x"}]})", "does not have"},
      {R"({"bones": [{"name": "a"}], "attachments": {"s": {}}})", "slot \"s\" that is not there"},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"leg": {}}}}})", "bone \"leg\""},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"rotate": [{"time": -1}]}}}}})", "negative time"},
      {R"({"bones": [{"name": "a", "x": 1e99}]})", "out of range"},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"rotate": [{"curve": "bouncy"}]}}}}})",
       "curve \"bouncy\""},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"scale": [{"curve": [0, 0, 1]}]}}}}})",
       "not linear, stepped or four numbers"},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"rotate": [{"curve": [0, "0", 1, 1]}]}}}}})",
       "not a finite number"},
      {R"({"bones": [{"name": "a"}], "animations": {"run": {"bones": {"a": {"translate": [{"curve": [0, 0, 1.5, 1]}]}}}}})",
       "must lie in [0, 1]"},
  };
  for (auto& [json, reason] : cases) {
    std::string error;
    EXPECT_FALSE(SkeletonData::Parse(json, error)) << json;
    EXPECT_NE(error.find(reason), std::string::npos) << json << " -> " << error;
  }
}

// Bones b0 <- b1 <- ... <- b(n-1), listed leaf first, so placing the first
// one walks the whole chain.
std::string Chain(size_t bones, const std::string &rest = "") {
  std::string json = R"({"bones": [)";
  for (size_t i = bones; i-- > 0;) {
    json += R"({"name": "b)" + std::to_string(i) + "\"";
    if (i > 0)
      json += R"(, "parent": "b)" + std::to_string(i - 1) + "\"";
    json += i > 0 ? "}," : "}";
  }
  return json + "]" + rest + "}";
}

// Hostile files: a chain of parents as long as the limit is placed without
// taking the stack; counts and sizes beyond the limits are refused with the
// limit named.
TEST(SkeletonDataTest, LongParentChainsAndOversizedFiles) {
  std::string error;
  auto longest = SkeletonData::Parse(Chain(SkeletonData::kMaxBones), error);
  ASSERT_TRUE(longest) << error;
  for (size_t i = 1; i < longest->bones.size(); ++i)
    ASSERT_EQ(longest->bones[i].parent, int(i) - 1);

  std::string slots = R"(, "slots": [)";
  for (size_t i = 0; i <= SkeletonData::kMaxSlots; ++i)
    slots += (i ? "," : "") + std::string(R"({"name": "s)") +
             std::to_string(i) + R"(", "bone": "b0"})";
  std::string keys = R"(, "animations": {"a": {"events": [)";
  for (size_t i = 0; i <= SkeletonData::kMaxKeys; ++i)
    keys += i ? R"(,{"name": "e"})" : R"({"name": "e"})";
  const std::pair<std::string, std::string> cases[] = {
      {Chain(26000), "26000 bones, more than the limit of 10000"},
      {Chain(1, slots + "]"), "10001 slots, more than the limit of 10000"},
      {Chain(1, keys + "]}}"), "more than the limit of 1000000 keys"},
      {std::string(SkeletonData::kMaxTextBytes + 1, ' '),
       "more than the limit of 16777216"},
  };
  for (const auto &[json, reason] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_FALSE(SkeletonData::Parse(json, error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

// The fixture lists "hand" before its parent "root", so finding root at index 0 proves the bones
// were reordered and the hand's parent index was set to match. The swing gets its 1 s from its
// last key, while "sheathe" states 0.5 s itself, longer than its only key at 0.25 s.
TEST(SkeletonDataTest, BonesAreOrderedParentsFirstAndDurationsComeFromTheKeys) {
  auto data = Arm();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->bones[0].name, "root");
  EXPECT_EQ(data->bones[1].parent, 0);
  EXPECT_FLOAT_EQ(data->FindAnimation("swing")->duration, 1.0f);
  EXPECT_FLOAT_EQ(data->FindAnimation("sheathe")->duration, 0.5f);
}

TEST(SkeletonTest, AttachmentNotInTheAtlasIsRefused) {
  std::string error, json = testing::kArmSkeleton;
  // The 6 counts the quotes around the name. Parsing still succeeds with the new region, since a
  // region name can only be checked once Create is given an atlas.
  json.replace(json.find("\"blue\""), 6, "\"gold\"");
  auto data = SkeletonData::Parse(json, error);
  ASSERT_TRUE(data) << error;
  EXPECT_FALSE(engine::Skeleton::Create(data, testing::ArmAtlas(), error));
  EXPECT_NE(error.find("region \"gold\""), std::string::npos) << error;
}

TEST(SkeletonTest, PosesBonesAndAttachmentsThroughTheirParents) {
  std::string error;
  auto skeleton = engine::Skeleton::Create(Arm(), testing::ArmAtlas(), error);
  ASSERT_TRUE(skeleton) << error;
  engine::AnimationState state(Arm());
  ASSERT_TRUE(state.SetAnimation(0, "swing", false));
  // Halfway between the keys 0 and 90 degrees gives 45. The order matters: Update advances the
  // time, Apply writes the pose into the bones, and UpdateWorldTransform then derives the world
  // positions read below.
  state.Update(0.5f);  // root turned 45 degrees
  state.Apply(*skeleton);
  skeleton->UpdateWorldTransform();
  const engine::Bone& hand = *skeleton->FindBone("hand");
  EXPECT_NEAR(hand.worldX, 2 * std::cos(M_PI / 4), 1e-5);
  EXPECT_NEAR(hand.worldY, 2 * std::sin(M_PI / 4), 1e-5);
  // The sword: 32 x 16 pixels at 0.01 units a pixel, 0.5 along the hand's x axis.
  std::array<engine::Vector2, 4> c;
  ASSERT_TRUE(skeleton->AttachmentCorners(*skeleton->FindSlot("weapon"), c));
  // The midpoint of two opposite corners is the centre of the sword, 2 + 0.5 = 2.5 units from the
  // root along the turned arm, so about 1.77 on each axis. The sides then give 32 * 0.01 = 0.32
  // and 16 * 0.01 = 0.16.
  float cx = (c[0].x + c[2].x) / 2, cy = (c[0].y + c[2].y) / 2;
  EXPECT_NEAR(cx, 2.5 * std::cos(M_PI / 4), 1e-5);
  EXPECT_NEAR(cy, 2.5 * std::sin(M_PI / 4), 1e-5);
  EXPECT_NEAR(std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), 0.32, 1e-5);
  EXPECT_NEAR(std::hypot(c[3].x - c[0].x, c[3].y - c[0].y), 0.16, 1e-5);
}

TEST(SkeletonTest, TracksLoopHoldFireEventsAndRefuseUnknownNames) {
  engine::AnimationState state(Arm());
  std::vector<std::string> heard;
  state.onEvent = [&](int track, const engine::EventKey& e) { heard.push_back(std::to_string(track) + e.name + e.text); };
  EXPECT_EQ(state.SetAnimation(0, "fly", true), nullptr);  // reported, nothing plays
  EXPECT_EQ(state.GetCurrent(0), nullptr);
  ASSERT_TRUE(state.SetAnimation(0, "swing", true));
  // The event is crossed at 0.5, 1.5 and 2.5 s, hence three entries, each starting with the track
  // number 0. The time within the pass is 2.6 - 2 = 0.6, compared with a tolerance because the
  // steps of 0.1 are summed in floating point.
  for (int i = 0; i < 26; ++i) state.Update(0.1f);  // 2.6 passes: the event at 0.5 s of each
  EXPECT_EQ(heard, (std::vector<std::string>{"0hitattack#begin", "0hitattack#begin", "0hitattack#begin"}));
  EXPECT_NEAR(state.GetCurrent(0)->AnimationTime(), 0.6f, 1e-4);
  ASSERT_TRUE(state.SetAnimation(1, "sheathe", false));
  // Runs far past the end of the track that does not loop, which must hold at 0.5 s instead of
  // wrapping. Track 0 advances by the same 2 s, so the events heard are compared before this call.
  state.Update(2.0f);
  EXPECT_TRUE(state.GetCurrent(1)->IsComplete());
  EXPECT_FLOAT_EQ(state.GetCurrent(1)->AnimationTime(), 0.5f);

  std::string error;
  auto skeleton = engine::Skeleton::Create(Arm(), testing::ArmAtlas(), error);
  // Track 1 is held beyond its key at 0.25 s, which sets the weapon's attachment to null. Neither
  // animation has a key for the body slot, so it keeps the attachment it was set up with.
  state.Apply(*skeleton);
  EXPECT_EQ(skeleton->FindSlot("weapon")->attachment, nullptr);  // hidden by the higher track
  EXPECT_NE(skeleton->FindSlot("body")->attachment, nullptr);
}

// One bone and one animation whose single timeline goes between two keys with the given curve.
engine::Bone PoseBetweenTwoKeys(const std::string& timeline, float t) {
  std::string json =
      R"({"bones": [{"name": "b", "scaleX": 2}], "animations": {"a": {"bones": {"b": )" + timeline + "}}}}";
  std::string error;
  auto data = SkeletonData::Parse(json, error);
  EXPECT_TRUE(data) << error << " in " << json;
  if (!data) return {};
  auto skeleton = engine::Skeleton::Create(data, testing::ArmAtlas(), error);
  engine::AnimationState state(data);
  state.SetAnimation(0, "a", false);
  state.Update(t);
  state.Apply(*skeleton);
  return skeleton->Bones()[0];
}

TEST(SkeletonTest, KeysMoveLinearlyStepwiseOrAlongTheirBezierCurves) {
  // With time controls at 1/3 and 2/3 the curve's x is its parameter s, so the change made is
  // 3s(1-s)^2 cy1 + 3s^2(1-s) cy2 + s^3: s^3 for (0, 0), 3s - 3s^2 + s^3 for (1, 1).
  const std::string rotate = R"({"rotate": [{"time": 0, "angle": 0, "curve": CURVE}, {"time": 1, "angle": 80}]})";
  struct Case {
    const char* curve;
    float t, angle;
  } cases[] = {
      {R"("linear")", 0.25f, 20},
      {R"("stepped")", 0.99f, 0},
      {R"("stepped")", 1, 80},
      {"[0.3333333, 0, 0.6666667, 0]", 0.5f, 10},
      {"[0.3333333, 0, 0.6666667, 0]", 0.25f, 1.25f},
      {"[0.3333333, 1, 0.6666667, 1]", 0.5f, 70},
      // Ease in and out, s = 1/4: x = 0.296875, the change 0.15625.
      {"[0.5, 0, 0.5, 1]", 0.296875f, 12.5f},
      {"[0.5, 0, 0.5, 1]", 2, 80},  // held after the last key
      // Flat at both ends: x = y = 3s^2 - 2s^3, so the change follows the time.
      {"[0, 0, 1, 1]", 0.25f, 20},
      {"[0, 0, 1, 1]", 0.01f, 0.8f},
      // x = y = s^3: too flat near 0 for a few Newton steps from s = f to land on s = 0.1.
      {"[0, 0, 0, 0]", 0.001f, 0.08f},
  };
  for (const Case& c : cases) {
    std::string timeline = rotate;
    timeline.replace(timeline.find("CURVE"), 5, c.curve);
    EXPECT_NEAR(PoseBetweenTwoKeys(timeline, c.t).rotation, c.angle, 1e-3) << c.curve << " at " << c.t;
  }
  // Both values of a key follow its curve, over the span between its own key times.
  engine::Bone moved = PoseBetweenTwoKeys(
      R"({"translate": [{"time": 1, "x": 0, "y": 0, "curve": [0.3333333, 0, 0.6666667, 0]}, {"time": 3, "x": 8, "y": -16}]})",
      2);
  EXPECT_NEAR(moved.x, 1, 1e-4);
  EXPECT_NEAR(moved.y, -2, 1e-4);
  engine::Bone grown = PoseBetweenTwoKeys(
      R"({"scale": [{"time": 0, "x": 1, "y": 1, "curve": [0.3333333, 1, 0.6666667, 1]}, {"time": 1, "x": 2, "y": 3}]})",
      0.5f);
  EXPECT_NEAR(grown.scaleX, 2 * 1.875f, 1e-4);  // times the setup scale
  EXPECT_NEAR(grown.scaleY, 1 + 2 * 0.875f, 1e-4);
  engine::Bone held = PoseBetweenTwoKeys(
      R"({"scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 1, "x": 2, "y": 3}]})", 0.5f);
  EXPECT_FLOAT_EQ(held.scaleY, 1);
}

// "lean" sets the bone's x to 4 on track 0; on track 1 "reach" slides x from 0 to 10 over a second
// and turns to 170 degrees, "grow" turns to -170 and doubles the scale.
const char* kMixSkeleton = R"({
  "bones": [{"name": "b"}],
  "animations": {
    "lean": {"bones": {"b": {"translate": [{"x": 4, "y": 0}]}}},
    "reach": {"bones": {"b": {"rotate": [{"angle": 170}],
                              "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 10, "y": 0}]}}},
    "grow": {"bones": {"b": {"rotate": [{"angle": -170}], "scale": [{"x": 2, "y": 2}]}}}
  }
})";

TEST(SkeletonTest, ChangingAnimationCrossfadesTheBonePosesOverTheMixDuration) {
  std::string error;
  auto data = SkeletonData::Parse(kMixSkeleton, error);
  ASSERT_TRUE(data) << error;
  auto skeleton = engine::Skeleton::Create(data, testing::ArmAtlas(), error);
  engine::AnimationState state(data);
  EXPECT_FLOAT_EQ(state.GetMix("reach", "grow"), 0);  // no crossfade unless asked
  ASSERT_TRUE(state.SetMix("reach", "grow", 0.4f));
  state.defaultMix = 0.2f;
  EXPECT_FLOAT_EQ(state.GetMix("reach", "grow"), 0.4f);
  EXPECT_FLOAT_EQ(state.GetMix("grow", "reach"), 0.2f);

  state.SetAnimation(0, "lean", true);
  state.SetAnimation(1, "reach", true);
  state.Update(0.1f);
  state.SetAnimation(1, "grow", true);
  state.Update(0.1f);  // a quarter of the way; "reach" goes on moving as it fades
  state.Apply(*skeleton);
  const engine::Bone& bone = skeleton->Bones()[0];
  EXPECT_NEAR(bone.rotation, 175, 1e-3);          // the short way from 170 to -170, through 180
  EXPECT_NEAR(bone.x, 2 + (4 - 2) * 0.25, 1e-4);  // to the pose below, which "grow" leaves alone
  EXPECT_NEAR(bone.scaleX, 1.25, 1e-4);
  state.Update(0.3f);
  EXPECT_EQ(state.GetCurrent(1)->mixFrom, nullptr);
  state.Apply(*skeleton);
  EXPECT_NEAR(bone.rotation, -170, 1e-3);
  EXPECT_NEAR(bone.x, 4, 1e-4);
  EXPECT_NEAR(bone.scaleX, 2, 1e-4);

  state.defaultMix = 0;  // a pair with no mix of its own changes at once
  state.SetAnimation(1, "reach", true);
  state.Apply(*skeleton);
  EXPECT_NEAR(bone.rotation, 170, 1e-3);
  EXPECT_NEAR(bone.scaleX, 1, 1e-4);
  EXPECT_NEAR(bone.x, 0, 1e-4);
  state.defaultMix = 0.2f;
  EXPECT_FLOAT_EQ(state.SetAnimation(1, "grow", true)->mixDuration, 0.4f);
  EXPECT_FLOAT_EQ(state.SetAnimation(1, "reach", true)->mixDuration, 0.2f);

  EXPECT_FALSE(state.SetMix("reach", "fly", 1));
  EXPECT_FALSE(state.SetMix("reach", "grow", -1));
  EXPECT_FALSE(state.SetMix("reach", "grow", NAN));
  EXPECT_FLOAT_EQ(state.GetMix("reach", "grow"), 0.4f);  // refusals change nothing
}

class SkeletonAnimationTest : public engine::testing::EngineTest {};

TEST_F(SkeletonAnimationTest, ComponentPosesEveryFrameByScaledTime) {
  engine::Node* hero = engine::Node::Create("Hero");
  auto* animation = hero->AddComponent<engine::SkeletonAnimation>();
  ASSERT_TRUE(animation->Initialize(testing::kArmSkeleton, testing::ArmAtlas()));
  animation->GetAnimationState()->SetAnimation(0, "swing", false);
  // Sixty frames of 1/60 s at half scale make 0.5 s of animation, so the root stands at 45
  // degrees. The scale is global state and is put back to 1 afterwards.
  engine::Time::timeScale = 0.5f;
  engine::Loop::Instance().RunFrames(60);  // half a second of swing
  engine::Time::timeScale = 1;
  EXPECT_NEAR(animation->GetSkeleton()->FindBone("root")->rotation, 45, 0.01);
  // Here "bones" is a number instead of a list, so Initialize has to return false.
  EXPECT_FALSE(hero->AddComponent<engine::SkeletonAnimation>()->Initialize("{\"bones\": 1}", testing::ArmAtlas()));
}

}  // namespace
}  // namespace sprout
