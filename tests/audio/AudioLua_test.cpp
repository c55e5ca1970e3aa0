// The scripts' view of AudioManager and its channels.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/AudioFixture.h"
#include "lua/GlobalText.h"
#include "scripting/LuaManager.h"
#include "ui/events/UIClickSound.h"

namespace sprout::testing {
namespace {

// Extends the audio fixture with a started LuaManager on its own node. A test hands script text to
// Run and reads the results back through Global. The Run calls of one test share a Lua state, so a
// global such as `am` set in one chunk is still there in the next.
class AudioLuaTest : public AudioTest {
 protected:
  // The stub Main.lua, with a Main that does nothing, is written before InitStart so that it is
  // already in place when the manager starts.
  void SetUp() override {
    AudioTest::SetUp();
    root.Write("data/Lua/Main.lua", "function Main() end");
    lua = engine::Node::Create("Lua")->AddComponent<LuaManager>();
    lua->InitStart();
  }
  // ASSERT_TRUE returns from this helper only, not from the calling test. After a failed chunk the
  // test goes on, and the globals that the chunk did not reach read as nil.
  void Run(const std::string& code) { ASSERT_TRUE(lua->DoString(code)) << code; }
  std::string Global(const std::string& name) { return lua::testing::GlobalText(lua->GetLuaState()->L(), name); }

  LuaManager* lua = nullptr;
};

TEST_F(AudioLuaTest, ScriptsPlayThroughTheSharedInstance) {
  WriteTone("Sound/click.wav", 0.1);
  WriteTone("Music/a.wav", 1.0);
  // The chunk keeps each result in a global at the moment it holds, since later calls change the
  // state again. `left` takes the first key that next() finds, which is nil once StopLoopSound has
  // removed the only entry. pcall catches the error of the forbidden assignment, so the chunk
  // still ends normally and `readOnly` becomes false.
  Run(R"(
    am = AudioManager.Instance
    before = am.curMusicPath
    ch = am:PlaySound("Sound/click.wav", 0.5, 1)
    oneShot = ch.volume
    noPath = am:PlaySound(nil, 1, 1)
    am:PlayMusic("Music/a.wav", 1, 1, true)
    name = am:GetMusicName()
    playing = am.curMusicMgr.isPlaying
    am:PlayLoopSound("Sound/click.wav", 1, 1)
    loops = 0
    for k, v in pairs(am.curLoopSoundList) do loops = loops + 1; loopKey = k; loopOn = v.loop end
    am:PauseMusic()
    paused = am.curMusicMgr.isPlaying
    am:OpenMusic()
    am:SetMusicVolume(0.25)
    volume = am.curMusicMgr.volume
    am:FadePlayMusic("Music/a.wav", 0.1, 0.1, 1, 1, true)
    am:StopLoopSound("Sound/click.wav")
    left = next(am.curLoopSoundList)
    am:StopMusic()
    stopped = am.curMusicMgr.isPlaying
    readOnly = pcall(function() am.curMusicPath = "Music/b.wav" end)
  )");
  EXPECT_EQ(Global("before"), "nil");
  EXPECT_EQ(Global("oneShot"), "0.5");
  EXPECT_EQ(Global("noPath"), "nil");
  EXPECT_EQ(Global("name"), "Music/a.wav");
  EXPECT_EQ(Global("playing"), "true");
  EXPECT_EQ(Global("loops"), "1");
  EXPECT_EQ(Global("loopKey"), "Sound/click.wav");
  EXPECT_EQ(Global("loopOn"), "true");
  EXPECT_EQ(Global("paused"), "false");
  EXPECT_EQ(Global("volume"), "0.25");
  EXPECT_EQ(Global("left"), "nil");
  EXPECT_EQ(Global("stopped"), "false");
  EXPECT_EQ(Global("readOnly"), "false");
  // The refused assignment named Music/b.wav, and the C++ side must still hold the old path.
  EXPECT_EQ(manager->GetMusicName(), "Music/a.wav");

  // The loop table can be replaced as a whole.
  Run(R"(
    am:PlayLoopSound("Sound/click.wav", 1, 1)
    am.curLoopSoundList = {}
  )");
  // The empty table assigned in Lua has to clear the manager's own C++ map, not just a script-side
  // copy of it.
  EXPECT_TRUE(manager->curLoopSoundList.empty());
}

TEST_F(AudioLuaTest, ClickSoundsReachTheManagerThroughTheScripts) {
  WriteTone("Sound/click.wav", 0.1);
  // The click component gets no path or manager here. The sound depends on this global Lua
  // function, so it must be defined before the click.
  Run(R"(
    function OnButtonClick() AudioManager.Instance:PlaySound("Sound/click.wav", 1, 1) end
  )");
  auto* button = engine::Node::Create("Button")->AddComponent<UIClickSound>();
  engine::PointerEventData click;
  button->OnPointerClick(click);
  // One music channel plus one one-shot. The 0.1 s clip lasts 6 frames at 60 per second, so ten
  // frames are enough for the second channel to go.
  EXPECT_EQ(Channels(), 2u);
  Frames(10);
  EXPECT_EQ(Channels(), 1u);
  EXPECT_GT(AudibleEnd(Mix()), 0u);
}

TEST_F(AudioLuaTest, ACapOnOneShotsStopsTheOldest) {
  WriteTone("Sound/hit.wav", 2.0);
  // A cap of 0 means no limit, so a, b and c sound together. With the cap at 2, the fourth call
  // finds three playing and has to stop two of them, a and b, for d to fit.
  Run(R"(
    am = AudioManager.Instance
    assert(am.maxOneShots == 0)
    a, b = am:PlaySound("Sound/hit.wav", 1, 1), am:PlaySound("Sound/hit.wav", 1, 1)
    c = am:PlaySound("Sound/hit.wav", 1, 1)
    uncapped = tostring(a.isPlaying and b.isPlaying and c.isPlaying)
    am.maxOneShots = 2
    d = am:PlaySound("Sound/hit.wav", 1, 1)
    capped = string.format("%s %s %s %s", a.isPlaying, b.isPlaying, c.isPlaying, d.isPlaying)
  )");
  EXPECT_EQ(Global("uncapped"), "true");
  EXPECT_EQ(Global("capped"), "false false true true") << "the two oldest make room for the newest";
  Frames(1);
  EXPECT_EQ(Channels(), 3u) << "music channel and the two newest";
}

TEST_F(AudioLuaTest, VolumeGroupsScaleAndMuteMusicApartFromEffects) {
  WriteTone("Music/theme.wav", 3.0);
  WriteTone("Sound/rain.wav", 3.0);
  // The rain loop starts while its group is muted, so the first half second carries music alone.
  // The second chunk swaps the mutes, and the next half second carries rain alone.
  Run(R"(
    am = AudioManager.Instance
    am:PlayMusic("Music/theme.wav", 1, 1, true)
    am.effectsMute = true
    am:PlayLoopSound("Sound/rain.wav", 1, 1)
  )");
  Frames(30);
  Run(R"(
    am.musicMute = true
    am.effectsMute = false
    am.effectsVolume = 0.5
    groups = string.format("%s %s %s", am.musicMute, am.effectsVolume, am.curMusicMgr.volume)
  )");
  Frames(30);
  EXPECT_EQ(Global("groups"), "true 0.5 1") << "a group leaves each channel's own volume alone";
  std::vector<float> mix = Mix();
  // The mix is interleaved stereo, so half its size is the number of sample frames. Sixty rendered
  // frames make one second, which the windows below rely on.
  ASSERT_GE(mix.size() / 2, size_t(kRate));
  const double full = 0.5 / std::sqrt(2.0);  // a steady tone at amplitude 0.5
  // The groups swap at 0.5 s. Measuring 0.1 to 0.4 s here and 0.6 to 0.9 s below keeps the windows
  // clear of the change.
  for (double rms : WindowRms(mix, kRate / 10, kRate * 4 / 10)) EXPECT_NEAR(rms, full, 0.02) << "music alone";
  for (double rms : WindowRms(mix, kRate * 6 / 10, kRate * 9 / 10)) EXPECT_NEAR(rms, full / 2, 0.02) << "rain at half";
}

TEST_F(AudioLuaTest, LongMusicAndLoopsStreamWhileShortClipsAndOneShotsPlayWhole) {
  const auto ogg = engine::testing::Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 2,
                                           engine::testing::Tone(3.0, kRate, 2, 440, 0.5f));
  // The same 3 s of audio goes under three paths, so any difference in streaming comes from how a
  // clip is played, not from the clip.
  WriteResource("Music/theme.ogg", ogg);
  WriteResource("Sound/rain.ogg", ogg);
  WriteResource("Sound/thunder.ogg", ogg);
  WriteTone("Music/jingle.wav", 1.0);
  // With the threshold at 2, the 3 s music and loop stream, while the equally long one-shot does
  // not. A negative threshold is stored as 0.
  Run(R"(
    am = AudioManager.Instance
    default = am.streamThreshold
    am.streamThreshold = -1
    clamped = am.streamThreshold
    am.streamThreshold = 2
    am:PlayMusic("Music/theme.ogg", 1, 1, true)
    am:PlayLoopSound("Sound/rain.ogg", 1, 1)
    thunder = am:PlaySound("Sound/thunder.ogg", 1, 1)
    length = am.curMusicMgr.clip.length
    streaming = tostring(am.curMusicMgr.streaming) .. " " .. tostring(thunder.streaming)
  )");
  EXPECT_EQ(Global("streaming"), "true false");
  EXPECT_EQ(Global("default"), "10");
  EXPECT_EQ(Global("clamped"), "0");
  EXPECT_EQ(Global("length"), "3");
  engine::AudioChannel* music = manager->curMusicMgr.Get();
  engine::AudioChannel* rain = manager->curLoopSoundList.at("Sound/rain.ogg").Get();
  ASSERT_TRUE(music && rain);
  EXPECT_TRUE(music->Streamed());
  EXPECT_TRUE(rain->Streamed());
  for (auto* channel : manager->node().GetComponents<engine::AudioChannel>())
    if (channel != music && channel != rain) {
      EXPECT_FALSE(channel->Streamed()) << "a one-shot decodes whole";
    }

  // Past the end of the clip: the music wraps and keeps sounding.
  Run(R"(am.effectsMute = true)");
  // 240 frames are 4 s, so a looping 3 s clip has wrapped once and stands at 1 s. The effects are
  // muted before any frame is rendered, which leaves only music in the mix.
  Frames(240);
  EXPECT_TRUE(music->Streamed() && music->IsPlaying());
  EXPECT_NEAR(music->Time(), 1.0, 0.02);
  Run(R"(am:PlayMusic("Music/jingle.wav", 1, 1, true))");
  EXPECT_FALSE(music->Streamed()) << "under the threshold the clip is whole";
  Frames(30);
  std::vector<float> mix = Mix();
  const double full = 0.5 / std::sqrt(2.0);
  // The range from 0.5 to 4 s spans the wrap at 3 s, so a gap at the seam would lower one window's
  // level.
  for (double rms : WindowRms(mix, kRate / 2, kRate * 4)) ASSERT_NEAR(rms, full, 0.02) << "the streamed music";
}

}  // namespace
}  // namespace sprout::testing
