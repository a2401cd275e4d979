/*
 * Plays one main voice and separate one-shots through the engine's AudioSystem, resampling clips
 * for the pitch on the way. Play, Stop and Update share voice_; one-shots keep no handle, so Stop
 * and later volume changes do not reach them.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>

#include "platform/audio/AudioSystem.h"
#include "platform/engine/Engine.h"

namespace eng {

namespace {
AudioSystem* SystemOf(const Component& c) { return c.gameObject() ? c.engine().Get<AudioSystem>() : nullptr; }
}  // namespace

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  // A volume changed while playing is heard at once.
  if (voice_ && volume != appliedVolume_) {
    if (auto* a = SystemOf(*this)) a->SetVolume(voice_, volume);
    appliedVolume_ = volume;
  }
}

AudioClipRef AudioSource::AtPitch(const AudioClipRef& original) {
  if (!original || pitch == 1.f) return original;
  // Copies whose original is gone are dropped; the cache itself does not keep originals alive.
  baked_.erase(std::remove_if(baked_.begin(), baked_.end(), [](const Baked& b) { return b.from.expired(); }),
               baked_.end());
  for (const Baked& b : baked_)
    if (b.pitch == pitch && b.from.lock() == original) return b.clip;
  auto clipAtPitch = std::make_shared<const AudioClip>(original->AtPitch(pitch));
  baked_.push_back(Baked{original, pitch, clipAtPitch});
  return clipAtPitch;
}

void AudioSource::Play() {
  AudioSystem* a = SystemOf(*this);
  if (!a) return;
  // Playing again cuts off the main voice, as only one handle is kept.
  if (voice_) a->Stop(voice_);
  voice_ = a->Play(AtPitch(clip), volume, loop, gameObject());
  // Recorded so that Update sends the volume only after a later change.
  appliedVolume_ = volume;
}

void AudioSource::Stop() {
  AudioSystem* a = SystemOf(*this);
  if (a && voice_) a->Stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const {
  AudioSystem* a = SystemOf(*this);
  return a && a->IsPlaying(voice_);
}

void AudioSource::PlayOneShot(const AudioClipRef& shot, float volumeScale) {
  if (AudioSystem* a = SystemOf(*this)) a->Play(AtPitch(shot), volume * volumeScale, false, gameObject());
}

}  // namespace eng
