#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

// A sound held in memory: mono 16-bit PCM at 44100 Hz.
struct AudioClip {
  static constexpr int kSampleRate = 44100;

  std::string name;
  std::vector<int16_t> samples;

  double duration() const { return static_cast<double>(samples.size()) / kSampleRate; }
  // A cheap hash of the samples: tells two clips apart without comparing them.
  uint64_t Fingerprint() const;
  // The clip resampled so that it plays at `pitch` times its speed (and pitch), keeping the name.
  // The mixer cannot change pitch, so it is baked in here.
  AudioClip AtPitch(float pitch) const;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace eng
