#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/engine/Engine.h"

namespace eng {

// The engine's sound service: owns the backend the app chose, knows which object started each
// voice, and stops an object's sounds when it is destroyed. Run-long objects are not destroyed
// by a scene load, so their sounds (a looping tick) carry on across it.
class AudioSystem : public Subsystem {
 public:
  explicit AudioSystem(std::unique_ptr<AudioBackend> backend);

  // The audio system of the current engine, or null.
  static AudioSystem* Current();
  AudioBackend& backend() const { return *backend_; }

  // Starts a clip on behalf of `owner` (whose name the record carries); 0 if nothing started.
  int Play(const AudioClipRef& clip, float volume, bool loop, const GameObject* owner);
  void Stop(int voice);
  bool IsPlaying(int voice) const;
  void SetVolume(int voice, float volume);
  // How many voices of that clip name are sounding now.
  int PlayingCount(const std::string& clipName) const;

  // Every start and stop the backend recorded (empty for one that records nothing).
  const std::vector<SoundEvent>& Events() const { return backend_->Events(); }
  // Names of the clips started since the last call, oldest first.
  std::vector<std::string> TakePlayedNames();

  void OnObjectDestroyed(GameObject* obj) override;
  void OnFrameEnd() override;

 private:
  struct Voice {
    int id;
    const GameObject* owner;  // compared only, never followed
    std::string clip;
  };
  std::unique_ptr<AudioBackend> backend_;
  std::vector<Voice> voices_;
  size_t taken_ = 0;
};

}  // namespace eng
