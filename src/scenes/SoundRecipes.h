#pragma once
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Synth.h"

namespace eng {
class Engine;
}

namespace kel {

class AudioManager;

// The board's own sounds, played by the board objects on their own sources.
namespace board_sounds {
inline constexpr const char* POCKET = "pocket";            // a piece drops into the net
inline constexpr const char* CUSHION = "cushion";          // a rebound off the wooden frame
inline constexpr const char* PIECE_CLICK = "piece_click";  // piece against piece
inline constexpr const char* SHOT = "shot";                // the striker leaves the finger
inline constexpr const char* SLIDE = "slide";              // the striker moved along its baseline
}  // namespace board_sounds

// One sound of the game: how it is played and how it is made.
struct SoundRecipe {
  const char* name;
  float volume;
  bool loop;
  float pitch;
  eng::synth::Recipe recipe;
};

// The AudioManager's catalogue, one entry per name, and the board's sounds.
const std::vector<SoundRecipe>& CatalogueRecipes();
const std::vector<SoundRecipe>& BoardRecipes();

// Replaces the manager's catalogue with the table's (clips made once per run and shared).
void FillCatalogue(AudioManager& manager);
// The board clip of that name, or null for a name the table does not hold.
eng::AudioClipRef BoardClip(const std::string& name);
// The run-long sound object as every scene brings it: "AudioManager" with the full catalogue.
AudioManager* MakeAudioManager(eng::Engine& engine);

}  // namespace kel
