#include <map>
#include <optional>
#include <string>

#include "audio/AudioManager.h"
#include "audio/audio_lua.h"
#include "lua/Class.h"

namespace sprout {

namespace {

using engine::AudioChannel;
using Path = std::optional<std::string>;
using ChannelTable = std::map<std::string, AudioChannel*>;

void RegisterChannel(lua_State* L) {
  lua::Class<AudioChannel, engine::Component>(L, "AudioChannel")
      .Property("clip", [](AudioChannel& c) { return c.Clip().get(); },
                [](AudioChannel& c, engine::AudioClip* clip) {
                  c.SetClip(clip ? std::static_pointer_cast<engine::AudioClip>(clip->shared_from_this()) : nullptr);
                })
      .Property("volume", &AudioChannel::Volume, &AudioChannel::SetVolume)
      .Property("pitch", &AudioChannel::Pitch, &AudioChannel::SetPitch)
      .Property("loop", &AudioChannel::Loop, &AudioChannel::SetLoop)
      .Property("mute", &AudioChannel::Mute, &AudioChannel::SetMute)
      .Property("isPlaying", &AudioChannel::IsPlaying)
      .Property("streaming", [](AudioChannel& c) { return c.Streamed() != nullptr; })
      .Property("time", &AudioChannel::Time, &AudioChannel::SetTime)
      .Method("Play", &AudioChannel::Play)
      .Method("Pause", &AudioChannel::Pause)
      .Method("UnPause", &AudioChannel::UnPause)
      .Method("Stop", &AudioChannel::Stop);
}

// The result is a copy, so a path added to it reaches the manager only when the whole map is
// assigned back.
ChannelTable LoopSounds(AudioManager& m) {
  ChannelTable table;
  for (auto& [path, channel] : m.curLoopSoundList) table[path] = channel.Get();
  return table;
}

// Replaces instead of merging: a path absent from the table leaves the manager's map. The table is
// this function's own copy, so clearing the map first cannot empty it.
void SetLoopSounds(AudioManager& m, ChannelTable table) {
  m.curLoopSoundList.clear();
  for (auto& [path, channel] : table) m.curLoopSoundList[path] = channel;
}

// A volume group's two halves, each a script property; writing one keeps the other.
using Group = AudioManager::VolumeGroup;
using GroupOf = const Group& (AudioManager::*)() const;
using SetGroup = void (AudioManager::*)(Group);

auto GroupVolume(GroupOf group) {
  return [group](AudioManager& m) { return (m.*group)().volume; };
}
auto SetGroupVolume(GroupOf group, SetGroup set) {
  return [group, set](AudioManager& m, float volume) { (m.*set)({volume, (m.*group)().mute}); };
}
auto GroupMute(GroupOf group) {
  return [group](AudioManager& m) { return (m.*group)().mute; };
}
auto SetGroupMute(GroupOf group, SetGroup set) {
  return [group, set](AudioManager& m, bool mute) { (m.*set)({(m.*group)().volume, mute}); };
}

}  // namespace

// A nil path is a missing one: the operation does nothing.
void RegisterAudioLua(lua_State* L) {
  RegisterChannel(L);
  using M = AudioManager;
  lua::Class<M, engine::Component>(L, "AudioManager")
      .StaticProperty("Instance", [] { return M::Instance(); })
      .Property("curMusicPath", [](M& m) { return m.curMusicPath; })
      .Property("curMusicMgr", [](M& m) { return m.curMusicMgr.Get(); })
      .Property("curLoopSoundList", &LoopSounds, &SetLoopSounds)
      .Field("maxOneShots", &M::maxOneShots)
      .Property(
          "streamThreshold", [](M&) { return M::StreamThreshold(); },
          [](M&, float seconds) { M::SetStreamThreshold(seconds); })
      .Property("musicVolume", GroupVolume(&M::MusicGroup),
                SetGroupVolume(&M::MusicGroup, &M::SetMusicGroup))
      .Property("musicMute", GroupMute(&M::MusicGroup), SetGroupMute(&M::MusicGroup, &M::SetMusicGroup))
      .Property("effectsVolume", GroupVolume(&M::EffectsGroup),
                SetGroupVolume(&M::EffectsGroup, &M::SetEffectsGroup))
      .Property("effectsMute", GroupMute(&M::EffectsGroup), SetGroupMute(&M::EffectsGroup, &M::SetEffectsGroup))
      .Method("PlaySound",
              [](M& m, Path path, float volume, float pitch) { return m.PlaySound(path.value_or(""), volume, pitch); })
      .Method("PlayLoopSound",
              [](M& m, Path path, float volume, float pitch) { m.PlayLoopSound(path.value_or(""), volume, pitch); })
      .Method("StopLoopSound", [](M& m, Path path) { m.StopLoopSound(path.value_or("")); })
      .Method("PlayMusic", [](M& m, Path path, float volume, float pitch,
                              bool loop) { m.PlayMusic(path.value_or(""), volume, pitch, loop); })
      .Method("GetMusicName", [](M& m) { return m.GetMusicName(); })
      .Method("PauseMusic", &M::PauseMusic)
      .Method("OpenMusic", &M::OpenMusic)
      .Method("StopMusic", &M::StopMusic)
      .Method("SetMusicVolume", &M::SetMusicVolume)
      .Method("FadePlayMusic", [](M& m, Path path, float time1, float time2, float volume, float pitch, bool loop) {
        m.FadePlayMusic(path.value_or(""), time1, time2, volume, pitch, loop);
      });
}

}  // namespace sprout
