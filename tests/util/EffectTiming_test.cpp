// Effect durations from particle-system and animator settings, over whole subtrees.
#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/Time.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

using engine::Node;
using engine::ParticleSystem;

// The loop is a singleton, so it is reset on both sides of each test; nodes and the fixed frame
// time set by one test must not reach the next.
class EffectTimingTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Loop::Instance().Reset(); }
  void TearDown() override { engine::Loop::Instance().Reset(); }
};

TEST_F(EffectTimingTest, ParticleLifetimeFollowsEmission) {
  struct Case {
    const char* what;
    float delay, lifetime, duration;
    bool emission;
    float rate;
    float expected;
  };
  // Without emission the result is delay + lifetime: 0.5 + 2 = 2.5. With emission it is delay,
  // plus the longer of duration and lifetime, plus a share that matches rate / 60 in both rows: 30
  // / 60 = 0.5 and 6 / 60 = 0.1. The last row would give -5 + 1 = -4 and is held at 0.
  const Case cases[] = {
      {"no emission: delay + lifetime", 0.5f, 2.0f, 5.0f, false, 30.0f, 2.5f},
      {"zero rate counts as no emission", 0.5f, 2.0f, 5.0f, true, 0.0f, 2.5f},
      {"emitting: duration is longer", 0.5f, 2.0f, 5.0f, true, 30.0f, 0.5f + 5.0f + 0.5f},
      {"emitting: lifetime is longer", 0.0f, 6.0f, 1.0f, true, 6.0f, 6.0f + 0.1f},
      {"negative results clamp to zero", -5.0f, 1.0f, 1.0f, false, 0.0f, 0.0f},
  };
  Node* node = Node::Create("fx");
  auto* ps = node->AddComponent<ParticleSystem>();
  for (const auto& c : cases) {
    // One component serves all the cases, so each case has to set all five inputs or it would
    // inherit values from the one before.
    ps->startDelay = c.delay;
    ps->startLifetime = c.lifetime;
    ps->duration = c.duration;
    ps->emissionEnabled = c.emission;
    ps->emissionRate = c.rate;
    EXPECT_FLOAT_EQ(HelperUtil::TryGetMaxLifeTime(ps), c.expected) << c.what;
  }
  EXPECT_EQ(HelperUtil::TryGetMaxLifeTime(nullptr), 0.0f);
}

TEST_F(EffectTimingTest, AnimatorGivesItsCurrentStateLengthOnLayerZero) {
  Node* node = Node::Create("ani");
  auto* animator = node->AddComponent<engine::Animator>();
  EXPECT_EQ(HelperUtil::TryGetAnimtorMaxTime(animator), 0.0f) << "no controller";
  // The first state listed becomes the current one, so "idle" gives 1.25 without a Play call.
  animator->SetController({{"idle", 1.25f}, {"attack", 0.75f}});
  EXPECT_FLOAT_EQ(HelperUtil::TryGetAnimtorMaxTime(animator), 1.25f);
  // Play switches the current state at once; no frame has to run before the length reads 0.75.
  ASSERT_TRUE(animator->Play("attack"));
  EXPECT_FLOAT_EQ(HelperUtil::TryGetAnimtorMaxTime(animator), 0.75f);
  EXPECT_EQ(HelperUtil::TryGetAnimtorMaxTime(nullptr), 0.0f);
}

// Builds the chain effect > sparks > hidden, with the animator on the root and particle systems
// below it, so the maximum has to be taken across both component types and more than one level.
TEST_F(EffectTimingTest, EffectDurationIsTheLongestInTheSubtreeInactiveIncluded) {
  Node* effect = Node::Create("effect");
  Node* sparks = Node::Create("sparks", effect);
  Node* hidden = Node::Create("hidden", sparks);
  auto* a = sparks->AddComponent<ParticleSystem>();
  a->emissionEnabled = false;
  a->startLifetime = 1.0f;
  auto* animator = effect->AddComponent<engine::Animator>();
  animator->SetController({{"flash", 2.0f}});
  // The root's animator state of 2 s beats the 1 s particle lifetime on its child.
  EXPECT_FLOAT_EQ(HelperUtil::TryGetEffectDuration(effect), 2.0f);

  auto* deep = hidden->AddComponent<ParticleSystem>();
  deep->emissionEnabled = false;
  deep->startLifetime = 3.0f;
  // Deactivated before measuring: its 3 s lifetime must still count and replace the animator's 2
  // s.
  hidden->SetActive(false);
  EXPECT_FLOAT_EQ(HelperUtil::TryGetEffectDuration(effect), 3.0f);

  EXPECT_EQ(HelperUtil::TryGetEffectDuration(Node::Create("empty")), 0.0f);
  EXPECT_EQ(HelperUtil::TryGetEffectDuration(nullptr), 0.0f);
}

// The timing the effect components keep while they play, in scaled time.
TEST_F(EffectTimingTest, ParticlesStopAfterTheirCycleAndLastLifetime) {
  // A fixed 0.1 s step makes a frame count a time: n frames are n * 0.1 s.
  engine::Loop::Instance().SetFixedFrameTime(0.1f);
  Node* node = Node::Create("fx");
  auto* ps = node->AddComponent<ParticleSystem>();
  ps->looping = false;
  ps->startDelay = 0.2f;
  ps->duration = 0.5f;
  ps->startLifetime = 0.3f;
  // Left at its default settings on the same node, to show that a system loops unless told
  // otherwise and that each component keeps its own time.
  auto* looping = node->AddComponent<ParticleSystem>();

  engine::Loop::Instance().RunFrames(1);
  EXPECT_TRUE(ps->IsPlaying()) << "plays on awake";
  // With the first frame this makes 8. Emission ends at delay 0.2 + duration 0.5 = 0.7 s, but a
  // particle born at the end lives 0.3 s longer, so playing and stopped are both false in between.
  engine::Loop::Instance().RunFrames(7);  // 0.8 s: emission over at 0.7
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_FALSE(ps->IsStopped()) << "its last particles still live";
  // Twelve frames in all, 1.2 s, which is past the end at 1.0 s.
  engine::Loop::Instance().RunFrames(4);  // past 0.7 + 0.3
  EXPECT_TRUE(ps->IsStopped());
  EXPECT_TRUE(looping->IsPlaying()) << "a looping system never stops by itself";

  ps->simulationSpeed = 0.0f;
  ps->Play();
  // 20 frames are 2 s, twice the full 1.0 s run, so only the zero speed can keep it playing.
  engine::Loop::Instance().RunFrames(20);
  EXPECT_TRUE(ps->IsPlaying()) << "speed 0 freezes it";
}

TEST_F(EffectTimingTest, AnimatorStateTimeFollowsSpeedAndLength) {
  engine::Loop::Instance().SetFixedFrameTime(0.1f);
  Node* node = Node::Create("ani");
  auto* animator = node->AddComponent<engine::Animator>();
  animator->SetController({{"run", 2.0f}});
  engine::Loop::Instance().RunFrames(10);  // 1 s of a 2 s clip
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
  animator->speed = 2.0f;
  // Another second at double speed covers 2 s of a 2 s clip, adding 1.0 to the earlier 0.5. The
  // value is not wrapped at the end of the clip.
  engine::Loop::Instance().RunFrames(10);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.5f, 1e-4f) << "keeps counting past 1";
  // An unknown state name is reported by the return value rather than by an exception.
  EXPECT_FALSE(animator->Play("missing"));
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).length, 0.0f) << "no such layer";
}

}  // namespace
}  // namespace sprout::testing
