#pragma once

#include <cstdint>
#include <memory>

#include "engine/Component.h"
#include "engine/assets/AudioClip.h"

namespace sprout::engine {

class StreamedPlayback;

// A component that plays one clip through the mixer: volume (linear, 0 to 1), pitch (the
// playback-rate factor), loop and mute. The mixer advances it by frame time; a clip that is not
// looped stops by itself at its end. A channel set to stream plays an encoded clip as it decodes;
// otherwise an encoded clip is decoded whole when it starts.
class AudioChannel : public Component {
 public:
  AudioChannel();
  ~AudioChannel() override;

  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // A different clip stops the channel and rewinds it.
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Volume() const { return volume_; }
  void SetVolume(float volume);
  float Pitch() const { return pitch_; }
  // Negative rates are taken as 0 (the channel holds still).
  void SetPitch(float pitch);
  bool Loop() const { return loop_; }
  void SetLoop(bool loop);
  // Takes effect at the next Play.
  void SetStreaming(bool streaming) { streaming_ = streaming; }
  // The current play decodes as it goes.
  const StreamedPlayback* Streamed() const { return streamed_.get(); }
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  // A factor over the volume shared by a group of channels (music, effects); 0 to 1.
  float GroupGain() const { return groupGain_; }
  void SetGroupGain(float gain);

  // From the start of the clip; nothing without a clip.
  void Play();
  void Pause();
  void UnPause();
  // Stops and rewinds.
  void Stop();
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return playing_ && paused_; }

  // Playback position in seconds of the clip.
  float Time() const;
  void SetTime(float seconds);

  // Adds this channel's next `frames` stereo frames at `rate` into `mix`, advancing the position.
  void MixInto(float* mix, size_t frames, int rate);

  void OnApplicationPause(bool paused) override;

 private:
  float Gain() const { return mute_ ? 0.0f : volume_ * groupGain_; }
  void MixRun(float* mix, size_t frames, double step, float gain, float gainStep);
  template <int C>
  void MixFrames(float* mix, size_t frames, double step, float gain, float gainStep);

  // Restarts the play at a clip frame, streamed when the clip and the channel allow it.
  void Start(int64_t frame);
  void MixStreamed(float* mix, size_t frames, double step, float gain, float gainStep);

  std::shared_ptr<AudioClip> clip_;
  std::unique_ptr<StreamedPlayback> streamed_;
  bool streaming_ = false;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  float groupGain_ = 1.0f;
  bool mute_ = false;
  bool playing_ = false;
  bool paused_ = false;
  // Position in clip frames, split so a pitch of 1 stays on whole frames.
  int64_t frame_ = 0;
  double fraction_ = 0.0;
  // The gain of the last mixed frame: a volume change ramps from it over one mix block.
  float mixedGain_ = 0.0f;
};

}  // namespace sprout::engine
