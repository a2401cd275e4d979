#pragma once
#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

// The board scene's pictures, painted once per run and shared. Each comes with the pixels per world
// unit that gives it its size in the world.
namespace kel::board_art {

// The whole tournament board: maple surface with its markings, walnut frame, pockets.
eng::TextureRef Board();
float BoardPixelsPerUnit();

enum class PieceKind { Black, White, Queen };
// A piece seen from above; at scale 1 its disc has radius PieceBaseRadius().
eng::TextureRef Piece(PieceKind kind);
float PiecePixelsPerUnit();

// Soft shadow of the board on the backdrop.
eng::TextureRef BoardShadow();

// Aiming: the power marker around the striker and one dot of the path.
eng::TextureRef PowerMarker();
float PowerMarkerPixelsPerUnit();
eng::TextureRef AimDot();
float AimDotPixelsPerUnit();

// The baseline slider: a rounded track and the handle riding on it.
eng::TextureRef SliderTrack();
eng::TextureRef SliderHandle();
float SliderPixelsPerUnit();

// UI pictures (canvas units): the timer ring, a player's badge frame, an avatar.
eng::TextureRef TimerRing();
eng::TextureRef BadgeFrame();
eng::TextureRef Avatar(eng::Color skin, eng::Color shirt, eng::Color backdrop);
eng::TextureRef Crown();

}  // namespace kel::board_art
