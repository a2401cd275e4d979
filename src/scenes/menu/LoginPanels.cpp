/*
 * Holds the small builders that the menu's panels are put together from, and uses them to make the
 * login screen and the welcome-back gift. BuildLoginPanels gets the FacebookLogin controller
 * first, because the later steps store objects in it or have buttons call it. The buttons capture
 * that controller as a plain pointer, so it must live as long as they do. Both panels are left
 * inactive, and opening them is up to the controller.
 */
#include "scenes/menu/LoginPanels.h"

#include "platform/anim/Animator.h"
#include "platform/anim/CloseTween.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/CreateProfile.h"
#include "profile/FacebookLogin.h"

namespace kel {

using eng::Color;
using eng::Vec2;

namespace panel_ui {

// Only a controller directly under this canvas counts; one living elsewhere is passed over. A miss
// creates it, so repeated calls for the same canvas share one object instead of adding more.
FacebookLogin* SceneFacebookLogin(eng::Engine& e, eng::GameObject* canvas) {
  for (auto* fb : e.FindObjectsOfType<FacebookLogin>(true))
    if (fb->gameObject()->parent() == canvas) return fb;
  auto* o = e.CreateObject("FacebookLogin", canvas);
  return o->AddComponent<FacebookLogin>();
}

// The base of the other helpers: an object with a RectTransform placed by anchor, offset and size.
// In these layouts x grows to the right and y downwards, so items anchored to the bottom or right
// edge use negative offsets to move inwards.
eng::GameObject* Ui(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 anchor, Vec2 pos,
                    Vec2 size) {
  auto* o = e.CreateObject(name, parent);
  o->AddComponent<eng::RectTransform>()->Place(anchor, pos, size);
  return o;
}

void OpenTween(eng::GameObject* obj) {
  // The fade works on the whole panel through its CanvasGroup, so one that is already there is
  // kept. The Animator and the CloseTween are added without such a check; call this once per
  // object.
  if (!obj->GetComponent<eng::CanvasGroup>()) obj->AddComponent<eng::CanvasGroup>();
  auto* a = obj->AddComponent<eng::Animator>();
  eng::AnimState open{.name = "open"};
  open.tweens.push_back({.kind = eng::TweenKind::FadeIn, .duration = 0.22f});
  a->AddState(open);
  a->defaultState = "open";
  obj->AddComponent<eng::CloseTween>();
}

eng::GameObject* Modal(eng::Engine& e, const std::string& name, eng::GameObject* parent) {
  auto* o = e.CreateObject(name, parent);
  o->AddComponent<eng::RectTransform>()->Stretch();
  // The modal itself holds the pointer over the canvas; its dim reaches well past the canvas, so a
  // window taller or wider than the canvas's 9:16 is dimmed from edge to edge.
  o->AddComponent<eng::Image>()->color = Color(0, 0, 0, 0);
  constexpr float kBleed = 4000;
  auto* bleed = e.CreateObject("dim", o);
  // Negative insets push the edges outwards, 4000 on each side.
  bleed->AddComponent<eng::RectTransform>()->Stretch(-kBleed, -kBleed, -kBleed, -kBleed);
  auto* dim = bleed->AddComponent<eng::Image>();
  dim->color = Color(0.02f, 0.03f, 0.06f, 0.72f);
  dim->raycastTarget = false;
  OpenTween(o);
  // Must follow OpenTween, which adds the CloseTween. The target is found by name, so a dialog
  // that should shrink on closing has to call its panel "card".
  o->GetComponent<eng::CloseTween>()->shrinkTarget = "card";  // the modal's card, if it has one
  return o;
}

// Returns the Image so that callers can adjust its look; those that want to add children take its
// gameObject().
eng::Image* Panel(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 anchor, Vec2 pos,
                  Vec2 size, Color color, float radius) {
  auto* img = Ui(e, name, parent, anchor, pos, size)->AddComponent<eng::Image>();
  img->color = color;
  img->cornerRadius = radius;
  return img;
}

eng::Text* Label(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 anchor, Vec2 pos,
                 Vec2 size, const std::string& text, float fontSize, bool bold, Color color) {
  auto* t = Ui(e, name, parent, anchor, pos, size)->AddComponent<eng::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->bold = bold;
  t->color = color;
  return t;
}

eng::Button* MakeButton(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 anchor,
                        Vec2 pos, Vec2 size, const std::string& caption, Color color,
                        std::function<void()> onClick) {
  // The radius is half the height but at most 40: a button 150 high gets 40, while one 60 high
  // gets 30 and has fully round ends.
  auto* img = Panel(e, name, parent, anchor, pos, size, color, std::min(size.y * 0.5f, 40.f));
  auto* b = img->gameObject()->AddComponent<eng::Button>();
  // Without a caption no child is made, so the caller's first own child gets index 0.
  if (!caption.empty()) {
    auto* t =
        Label(e, "caption", img->gameObject(), {0.5f, 0.5f}, {0, 0}, size, caption, 44, true, Color::White());
    // Otherwise the label, as large as the button, would take the press meant for the button's
    // image.
    t->raycastTarget = false;
  }
  b->onClick.AddListener(std::move(onClick));
  return b;
}

// Records a "controller.field" name such as "FacebookLogin.Login". Names are appended, so one
// object can carry several, and the object's own name stays as it is.
void Alias(eng::GameObject* obj, const std::string& controller, const std::string& field) {
  obj->aliases.push_back(controller + "." + field);
}

eng::TextureRef CoinIcon() {
  // A function-local static runs its initialiser once, so the icon is painted on first use and
  // later calls share the same texture.
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("coin_icon", 64, 64);
    eng::TexturePainter p(*tex);
    // The gradient's centre lies up and to the left of the coin's, which makes the coin look lit
    // from that side.
    p.FillCircle({32, 32}, 30, eng::Paint::Radial({26, 24}, 34, Color::Hex(0xffe08a), Color::Hex(0xd99a1e)));
    p.Ring({32, 32}, 22, 3, Color::Hex(0xb87a12));
    return tex;
  }();
  return t;
}

eng::TextureRef GemIcon() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("gem_icon", 64, 64);
    eng::TexturePainter p(*tex);
    // A cut stone: a light crown over a deeper pavilion.
    p.FillRoundedRect({12, 14, 40, 14}, 4, Color::Hex(0xc9b2ff));
    // Draws a downward triangle from strips one pixel high. It starts at y 28, where the crown
    // ends, with the crown's width of 40; row 12 is 20 wide and row 23 under 2, while the colour
    // darkens towards the tip.
    for (int row = 0; row < 24; ++row) {
      const float half = 20.f * (1.f - row / 24.f);
      p.FillRect({32 - half, 28.f + row, half * 2, 1.f},
                 Color::Lerp(kViolet, Color::Hex(0x5a2bbf), row / 24.f));
    }
    return tex;
  }();
  return t;
}

}  // namespace panel_ui

namespace {

using namespace panel_ui;

// The three pictures of the login carousel: the board, the aim, the prize.
eng::TextureRef IntroPicture(int which) {
  // Unlike the icons above, this paints a new texture on each call; the carousel calls it once per
  // picture. The board and its four pockets are common to all, and `which` picks what goes on top:
  // 0 the pieces, 1 the shot, any other value the coins.
  auto tex = std::make_shared<eng::Texture>("intro_" + std::to_string(which), 320, 320);
  eng::TexturePainter p(*tex);
  p.FillRoundedRect({0, 0, 320, 320}, 40, Color::Hex(0x5a3a22));
  p.FillRoundedRect({22, 22, 276, 276}, 24,
                    eng::Paint::Radial({160, 160}, 200, Color::Hex(0xf0d9a8), Color::Hex(0xd9b77a)));
  for (Vec2 c : {Vec2{44, 44}, Vec2{276, 44}, Vec2{44, 276}, Vec2{276, 276}})
    p.FillCircle(c, 17, Color::Hex(0x161210));
  const Color ivory = Color::Hex(0xf3e9d2), ebony = Color::Hex(0x2b2623), red = Color::Hex(0xb3202a);
  if (which == 0) {
    p.Ring({160, 160}, 62, 3, Color::Hex(0x7a1018));
    // One piece in the middle and six around it, each about 26 away. With a radius of 12 they come
    // close without overlapping.
    const Vec2 spots[] = {{160, 160}, {160, 134}, {160, 186}, {137, 147}, {183, 147}, {137, 173}, {183, 173}};
    // Index 0 is red; then odd indices are ivory and even ones ebony, so the colours alternate
    // round the ring, three of each.
    for (int i = 0; i < 7; ++i) p.FillCircle(spots[i], 12, i == 0 ? red : (i % 2 ? ivory : ebony));
  } else if (which == 1) {
    // The aiming line goes first, so the striker covers its lower end.
    p.Line({160, 250}, {230, 90}, 4, Color(0.1f, 0.1f, 0.1f, 0.6f));
    p.FillCircle({160, 250}, 18, Color::Hex(0x2f7fd1));
    p.Ring({160, 250}, 18, 4, Color::White());
    p.FillCircle({236, 76}, 12, ebony);
  } else {
    // Each bar is 30 high but only 26 above the last, so they overlap by 4 and read as a stack.
    // The big coin comes afterwards and hides part of the top one.
    for (int i = 0; i < 4; ++i) p.FillRoundedRect({100, 210.f - i * 26, 120, 30}, 14, Color::Hex(0xf5c542));
    p.FillCircle({160, 110}, 44,
                 eng::Paint::Radial({150, 96}, 50, Color::Hex(0xffe08a), Color::Hex(0xd99a1e)));
    p.Ring({160, 110}, 32, 5, Color::Hex(0xb87a12));
  }
  return tex;
}

void BuildCarousel(eng::Engine& e, eng::GameObject* panel) {
  auto* window = Ui(e, "cartoonWindow", panel, {0.5f, 0.42f}, {0, 0}, {560, 640});
  // Clips the strip, so a picture moved out of the 560 by 640 window disappears at its edge.
  window->AddComponent<eng::Mask>();
  Alias(window, "CreateProfile", "cartoonWindow");
  auto* strip = Ui(e, "CreateProfile", window, {0.5f, 0.5f}, {0, 0}, {560, 640});
  auto* cp = strip->AddComponent<CreateProfile>();
  cp->cartoonWindow = window->GetComponent<eng::RectTransform>();
  const char* captions[] = {"Sink your pieces", "Aim and flick the striker", "Win coins in six cities"};
  for (int i = 0; i < 3; ++i) {
    // All three pictures start at the centre, on top of each other; nothing here spreads them out.
    // CreateProfile gets their rects in caption order, together with the window's.
    auto* pic = Ui(e, "introImage:" + std::to_string(i), strip, {0.5f, 0.5f}, {0, 0}, {420, 420});
    pic->AddComponent<eng::Image>()->sprite = IntroPicture(i);
    // A child of the picture, so the caption moves along with it.
    Label(e, "caption", pic, {0.5f, 1}, {0, 56}, {560, 70}, captions[i], 40, false, kInk);
    cp->introImages.push_back(pic->GetComponent<eng::RectTransform>());
  }
}

void BuildWelcomeBack(eng::Engine& e, eng::GameObject* canvas, FacebookLogin* fb) {
  auto* modal = Modal(e, "rewardPanel", canvas);
  Alias(modal, "FacebookLogin", "rewardPanel");
  // The name "card" is what the modal's closing tween looks for.
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {860, 760}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 70}, {800, 100}, "Welcome back!", 72, true, kGold);
  Label(e, "note", card, {0.5f, 0}, {0, 170}, {760, 80}, "A gift for coming back to the boards", 40);
  auto* coin = Ui(e, "coinIcon", card, {0.5f, 0.5f}, {-200, 10}, {120, 120})->AddComponent<eng::Image>();
  coin->sprite = CoinIcon();
  // Left blank here; the amount has to be written before the panel is shown.
  fb->rewardCoinsText =
      Label(e, "rewardCoinsText", card, {0.5f, 0.5f}, {60, 10}, {360, 140}, "", 96, true, kGold);
  fb->rewardCoinsText->alignment = eng::TextAlign::Left;
  Alias(fb->rewardCoinsText->gameObject(), "FacebookLogin", "rewardCoinsText");
  auto* collect = MakeButton(e, "CollectRewardCoins", card, {0.5f, 1}, {0, -90}, {560, 140}, "Collect",
                             kAccent, [fb] { fb->CollectRewardCoins(); });
  Alias(collect->gameObject(), "FacebookLogin", "CollectRewardCoins");
  fb->rewardPanel = modal;
  modal->SetActive(false);
}

// The settings sign-in button's two faces: blue to sign in, red to sign out.
eng::TextureRef LoginFace(const char* name, Color top, Color bottom) {
  auto tex = std::make_shared<eng::Texture>(name, 430, 66);
  // A radius of 33 is half the height of 66, which gives the face fully round ends.
  eng::TexturePainter(*tex).FillRoundedRect({0, 0, 430, 66}, 33,
                                            eng::Paint::Linear({0, 0}, top, {0, 66}, bottom));
  return tex;
}

}  // namespace

void BuildLoginPanels(eng::Engine& e, eng::GameObject* canvas) {
  FacebookLogin* fb = SceneFacebookLogin(e, canvas);
  // The avatar and the two button faces are given to the controller before any panel exists, so it
  // has them whichever panel opens first.
  fb->defaultAvatar = DefaultAvatar();
  fb->logInSprite = LoginFace("login_face", Color::Hex(0x4f7fe0), Color::Hex(0x2c58a8));
  fb->logOutSprite = LoginFace("logout_face", Color::Hex(0xd0584d), Color::Hex(0x8a3b32));

  auto* panel = e.CreateObject("loginPanel", canvas);
  panel->AddComponent<eng::RectTransform>()->Stretch();
  auto* back = panel->AddComponent<eng::Image>();
  // An opaque fill over the whole canvas, because this is a screen of its own and not a dialog
  // over the menu; that is why it doesn't go through Modal.
  back->color = Color::Hex(0x141d2e);
  OpenTween(panel);
  Alias(panel, "FacebookLogin", "loginPanel");
  Label(e, "title", panel, {0.5f, 0}, {0, 170}, {1000, 140}, "Kelvara", 80, true, kGold);
  Label(e, "subtitle", panel, {0.5f, 0}, {0, 270}, {1000, 70}, "carrom for two", 44, false, kInk);
  BuildCarousel(e, panel);

  // Both buttons hang from the bottom edge: sign-in takes 240 to 390 above it and guest 420 to
  // 570, which leaves 30 between them.
  auto* guest = MakeButton(e, "PlayAsGuest", panel, {0.5f, 1}, {0, -420}, {760, 150}, "Play as Guest",
                           kAccent, [fb] { fb->PlayAsGuest(); });
  Alias(guest->gameObject(), "FacebookLogin", "PlayAsGuest");
  auto* login = MakeButton(e, "Login", panel, {0.5f, 1}, {0, -240}, {760, 150}, "Sign in",
                           Color::Hex(0x3a5fb0), [fb] { fb->Login(); });
  Alias(login->gameObject(), "FacebookLogin", "Login");
  Label(e, "note", panel, {0.5f, 1}, {0, -110}, {1000, 60}, "Guests keep their progress on this device", 36,
        false, Color(1, 1, 1, 0.6f));
  fb->loginPanel = panel;
  panel->SetActive(false);  // the controller opens the screen the player needs

  BuildWelcomeBack(e, canvas, fb);
}

}  // namespace kel
