/*
 * Passes play, stop and volume calls on to the backend and keeps a list of the voices it started,
 * with the owner and clip name of each. Voice ids come from the backend: 0 means nothing started,
 * and ids of 0 or less are ignored. Stop and the end of a frame trim the list, so in between it
 * may hold finished voices, and counting asks the backend about each.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>

#include "platform/audio/SilentAudioBackend.h"

namespace eng {

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) backend_ = std::make_unique<SilentAudioBackend>();
}

AudioSystem* AudioSystem::Current() {
  Engine* e = Engine::Current();
  return e ? e->Get<AudioSystem>() : nullptr;
}

int AudioSystem::Play(const AudioClipRef& clip, float volume, bool loop, const GameObject* owner) {
  // An empty looping chunk would spin the mixer; there is nothing to hear anyway.
  if (!clip || clip->samples.empty()) return 0;
  int id = backend_->Play(clip, std::clamp(volume, 0.f, 1.f), loop, owner ? owner->name : std::string());
  if (id) voices_.push_back(Voice{id, owner, clip->name});
  return id;
}

void AudioSystem::Stop(int voice) {
  if (voice <= 0) return;
  backend_->Stop(voice);
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
                voices_.end());
}

bool AudioSystem::IsPlaying(int voice) const { return voice > 0 && backend_->IsPlaying(voice); }

void AudioSystem::SetVolume(int voice, float volume) {
  if (voice > 0) backend_->SetVolume(voice, std::clamp(volume, 0.f, 1.f));
}

int AudioSystem::PlayingCount(const std::string& clipName) const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) {
    return v.clip == clipName && backend_->IsPlaying(v.id);
  }));
}

std::vector<std::string> AudioSystem::TakePlayedNames() {
  // taken_ is a cursor into the backend's event list, which must only grow: with 5 events and
  // taken_ at 3, just events 3 and 4 are looked at.
  const auto& events = backend_->Events();
  std::vector<std::string> out;
  for (; taken_ < events.size(); ++taken_)
    if (events[taken_].kind == SoundEvent::Play) out.push_back(events[taken_].clip);
  return out;
}

void AudioSystem::OnObjectDestroyed(GameObject* obj) {
  // The ids are collected first because Stop erases from voices_, which would invalidate the
  // iterators of a loop over it.
  std::vector<int> doomed;
  for (const Voice& v : voices_)
    if (v.owner == obj) doomed.push_back(v.id);
  for (int id : doomed) Stop(id);
}

void AudioSystem::OnFrameEnd() {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [&](const Voice& v) { return !backend_->IsPlaying(v.id); }),
                voices_.end());
}

}  // namespace eng
