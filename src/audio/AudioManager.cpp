/*
 * Plays music on one lasting channel and each sound effect on a channel component of its own, all
 * on this object's node. One-shot effects are destroyed by a routine once their playing time is
 * over, or earlier to make room for new ones, while looping effects are kept by path until
 * stopped. Music changes either at once or through a fade-out whose completion callback starts the
 * fade-in. Channels are held as Refs and looked up again at each use, since a component may be
 * gone by then. Group gains are set apart from each channel's own volume.
 */
#include "audio/AudioManager.h"

#include <algorithm>

#include "audio/ClipLookup.h"
#include "diagnostics/Debuger.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout {

using engine::AudioClip;
using engine::Ref;
using engine::Routine;
using engine::RoutineHandle;

namespace {

// A fade of no time completes while it is being started; its handle is then already stale.
RoutineHandle Running(RoutineHandle handle) { return handle.Done() ? RoutineHandle() : handle; }

}  // namespace

AudioManager::AudioManager() { instance = this; }

// Clears the shared pointer only if it is still this object's, so a manager created later stays
// reachable.
AudioManager::~AudioManager() {
  if (instance == this) instance = nullptr;
}

void AudioManager::Awake() {
  node().MarkPersistent();
  // A channel already on the node becomes the music channel; one is added only when there is none.
  Channel* music = node().GetComponent<Channel>();
  curMusicMgr = music ? music : node().AddComponent<Channel>();
}

AudioManager::Channel* AudioManager::PlaySound(const std::string& fullPath, float volume, float pitch) {
  if (fullPath.empty()) return nullptr;
  ClipLookup found = ClipLookup::Find(fullPath);
  if (found.wrongType) {
    engine::LogError("音效出错: " + fullPath);
    return nullptr;
  }
  // A clip that was not found is null here, and the overload answers it with nullptr without
  // logging.
  return PlaySound(fullPath, found.clip, volume, pitch);
}

AudioManager::Channel* AudioManager::PlaySound(const std::string&, const std::shared_ptr<AudioClip>& clip,
                                               float volume, float pitch) {
  if (!clip) return nullptr;
  // Room is made before the new channel is added, so a positive maxOneShots also holds once this
  // one is counted.
  MakeRoomForOneShot();
  Channel* audio = node().AddComponent<Channel>();
  audio->SetGroupGain(effectsGroup_.Gain());
  audio->SetClip(clip);
  audio->SetVolume(volume);
  audio->SetPitch(pitch);
  audio->Play();
  // The routine destroys the channel when its time is up, so callers must not keep the returned
  // pointer beyond that.
  StartRoutine(OnCompleteSound(audio));
  oneShots_.emplace_back(audio);
  return audio;
}

void AudioManager::SetMusicGroup(VolumeGroup group) {
  musicGroup_ = {std::clamp(group.volume, 0.0f, 1.0f), group.mute};
  ApplyGroups();
}

void AudioManager::SetEffectsGroup(VolumeGroup group) {
  effectsGroup_ = {std::clamp(group.volume, 0.0f, 1.0f), group.mute};
  ApplyGroups();
}

// Brings channels that already exist to the current group gains; effects started later take theirs
// when they are created.
void AudioManager::ApplyGroups() {
  if (Channel* music = curMusicMgr.Get()) music->SetGroupGain(musicGroup_.Gain());
  for (auto& [path, loop] : curLoopSoundList)
    if (Channel* audio = loop.Get()) audio->SetGroupGain(effectsGroup_.Gain());
  for (const Ref<Channel>& shot : oneShots_)
    if (Channel* audio = shot.Get()) audio->SetGroupGain(effectsGroup_.Gain());
}

void AudioManager::SetStreamThreshold(float seconds) { AudioClip::SetStreamAbove(std::max(seconds, 0.0f)); }

// Reads the channel's clip, so it must come after SetClip. A clip exactly at the threshold is not
// streamed.
void AudioManager::StreamIfLong(Channel& channel) {
  channel.SetStreaming(channel.Clip() && channel.Clip()->Length() > StreamThreshold());
}

void AudioManager::MakeRoomForOneShot() {
  // Ended sounds leave dead Refs behind; they are dropped first so that they don't count towards
  // the limit.
  std::erase_if(oneShots_, [](const Ref<Channel>& shot) { return !shot.Get(); });
  if (maxOneShots <= 0) return;
  // New shots are appended at the back, so the front is the oldest. With a limit of 3 and 3
  // sounding, one is stopped, leaving 2 and a place for the next.
  while (oneShots_.size() >= size_t(maxOneShots)) {
    if (Channel* oldest = oneShots_.front().Get()) {
      oldest->Stop();
      oldest->Destroy();
    }
    oneShots_.pop_front();
  }
}

Routine AudioManager::OnCompleteSound(Ref<Channel> audio) {
  // As long as it sounds at its pitch, in game time; at pitch 0 it never ends, so the clip's length.
  Channel* channel = audio.Get();
  float length = channel && channel->Clip() ? channel->Clip()->Length() : 0.0f;
  // A 3 second clip at pitch 1.5 is over after 2 seconds.
  if (channel && channel->Pitch() > 0) length /= channel->Pitch();
  co_await engine::WaitSeconds{length};
  if (Channel* still = audio.Get()) still->Destroy();
}

void AudioManager::PlayLoopSound(const std::string& fullPath, float volume, float pitch) {
  // A path that is already in the list is left alone, and the new volume and pitch are not applied
  // to it.
  if (fullPath.empty() || curLoopSoundList.contains(fullPath)) return;
  ClipLookup found = ClipLookup::Find(fullPath);
  if (!found.clip) return;
  Channel* audio = node().AddComponent<Channel>();
  audio->SetGroupGain(effectsGroup_.Gain());
  audio->SetClip(found.clip);
  StreamIfLong(*audio);
  audio->SetLoop(true);
  audio->SetVolume(volume);
  audio->SetPitch(pitch);
  audio->Play();
  curLoopSoundList[fullPath] = audio;
}

void AudioManager::StopLoopSound(const std::string& fullPath) {
  auto entry = curLoopSoundList.find(fullPath);
  if (entry == curLoopSoundList.end()) return;
  if (Channel* audio = entry->second.Get()) {
    audio->Stop();
    audio->Destroy();
  }
  // The entry goes even when its channel is already gone; otherwise PlayLoopSound would go on
  // ignoring this path.
  curLoopSoundList.erase(entry);
}

void AudioManager::PlayMusic(const std::string& fullPath, float volume, float pitch, bool loop) {
  Channel* music = curMusicMgr.Get();
  if (!music || fullPath.empty()) return;
  // Set ahead of the same-track check, so calling again with the current path still changes
  // volume, pitch and looping.
  music->SetVolume(volume);
  music->SetPitch(pitch);
  music->SetLoop(loop);
  // The same track is not restarted: paused or stopped, it stays so.
  if (curMusicPath == fullPath) return;
  curMusicPath = fullPath;
  music->Stop();
  ClipLookup found = ClipLookup::Find(fullPath);
  if (found.wrongType) {
    Debuger::LogError("音效文件出错: " + fullPath);
    return;
  }
  if (!found.clip) return;
  music->SetClip(found.clip);
  StreamIfLong(*music);
  music->SetVolume(volume);
  music->SetPitch(pitch);
  music->SetLoop(loop);
  music->Play();
}

// time1 is the length of the fade-in and time2 that of the fade-out before it. The clip is looked
// up first, so a missing one leaves the current music playing untouched.
void AudioManager::FadePlayMusic(const std::string& fullPath, float time1, float time2, float volume, float pitch,
                                 bool loop) {
  Channel* music = curMusicMgr.Get();
  if (!music || fullPath.empty()) return;
  ClipLookup found = ClipLookup::Find(fullPath);
  if (!found.clip) return;
  // Without a clip on the channel there is nothing to fade out, so the new track fades in
  // directly.
  if (!music->Clip()) {
    StartFadeIn(*music, fullPath, found.clip, time1, volume, pitch, loop);
    return;
  }
  // Stopped fades leave the volume where they reached; the new fade-out starts from there.
  FadeOut.Stop();
  FadeIn.Stop();
  FadeOut = Running(StartRoutine(FadeMusic(music, time2, 0.0f, [this, fullPath, clip = found.clip, time1, volume, pitch, loop] {
    // The finished fade-out's handle is cleared before the fade-in starts. With a time2 of zero
    // this runs inside StartRoutine, and Running then keeps the stale handle from being stored.
    FadeOut = {};
    if (Channel* channel = curMusicMgr.Get()) StartFadeIn(*channel, fullPath, clip, time1, volume, pitch, loop);
  })));
}

void AudioManager::StartFadeIn(Channel& music, const std::string& fullPath, const std::shared_ptr<AudioClip>& clip,
                               float time1, float volume, float pitch, bool loop) {
  // Changes only now, so during the fade-out the path still names the old track.
  curMusicPath = fullPath;
  music.SetClip(clip);
  StreamIfLong(music);
  // Must come before FadeMusic, which takes the channel's volume at that moment as its starting
  // point.
  music.SetVolume(0.0f);
  music.SetPitch(pitch);
  music.SetLoop(loop);
  music.Play();
  FadeIn = Running(StartRoutine(FadeMusic(&music, time1, volume, [this] { FadeIn = {}; })));
}

Routine AudioManager::FadeMusic(Ref<Channel> channel, float duration, float target, std::function<void()> done) {
  float elapsed = 0.0f;
  const Channel* at = channel.Get();
  const float start = at ? at->Volume() : 0.0f;
  // A fade of no time lands on its target at once: a zero fade-in starts at full volume.
  if (duration <= 0)
    if (Channel* audio = channel.Get()) audio->SetVolume(target);
  while (elapsed < duration) {
    elapsed += engine::Time::deltaTime;
    // Linear from start to target: from 0.8 to 0 over 2 seconds, the volume is 0.6 after 0.5
    // seconds. The min keeps a long last frame from overshooting the target.
    if (Channel* audio = channel.Get()) audio->SetVolume(start + (target - start) * std::min(elapsed / duration, 1.0f));
    co_await engine::NextFrame{};
  }
  // Reached even if the channel has disappeared meanwhile, which is why the callbacks look it up
  // again.
  if (done) done();
}

void AudioManager::PauseMusic() {
  if (Channel* music = curMusicMgr.Get()) music->Pause();
}

void AudioManager::OpenMusic() {
  if (Channel* music = curMusicMgr.Get()) {
    // Resumes a paused track; a stopped one starts again.
    if (music->IsPaused()) music->UnPause();
    else if (!music->IsPlaying()) music->Play();
  }
}

// Leaves curMusicPath as it is, so PlayMusic with the same path won't restart the track, while
// OpenMusic will.
void AudioManager::StopMusic() {
  if (Channel* music = curMusicMgr.Get()) music->Stop();
}

// A fade in progress sets its own volume again on its next step, replacing this one.
void AudioManager::SetMusicVolume(float volume) {
  if (Channel* music = curMusicMgr.Get()) music->SetVolume(volume);
}

}  // namespace sprout
