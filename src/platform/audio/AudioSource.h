#pragma once
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"

namespace eng {

// Plays a clip on its object through the engine's AudioSystem (silent when there is none).
class AudioSource : public Component {
 public:
  AudioClipRef clip;
  float volume = 1;
  bool loop = false;
  float pitch = 1;  // baked into a resampled copy of the clip, made once per clip and pitch
  bool playOnAwake = false;

  void Awake() override;
  void Update() override;

  // Starts the clip from the beginning; one already playing is restarted, never doubled.
  void Play();
  void Stop();
  bool isPlaying() const;
  // Plays another clip over whatever this source is playing (several may overlap); it is not
  // stopped by Stop and does not loop.
  void PlayOneShot(const AudioClipRef& shot, float volumeScale = 1);

 private:
  AudioClipRef AtPitch(const AudioClipRef& original);

  struct Baked {
    std::weak_ptr<const AudioClip> from;
    float pitch;
    AudioClipRef clip;
  };
  std::vector<Baked> baked_;
  int voice_ = 0;
  float appliedVolume_ = 1;
};

}  // namespace eng
