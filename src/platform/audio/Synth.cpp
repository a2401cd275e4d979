/*
 * Render turns a recipe into 16-bit samples in three passes. It sizes a float buffer, lets
 * RenderOne add each note or transposed copy into it, then scales the sum to the wanted loudness
 * and rounds it. Since notes are added together, the buffer may go beyond full scale until that
 * last scaling. Within a note, each sample passes from the oscillator through the low-pass and
 * high-pass filters to gain, envelope and edge fade.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSr = static_cast<float>(AudioClip::kSampleRate);
// Every note ends on a short fade so a cut-off waveform never clicks.
constexpr float kEdgeFade = 0.003f;

// Phase counts cycles, not radians, and only its fraction is used. Noise ignores the phase and
// steps the caller's generator state once per sample.
float Oscillator(Wave w, double phase, uint32_t& noise) {
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine:
      return static_cast<float>(std::sin(2 * kPi * p));
    case Wave::Square:
      return p < 0.5 ? 1.f : -1.f;
    case Wave::Triangle:
      // Rises from -1 at p = 0 through 0 at 0.25 to 1 at 0.5, then falls back the same way.
      return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    case Wave::Saw:
      return static_cast<float>(2 * p - 1);
    case Wave::Noise:
      noise ^= noise << 13;  // xorshift32: fixed seed, so clips are reproducible
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<float>(noise) / 2147483648.f - 1.f;
  }
  return 0;
}

// Share of the remaining distance a one-pole filter covers per sample. At 44.1 kHz a 1000 Hz
// cutoff gives about 0.13; higher cutoffs come closer to 1.
float OnePoleCoeff(float cutoff) { return 1.f - std::exp(-2.f * static_cast<float>(kPi) * cutoff / kSr); }

void RenderOne(const Note& n, float freq, float start, uint32_t seed, std::vector<float>& mix) {
  if (n.length <= 0) return;
  auto first = static_cast<size_t>(std::max(0.f, start) * kSr);
  auto count = static_cast<size_t>(n.length * kSr);
  // A note that runs past the end of the buffer is cut there, and one that starts beyond it adds
  // nothing.
  if (first + count > mix.size()) count = first < mix.size() ? mix.size() - first : 0;
  // A transposed copy sweeps over the same interval as the note it copies.
  float endFreq = (n.freqEnd > 0 && n.freq > 0) ? n.freqEnd * (freq / n.freq) : freq;
  double phase = 0;
  // Xorshift never leaves zero, so a zero seed is replaced.
  uint32_t noise = seed ? seed : 0x9e3779b9u;
  float lp1 = 0, lp2 = 0, hp = 0;
  float hpA = n.highPass > 0 ? OnePoleCoeff(n.highPass) : 0;
  float lpA = n.lowPass > 0 ? OnePoleCoeff(std::min(n.lowPass, kSr * 0.45f)) : 0;
  // Sweeps are exponential, so they advance by a constant factor per sample.
  double f = freq;
  // From 440 to 880 Hz over 4410 samples the factor is 2^(1/4410), about 1.000157, so halfway
  // through the pitch is near 622 Hz.
  double fStep = freq > 0 && endFreq > 0
                     ? std::pow(static_cast<double>(endFreq) / freq, 1.0 / std::max<size_t>(count, 1))
                     : 1;
  bool sweepFilter = n.lowPass > 0 && n.lowPassEnd > 0;
  double cut = n.lowPass;
  double cutStep =
      sweepFilter ? std::pow(static_cast<double>(n.lowPassEnd) / n.lowPass, 1.0 / std::max<size_t>(count, 1))
                  : 1;
  for (size_t i = 0; i < count; ++i) {
    float t = static_cast<float>(i) / kSr;
    float x = Oscillator(n.wave, phase, noise);
    phase += f / kSr;
    f *= fStep;
    if (n.lowPass > 0) {
      // Recomputing the coefficient every few samples is inaudible and saves most of the cost.
      if (sweepFilter && i % 16 == 0) lpA = OnePoleCoeff(std::min(static_cast<float>(cut), kSr * 0.45f));
      cut *= cutStep;
      lp1 += lpA * (x - lp1);
      lp2 += lpA * (lp1 - lp2);
      x = lp2;
    }
    if (hpA > 0) {
      // hp follows the low part of the signal, and subtracting it leaves the high part.
      hp += hpA * (x - hp);
      x -= hp;
    }
    float edge = std::min(1.f, (n.length - t) / kEdgeFade);
    mix[first + i] += x * n.gain * n.env.Level(t, n.length) * edge;
  }
}

}  // namespace

// The release multiplies whatever level the note has reached, so a note too short to finish its
// decay still fades to zero. With the default values and a length of 0.1 s, t = 0.03 gives 0.85,
// and t = 0.08 gives 0.7 * 0.02 / 0.05 = 0.28.
float Envelope::Level(float t, float length) const {
  if (t < 0 || t >= length) return 0;
  float level;
  if (attack > 0 && t < attack) {
    level = t / attack;
  } else {
    float after = t - attack;
    if (kind == Exponential) {
      level = decay > 0 ? std::exp(-after / decay) : 1.f;
    } else if (decay > 0 && after < decay) {
      level = 1.f - (1.f - sustain) * (after / decay);
    } else {
      level = sustain;
    }
  }
  float left = length - t;
  if (release > 0 && left < release) level *= left / release;
  return level;
}

float Transpose(float freq, float semitones) { return freq * std::pow(2.f, semitones / 12.f); }

AudioClip Render(const std::string& name, const Recipe& recipe) {
  float end = recipe.length;
  if (end <= 0) {
    for (const Note& n : recipe.notes) {
      // A staggered note ends with its last copy: three steps, 0.1 s apart and 0.2 s long, end 0.4
      // s after the start.
      size_t copies = std::max<size_t>(1, n.steps.size());
      end = std::max(end, n.start + n.stagger * static_cast<float>(copies - 1) + n.length);
    }
  }
  std::vector<float> mix(static_cast<size_t>(std::max(0.f, end) * kSr), 0.f);
  uint32_t seed = 1;
  for (const Note& n : recipe.notes) {
    if (n.steps.empty()) {
      // The counter moves on for each copy, so layered noises differ from one another yet come out
      // the same on every render.
      RenderOne(n, n.freq, n.start, seed++ * 2654435761u, mix);
      continue;
    }
    for (size_t k = 0; k < n.steps.size(); ++k)
      RenderOne(n, Transpose(n.freq, n.steps[k]), n.start + n.stagger * static_cast<float>(k),
                seed++ * 2654435761u, mix);
  }

  double sumSq = 0;
  float top = 0;
  for (float s : mix) {
    sumSq += static_cast<double>(s) * s;
    top = std::max(top, std::fabs(s));
  }
  // Loudness sets the gain unless the peak would pass its ceiling. With an RMS of 0.1, a top of
  // 0.5 and the default targets, the gain of 2 would give a peak of 1.0, so it becomes 0.95 / 0.5
  // = 1.9. A silent mix keeps gain 0, which avoids dividing by zero.
  float gain = 0;
  if (!mix.empty() && top > 0) {
    auto rms = static_cast<float>(std::sqrt(sumSq / static_cast<double>(mix.size())));
    gain = recipe.loudness / rms;
    if (top * gain > recipe.peak) gain = recipe.peak / top;
  }

  AudioClip clip;
  clip.name = name;
  clip.samples.resize(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    float v = std::clamp(mix[i] * gain, -1.f, 1.f);
    clip.samples[i] = static_cast<int16_t>(std::lround(v * 32767.f));
  }
  return clip;
}

}  // namespace eng::synth
