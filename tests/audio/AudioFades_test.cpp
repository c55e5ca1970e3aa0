// Cross-fades of the music channel, judged by the loudness of the rendered mix.
#include <gtest/gtest.h>

#include "audio/AudioFixture.h"
#include "audio/ClipLookup.h"
#include "engine/Time.h"

namespace sprout::testing {
namespace {

// Each window no louder (fading out) or no quieter (fading in) than the one before, allowing
// for the tone's own ripple inside a 50 ms window.
void ExpectMonotonic(const std::vector<double>& windows, bool rising, const char* what) {
  ASSERT_GE(windows.size(), 4u) << what;
  for (size_t i = 1; i < windows.size(); ++i) {
    if (rising) EXPECT_GE(windows[i], windows[i - 1] - 1e-3) << what << " window " << i;
    else EXPECT_LE(windows[i], windows[i - 1] + 1e-3) << what << " window " << i;
  }
  EXPECT_GT(std::fabs(windows.front() - windows.back()), 0.2) << what;
}

TEST_F(AudioTest, FadeFollowsItsRampOutThenIn) {
  WriteTone("Music/a.wav", 3.0);
  WriteTone("Music/b.wav", 3.0);
  manager->PlayMusic("Music/a.wav", 1, 1, true);
  Frames(30);
  // Half a second out, then one second in.
  manager->FadePlayMusic("Music/b.wav", 1.0f, 0.5f, 1, 1, true);
  EXPECT_TRUE(manager->FadeOut);
  EXPECT_EQ(manager->GetMusicName(), "Music/a.wav");
  Frames(31);
  EXPECT_EQ(manager->GetMusicName(), "Music/b.wav");
  EXPECT_FALSE(manager->FadeOut);
  EXPECT_TRUE(manager->FadeIn);
  // The new track came in silent one frame ago and has taken two steps since.
  EXPECT_NEAR(manager->curMusicMgr->Volume(), 2.0f / 60.0f, 1e-4);
  Frames(62);
  EXPECT_FALSE(manager->FadeIn);
  EXPECT_FLOAT_EQ(manager->curMusicMgr->Volume(), 1.0f);
  Frames(10);

  auto mix = Mix();
  const size_t fadeStart = 30 * kFrame, switchAt = 60 * kFrame, fadeInEnd = switchAt + kRate;
  ExpectMonotonic(WindowRms(mix, fadeStart, switchAt), false, "fade-out");
  ExpectMonotonic(WindowRms(mix, switchAt, fadeInEnd), true, "fade-in");
  EXPECT_NEAR(engine::testing::Rms(mix, 0, fadeStart), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(engine::testing::Rms(mix, fadeInEnd + kFrame, mix.size() / 2), 0.5 / std::sqrt(2.0), 0.01);
  // Halfway through the fade-in the level is half.
  EXPECT_NEAR(engine::testing::Rms(mix, switchAt + kRate / 2 - 1200, switchAt + kRate / 2 + 1200),
              0.25 / std::sqrt(2.0), 0.02);
}

TEST_F(AudioTest, AFadeCalledAgainGoesOnFromTheVolumeReachedAndTheLastTrackWins) {
  WriteTone("Music/a.wav", 3.0);
  WriteTone("Music/b.wav", 3.0);
  WriteTone("Music/c.wav", 3.0);
  manager->PlayMusic("Music/a.wav", 1, 1, true);
  Frames(5);
  manager->FadePlayMusic("Music/b.wav", 0.5f, 1.0f, 1, 1, true);
  Frames(30);
  float reached = manager->curMusicMgr->Volume();
  EXPECT_NEAR(reached, 0.5f, 0.05f);
  manager->FadePlayMusic("Music/c.wav", 0.5f, 1.0f, 0.8f, 1, true);
  // Its first step runs at once, one frame further down from where the first fade stopped.
  EXPECT_NEAR(manager->curMusicMgr->Volume(), reached * (1.0f - 1.0f / 60.0f), 1e-3);
  Frames(62);
  EXPECT_EQ(manager->GetMusicName(), "Music/c.wav");
  EXPECT_EQ(manager->curMusicMgr->Clip(), ClipLookup::Find("Music/c.wav").clip);
  Frames(32);
  EXPECT_FLOAT_EQ(manager->curMusicMgr->Volume(), 0.8f);
}

// A fade called while the last one's track is still fading in stops that fade-in: the volume
// only falls until the switch, and the old fade-in's end does not cut the new one short.
TEST_F(AudioTest, ANewFadeStopsTheRunningFadeIn) {
  WriteTone("Music/a.wav", 3.0);
  WriteTone("Music/b.wav", 3.0);
  // Left running, a's fade-in would end halfway through b's.
  manager->FadePlayMusic("Music/a.wav", 1.5f, 0.5f, 1, 1, true);
  Frames(30);
  ASSERT_TRUE(manager->FadeIn);
  manager->FadePlayMusic("Music/b.wav", 1.0f, 0.5f, 1, 1, true);
  float last = manager->curMusicMgr->Volume();
  EXPECT_NEAR(last, 1.0f / 3, 0.03f);
  for (int frame = 1;; ++frame) {
    ASSERT_LE(frame, 40) << "the fade-out never ended";
    Frames(1);
    if (manager->GetMusicName() != "Music/a.wav") break;
    EXPECT_LE(manager->curMusicMgr->Volume(), last) << "frame " << frame << " of the fade-out";
    last = manager->curMusicMgr->Volume();
  }
  // b fades in over a whole second, rising every frame, and its fade stays in hand to the end.
  last = manager->curMusicMgr->Volume();
  for (int frame = 1; frame <= 55; ++frame) {
    Frames(1);
    ASSERT_TRUE(manager->FadeIn) << "frame " << frame << " of the fade-in";
    EXPECT_GT(manager->curMusicMgr->Volume(), last) << "frame " << frame << " of the fade-in";
    last = manager->curMusicMgr->Volume();
  }
  Frames(7);
  EXPECT_FALSE(manager->FadeIn);
  EXPECT_FLOAT_EQ(manager->curMusicMgr->Volume(), 1.0f);
}

TEST_F(AudioTest, FadeEdges) {
  WriteTone("Music/a.wav", 3.0);
  WriteTone("Music/b.wav", 3.0);
  // Nothing on the channel yet: straight to the fade-in; a zero fade-in starts at full volume.
  manager->FadePlayMusic("Music/a.wav", 0.0f, 0.5f, 0.6f, 1, true);
  EXPECT_EQ(manager->GetMusicName(), "Music/a.wav");
  EXPECT_TRUE(manager->curMusicMgr->IsPlaying());
  EXPECT_FALSE(manager->FadeIn);
  EXPECT_FLOAT_EQ(manager->curMusicMgr->Volume(), 0.6f);
  Frames(10);
  EXPECT_NEAR(engine::testing::Rms(Mix(), 0, 10 * kFrame), 0.6 * 0.5 / std::sqrt(2.0), 0.01);

  // The same track fades out and in again; a zero fade-out switches at once.
  manager->SetMusicVolume(1);
  manager->FadePlayMusic("Music/a.wav", 0.25f, 0.0f, 1, 1, true);
  EXPECT_FALSE(manager->FadeOut);
  EXPECT_TRUE(manager->FadeIn);
  EXPECT_NEAR(manager->curMusicMgr->Time(), 0.0f, 1e-6);
  // A time scale of 0 freezes fades.
  engine::Time::timeScale = 0;
  Frames(30);
  EXPECT_TRUE(manager->FadeIn);
  engine::Time::timeScale = 1;
  Frames(17);
  EXPECT_FALSE(manager->FadeIn);
  EXPECT_FLOAT_EQ(manager->curMusicMgr->Volume(), 1.0f);

  // PlayMusic does not cancel a fade-out: when it ends, the fade's track takes over.
  manager->FadePlayMusic("Music/b.wav", 0.1f, 0.2f, 1, 1, true);
  manager->PlayMusic("Music/a2.wav", 1, 1, true);
  Frames(20);
  EXPECT_EQ(manager->GetMusicName(), "Music/b.wav");
  EXPECT_TRUE(manager->curMusicMgr->IsPlaying());
}

}  // namespace
}  // namespace sprout::testing
