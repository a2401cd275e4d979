#pragma once
#include "platform/render/TexturePainter.h"

// Small painting steps the board pictures share, on top of the engine's painter.
namespace kel::board_art {

// Multiplies each pixel's alpha by its coverage of the disc (anti-aliased edge): clips a pattern
// painted over a square to a round piece.
void MaskToCircle(eng::Texture& t, eng::Vec2 centre, float radius);
// Multiplies alpha by the coverage of the outside of a rounded rectangle: cuts the window out of
// the frame.
void CutRoundedRect(eng::Texture& t, eng::RectF r, float cornerRadius);
// An arc of a circle from a0 to a1 (radians, y down as the texture is), drawn as short capsules.
void Arc(eng::TexturePainter& p, eng::Vec2 centre, float radius, float a0, float a1, float width,
         const eng::Paint& paint);
// A filled regular star of n points.
void Star(eng::TexturePainter& p, eng::Vec2 centre, float outer, float inner, int points, float turn,
          const eng::Paint& paint);

}  // namespace kel::board_art
