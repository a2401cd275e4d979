/*
 * Describes the game's sounds as synthesis recipes and turns them into audio clips on demand. Two
 * constant tables hold the data: one fills the AudioManager's list, the other serves board objects
 * that ask for a clip by name. Both go through ClipOf, which renders a recipe once and then
 * returns the shared clip from a cache keyed by the sound's name. MakeAudioManager joins these
 * parts for a scene: it creates the manager, fills its list and only then lets the build finish.
 */
#include "scenes/SoundRecipes.h"

#include <map>

#include "platform/engine/Engine.h"
#include "shell/AudioManager.h"

namespace kel {

namespace {

using eng::synth::Envelope;
using eng::synth::Note;
using eng::synth::Recipe;
using W = eng::synth::Wave;

// Envelope shorthands for the table below.
Envelope Pluck(float attack, float tau) { return {Envelope::Exponential, attack, tau, 0, 0.01f}; }
// The order is attack time, decay time, sustain level, release time: sustain is a level, the other
// three are seconds. Held(0.01f, 0.05f, 0.8f, 0.04f) rises in 10 ms, falls to 0.8 of the peak over
// 50 ms and fades in 40 ms. It suits tones that should keep sounding for their length, where Pluck
// starts dying away right after its attack.
Envelope Held(float attack, float decay, float sustain, float release) {
  return {Envelope::Adsr, attack, decay, sustain, release};
}

// Pitches in Hz.
constexpr float C3 = 130.81f, G4 = 392.00f, C5 = 523.25f, G5 = 783.99f, A5 = 880.00f, B5 = 987.77f,
                C6 = 1046.50f, E6 = 1318.51f, G6 = 1567.98f, C7 = 2093.00f;
// A bell's strongest overtone sits at about 2.76 times its fundamental.
constexpr float kBell = 2.76f;

// Steps are semitones from the note's pitch and stagger is the delay between them. In PLAY_WIN,
// {0, 4, 7} with a stagger of 0.14 starts tones at 0, 0.14 and 0.28 s, and the chord follows at
// 0.42 s, exactly where a fourth tone would fall. GAME_OVER does the same with 3 * 0.2 = 0.6 s.
// Change a stagger and the later start values have to move with it. Fields are named in their
// declaration order, which C++ requires, and a field left out keeps its default.
const std::vector<SoundRecipe>& Catalogue() {
  static const std::vector<SoundRecipe> table = {
      {AudioManager::PLAY_CLICK, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.freq = 2200, .freqEnd = 1400, .length = 0.035f, .env = Pluck(0.001f, 0.008f)},
                        Note{.wave = W::Noise,
                             .length = 0.012f,
                             .gain = 0.4f,
                             .env = Pluck(0.0005f, 0.003f),
                             .highPass = 3000}},
              .loudness = 0.12f}},
      // Tick-tock once a second while a room is searched for; the clip is exactly one period.
      {AudioManager::PLAY_TICK, 0.6f, true, 1.f,
       Recipe{.notes = {Note{.wave = W::Triangle,
                             .freq = 1500,
                             .freqEnd = 1100,
                             .length = 0.05f,
                             .env = Pluck(0.001f, 0.012f)},
                        Note{.wave = W::Noise,
                             .length = 0.015f,
                             .gain = 0.3f,
                             .env = Pluck(0.0005f, 0.004f),
                             .highPass = 2500},
                        Note{.wave = W::Triangle,
                             .freq = 1100,
                             .freqEnd = 850,
                             .start = 0.5f,
                             .length = 0.05f,
                             .gain = 0.8f,
                             .env = Pluck(0.001f, 0.012f)},
                        Note{.wave = W::Noise,
                             .start = 0.5f,
                             .length = 0.015f,
                             .gain = 0.25f,
                             .env = Pluck(0.0005f, 0.004f),
                             .highPass = 2500}},
              .length = 1.0f,
              .loudness = 0.05f}},
      {AudioManager::PLAY_COIN_COLLECT, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Square,
                             .freq = B5,
                             .length = 0.09f,
                             .gain = 0.5f,
                             .env = Held(0.002f, 0.05f, 0.6f, 0.02f),
                             .lowPass = 5000},
                        Note{.wave = W::Square,
                             .freq = E6,
                             .start = 0.08f,
                             .length = 0.35f,
                             .gain = 0.5f,
                             .env = Pluck(0.002f, 0.12f),
                             .lowPass = 5000},
                        Note{.freq = 2 * E6,
                             .start = 0.08f,
                             .length = 0.3f,
                             .gain = 0.25f,
                             .env = Pluck(0.001f, 0.08f),
                             .steps = {0, 5, 12},
                             .stagger = 0.04f}}}},
      // Rising arpeggio into a held major chord.
      {AudioManager::PLAY_WIN, 0.9f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Saw,
                             .freq = C5,
                             .length = 0.16f,
                             .gain = 0.6f,
                             .env = Held(0.01f, 0.05f, 0.8f, 0.04f),
                             .lowPass = 3000,
                             .steps = {0, 4, 7},
                             .stagger = 0.14f},
                        Note{.wave = W::Saw,
                             .freq = C5,
                             .start = 0.42f,
                             .length = 0.75f,
                             .gain = 0.45f,
                             .env = Held(0.01f, 0.2f, 0.6f, 0.3f),
                             .lowPass = 2600,
                             .lowPassEnd = 1200,
                             .steps = {0, 4, 7, 12}},
                        Note{.freq = C6,
                             .start = 0.42f,
                             .length = 0.75f,
                             .gain = 0.3f,
                             .env = Pluck(0.005f, 0.3f),
                             .steps = {0, 12}}}}},
      // Falling minor line onto a dark low chord.
      {AudioManager::GAME_OVER, 0.9f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Triangle,
                             .freq = G4,
                             .length = 0.22f,
                             .gain = 0.8f,
                             .env = Held(0.005f, 0.08f, 0.7f, 0.05f),
                             .steps = {0, -4, -7},
                             .stagger = 0.2f},
                        Note{.wave = W::Saw,
                             .freq = C3,
                             .start = 0.6f,
                             .length = 0.7f,
                             .gain = 0.5f,
                             .env = Held(0.01f, 0.3f, 0.5f, 0.35f),
                             .lowPass = 900,
                             .lowPassEnd = 300,
                             .steps = {0, 3, 7}},
                        Note{.freq = C3,
                             .freqEnd = 120,
                             .start = 0.6f,
                             .length = 0.7f,
                             .gain = 0.4f,
                             .env = Pluck(0.01f, 0.35f)}}}},
      {AudioManager::PLAY_CHAT, 0.7f, false, 1.f,
       Recipe{
           .notes =
               {Note{.freq = 700, .freqEnd = 1200, .length = 0.09f, .env = Held(0.004f, 0.03f, 0.6f, 0.03f)},
                Note{.freq = 1200,
                     .start = 0.08f,
                     .length = 0.06f,
                     .gain = 0.6f,
                     .env = Pluck(0.002f, 0.03f)}}}},
      // Two bell strokes, a fifth apart.
      {AudioManager::PLAY_PLAYER_TURN, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.freq = A5, .length = 0.5f, .env = Pluck(0.002f, 0.18f)},
                        Note{.freq = A5 * kBell, .length = 0.25f, .gain = 0.3f, .env = Pluck(0.001f, 0.06f)},
                        Note{.freq = E6, .start = 0.12f, .length = 0.6f, .env = Pluck(0.002f, 0.22f)},
                        Note{.freq = E6 * kBell,
                             .start = 0.12f,
                             .length = 0.3f,
                             .gain = 0.3f,
                             .env = Pluck(0.001f, 0.07f)}}}},
      {AudioManager::PLAY_PLAYER_JOINED, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Triangle,
                             .freq = C5,
                             .length = 0.16f,
                             .env = Held(0.01f, 0.05f, 0.7f, 0.05f),
                             .steps = {0, 7, 12},
                             .stagger = 0.12f}}}},
      {AudioManager::PLAYER_LEFT, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Triangle,
                             .freq = G5,
                             .length = 0.18f,
                             .env = Held(0.01f, 0.06f, 0.6f, 0.06f),
                             .lowPass = 2000,
                             .steps = {0, -5, -12},
                             .stagger = 0.14f}}}},
      // Two low, rough pulses.
      {AudioManager::PLAY_FOUL, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Square,
                             .freq = 110,
                             .length = 0.18f,
                             .gain = 0.6f,
                             .env = Held(0.005f, 0.05f, 0.8f, 0.04f),
                             .lowPass = 1500,
                             .steps = {0, 0},
                             .stagger = 0.22f},
                        Note{.wave = W::Saw,
                             .freq = 116.5f,
                             .length = 0.18f,
                             .gain = 0.5f,
                             .env = Held(0.005f, 0.05f, 0.8f, 0.04f),
                             .lowPass = 1500,
                             .steps = {0, 0},
                             .stagger = 0.22f}}}},
      {AudioManager::PLAY_POINT_SCORED, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.freq = G6, .length = 0.6f, .env = Pluck(0.002f, 0.2f)},
                        Note{.freq = 2 * G6, .length = 0.4f, .gain = 0.35f, .env = Pluck(0.001f, 0.1f)},
                        Note{.wave = W::Triangle,
                             .freq = G6 / 2,
                             .length = 0.3f,
                             .gain = 0.3f,
                             .env = Pluck(0.002f, 0.08f)}}}},
      // Filtered noise swelling open: a piece pushed across the board.
      {AudioManager::PLAY_STRIKER_DRAG, 0.6f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Noise,
                             .length = 0.35f,
                             .env = Held(0.12f, 0.1f, 0.6f, 0.15f),
                             .lowPass = 500,
                             .lowPassEnd = 3500,
                             .highPass = 200}}}},
      {AudioManager::PLAY_GEM_AQUIRED, 0.8f, false, 1.f,
       Recipe{.notes = {Note{.freq = C7,
                             .length = 0.18f,
                             .gain = 0.8f,
                             .env = Pluck(0.001f, 0.05f),
                             .steps = {0, 4, 7, 12, 16},
                             .stagger = 0.05f},
                        Note{.wave = W::Triangle,
                             .freq = C6,
                             .length = 0.5f,
                             .gain = 0.3f,
                             .env = Pluck(0.005f, 0.2f),
                             .steps = {0, 7}},
                        Note{.wave = W::Noise,
                             .length = 0.35f,
                             .gain = 0.15f,
                             .env = Pluck(0.002f, 0.1f),
                             .highPass = 7000}}}},
  };
  // Several entries rely on small numeric relations. PLAY_FOUL sounds 110 and 116.5 Hz together,
  // which beat 6.5 times a second and give the roughness, and its steps {0, 0} repeat the same
  // pitch 0.22 s later. PLAY_COIN_COLLECT starts its second note at 0.08 s while the first lasts
  // until 0.09 s, so no gap is heard. PLAY_TICK places its second stroke at 0.5 s of a 1.0 s clip,
  // so the looped strokes stay evenly spaced.
  return table;
}

// These sounds are kept apart from the catalogue, so FillCatalogue never adds them to the manager
// and BoardClip never finds a catalogue sound. Most are layered from a pitched body and short
// bursts of noise. In POCKET the tone drops from 110 to 45 Hz over 0.22 s, while a second noise
// layer, held between 800 and 2500 Hz by its two filters, enters at 0.03 s and ends at 0.23 s,
// just after the thump.
const std::vector<SoundRecipe>& Board() {
  static const std::vector<SoundRecipe> table = {
      // A falling low thump and the rustle of the net.
      {board_sounds::POCKET, 1.f, false, 1.f,
       Recipe{.notes = {Note{.freq = 110, .freqEnd = 45, .length = 0.22f, .env = Pluck(0.002f, 0.07f)},
                        Note{.wave = W::Noise,
                             .length = 0.15f,
                             .gain = 0.5f,
                             .env = Pluck(0.002f, 0.04f),
                             .lowPass = 600},
                        Note{.wave = W::Noise,
                             .start = 0.03f,
                             .length = 0.2f,
                             .gain = 0.2f,
                             .env = Held(0.02f, 0.05f, 0.3f, 0.1f),
                             .lowPass = 2500,
                             .highPass = 800}}}},
      // A hollow wooden knock.
      {board_sounds::CUSHION, 1.f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Triangle,
                             .freq = 196,
                             .freqEnd = 170,
                             .length = 0.12f,
                             .env = Pluck(0.001f, 0.03f)},
                        Note{.freq = 523, .length = 0.06f, .gain = 0.4f, .env = Pluck(0.0005f, 0.015f)},
                        Note{.wave = W::Noise,
                             .length = 0.03f,
                             .gain = 0.4f,
                             .env = Pluck(0.0005f, 0.006f),
                             .lowPass = 3000,
                             .highPass = 400}}}},
      // Two hard discs meeting.
      {board_sounds::PIECE_CLICK, 1.f, false, 1.f,
       Recipe{.notes = {Note{.freq = 3200, .freqEnd = 2800, .length = 0.03f, .env = Pluck(0.0003f, 0.006f)},
                        Note{.wave = W::Square,
                             .freq = 4100,
                             .length = 0.015f,
                             .gain = 0.3f,
                             .env = Pluck(0.0003f, 0.003f),
                             .lowPass = 9000},
                        Note{.wave = W::Noise,
                             .length = 0.01f,
                             .gain = 0.5f,
                             .env = Pluck(0.0002f, 0.002f),
                             .highPass = 4000}}}},
      // A finger flick: a bright crack over a quick drop.
      {board_sounds::SHOT, 1.f, false, 1.f,
       Recipe{
           .notes = {Note{.wave = W::Noise, .length = 0.04f, .env = Pluck(0.0005f, 0.008f), .highPass = 1500},
                     Note{.freq = 600,
                          .freqEnd = 180,
                          .length = 0.07f,
                          .gain = 0.7f,
                          .env = Pluck(0.001f, 0.02f)}}}},
      {board_sounds::SLIDE, 0.5f, false, 1.f,
       Recipe{.notes = {Note{.wave = W::Noise,
                             .length = 0.3f,
                             .env = Held(0.04f, 0.05f, 0.8f, 0.08f),
                             .lowPass = 1800,
                             .highPass = 300}},
              .loudness = 0.08f}},
  };
  // As with the catalogue, the table is built on the first call and lives until the program ends,
  // so the returned reference and the entries in it can be held on to.
  return table;
}

// Clips are made on first use and shared for the rest of the run: the menu is loaded many times.
eng::AudioClipRef ClipOf(const SoundRecipe& r) {
  // One map serves both tables, so a name must be unique across the catalogue and the board
  // sounds. Two recipes under one name would both get the clip of whichever was asked for first.
  // For the same reason a recipe changed during a run would not be heard. The map has no lock, so
  // calls must come from one thread at a time.
  static std::map<std::string, eng::AudioClipRef> made;
  // Indexing inserts an empty slot for a new name, and the reference lets the next line fill that
  // slot without a second lookup.
  auto& clip = made[r.name];
  // The clip is held as const because every user of this name shares it. If rendering throws, the
  // slot stays empty and the next request tries again.
  if (!clip) clip = std::make_shared<const eng::AudioClip>(eng::synth::Render(r.name, r.recipe));
  return clip;
}

}  // namespace

// The two accessors expose the recipes without rendering anything, so reading the tables costs no
// synthesis.
const std::vector<SoundRecipe>& CatalogueRecipes() { return Catalogue(); }
const std::vector<SoundRecipe>& BoardRecipes() { return Board(); }

// The manager's list takes the table's order. Volume, loop and pitch are copied into each entry,
// so they can differ per manager, while the clip itself is shared with every other manager filled
// this way. The first call in a run renders the whole catalogue; later calls only copy.
void FillCatalogue(AudioManager& manager) {
  // Without this, filling the same manager twice would list each sound twice. It also drops the
  // old entries, so pointers or references to them are no longer valid afterwards.
  manager.sounds.clear();
  for (const SoundRecipe& r : Catalogue())
    manager.sounds.push_back(Sound{r.name, ClipOf(r), r.volume, r.loop, r.pitch, nullptr});
}

// Compares the text, not the pointer, so a name built at run time works as well as a board_sounds
// constant. Only the clip asked for is rendered, which puts the cost of a board sound at its first
// request.
eng::AudioClipRef BoardClip(const std::string& name) {
  for (const SoundRecipe& r : Board())
    if (name == r.name) return ClipOf(r);
  // A misspelt name ends up here without any message, so callers have to be ready for a null clip.
  // Volume and loop are not part of the answer either; they remain in BoardRecipes.
  return nullptr;
}

// The order inside matters: the build is opened, the component is added, the list is filled, and
// the build is closed. Filling the list after EndBuild would be too late for an Awake that makes
// one player per sound.
AudioManager* MakeAudioManager(eng::Engine& engine) {
  // Filled before it wakes, so its players are made in Awake.
  engine.BeginBuild();
  auto* manager = engine.CreateObject("AudioManager")->AddComponent<AudioManager>();
  // Every entry is stored with a null last field at this point; the players do not exist until the
  // manager wakes.
  FillCatalogue(*manager);
  // Has to pair with the BeginBuild above, so an early return added between them would need to
  // close the build too.
  engine.EndBuild();
  return manager;
}

}  // namespace kel
