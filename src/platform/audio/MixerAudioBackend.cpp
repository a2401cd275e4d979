/*
 * Opens the SDL mixer, turns clips into chunks in the device's format and plays each on a free
 * channel. Play first drops chunks that are no longer needed, then finds or builds the chunk,
 * picks a channel, starts it and writes a new voice id into channelVoice_. The other calls look
 * the id up there, so a voice whose channel has since been reused is simply not found. The cache
 * owns both the sample buffers and the chunks that point into them.
 */
#include "platform/audio/MixerAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/SilentAudioBackend.h"
#include "platform/engine/Log.h"

namespace eng {

namespace {
constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;
}  // namespace

std::unique_ptr<AudioBackend> MixerAudioBackend::OpenOrSilent() {
  // Remembers whether this call started SDL's audio, because only then may it be shut down again,
  // here on failure or later in the destructor.
  bool ownsSdlAudio = false;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warn("Audio: no sound device (", SDL_GetError(), "); playing silently");
      return std::make_unique<SilentAudioBackend>();
    }
    ownsSdlAudio = true;
  }
  if (Mix_OpenAudio(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
    Log::Warn("Audio: the mixer would not open (", Mix_GetError(), "); playing silently");
    if (ownsSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentAudioBackend>();
  }
  // The device may have settled on another rate, format or channel count than was asked for, and
  // ChunkFor has to convert to the real ones.
  int freq = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  Log::Info("Audio: mixer open at ", freq, " Hz, ", channels, " channels");
  return std::unique_ptr<AudioBackend>(new MixerAudioBackend(ownsSdlAudio, freq, format, channels));
}

MixerAudioBackend::MixerAudioBackend(bool ownsSdlAudio, int freq, unsigned short format, int channels)
    : ownsSdlAudio_(ownsSdlAudio), freq_(freq), format_(format), channels_(channels) {
  channelVoice_.assign(static_cast<size_t>(Mix_AllocateChannels(kFirstChannels)), 0);
}

MixerAudioBackend::~MixerAudioBackend() {
  // The order matters: channels stop reading before their chunks are freed, and the chunks are
  // freed while the mixer is still open.
  Mix_HaltChannel(-1);
  for (auto& [key, c] : chunks_) Mix_FreeChunk(c.chunk);
  chunks_.clear();
  Mix_CloseAudio();
  if (ownsSdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudioBackend::ChunkFor(const AudioClipRef& clip) {
  auto it = chunks_.find(clip.get());
  if (it != chunks_.end()) return it->second.chunk;

  // Mix_QuickLoad_RAW takes the device's own format, so convert the mono 44.1 kHz clip first.
  SDL_AudioCVT cvt;
  int need = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, AudioClip::kSampleRate, format_,
                               static_cast<Uint8>(channels_), freq_);
  if (need < 0) {
    Log::Error("Audio: cannot convert '", clip->name, "' for the device: ", SDL_GetError());
    return nullptr;
  }
  Chunk c;
  c.clip = clip;
  auto bytes = static_cast<int>(clip->samples.size() * sizeof(int16_t));
  // SDL converts in place, so the buffer needs room for len_mult times the input. One second of
  // mono 16-bit sound at 44.1 kHz is 88200 bytes; with a len_mult of 2 the buffer gets 176400.
  c.pcm.resize(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(c.pcm.data(), clip->samples.data(), static_cast<size_t>(bytes));
  int len = bytes;
  if (need > 0) {
    cvt.buf = c.pcm.data();
    cvt.len = bytes;
    if (SDL_ConvertAudio(&cvt) != 0) {
      Log::Error("Audio: cannot convert '", clip->name, "' for the device: ", SDL_GetError());
      return nullptr;
    }
    len = cvt.len_cvt;
  }
  // The chunk points at c.pcm and does not copy it, so that buffer must outlive the chunk and must
  // not be resized.
  c.chunk = Mix_QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(len));
  if (!c.chunk) {
    Log::Error("Audio: cannot load '", clip->name, "': ", Mix_GetError());
    return nullptr;
  }
  Mix_Chunk* raw = c.chunk;
  // Moving the vector keeps its heap buffer in place, so the chunk's pointer into it stays good.
  chunks_.emplace(clip.get(), std::move(c));
  return raw;
}

// A clip nobody else holds any more can only be heard if a channel is still playing it.
void MixerAudioBackend::DropUnusedChunks() {
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    // The cache itself holds one reference, so a count above 1 means that somebody else still has
    // the clip.
    bool inUse = it->second.clip.use_count() > 1;
    for (int ch = 0; ch < static_cast<int>(channelVoice_.size()) && !inUse; ++ch)
      inUse = Mix_Playing(ch) && Mix_GetChunk(ch) == it->second.chunk;
    if (inUse) {
      ++it;
      continue;
    }
    Mix_FreeChunk(it->second.chunk);
    it = chunks_.erase(it);
  }
}

int MixerAudioBackend::FreeChannel() {
  for (int ch = 0; ch < static_cast<int>(channelVoice_.size()); ++ch)
    if (!Mix_Playing(ch)) return ch;
  int have = static_cast<int>(channelVoice_.size());
  if (have >= kMaxChannels) return -1;
  // Grows from 32 to 64, 128 and at last 256 channels. The old count is also the index of the
  // first new channel, which is idle.
  int now = Mix_AllocateChannels(std::min(kMaxChannels, have * 2));
  channelVoice_.resize(static_cast<size_t>(now), 0);
  return now > have ? have : -1;
}

int MixerAudioBackend::Play(const AudioClipRef& clip, float volume, bool loop, const std::string&) {
  if (!clip || clip->samples.empty()) return 0;
  DropUnusedChunks();
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return 0;
  int ch = FreeChannel();
  if (ch < 0) {
    Log::Warn("Audio: every channel is busy; '", clip->name, "' is dropped");
    return 0;
  }
  // Set the volume before starting, so the first samples are not heard at the last one's.
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
    Log::Warn("Audio: cannot play '", clip->name, "': ", Mix_GetError());
    return 0;
  }
  // Ids count up from 1, which leaves 0 to mean that nothing started.
  int voice = nextVoice_++;
  channelVoice_[static_cast<size_t>(ch)] = voice;
  return voice;
}

int MixerAudioBackend::ChannelOf(int voice) const {
  if (voice <= 0) return -1;
  for (int ch = 0; ch < static_cast<int>(channelVoice_.size()); ++ch)
    if (channelVoice_[static_cast<size_t>(ch)] == voice) return ch;
  return -1;
}

void MixerAudioBackend::Stop(int voice) {
  int ch = ChannelOf(voice);
  if (ch >= 0 && Mix_Playing(ch)) Mix_HaltChannel(ch);
}

bool MixerAudioBackend::IsPlaying(int voice) const {
  // A finished voice keeps its entry until its channel is reused, so the channel must also be
  // asked whether it is still sounding.
  int ch = ChannelOf(voice);
  return ch >= 0 && Mix_Playing(ch) != 0;
}

void MixerAudioBackend::SetVolume(int voice, float volume) {
  int ch = ChannelOf(voice);
  if (ch >= 0) Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

}  // namespace eng
