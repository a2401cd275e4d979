/*
 * Adds the MenuManager naming and dialog layout on top of the shared panel builders, and paints
 * the menu's icons. Field and Op register objects under the controller's name, and Dialog combines
 * Field with a modal, a card and the pop added by PopCard. Each icon is painted on its first
 * request and kept in a function-local static, so later callers share one texture.
 */
#include "scenes/menu/MenuUi.h"

#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace kel::menu_ui {

using eng::Color;
using eng::Vec2;

eng::GameObject* Field(eng::GameObject* obj, const std::string& field) {
  obj->name = field;
  Alias(obj, "MenuManager", field);
  return obj;
}

eng::Button* Op(eng::Engine& e, eng::GameObject* parent, const std::string& op, Vec2 anchor, Vec2 pos,
                Vec2 size, const std::string& caption, Color color, std::function<void()> onClick) {
  auto* b = MakeButton(e, op, parent, anchor, pos, size, caption, color, std::move(onClick));
  Alias(b->gameObject(), "MenuManager", op);
  return b;
}

// Without an Animator the modal is left as it is. Each call appends another pop, so call it once
// per modal; the tween finds its object by the name "card", which Dialog gives the panel.
void PopCard(eng::GameObject* modal) {
  auto* a = modal->GetComponent<eng::Animator>();
  if (!a) return;
  // States are taken by reference, so the added tween lands in the animator's own list and not in
  // a copy.
  for (auto& s : a->states)
    if (s.name == "open") {
      eng::TweenStep pop{.kind = eng::TweenKind::PopIn, .duration = 0.25f};
      pop.target = "card";
      s.tweens.push_back(pop);
    }
}

eng::GameObject* Dialog(eng::Engine& e, eng::GameObject* canvas, const std::string& field, Vec2 size,
                        const std::string& title, eng::GameObject** modalOut) {
  auto* modal = Field(Modal(e, field, canvas), field);
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, size, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 40}, {size.x - 80, 110}, title, 68, true, kGold);
  PopCard(modal);
  // The modal is switched off after its title and animation are in place; callers go on adding
  // children to the hidden card.
  modal->SetActive(false);
  // The return value is the card, so a caller that must show or hide the dialog takes the modal
  // here. Null means it isn't wanted.
  if (modalOut) *modalOut = modal;
  return card;
}

namespace {

// The drawing callback runs before this returns, so it may refer to the caller's locals.
eng::TextureRef Paint(const char* name, int w, int h, const std::function<void(eng::TexturePainter&)>& draw) {
  auto tex = std::make_shared<eng::Texture>(name, w, h);
  eng::TexturePainter p(*tex);
  draw(p);
  return tex;
}

}  // namespace

eng::TextureRef ToggleOn() {
  static eng::TextureRef t = Paint("toggle_on", 160, 88, [](eng::TexturePainter& p) {
    // A radius of 42 is half the track's height of 84, which makes its ends round. The knob's
    // centre at 114 mirrors the off state's 46 about the middle, 80.
    p.FillRoundedRect({2, 2, 156, 84}, 42, kAccent);
    p.FillCircle({114, 44}, 34, Color::White());
  });
  return t;
}

eng::TextureRef ToggleOff() {
  static eng::TextureRef t = Paint("toggle_off", 160, 88, [](eng::TexturePainter& p) {
    p.FillRoundedRect({2, 2, 156, 84}, 42, Color::Hex(0x59627a));
    p.FillCircle({46, 44}, 34, Color::Hex(0xc9ccd6));
  });
  return t;
}

eng::TextureRef GearIcon() {
  static eng::TextureRef t = Paint("icon_gear", 96, 96, [](eng::TexturePainter& p) {
    const Color c = kInk;
    // Eight discs stand 45 degrees apart, their centres on a circle of radius 32. For example, i =
    // 2 puts one at about (48, 80). They reach 42 from the centre, so they stay within the 96
    // square.
    for (int i = 0; i < 8; ++i) {
      const float a = i * 3.14159265f / 4;
      p.FillCircle({48 + 32 * std::cos(a), 48 + 32 * std::sin(a)}, 10, c);
    }
    p.FillCircle({48, 48}, 32, c);
    // The hole is painted in the panel colour, not cut out, so it blends in on a kPanel
    // background.
    p.FillCircle({48, 48}, 13, kPanel);
  });
  return t;
}

eng::TextureRef TrophyIcon() {
  static eng::TextureRef t = Paint("icon_trophy", 96, 96, [](eng::TexturePainter& p) {
    // The handles come first, so the cup drawn next covers their inner halves.
    p.Ring({22, 34}, 14, 6, kGold);
    p.Ring({74, 34}, 14, 6, kGold);
    p.FillRoundedRect({24, 12, 48, 44}, 20, kGold);
    p.FillRect({42, 54, 12, 18}, kGold);
    p.FillRoundedRect({28, 70, 40, 14}, 5, kGold);
  });
  return t;
}

eng::TextureRef ShopIcon() {
  static eng::TextureRef t = Paint("icon_shop", 96, 96, [](eng::TexturePainter& p) {
    p.Ring({48, 34}, 20, 6, kInk);
    p.FillRoundedRect({14, 34, 68, 52}, 12, kInk);
    p.FillCircle({48, 58}, 10, kGold);
  });
  return t;
}

eng::TextureRef TargetIcon() {
  static eng::TextureRef t = Paint("icon_target", 96, 96, [](eng::TexturePainter& p) {
    // Discs go from largest to smallest, each covering the middle of the one before and leaving a
    // ring.
    p.FillCircle({48, 48}, 44, Color::Hex(0xb3202a));
    p.FillCircle({48, 48}, 32, Color::Hex(0xf3e9d2));
    p.FillCircle({48, 48}, 20, Color::Hex(0xb3202a));
    p.FillCircle({48, 48}, 9, Color::Hex(0xf3e9d2));
  });
  return t;
}

eng::TextureRef BookIcon() {
  static eng::TextureRef t = Paint("icon_book", 96, 96, [](eng::TexturePainter& p) {
    p.FillRoundedRect({10, 18, 36, 62}, 6, kInk);
    p.FillRoundedRect({50, 18, 36, 62}, 6, kInk);
    p.FillRect({46, 20, 4, 58}, kGold);
  });
  return t;
}

}  // namespace kel::menu_ui
