#pragma once
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

// Builds clips from a recipe: notes of simple oscillators, each with an envelope, a pitch sweep
// and filters, layered or sequenced in time, then normalised to a loudness. Recipes are plain data
// so that a game can keep its sounds in one table.
namespace eng::synth {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Envelope {
  enum Kind { Adsr, Exponential };
  Kind kind = Adsr;
  float attack = 0.005f;  // s, linear rise
  float decay = 0.05f;    // s: ADSR decay time, or the exponential's time constant
  float sustain = 0.7f;   // ADSR level held after the decay
  float release = 0.05f;  // s, linear fade at the end of the note

  // Level at t seconds into a note of the given length.
  float Level(float t, float length) const;
};

struct Note {
  Wave wave = Wave::Sine;
  float freq = 440;     // Hz at the start of the note
  float freqEnd = 0;    // Hz at its end (exponential sweep); 0 keeps freq
  float start = 0;      // s from the start of the clip
  float length = 0.1f;  // s
  float gain = 1;
  Envelope env = {};
  float lowPass = 0;     // Hz (two one-pole stages); 0 = off
  float lowPassEnd = 0;  // Hz at the end of the note (a sweeping filter); 0 keeps lowPass
  float highPass = 0;    // Hz; 0 = off
  // Semitone offsets from freq: one copy of the note per step, all at once (a chord) or each
  // `stagger` seconds after the last (an arpeggio). Empty: the note alone.
  std::vector<float> steps = {};
  float stagger = 0;
};

struct Recipe {
  std::vector<Note> notes = {};
  float length = 0;       // s; 0 ends with the last note (a loop sets its period here)
  float loudness = 0.2f;  // target RMS, as a fraction of full scale
  float peak = 0.95f;     // ceiling of the loudest sample after normalising
};

// Renders a recipe into a named clip. Deterministic: the same recipe gives the same samples.
AudioClip Render(const std::string& name, const Recipe& recipe);

// Frequency of a note `semitones` above (or below) `freq`.
float Transpose(float freq, float semitones);

}  // namespace eng::synth
