/*
 * Holds a clip either as encoded bytes or as decoded samples, keeping the channel layout in sound_
 * in both states so that length and frequency can be read before any decoding.
 */
#include "engine/assets/AudioClip.h"

#include "engine/Log.h"
#include "engine/audio/ClipDecoder.h"

namespace sprout::engine {

// The layout is copied out before encoded is moved from, which relies on sound_ being declared
// ahead of encoded_.
AudioClip::AudioClip(std::string name, EncodedSound encoded)
    : Asset(std::move(name)), sound_{encoded.channels, encoded.frequency, {}}, encoded_(std::move(encoded)) {}

size_t AudioClip::FrameCount() const {
  if (IsEncoded()) return size_t(encoded_.frames);
  return sound_.channels ? sound_.samples.size() / size_t(sound_.channels) : 0;
}

void AudioClip::DecodeWhole() {
  if (!IsEncoded()) return;
  std::string error;
  auto sound = DecodeClip(encoded_.bytes.view, sound_.frequency, &error);
  if (sound)
    sound_ = std::move(*sound);
  else
    LogError("audio: " + Name() + ": " + error);
  // Dropped after a failure too, so a bad file is not decoded again and the clip then reports zero
  // frames.
  encoded_ = {};
}

void AudioClip::ReleaseData() {
  std::vector<int16_t>().swap(sound_.samples);
  encoded_ = {};
}

}  // namespace sprout::engine
