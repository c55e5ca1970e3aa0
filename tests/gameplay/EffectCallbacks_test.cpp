// Effect completion and time limits, effect speed, animation frame events and the spinning node,
// through the real frame loop in 1/64 s frames (exact in binary, so frame counts are exact too).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/Time.h"
#include "gameplay/AnimFrameEvent.h"
#include "gameplay/EffectPlayComplete.h"
#include "gameplay/Rotate.h"

namespace sprout {
namespace {

using engine::Loop;
using engine::Node;
using engine::ParticleSystem;

class EffectCallbacksTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Loop::Instance().SetFixedFrameTime(1.0f / 64);
  }
  // An effect whose one particle system emits for `duration` and whose particles live `life`.
  EffectPlayComplete* MakeEffect(float duration, float life, bool looping = false) {
    effect = Node::Create("Effect");
    auto* ps = Node::Create("Sparks", effect)->AddComponent<ParticleSystem>();
    ps->duration = duration;
    ps->startLifetime = life;
    ps->looping = looping;
    auto* complete = effect->AddComponent<EffectPlayComplete>();
    complete->AddOnCompleteCallBack([this] { completedAtFrame = engine::Time::frameCount; });
    return complete;
  }
  // Frames until the effect's node is gone, at most `limit`.
  int64_t FramesUntilGone(int64_t limit) {
    engine::Ref<Node> ref(effect);
    for (int64_t i = 1; i <= limit; ++i) {
      Loop::Instance().RunFrames(1);
      if (!ref) return i;
    }
    return -1;
  }

  Node* effect = nullptr;
  int64_t completedAtFrame = -1;
};

TEST_F(EffectCallbacksTest, CompletesInTheFirstFrameAfterEveryParticleHasStopped) {
  MakeEffect(1.0f, 0.5f);
  int64_t frames = FramesUntilGone(200);
  // 1.5 s of particles: the 96th frame's update sees them all stopped.
  EXPECT_EQ(frames, 96);
  EXPECT_EQ(completedAtFrame, engine::Time::frameCount);
}

TEST_F(EffectCallbacksTest, LoopingEffectEndsByTimeLimitWithoutItsCallback) {
  EffectPlayComplete* complete = MakeEffect(1.0f, 0.5f, /*looping=*/true);
  complete->maxTime = 2.0f;
  EXPECT_EQ(FramesUntilGone(400), 128);
  EXPECT_EQ(completedAtFrame, -1);
}

TEST_F(EffectCallbacksTest, SpeedZeroFreezesParticlesAndAnimatorsButNotTheTimeLimit) {
  EffectPlayComplete* complete = MakeEffect(1.0f, 0.5f);
  auto* animator = Node::Create("Body", effect)->AddComponent<engine::Animator>();
  animator->SetController({{"idle", 1.0f}});
  complete->maxTime = 3.0f;
  complete->OnSetEffectSpeed(0);
  ASSERT_EQ(complete->_particleSystems.size(), 1u);
  ASSERT_EQ(complete->_animators.size(), 1u);
  EXPECT_EQ(FramesUntilGone(400), 192);
  EXPECT_EQ(completedAtFrame, -1);
}

TEST_F(EffectCallbacksTest, AnimatorHoldsCompletionUntilItsFirstPassEnds) {
  EffectPlayComplete* complete = MakeEffect(0.1f, 0.1f);
  auto* animator = Node::Create("Body", effect)->AddComponent<engine::Animator>();
  animator->SetController({{"burst", 2.0f}});
  Node::Create("Plain", effect)->AddComponent<engine::Animator>();  // no controller: skipped
  (void)complete;
  // The animator ends its 2 s pass in frame 128, after the effect's update of that frame.
  EXPECT_EQ(FramesUntilGone(400), 129);
  EXPECT_EQ(completedAtFrame, engine::Time::frameCount);
}

TEST_F(EffectCallbacksTest, FrameEventsReachTheScriptsByName) {
  Node* body = Node::Create("Body");
  auto* events = body->AddComponent<AnimFrameEvent>();
  std::vector<std::string> heard;
  events->onEventAct = [&](const std::string& s) { heard.push_back("event " + s); };
  events->onTrapAnimEventAct = [&](Node* n, const std::string& a, const std::string& b) {
    heard.push_back("trap " + n->Name() + " " + a + "|" + b);
  };
  auto* animator = body->AddComponent<engine::Animator>();
  engine::AnimatorState attack{"attack", 1.0f,
                               {{0.25f, "CallBack", "hit"}, {0.5f, "TrapFrameEvent", "attack#begin#extra"},
                                {0.75f, "TrapFrameEvent", "plain"}}};
  animator->SetController({attack});
  Loop::Instance().RunFrames(64);
  EXPECT_EQ(heard, (std::vector<std::string>{"event hit", "trap Body attack|begin", "trap Body plain|"}));
  Loop::Instance().RunFrames(17);  // the next pass of the looping clip calls the first again
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(EffectCallbacksTest, FrameEventWithoutReceiverIsReported) {
  std::vector<std::string> errors;
  int listener = engine::Log::Instance().AddListener([&](const std::string& m, const std::string&, engine::LogLevel l) {
    if (l == engine::LogLevel::Error) errors.push_back(m);
  });
  auto* animator = Node::Create("Lonely")->AddComponent<engine::Animator>();
  engine::AnimatorState idle{"idle", 1.0f, {{0.1f, "CallBack", "x"}}};
  animator->SetController({idle});
  Loop::Instance().RunFrames(10);
  engine::Log::Instance().RemoveListener(listener);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'CallBack'"), std::string::npos);
}

TEST_F(EffectCallbacksTest, RotateSpinsAHundredDegreesPerSecondOfGameTime) {
  Node* spinner = Node::Create("Spinner");
  spinner->localRotation = engine::Quaternion::Euler(0, 30, 0);
  spinner->AddComponent<Rotate>();
  engine::Time::timeScale = 0.5f;
  Loop::Instance().RunFrames(64);  // half a second of game time
  engine::Time::timeScale = 1.0f;
  engine::Vector3 angles = spinner->Rotation().EulerAngles();
  EXPECT_NEAR(angles.y, 30 + 50, 0.05);
}

}  // namespace
}  // namespace sprout
