// AudioManager on the rendered mix: one-shot lifetimes and pitch, loops, the music rules, and
// what bad clips and wrong assets do.
#include <gtest/gtest.h>

#include "audio/AudioFixture.h"
#include "engine/assets_fixture.h"
#include "resources/BundleBuilder.h"
#include "resources/ResourceManager.h"

namespace sprout::testing {
namespace {

using engine::LogLevel;
using engine::testing::Encode;
using engine::testing::Rms;
using engine::testing::Tone;

// A manager created on a bare node ends up with one channel for its music. On a node that already
// has a channel it takes that one and adds none. The manager created last is the one Instance()
// returns.
TEST_F(AudioTest, CreationTakesTheNodesChannelAsMusicAndSurvivesSceneChanges) {
  EXPECT_EQ(AudioManager::Instance(), manager);
  ASSERT_TRUE(manager->curMusicMgr);
  EXPECT_EQ(Channels(), 1u);
  EXPECT_TRUE(manager->node().Persistent());
  EXPECT_FALSE(manager->GetMusicName());

  auto* node = engine::Node::Create("Preset");
  auto* preset = node->AddComponent<engine::AudioChannel>();
  auto* second = node->AddComponent<AudioManager>();
  EXPECT_EQ(second->curMusicMgr.Get(), preset);
  EXPECT_EQ(node->GetComponents<engine::AudioChannel>().size(), 1u);
  EXPECT_EQ(AudioManager::Instance(), second);
}

TEST_F(AudioTest, OneShotsPlayTogetherAndTheirChannelsGoAfterTheClipLength) {
  WriteTone("Sound/hit.wav", 0.25, 0.3f);
  // Three silent frames come first, so the start found in the mix shows when PlaySound was called
  // and not merely when rendering began.
  Frames(3);
  auto* first = manager->PlaySound("Sound/hit.wav", 1, 1);
  auto* second = manager->PlaySound("Sound/hit.wav", 1, 1);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(Channels(), 3u);
  // The clip is 0.25 s, or 15 frames. After 14 both channels must still exist, and after 17 both
  // must be gone, leaving the music channel.
  Frames(14);
  EXPECT_EQ(Channels(), 3u);
  Frames(3);
  EXPECT_EQ(Channels(), 1u);

  auto mix = Mix();
  // The tone itself starts at zero.
  EXPECT_NEAR(double(AudibleStart(mix)), 3.0 * kFrame, 2);
  // Two tones of amplitude 0.3 started in the same frame add up in phase to 0.6, for an RMS of
  // about 0.424. Frames 4 to 10, used for that check, lie well inside the sound, which runs from
  // frame 3 to frame 18.
  EXPECT_NEAR(double(AudibleEnd(mix)), 3.0 * kFrame + 0.25 * kRate, 60);
  // Both at once: twice the level of one.
  EXPECT_NEAR(Rms(mix, 4 * kFrame, 10 * kFrame), 0.6 / std::sqrt(2.0), 0.01);
}

TEST_F(AudioTest, AOneShotLivesAsLongAsItSoundsAtItsPitch) {
  struct Case {
    float pitch;
    int lastFrameWithChannel;  // the channel goes in the frame after
    double audibleSeconds;
  };
  // A 0.25 s clip: pitch 2 sounds for 0.125 s, pitch 0.5 for 0.5 s and is heard to its end.
  const Case cases[] = {{1.0f, 14, 0.25}, {2.0f, 7, 0.125}, {0.5f, 29, 0.5}};
  // Lifetime is the clip length divided by the pitch: 15 frames at pitch 1, 7.5 at pitch 2 and 30
  // at pitch 0.5. The channel is checked on the last whole frame before that point and again two
  // frames later.
  for (const Case& c : cases) {
    // Each case needs a mix that begins at zero, so the fixture is taken down and set up again.
    // The pairing stays intact, because the framework's own SetUp and TearDown enclose the loop.
    TearDown();
    SetUp();
    WriteTone("Sound/hit.wav", 0.25);
    ASSERT_TRUE(manager->PlaySound("Sound/hit.wav", 1, c.pitch));
    Frames(c.lastFrameWithChannel);
    EXPECT_EQ(Channels(), 2u) << c.pitch;
    Frames(2);
    EXPECT_EQ(Channels(), 1u) << c.pitch;
    // More silence is rendered after the channel has gone, so a sound that ran on too long would
    // show up as a late end.
    Frames(5);
    auto mix = Mix();
    ASSERT_LE(AudibleStart(mix), 2u);
    // Within one frame of the expected end: the channel goes at the end of a frame.
    EXPECT_NEAR(double(AudibleEnd(mix)), c.audibleSeconds * kRate, double(kFrame)) << c.pitch;
  }
}

TEST_F(AudioTest, LoopSoundsAreKeyedByPath) {
  WriteTone("Sound/rain.wav", 0.1);
  manager->PlayLoopSound("Sound/rain.wav", 0.5f, 1);
  // A path that is already looping makes this call do nothing. The first call's volume 0.5 and
  // pitch 1 must survive, as the checks below confirm.
  manager->PlayLoopSound("Sound/rain.wav", 1.0f, 2);
  ASSERT_EQ(manager->curLoopSoundList.size(), 1u);
  engine::AudioChannel* rain = manager->curLoopSoundList["Sound/rain.wav"].Get();
  ASSERT_TRUE(rain);
  // A later channel may reuse this one's memory once it is gone: only ids tell them apart.
  const uint64_t rainId = rain->Id();
  EXPECT_TRUE(rain->Loop());
  EXPECT_FLOAT_EQ(rain->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(rain->Pitch(), 1.0f);
  // Thirty frames are 0.5 s, five rounds of the 0.1 s clip, so a channel that failed to loop would
  // have stopped long before.
  Frames(30);
  EXPECT_TRUE(rain->IsPlaying());
  EXPECT_EQ(Channels(), 2u);

  manager->StopLoopSound("Sound/rain.wav");
  // Stopping a path that is no longer in the list is allowed and changes nothing.
  manager->StopLoopSound("Sound/rain.wav");
  manager->StopLoopSound("");
  EXPECT_TRUE(manager->curLoopSoundList.empty());
  Frames(1);
  EXPECT_EQ(Channels(), 1u);
  manager->PlayLoopSound("Sound/rain.wav", 1.0f, 1);
  // operator[] adds an empty entry when the key is missing, so the handle itself is tested and not
  // just the presence of the key.
  ASSERT_TRUE(manager->curLoopSoundList["Sound/rain.wav"]);
  EXPECT_NE(manager->curLoopSoundList["Sound/rain.wav"].Id(), rainId);
  manager->PlayLoopSound("Sound/none.wav", 1, 1);
  manager->PlayLoopSound("", 1, 1);
  // The failed calls must leave no entry behind: only the rain loop is listed.
  EXPECT_EQ(manager->curLoopSoundList.size(), 1u);

  // Heard at the first call's volume over the whole 0.5 s, seamlessly.
  auto mix = Mix();
  // Tone amplitude 0.5 at volume 0.5 gives 0.25, an RMS of about 0.177. Had the second call's
  // volume of 1 been applied, it would be twice that.
  for (double rms : WindowRms(mix, 0, 30 * kFrame)) EXPECT_NEAR(rms, 0.25 / std::sqrt(2.0), 0.01);
}

TEST_F(AudioTest, PlayMusicSwitchesOnlyToANewPath) {
  WriteTone("Music/a.wav", 1.0);
  auto* music = manager->curMusicMgr.Get();
  manager->PlayMusic("Music/a.wav", 0.8f, 1, true);
  EXPECT_EQ(manager->GetMusicName(), "Music/a.wav");
  EXPECT_TRUE(music->IsPlaying());
  Frames(10);
  float position = music->Time();
  // The current path played again takes over volume, pitch and loop but does not restart the clip.
  // No frame runs in between, so the position must match exactly.
  manager->PlayMusic("Music/a.wav", 0.4f, 1.5f, false);
  EXPECT_FLOAT_EQ(music->Time(), position);
  EXPECT_FLOAT_EQ(music->Volume(), 0.4f);
  EXPECT_FLOAT_EQ(music->Pitch(), 1.5f);
  EXPECT_FALSE(music->Loop());

  manager->StopMusic();
  // StopMusic leaves the path current, so PlayMusic with that same path does not start it again.
  // OpenMusic is the call that does.
  manager->PlayMusic("Music/a.wav", 1, 1, true);
  EXPECT_FALSE(music->IsPlaying());
  manager->OpenMusic();
  EXPECT_TRUE(music->IsPlaying());
  manager->PauseMusic();
  Frames(5);
  EXPECT_FALSE(music->IsPlaying());
  // The position is read after five paused frames and compared right after OpenMusic, which shows
  // that resuming continues from there and does not rewind.
  float paused = music->Time();
  manager->OpenMusic();
  EXPECT_FLOAT_EQ(music->Time(), paused);
  manager->SetMusicVolume(0.3f);
  EXPECT_FLOAT_EQ(music->Volume(), 0.3f);

  // A path that names nothing stops the music and still becomes current.
  manager->PlayMusic("Music/gone.wav", 1, 1, true);
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(manager->GetMusicName(), "Music/gone.wav");
  // The failed path is now the current one, so asking for it again counts as the same music and
  // stays silent.
  manager->PlayMusic("Music/gone.wav", 1, 1, true);
  EXPECT_FALSE(music->IsPlaying());
  manager->PlayMusic("", 1, 1, true);
  EXPECT_EQ(manager->GetMusicName(), "Music/gone.wav");
}

TEST_F(AudioTest, BadClipsAndWrongAssetsPlayNothing) {
  auto ogg = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 2, Tone(0.5, kRate));
  auto flac = Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 2, Tone(0.5, kRate));
  auto corrupt = ogg;
  // Every seventh byte is changed, the first included, so the container's opening signature is
  // damaged as well as the audio. XOR with a nonzero value alters each byte it touches.
  for (size_t i = 0; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
  // Half the FLAC file is cut away at the end. The header survives and promises more audio than
  // follows.
  flac.resize(flac.size() / 2);
  WriteResource("Sound/corrupt.ogg", corrupt);
  WriteResource("Sound/truncated.flac", flac);
  WriteResource("Sound/unknown.mp3", engine::testing::Bytes("ID3 but then nothing an mp3 decoder would take"));
  // This one is a well-formed WAV without a single sample, so it is refused for its content and
  // not for its format.
  WriteResource("Sound/empty.wav", engine::testing::PcmWav(2, kRate, {}));
  root.Write("app/Resources/Sound/readme.txt", "not a sound");

  for (const char* path : {"Sound/corrupt.ogg", "Sound/truncated.flac", "Sound/unknown.mp3", "Sound/empty.wav"}) {
    // Captured lines are dropped for each path, so the counts below belong to this file alone.
    lines.clear();
    EXPECT_FALSE(manager->PlaySound(path, 1, 1)) << path;
    manager->PlayLoopSound(path, 1, 1);
    manager->PlayMusic(path, 1, 1, true);
    manager->FadePlayMusic(path, 0.1f, 0.1f, 1, 1, true);
    // The resource layer names the file and why; the manager itself stays quiet.
    EXPECT_GE(CountLines(LogLevel::Info, path), 1) << path;
    EXPECT_EQ(CountLines(LogLevel::Error, "音效"), 0) << path;
  }
  // A path that names no asset is silent throughout.
  lines.clear();
  EXPECT_FALSE(manager->PlaySound("Sound/missing.wav", 1, 1));
  manager->PlayLoopSound("Sound/missing.wav", 1, 1);
  manager->PlayMusic("Sound/missing.wav", 1, 1, true);
  manager->FadePlayMusic("Sound/missing.wav", 0.1f, 0.1f, 1, 1, true);
  EXPECT_EQ(CountLines(LogLevel::Error, ""), 0);
  EXPECT_TRUE(manager->curLoopSoundList.empty());
  EXPECT_EQ(Channels(), 1u);
  EXPECT_FALSE(manager->curMusicMgr->IsPlaying());

  lines.clear();
  // The file exists but is no sound, which is the case the manager reports itself. Four calls
  // produce exactly two error lines, one of each wording, so at least two of the calls stay quiet.
  EXPECT_FALSE(manager->PlaySound("Sound/readme.txt", 1, 1));
  manager->PlayMusic("Sound/readme.txt", 1, 1, true);
  manager->PlayLoopSound("Sound/readme.txt", 1, 1);
  manager->FadePlayMusic("Sound/readme.txt", 0.1f, 0.1f, 1, 1, true);
  EXPECT_EQ(CountLines(LogLevel::Error, "音效出错: Sound/readme.txt"), 1);
  EXPECT_EQ(CountLines(LogLevel::Error, "音效文件出错: Sound/readme.txt"), 1);
  EXPECT_EQ(CountLines(LogLevel::Error, "音效"), 2);
  EXPECT_FALSE(manager->PlaySound("", 1, 1));

  Frames(10);
  // An end of 0 means that nothing audible was written in the whole test, by any of the failed
  // calls.
  EXPECT_EQ(AudibleEnd(Mix()), 0u);
}

TEST_F(AudioTest, ClipsComeFromBundlesAndFoldersInEveryShippedFormat) {
  auto theme = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, Tone(1.5, 44100));
  root.Write("bundle-source/Music/theme.ogg", std::string(theme.begin(), theme.end()));
  auto bundles = BundleBuilder::Build(root.Path() / "bundle-source", Data());
  // The bundle's name comes from the folder and file name in lower case: Music/theme.ogg becomes
  // ab/music-theme. The record below must use the same name.
  ASSERT_NE(std::find(bundles.begin(), bundles.end(), "ab/music-theme"), bundles.end());
  loader->CopyFilesDic(true);
  // The bundle is entered by hand as a downloaded file, since Build wrote it to the data folder.
  // The record goes in before the manifest is updated and before the first PlayMusic asks for the
  // clip.
  LoadFileInfo record;
  record.name = "ab/music-theme";
  record.fullName = "music-theme";
  record.md5 = "0123456789ABCDEF0123456789ABCDEF";
  record.source = FileSourceType::Downloaded;
  record.size = 1;
  loader->UpdateLocalFilesDic(record.name, record);
  loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());
  WriteResource("Sound/step.flac", Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, Tone(0.2, 22050, 1)));
  WriteResource("Sound/coin.mp3", Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, Tone(0.5, 48000)));

  manager->PlayMusic("Music/theme.ogg", 1, 1, true);
  ASSERT_TRUE(manager->curMusicMgr->Clip());
  // Either sign is accepted as proof that the music came through a bundle and not from the
  // Resources folder.
  EXPECT_TRUE(ResourceManager::LoadResourceInfo("Music/theme.ogg")->HasBundle() ||
              ResourceManager::LoadResourceInfo("Music/theme.ogg")->LoadAssetBundle);
  EXPECT_NEAR(manager->curMusicMgr->Clip()->Length(), 1.5, 0.01);
  EXPECT_EQ(manager->curMusicMgr->Clip()->Frequency(), kRate);
  auto* step = manager->PlaySound("Sound/step.flac", 1, 1);
  ASSERT_TRUE(step);
  EXPECT_NEAR(step->Clip()->Length(), 0.2, 0.001);
  EXPECT_EQ(step->Clip()->Channels(), 1);
  auto* coin = manager->PlaySound("Sound/coin.mp3", 1, 1);
  ASSERT_TRUE(coin);
  // MP3 stores audio in blocks of 1152 samples, 24 ms at 48000 Hz, and encoders pad the ends. The
  // length is therefore allowed to differ far more than for FLAC above.
  EXPECT_NEAR(coin->Clip()->Length(), 0.5, 0.06);
}

TEST_F(AudioTest, APausedAppWritesSilenceAndResumesWhereItWas) {
  WriteTone("Music/a.wav", 2.0);
  manager->PlayMusic("Music/a.wav", 1, 1, false);
  Frames(12);
  engine::Loop::Instance().SendPause(true);
  Frames(12);
  engine::Loop::Instance().SendPause(false);
  Frames(12);
  // Of 36 frames, 12 pass while paused, so the music has advanced by 24, or 0.4 s. The mix still
  // covers all 36, and its middle third must be exactly zero.
  EXPECT_NEAR(manager->curMusicMgr->Time(), 24.0 / 60.0, 1e-3);
  auto mix = Mix();
  EXPECT_GT(Rms(mix, 0, 12 * kFrame), 0.3);
  EXPECT_EQ(Rms(mix, 12 * kFrame, 24 * kFrame), 0.0);
  EXPECT_GT(Rms(mix, 24 * kFrame, 36 * kFrame), 0.3);
}

}  // namespace
}  // namespace sprout::testing
