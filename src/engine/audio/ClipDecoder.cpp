/*
 * Turns the bytes of an audio file into a clip, either as 16-bit samples or still encoded. Both
 * loaders share one template, which opens the file, compares its stated length with the streaming
 * threshold, and then keeps the bytes or runs the whole decode. The whole decode pulls float
 * blocks from the file through a converter and gives up with a reason on the first failure.
 */
#include "engine/audio/ClipDecoder.h"

#include <algorithm>
#include <vector>

#include "engine/audio/PcmConverter.h"
#include "engine/audio/SoundFile.h"

namespace sprout::engine {

namespace {

std::optional<PcmSound> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<PcmSound> DecodeClip(std::span<const uint8_t> bytes, int rate, std::string* error) {
  std::unique_ptr<SoundFile> file = SoundFile::Open(bytes, error);
  if (!file) return std::nullopt;

  // The limit counts samples over all the file's channels: 86,400,000 allow 43,200,000 stereo
  // frames but 86,400,000 mono ones.
  const int64_t maxFrames = kMaxClipSamples / file->Channels();
  const std::string tooLong = "audio clip longer than fifteen minutes of 48 kHz stereo";
  std::optional<int64_t> stated = file->StatedFrames();
  if (stated && *stated > maxFrames) return Fail(error, tooLong);

  PcmConverter converter(file->Channels(), file->Rate(), rate);
  // Room for what the header claims, but never more than the bytes could plausibly hold.
  if (stated) converter.Reserve(std::min(size_t(*stated), bytes.size() * 32));
  std::vector<float> block(size_t(4096) * size_t(file->Channels()));
  int64_t frames = 0;
  while (size_t got = file->Read(block.data(), 4096)) {
    frames += int64_t(got);
    // Checked again on the frames really read, since a file may state no length or a wrong one.
    if (frames > maxFrames) return Fail(error, tooLong);
    converter.Add(block.data(), got);
  }
  // A read of 0 means either the end or damage; only this check tells them apart.
  if (std::string damage = file->EndError(frames); !damage.empty()) return Fail(error, damage);
  converter.Drain();
  if (!converter.Error().empty()) return Fail(error, converter.Error());

  PcmSound pcm;
  pcm.channels = converter.Channels();
  pcm.frequency = rate > 0 ? rate : file->Rate();
  pcm.samples = std::move(converter.Samples());
  return pcm;
}

namespace {

// `keep` gives the bytes an encoded clip holds; it is only asked for when the clip stays encoded.
template <typename Keep>
std::shared_ptr<AudioClip> Load(std::string name, std::span<const uint8_t> bytes, int rate, std::string* error,
                                Keep keep) {
  std::unique_ptr<SoundFile> file = SoundFile::Open(bytes, error);
  if (!file) return nullptr;
  std::optional<int64_t> stated = file->StatedFrames();
  const int playRate = rate > 0 ? rate : file->Rate();
  if (stated && double(*stated) / file->Rate() > AudioClip::StreamAbove()) {
    EncodedSound encoded;
    encoded.bytes = keep();
    encoded.channels = std::min(file->Channels(), 2);
    encoded.frequency = playRate;
    // Rescales the length to the play rate: 441,000 frames at 44,100 Hz become 480,000 at 48,000
    // Hz.
    encoded.frames = *stated * playRate / file->Rate();
    return std::make_shared<AudioClip>(std::move(name), std::move(encoded));
  }
  // DecodeClip opens the bytes again itself, so this reader is closed first.
  file.reset();
  auto sound = DecodeClip(bytes, rate, error);
  if (!sound) return nullptr;
  return std::make_shared<AudioClip>(std::move(name), std::move(*sound));
}

}  // namespace

std::shared_ptr<AudioClip> LoadClip(std::string name, std::span<const uint8_t> bytes, int rate, std::string* error) {
  return Load(std::move(name), bytes, rate, error, [bytes] { return SharedBytes::Copy(bytes); });
}

std::shared_ptr<AudioClip> LoadClip(std::string name, const SharedBytes& bytes, int rate, std::string* error) {
  return Load(std::move(name), bytes.view, rate, error, [&bytes] { return bytes; });
}

}  // namespace sprout::engine
