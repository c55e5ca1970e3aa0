// Clips from the formats games ship, resampled to the mixer's rate, and the files we refuse.
#include <gtest/gtest.h>

#include "engine/assets_fixture.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/audio_fixture.h"

namespace sprout::engine::testing {
namespace {

// Root mean square over the samples of all channels together, scaled so that full 16-bit level is
// about 1.
double ClipRms(const PcmSound& sound) {
  double sum = 0;
  for (int16_t s : sound.samples) sum += double(s) * s;
  return std::sqrt(sum / double(sound.samples.size())) / 32768.0;
}

TEST(ClipDecoderTest, EveryShippedFormatDecodesToItsLengthAndLevel) {
  struct Case {
    const char* name;
    int format;
    // Lossy encoders pad the start and end of the stream a little.
    double lengthTolerance;
  };
  // Tolerances are in seconds: 0.0005 allows 24 frames at 48000 Hz, 0.06 allows 2880.
  const Case cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0005},
      {"wav 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0.0005},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.0005},
      {"ogg vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.01},
      {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.06},
  };
  for (const Case& c : cases) {
    // Encoded at 44100 Hz but decoded to 48000 below, so each format passes through the resampler
    // as well.
    auto bytes = Encode(c.format, 44100, 2, Tone(0.5, 44100));
    ASSERT_FALSE(bytes.empty()) << c.name;
    std::string error;
    auto sound = DecodeClip(bytes, 48000, &error);
    ASSERT_TRUE(sound) << c.name << ": " << error;
    EXPECT_EQ(sound->channels, 2) << c.name;
    EXPECT_EQ(sound->frequency, 48000) << c.name;
    AudioClip clip("clip", *sound);
    EXPECT_NEAR(clip.Length(), 0.5, c.lengthTolerance) << c.name;
    // A sine of amplitude 0.5 has an RMS of 0.354: wrong scaling or a lost channel shows here.
    EXPECT_NEAR(ClipRms(*sound), 0.5 / std::sqrt(2.0), 0.02) << c.name;
  }
}

TEST(ClipDecoderTest, ResamplingKeepsTheSignalAndRateZeroKeepsTheFile) {
  auto bytes = EncodeWav(22050, 1, Tone(1.0, 22050, 1, 1000));
  // With rate 0 nothing is converted: one second of mono keeps its 22050 samples.
  auto kept = DecodeClip(bytes, 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->frequency, 22050);
  EXPECT_EQ(kept->samples.size(), 22050u);

  auto resampled = DecodeClip(bytes, 48000);
  ASSERT_TRUE(resampled);
  EXPECT_EQ(resampled->channels, 1);
  // One second at the new rate; the resampler may round the end by a sample or two.
  EXPECT_NEAR(double(resampled->samples.size()), 48000, 2);
  // The 1 kHz tone still crosses zero 2000 times a second after conversion.
  int crossings = 0;
  // Counts sign changes between neighbouring samples, starting at the second because each is
  // compared with the one before. Counting them checks the pitch, which the length alone would not
  // show.
  for (size_t i = 1; i < resampled->samples.size(); ++i)
    crossings += (resampled->samples[i - 1] < 0) != (resampled->samples[i] < 0);
  EXPECT_NEAR(crossings, 2000, 4);
}

TEST(ClipDecoderTest, ExtraChannelsAreDroppedKeepingTheFirstTwo) {
  std::vector<float> frames;
  // Each channel has its own level, so a swapped or mixed channel would change the values read
  // below.
  for (int f = 0; f < 100; ++f) frames.insert(frames.end(), {0.25f, -0.5f, 0.75f, 0.9f});
  auto sound = DecodeClip(EncodeWav(48000, 4, frames), 48000);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->channels, 2);
  // 100 frames with two of the four channels kept.
  ASSERT_EQ(sound->samples.size(), 200u);
  EXPECT_NEAR(sound->samples[0] / 32768.0, 0.25, 0.001);
  // The last sample has an odd index, so it belongs to the second channel of the last frame.
  EXPECT_NEAR(sound->samples[199] / 32768.0, -0.5, 0.001);
}

TEST(ClipDecoderTest, RefusesWhatIsNotAWholeClip) {
  auto wav = EncodeWav(48000, 2, Tone(0.2, 48000));
  auto flac = Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, Tone(0.5, 48000));
  auto mp3 = Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, Tone(1.0, 48000));
  auto ogg = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, Tone(0.5, 48000));
  // Takes the bytes by value, so the full encodings stay intact for the other cases.
  auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  auto scrambled = flac;
  // Keeps the headers and the first third, then overwrites the rest with a fixed pattern. The
  // length is unchanged, so the damage can only be noticed while decoding.
  for (size_t i = flac.size() / 3; i < flac.size(); ++i) scrambled[i] = uint8_t(i * 131);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // Each clip must be refused as a whole, even when its beginning could be played. The cut WAV
  // still has a header announcing the full length, and the one with only a header is well formed
  // but has nothing to play.
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"text", Bytes("local x = 1 -- not a sound"), "not a WAV, Ogg Vorbis, FLAC or MP3"},
      {"wav header only", PcmWav(2, 48000, {}), "without samples"},
      {"truncated wav", cut(wav, wav.size() - 1000), "truncated"},
      // Cut inside a frame, the decoder loses sync; cut between frames, the count falls short.
      {"truncated flac", cut(flac, flac.size() / 2), ""},
      {"truncated mp3", cut(mp3, mp3.size() / 2), "truncated"},
      {"ogg cut inside its headers", cut(ogg, 200), ""},
      {"flac with garbage after a third", scrambled, ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left from an earlier refusal cannot satisfy the checks.
    std::string error;
    EXPECT_FALSE(DecodeClip(c.bytes, 48000, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace sprout::engine::testing
