#pragma once
#include <array>
#include <string>

#include "platform/engine/Math.h"

namespace eng {
class Engine;
class GameObject;
class Material;
}  // namespace eng

namespace kel {
class OfflineStriker;
class StrikerMover;
}  // namespace kel

// The world-side objects of a board scene, made to the board's geometry and feel.
namespace kel::board_objects {

// Backdrop (city gradient), the board's shadow and the board picture. Returns the backdrop.
eng::GameObject* MakeBoardPicture(eng::Engine& e);
// What every board scene starts with: the board's simulation (a BoardView on "Board"), the camera
// that fits the board to the window and keeps the screen awake, the board picture, its cushions and
// its four pockets.
void MakeTable(eng::Engine& e);

// The four cushions of the frame ("BoardEdge (Bottom)", ...): their sounds; the cushions themselves
// are the board simulation's.
std::array<eng::GameObject*, 4> MakeCushions(eng::Engine& e);

// The four pockets "Pocket (i)" (the board simulation's pocket i): the pocket sound, child 0 the
// hole and child 1 the catch point at the centre.
std::array<eng::GameObject*, 4> MakePockets(eng::Engine& e);

// A board piece (tag "Puck") of suit 0 black, 1 white, 2 queen, at its resting scale: its body on
// the board, picture, click sound.
eng::GameObject* MakePiece(eng::Engine& e, const std::string& name, int suit, eng::Vec3 at);

// The queen as she is shown flying to the badge of the player who pocketed her: a picture that
// moves, out of the physics.
eng::GameObject* MakeQueenDisplay(eng::Engine& e, const std::string& name);
// Any piece as it is shown flying to a badge (suit as for MakePiece), out of the physics.
eng::GameObject* MakePieceDisplay(eng::Engine& e, const std::string& name, int suit);

// A striker (tag "Player") of the baseline at y = `baselineY`, in its placing state at `at`, with
// child 0 the touch target and child 1 the power marker; and its dot set of `dots` dots "Dot (i)".
eng::GameObject* MakeStriker(eng::Engine& e, const std::string& name, eng::Vec3 at, float baselineY);
eng::GameObject* MakeDotSet(eng::Engine& e, const std::string& name, int dots);

// The aim every board scene gives its striker, on the dot set `dots`: 20 dots a fraction of a step
// apart (the line grows with the pull, so it shows the power too), the board's shot power, white
// while a shot may go and red while it may not.
void TuneAim(OfflineStriker& aim, eng::GameObject* dots);

// One baseline's slider: the pad (parent), its track and the handle on it. The handle sits at
// y = `y`; the track spans the striker's range.
struct Slider {
  eng::GameObject* pad;
  eng::GameObject* track;
  eng::GameObject* handle;
};
Slider MakeSlider(eng::Engine& e, const std::string& padName, const std::string& trackName,
                  const std::string& handleName, float y);

// A slider handle's mover: its track spans the striker's range at the handle's height, and it
// places the striker at y = `strikerY`.
void FitMover(StrikerMover& mover, const eng::GameObject& handle, float strikerY);

// Confetti over the board when a game ends (world space, behind the see-through curtain);
// inactive until then.
eng::GameObject* MakeConfetti(eng::Engine& e, const std::string& name);

// y of the slider handles' tracks (bottom negative).
inline constexpr float kSliderY = 3.17f;

}  // namespace kel::board_objects
