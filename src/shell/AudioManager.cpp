#include "shell/AudioManager.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/RunLong.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"

namespace kel {

AudioManager* AudioManager::instance = nullptr;

void AudioManager::Awake() {
  kept_ = eng::KeepFirstInstance(this, instance);
  if (kept_) MakeSources();
}

// A catalogue filled in after waking still gets its players before the first frame.
void AudioManager::Start() {
  if (kept_) MakeSources();
}

void AudioManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void AudioManager::MakeSources() {
  for (Sound& s : sounds) {
    if (s.source) continue;
    s.source = gameObject()->AddComponent<eng::AudioSource>();
    s.source->clip = s.clip;
    s.source->volume = s.volume;
    s.source->loop = s.loop;
    s.source->pitch = s.pitch;
  }
}

void AudioManager::PlaySound(const std::string& soundName) {
  if (eng::Prefs::GetInt(keys::AUDIO, 1) != 1) return;
  for (Sound& s : sounds) {
    if (s.name == soundName && s.source) {
      s.source->Play();  // restarts one already playing
      return;
    }
  }
}

// Stopping is allowed with sound off: a tick started before the switch must still end.
void AudioManager::StopSound(const std::string& soundName) {
  for (Sound& s : sounds) {
    if (s.name == soundName && s.source && s.source->isPlaying()) {
      s.source->Stop();
      return;
    }
  }
}

void AudioManager::Play(const std::string& soundName) {
  if (instance) instance->PlaySound(soundName);
}

void AudioManager::Stop(const std::string& soundName) {
  if (instance) instance->StopSound(soundName);
}

}  // namespace kel
