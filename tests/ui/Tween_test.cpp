/*
 * Steps the engine loop in frames of 1/60 s and checks tweens against the values the elapsed time
 * implies. Each test starts a tween, runs a counted number of frames, then reads back the target
 * and a completion counter. Killing and destroying the target are checked by running past the
 * point where the tween would have ended.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"

namespace sprout::testing {
namespace {

using engine::Ease;
using engine::Node;
using engine::Tweens;

class TweenTest : public UiTest {
 protected:
  void Frames(int n) { engine::Loop::Instance().RunFrames(n); }
};

TEST_F(TweenTest, EasesStartAtZeroEndAtOneAndHaveTheirShapes) {
  for (Ease e : {Ease::Default, Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic, Ease::InOutCubic,
                 Ease::InBack, Ease::OutBack, Ease::InOutBack}) {
    EXPECT_FLOAT_EQ(engine::Evaluate(e, 0), 0) << int(e);
    EXPECT_FLOAT_EQ(engine::Evaluate(e, 1), 1) << int(e);
  }
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::Linear, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::Default, 0.5f), 0.75f);  // quadratic ease-out
  float peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, engine::Evaluate(Ease::OutBack, i / 100.0f));
  EXPECT_GT(peak, 1.05f);  // passes the target, then settles back
  EXPECT_LT(engine::Evaluate(Ease::InBack, 0.2f), 0);
}

TEST_F(TweenTest, FadeRunsOnScaledFrameTimeAndCompletesOnce) {
  auto* group = Node::Create("Cover")->AddComponent<engine::CanvasGroup>();
  int completions = 0;
  // Half speed turns 30 frames into 0.25 s, half the duration, so the linear fade from 1 stands at
  // 0.5.
  Tweens::Fade(group, 0, 0.5f)->SetEase(Ease::Linear).OnComplete([&] { ++completions; });
  engine::Time::timeScale = 0.5f;  // 1/120 scaled seconds per frame
  Frames(30);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
  engine::Time::timeScale = 1;
  // Adds 0.233 s, just short of the 0.25 s still to run, so alpha is near 0.033 and nothing has
  // completed.
  Frames(14);
  EXPECT_NEAR(group->alpha, 0.5f - 14 / 60.0f / 0.5f, 1e-3f);
  EXPECT_EQ(completions, 0);
  Frames(10);
  EXPECT_FLOAT_EQ(group->alpha, 0);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, KillStopsWithOrWithoutCompletion) {
  Node* node = Node::Create("Button");
  int completions = 0;
  auto tween = Tweens::Scale(node, 0.9f, 0.2f);
  tween->OnComplete([&] { ++completions; });
  // The tween lasts 12 frames: 3 leave it midway, and the 20 after Kill would have finished it.
  Frames(3);
  float midway = node->localScale.x;
  EXPECT_LT(midway, 1);
  EXPECT_GT(midway, 0.9f);
  tween->Kill();
  Frames(20);
  EXPECT_EQ(node->localScale.x, midway);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(tween->IsComplete());

  auto second = Tweens::Scale(node, 2, 1);
  second->OnComplete([&] { ++completions; });
  Frames(1);
  // Returns how many tweens it stopped; true also applies the end value and runs the callback.
  EXPECT_EQ(Tweens::Kill(node, true), 1);
  EXPECT_EQ(node->localScale, (engine::Vector3{2, 2, 2}));
  EXPECT_EQ(completions, 1);
  second->Kill(true);  // already over: nothing more
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, StartValueIsTakenAfterTheDelayAndChainsRunInTurn) {
  float value = 0;
  std::vector<float> atCompletion;
  Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1, 1.0f / 6)->SetDelay(1.0f / 6).SetEase(Ease::Linear).OnComplete([&] {
    atCompletion.push_back(value);
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 0, 1.0f / 6)->OnComplete([&] { atCompletion.push_back(value); });
  });
  // Delay and movement take 10 frames each: frame 5 is inside the delay, frame 11 just past it,
  // near 0.55.
  Frames(5);
  value = 0.5f;  // moved before the tween starts: the tween starts from here
  Frames(6);
  EXPECT_GT(value, 0.5f);
  // Covers the rest of this tween and the 10 frames of the one its callback starts.
  Frames(30);
  EXPECT_EQ(atCompletion, (std::vector<float>{1, 0}));
}

TEST_F(TweenTest, ATweenOfADestroyedTargetStopsWithoutCompleting) {
  Node* node = Node::Create("Gone");
  bool completed = false;
  auto tween = Tweens::Scale(node, 3, 0.5f);
  tween->OnComplete([&] { completed = true; });
  Frames(2);
  node->Destroy();
  // Twice the duration, so a tween still running would have completed.
  Frames(60);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(tween->IsActive());
  EXPECT_TRUE(exceptions.empty());
}

}  // namespace
}  // namespace sprout::testing
