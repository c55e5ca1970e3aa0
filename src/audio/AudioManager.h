#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioChannel.h"

namespace sprout {

// Music and sound effects for the scripts. Every channel is a component on the manager's node:
// the music channel, one per looping sound (keyed by its path), one per one-shot sound until it
// has played out at its pitch. Clips come through the resource facade; volumes, pitches and loop
// flags come with every call. An empty path stands for a missing one.
class AudioManager : public engine::Component {
 public:
  using Channel = engine::AudioChannel;
  // A volume over every channel of one kind, kept apart from the volumes each call brings.
  struct VolumeGroup {
    float volume = 1.0f;
    bool mute = false;
    float Gain() const { return mute ? 0.0f : volume; }
  };

  static inline AudioManager* instance = nullptr;
  static AudioManager* Instance() { return instance; }

  // The path last switched to; none until the first switch.
  std::optional<std::string> curMusicPath;
  engine::Ref<Channel> curMusicMgr;
  std::map<std::string, engine::Ref<Channel>> curLoopSoundList;
  engine::RoutineHandle FadeOut;
  engine::RoutineHandle FadeIn;
  // At most this many one-shots sound at once; a new one stops the oldest. 0 leaves them uncapped.
  int maxOneShots = 0;

  // Music and looping sounds longer than this many seconds are decoded as they play; shorter
  // clips and one-shots are decoded whole. Clips already loaded keep the form they loaded in.
  static float StreamThreshold() { return engine::AudioClip::StreamAbove(); }
  static void SetStreamThreshold(float seconds);

  // The music channel is in the music group; looping sounds and one-shots are effects.
  const VolumeGroup& MusicGroup() const { return musicGroup_; }
  const VolumeGroup& EffectsGroup() const { return effectsGroup_; }
  void SetMusicGroup(VolumeGroup group);
  void SetEffectsGroup(VolumeGroup group);

  AudioManager();
  ~AudioManager() override;
  void Awake() override;

  // The new one-shot channel, or none.
  Channel* PlaySound(const std::string& fullPath, float volume, float pitch);
  Channel* PlaySound(const std::string& fullPath, const std::shared_ptr<engine::AudioClip>& clip, float volume,
                     float pitch);
  void PlayLoopSound(const std::string& fullPath, float volume, float pitch);
  void StopLoopSound(const std::string& fullPath);
  void PlayMusic(const std::string& fullPath, float volume, float pitch, bool loop);
  // Fades the current track out over time2 seconds, then the new one in over time1.
  void FadePlayMusic(const std::string& fullPath, float time1, float time2, float volume, float pitch, bool loop);
  const std::optional<std::string>& GetMusicName() const { return curMusicPath; }
  void PauseMusic();
  void OpenMusic();
  void StopMusic();
  void SetMusicVolume(float volume);

 private:
  // Stops the oldest one-shots until a new one fits under the cap.
  void MakeRoomForOneShot();
  engine::Routine OnCompleteSound(engine::Ref<Channel> audio);
  // Moves the channel's volume to `target` over `duration` seconds of scaled time, then calls done.
  engine::Routine FadeMusic(engine::Ref<Channel> channel, float duration, float target, std::function<void()> done);
  void StartFadeIn(Channel& music, const std::string& fullPath, const std::shared_ptr<engine::AudioClip>& clip,
                   float time1, float volume, float pitch, bool loop);

  void ApplyGroups();
  void StreamIfLong(Channel& channel);

  std::deque<engine::Ref<Channel>> oneShots_;  // oldest first
  VolumeGroup musicGroup_, effectsGroup_;
};

}  // namespace sprout
