#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/audio/AudioBackend.h"

struct Mix_Chunk;

namespace eng {

// Sounds on the device through SDL2_mixer, one mixer channel per playing voice. Clips are
// converted once to the device's format and kept as chunks over buffers this object owns.
// Only one may be open at a time (the mixer is process-wide).
class MixerAudioBackend : public AudioBackend {
 public:
  // The mixer on the default device, or the silent backend (with a log line) when it won't open.
  static std::unique_ptr<AudioBackend> OpenOrSilent();
  ~MixerAudioBackend() override;
  MixerAudioBackend(const MixerAudioBackend&) = delete;
  MixerAudioBackend& operator=(const MixerAudioBackend&) = delete;

  int Play(const AudioClipRef& clip, float volume, bool loop, const std::string& source) override;
  void Stop(int voice) override;
  bool IsPlaying(int voice) const override;
  void SetVolume(int voice, float volume) override;

 private:
  struct Chunk {
    AudioClipRef clip;  // held so the key's address is never reused while cached
    std::vector<unsigned char> pcm;
    Mix_Chunk* chunk = nullptr;
  };
  MixerAudioBackend(bool ownsSdlAudio, int freq, unsigned short format, int channels);
  Mix_Chunk* ChunkFor(const AudioClipRef& clip);
  void DropUnusedChunks();
  int FreeChannel();
  int ChannelOf(int voice) const;

  bool ownsSdlAudio_;
  int freq_;
  unsigned short format_;
  int channels_;
  std::map<const AudioClip*, Chunk> chunks_;
  std::vector<int> channelVoice_;  // the voice each mixer channel last started
  int nextVoice_ = 1;
};

}  // namespace eng
