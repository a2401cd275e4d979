#pragma once
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace eng {

// One start or stop of a sound, as the recording backend saw it.
struct SoundEvent {
  enum Kind { Play, Stop } kind;
  std::string clip;
  std::string source;  // the name of the object that played it
  float volume;
  bool loop;
  double time;  // game time
};

// Where sounds go: the mixer on a device, or nowhere (headless). A started sound is a voice,
// named by a number that is never reused; 0 means nothing started.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int Play(const AudioClipRef& clip, float volume, bool loop, const std::string& source) = 0;
  virtual void Stop(int voice) = 0;
  virtual bool IsPlaying(int voice) const = 0;
  virtual void SetVolume(int voice, float volume) = 0;
  // What was started and stopped, oldest first; empty for a backend that keeps no record.
  virtual const std::vector<SoundEvent>& Events() const;
};

}  // namespace eng
