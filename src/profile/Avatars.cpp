/*
 * Paints the round 128 by 128 profile pictures in code instead of loading image files. A table of
 * looks drives one painter that layers backdrop, shoulders, neck, hair and face from back to
 * front, and the computer's robot has its own routine on the same disc and rim. Both are built on
 * their first call and kept in function-local statics, so later calls hand out the same shared
 * textures.
 */
#include "profile/Avatars.h"

#include <string>

#include "platform/render/TexturePainter.h"

namespace kel {

namespace {

using eng::Color;

// Shoulders and neck have no colour of their own: Paint darkens backdrop and skin for them.
struct Look {
  uint32_t backdrop, skin, hair;
  int hairStyle;  // 0 short, 1 long, 2 bun, 3 cap, 4 bald with beard
  bool glasses;
};

// The row number is the avatar index, so a new look belongs at the end: reordering the rows would
// change the picture behind an index already stored.
const Look kLooks[] = {
    {0x3d6fb6, 0xf1c9a5, 0x3b2a20, 0, false}, {0xb6463d, 0xd9a57c, 0x1d1714, 1, false},
    {0x3f9a6b, 0x8d5a3b, 0x15100d, 2, false}, {0x8a4fb0, 0xf4d2b8, 0xc9872f, 1, true},
    {0xd08a2b, 0xb27650, 0x2a1e16, 3, false}, {0x2f8f9d, 0xe8b996, 0x6b4a34, 4, true},
    {0xc2417e, 0x6e452d, 0x0f0b09, 0, true},  {0x5b6b7d, 0xf0c4a0, 0xe3e0da, 2, false},
};

// Later shapes cover earlier ones, so the order of the calls is the layering. The index only names
// the texture, as in "avatar_3".
eng::TextureRef Paint(int index, const Look& l) {
  constexpr int S = 128;
  auto tex = std::make_shared<eng::Texture>("avatar_" + std::to_string(index), S, S);
  eng::TexturePainter p(*tex);
  const Color back = Color::Hex(l.backdrop), skin = Color::Hex(l.skin), hair = Color::Hex(l.hair);
  p.FillCircle({64, 64}, 63,
               eng::Paint::Radial({48, 40}, 80, Color::Lerp(back, Color::White(), 0.25f), back));
  // Shoulders, then the face on top.
  p.FillCircle({64, 150}, 52, Color::Lerp(back, Color::Black(), 0.35f));
  p.FillRoundedRect({54, 78, 20, 24}, 6, Color::Lerp(skin, Color::Black(), 0.12f));
  // Long hair goes down before the face so that it shows only around it: 68 wide against the
  // face's 60, it leaves 4 pixels on either side. Its fringe follows in the switch, over the face.
  if (l.hairStyle == 1) p.FillRoundedRect({30, 38, 68, 60}, 22, hair);
  p.FillCircle({64, 58}, 30, skin);
  switch (l.hairStyle) {
    case 0:
      p.FillRoundedRect({34, 26, 60, 20}, 10, hair);
      break;
    case 1:
      p.FillRoundedRect({34, 24, 60, 18}, 9, hair);
      break;
    case 2:
      p.FillCircle({64, 22}, 13, hair);
      p.FillRoundedRect({36, 28, 56, 14}, 7, hair);
      break;
    case 3:
      p.FillRoundedRect({32, 24, 64, 18}, 9, Color::Hex(0xf3e9d2));
      p.FillRoundedRect({60, 36, 44, 7}, 3, Color::Hex(0xe0d3b5));
      break;
    default:
      // The beard lies over the lower face, and the mouth is drawn after it so that it stays
      // visible.
      p.FillRoundedRect({46, 72, 36, 16}, 8, hair);
      break;
  }
  const Color eye = Color::Hex(0x1b1b1b);
  p.FillCircle({53, 58}, 3.5f, eye);
  p.FillCircle({75, 58}, 3.5f, eye);
  if (l.glasses) {
    p.Ring({53, 58}, 9, 2.5f, eye);
    p.Ring({75, 58}, 9, 2.5f, eye);
    p.Line({62, 58}, {66, 58}, 2.5f, eye);
  }
  p.Line({56, 72}, {64, 76}, 3, Color::Hex(0x8a3b32));
  p.Line({64, 76}, {72, 72}, 3, Color::Hex(0x8a3b32));
  p.Ring({64, 64}, 63, 3, Color(1, 1, 1, 0.8f));
  return tex;
}

}  // namespace

const std::vector<eng::TextureRef>& Avatars() {
  static const std::vector<eng::TextureRef> all = [] {
    std::vector<eng::TextureRef> v;
    int i = 0;
    for (const Look& l : kLooks) v.push_back(Paint(i++, l));
    return v;
  }();
  return all;
}

// Needs at least one row in kLooks.
const eng::TextureRef& DefaultAvatar() { return Avatars()[0]; }

const eng::TextureRef& ComputerAvatar() {
  static const eng::TextureRef robot = [] {
    constexpr int S = 128;
    auto tex = std::make_shared<eng::Texture>("avatar_computer", S, S);
    eng::TexturePainter p(*tex);
    const Color back = Color::Hex(0x24324a), metal = Color::Hex(0xb9c4d0), dark = Color::Hex(0x5d6b7c);
    const Color glow = Color::Hex(0x46e0c8);
    p.FillCircle({64, 64}, 63,
                 eng::Paint::Radial({48, 40}, 80, Color::Lerp(back, Color::White(), 0.2f), back));
    // Shoulders, neck, the head with its ears, the antenna.
    p.FillCircle({64, 150}, 52, dark);
    p.FillRoundedRect({54, 86, 20, 16}, 4, dark);
    p.FillRoundedRect({22, 48, 12, 28}, 5, dark);
    p.FillRoundedRect({94, 48, 12, 28}, 5, dark);
    p.Line({64, 30}, {64, 16}, 4, dark);
    p.FillCircle({64, 14}, 6, Color::Hex(0xe8505b));
    // The gradient runs from the head's top at y 28 to its bottom at 28 + 64 = 92.
    p.FillRoundedRect({30, 28, 68, 64}, 14,
                      eng::Paint::Linear({0, 28}, Color::Lerp(metal, Color::White(), 0.35f), {0, 92}, metal));
    // A visor with two glowing eyes, and a grille for a mouth.
    p.FillRoundedRect({38, 42, 52, 22}, 10, Color::Hex(0x17202e));
    p.FillCircle({52, 53}, 6, glow);
    p.FillCircle({76, 53}, 6, glow);
    p.FillCircle({50, 51}, 2, Color(1, 1, 1, 0.7f));
    p.FillCircle({74, 51}, 2, Color(1, 1, 1, 0.7f));
    // Four bars start at x 46, 56, 66 and 76; the last ends at 82, which centres the grille on 64.
    for (int i = 0; i < 4; ++i) p.FillRoundedRect({46.f + 10.f * static_cast<float>(i), 72, 6, 12}, 2, dark);
    p.Ring({64, 64}, 63, 3, Color(1, 1, 1, 0.8f));
    return tex;
  }();
  return robot;
}

}  // namespace kel
