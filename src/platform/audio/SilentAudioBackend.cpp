/*
 * Keeps the books of a sound device without making a sound: Play stores a voice with its start
 * time and duration and records an event, and whether it is still playing is worked out from the
 * clock when asked. With neither a clock nor an engine the time stays 0.
 */
#include "platform/audio/SilentAudioBackend.h"

#include "platform/engine/Engine.h"

namespace eng {

SilentAudioBackend::SilentAudioBackend(std::function<double()> clock) : clock_(std::move(clock)) {}

double SilentAudioBackend::Now() const {
  if (clock_) return clock_();
  Engine* e = Engine::Current();
  return e ? e->time() : 0.0;
}

// The end is exclusive: a 2 s clip started at 10 is over at exactly 12, and a clip of zero
// duration is over at once.
bool SilentAudioBackend::Alive(const Voice& v) const { return v.loop || Now() < v.start + v.duration; }

int SilentAudioBackend::Play(const AudioClipRef& clip, float volume, bool loop, const std::string& source) {
  if (!clip) return 0;
  // Forget voices that have run out, so a long run does not pile them up.
  for (auto it = voices_.begin(); it != voices_.end();)
    it = Alive(it->second) ? std::next(it) : voices_.erase(it);
  double now = Now();
  int id = nextVoice_++;
  voices_[id] = Voice{clip->name, source, now, clip->duration(), volume, loop};
  events_.push_back(SoundEvent{SoundEvent::Play, clip->name, source, volume, loop, now});
  return id;
}

void SilentAudioBackend::Stop(int voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  const Voice& v = it->second;
  // A voice that already ran out is forgotten without a Stop event.
  if (Alive(v)) events_.push_back(SoundEvent{SoundEvent::Stop, v.clip, v.source, v.volume, v.loop, Now()});
  voices_.erase(it);
}

bool SilentAudioBackend::IsPlaying(int voice) const {
  auto it = voices_.find(voice);
  return it != voices_.end() && Alive(it->second);
}

void SilentAudioBackend::SetVolume(int voice, float volume) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) it->second.volume = volume;
}

}  // namespace eng
