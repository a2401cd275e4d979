/*
 * Builds the waiting and failure screens of an online match and wires them to two controllers.
 * AddMatchmaking creates the MatchmakingManager, looks up the match controller, and passes both to
 * the builders, which store the finished objects in the manager's fields so that it can show, hide
 * and fill them later. Button presses go straight to a member function of one controller or the
 * other. The searching screen is left showing, while the code card, the offline button, the
 * dialogs and the opponent-left banner start hidden. The match controller must exist beforehand,
 * or its buttons do nothing and the searching screen is not shared with it.
 */
#include "scenes/online/MatchmakingPanels.h"

#include <cmath>
#include <string>

#include "match/CarromGameManager.h"
#include "match/MatchmakingManager.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

const char* kController = "MatchmakingManager";
const Color kQuiet = Color::Hex(0x3a4a66);
const Color kSoft(1, 1, 1, 0.75f);

// Takes the alias from the object's own name, so the object must be created under the name of the
// manager's field. Returning the object lets the call wrap a creation.
eng::GameObject* Field(eng::GameObject* o) {
  Alias(o, kController, o->name);
  return o;
}

// A button named after the manager operation it calls; a press with the manager gone does nothing.
eng::Button* Op(eng::Engine& e, MatchmakingManager& m, eng::GameObject* parent, const std::string& op,
                Vec2 anchor, Vec2 pos, Vec2 size, const std::string& caption, Color color,
                void (MatchmakingManager::*call)()) {
  // The handler keeps a Ref instead of the bare reference, so the test at press time notices a
  // manager that has been destroyed.
  eng::Ref<MatchmakingManager> ctl(&m);
  eng::Button* b = MakeButton(e, op, parent, anchor, pos, size, caption, color, [ctl, call] {
    if (ctl) (ctl.get()->*call)();
  });
  Alias(b->gameObject(), kController, op);
  return b;
}

// A button named after the match controller's operation it calls (the fallback, the shares, the
// ways back to the menu); a press with the controller gone does nothing.
eng::Button* GameOp(eng::Engine& e, CarromGameManager* gm, eng::GameObject* parent, const std::string& op,
                    Vec2 anchor, Vec2 pos, Vec2 size, const std::string& caption, Color color,
                    void (CarromGameManager::*call)()) {
  // `gm` may be null here, unlike the manager in Op: the button is still built, and the test in
  // the handler fails on every press.
  eng::Ref<CarromGameManager> ctl(gm);
  eng::Button* b = MakeButton(e, op, parent, anchor, pos, size, caption, color, [ctl, call] {
    if (ctl) (ctl.get()->*call)();
  });
  Alias(b->gameObject(), "CarromGameManager", op);
  return b;
}

// Eight dots fading round a circle: turned as a whole, it reads as a search under way.
eng::TextureRef SearchDots() {
  // Painted on the first call and then shared, so building the scene again does not repaint it.
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("search_dots", 160, 160);
    eng::TexturePainter p(*tex);
    for (int i = 0; i < 8; ++i) {
      const float a = i * 3.14159265f / 4;
      // Size and opacity grow with i: the first dot has radius 9 and alpha 0.25, the last 9 + 7 *
      // 1.2 = 17.4 and alpha 1. The last reaches 58 + 17.4 = 75.4 from the centre, inside the
      // texture's half width of 80; a wider circle or bigger dots would be cut off.
      p.FillCircle({80 + 58 * std::cos(a), 80 + 58 * std::sin(a)}, 9 + i * 1.2f,
                   Color(1, 1, 1, 0.25f + 0.75f * i / 7.f));
    }
    return tex;
  }();
  return t;
}

// The outer object carries the alias and the animator and is the one the manager holds; only the
// inner image turns.
eng::GameObject* Spinner(eng::Engine& e, eng::GameObject* parent) {
  auto* o = Field(Ui(e, "playerSearchingAnim", parent, {0.5f, 0}, {0, 560}, {260, 260}));
  auto* ring = Ui(e, "ring", o, {0.5f, 0.5f}, {0, 0}, {260, 260})->AddComponent<eng::Image>();
  ring->sprite = SearchDots();
  ring->color = kGold;
  ring->raycastTarget = false;
  auto* spin = o->AddComponent<eng::Animator>();
  eng::AnimState turning{.name = "spin"};
  // The tween finds the image by its name "ring", so the two must change together. It ends on a
  // full turn, -360 degrees, which looks the same as the start, so the loop shows no jump.
  turning.tweens.push_back({.kind = eng::TweenKind::Rotate,
                            .duration = 1.2f,
                            .value = {0, 0, -360},
                            .target = "ring",
                            .loop = true});
  spin->AddState(turning);
  spin->defaultState = "spin";
  return o;
}

// A hidden modal named after its field, with a rounded card and a gold title; returns the card.
eng::GameObject* Dialog(eng::Engine& e, eng::GameObject* canvas, const std::string& field, Vec2 size,
                        const std::string& title, eng::GameObject** modalOut) {
  // Two objects leave this function: the card, to which the caller adds its content, and through
  // `modalOut` the whole modal, which the manager must hold because hiding the card alone would
  // leave the dimmed screen up.
  auto* modal = Field(Modal(e, field, canvas));
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, size, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 50}, {size.x - 80, 110}, title, 68, true, kGold);
  modal->SetActive(false);
  *modalOut = modal;
  return card;
}

// A label that the manager reaches through its field. With rich text off, any markup in a room
// code or error message is shown as typed.
eng::Text* FieldLabel(eng::Engine& e, const std::string& field, eng::GameObject* parent, Vec2 anchor,
                      Vec2 pos, Vec2 size, const std::string& text, float fontSize, bool bold, Color color) {
  eng::Text* t = Label(e, field, parent, anchor, pos, size, text, fontSize, bold, color);
  t->richText = false;  // filled from the room service
  Field(t->gameObject());
  return t;
}

eng::GameObject* BuildSearching(eng::Engine& e, eng::GameObject* canvas, MatchmakingManager& m,
                                CarromGameManager* gm) {
  auto* panel = Field(Modal(e, "searchingPanel", canvas));
  // Both controllers hold this panel, so it answers to an alias under each.
  Alias(panel, "CarromGameManager", "searchingPanel");
  Label(e, "title", panel, {0.5f, 0}, {0, 360}, {900, 110}, "Online Match", 76, true, kGold);
  m.playerSearchingAnim.reset(Spinner(e, panel));
  m.searchingText =
      FieldLabel(e, "searchingText", panel, {0.5f, 0}, {0, 860}, {900, 90}, "Searching...", 56, true, kInk);

  // The private code card, shown to the creator while he waits for his friend.
  auto* share =
      Field(Panel(e, "shareRoomIdPanel", panel, {0.5f, 0}, {0, 1000}, {900, 600}, kPanel, 44)->gameObject());
  Label(e, "title", share, {0.5f, 0}, {0, 40}, {820, 80}, "Your private match code", 44, false, kSoft);
  m.matchcode = FieldLabel(e, "matchcode", share, {0.5f, 0}, {0, 140}, {820, 190}, "", 160, true, kGold);
  Label(e, "hint", share, {0.5f, 0}, {0, 330}, {820, 70}, "Share it with a friend to play together", 36,
        false, kSoft);
  // The two buttons sit 200 either side of the centre and are 360 wide, so they leave a gap of 40
  // between them and 70 to the card's edges.
  GameOp(e, gm, share, "ShareMatchCode", {0.5f, 1}, {-200, -50}, {360, 130}, "Share", kAccent,
         &CarromGameManager::ShareMatchCode);
  GameOp(e, gm, share, "ShareMatchCodeFacebook", {0.5f, 1}, {200, -50}, {360, 130}, "Invite",
         Color::Hex(0x3b6fd8), &CarromGameManager::ShareMatchCodeFacebook);
  share->SetActive(false);
  m.shareRoomIdPanel.reset(share);

  // On the 1920-high canvas this button spans 1600 to 1740, and the code card above ends at 1000 +
  // 600 = 1600, so a taller card would run into it.
  auto* offline = GameOp(e, gm, panel, "PlayOffline", {0.5f, 1}, {0, -180}, {700, 140}, "Play Offline", kQuiet,
                         &CarromGameManager::PlayOffline)
                      ->gameObject();
  // The object is named after the operation, "PlayOffline", but the manager's field is
  // "playOffline". Field would take the wrong spelling from the object, so the alias is added by
  // hand.
  Alias(offline, kController, "playOffline");
  offline->aliases.push_back("playOffline");
  offline->SetActive(false);
  m.playOffline.reset(offline);
  return panel;
}

void BuildRoomJoinFailed(eng::Engine& e, eng::GameObject* canvas, MatchmakingManager& m, CarromGameManager* gm) {
  eng::GameObject* modal = nullptr;
  auto* card = Dialog(e, canvas, "roomJoinFailedPanel", {900, 640}, "Room not found", &modal);
  Label(e, "detail", card, {0.5f, 0}, {0, 190}, {800, 180},
        "No room was found with that code. Check the code with your friend and try again.", 42, false, kSoft);
  GameOp(e, gm, card, "GoBackToMenu", {0.5f, 1}, {0, -60}, {520, 140}, "OK", kAccent,
         &CarromGameManager::GoBackToMenu);
  m.roomJoinFailedPanel.reset(modal);
}

void BuildDisconnected(eng::Engine& e, eng::GameObject* canvas, MatchmakingManager& m, CarromGameManager* gm) {
  eng::GameObject* modal = nullptr;
  auto* card = Dialog(e, canvas, "disconnectedPanel", {900, 760}, "No connection", &modal);
  Label(e, "detail", card, {0.5f, 0}, {0, 180}, {800, 130}, "The match service cannot be reached.", 42, false,
        kSoft);
  m.errorText = FieldLabel(e, "errorText", card, {0.5f, 0}, {0, 330}, {800, 80}, "", 38, false, kGold);
  // Reconnecting is the manager's own operation, so this button goes through Op; OK belongs to the
  // match controller.
  Op(e, m, card, "Reconnect", {0.5f, 1}, {-200, -60}, {360, 140}, "Reconnect", kAccent,
     &MatchmakingManager::Reconnect);
  GameOp(e, gm, card, "NoInternetOkClicked", {0.5f, 1}, {200, -60}, {360, 140}, "OK", kQuiet,
         &CarromGameManager::NoInternetOkClicked);
  m.disconnectedPanel.reset(modal);
}

// The opponent-left notice: a banner over the board that lets the game-over screen through.
void BuildOpponentLeft(eng::Engine& e, eng::GameObject* canvas, MatchmakingManager& m) {
  auto* banner = Panel(e, "disconnect", canvas, {0.5f, 0}, {0, 260}, {900, 170}, Color(0, 0, 0, 0.7f), 40);
  // The label below needs the same setting: either one left as a raycast target would catch
  // touches meant for what lies under the banner.
  banner->raycastTarget = false;
  auto* o = Field(banner->gameObject());
  Label(e, "label", o, {0.5f, 0.5f}, {0, 0}, {860, 120}, "Your opponent left the match", 48, true, kInk)
      ->raycastTarget = false;
  OpenTween(o);
  o->SetActive(false);
  m.disconnect.reset(o);
}

}  // namespace

void AddMatchmaking(eng::Engine& e, eng::GameObject* canvas) {
  auto* m = e.CreateObject("MatchmakingManager")->AddComponent<MatchmakingManager>();
  // Instance may not be set yet while the scene is being built, so the scene is searched as a
  // fallback. The result can still be null.
  CarromGameManager* gm =
      CarromGameManager::Instance ? CarromGameManager::Instance : e.FindObjectOfType<CarromGameManager>(true);
  // Built first so that the dialogs and the banner, being later siblings on the canvas, appear
  // over it.
  eng::GameObject* searching = BuildSearching(e, canvas, *m, gm);
  BuildRoomJoinFailed(e, canvas, *m, gm);
  BuildDisconnected(e, canvas, *m, gm);
  BuildOpponentLeft(e, canvas, *m);

  // The match controller hides the searching screen when the match begins.
  if (gm) {
    // The link runs both ways: the controller gets the panel to hide, and the manager gets the
    // controller.
    gm->searchingPanel.reset(searching);
    m->gamemanager.reset(gm);
  }
}

}  // namespace kel
