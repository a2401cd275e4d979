#pragma once
#include <functional>
#include <map>

#include "platform/audio/AudioBackend.h"

namespace eng {

// Plays nothing and records everything, for headless runs and tests. A clip counts as playing
// for its duration of game time, a looping one until it is stopped.
class SilentAudioBackend : public AudioBackend {
 public:
  // `clock` gives the time now; by default the current engine's game time.
  explicit SilentAudioBackend(std::function<double()> clock = {});

  int Play(const AudioClipRef& clip, float volume, bool loop, const std::string& source) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetVolume(int voice, float volume) override;
  const std::vector<SoundEvent>& Events() const override { return events_; }

 private:
  struct Voice {
    std::string clip;
    std::string source;
    double start;
    double duration;
    float volume;
    bool loop;
  };
  double Now() const;
  bool Alive(const Voice& v) const;

  std::function<double()> clock_;
  std::map<int, Voice> voices_;
  std::vector<SoundEvent> events_;
  int nextVoice_ = 1;
};

}  // namespace eng
