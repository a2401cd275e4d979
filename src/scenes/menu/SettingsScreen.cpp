/*
 * Builds the settings screen under the given parent and leaves it inactive. The panel, its on and
 * off faces and the picture of each switch are stored in the MenuManager, and the switches and
 * most buttons call back into it. Those callbacks hold the manager by reference, so it must
 * outlive the screen. The sign-in button goes to FacebookLogin instead, looked up when pressed.
 */
#include "scenes/menu/SettingsScreen.h"

#include <string>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/FacebookLogin.h"
#include "scenes/menu/AdPanels.h"
#include "scenes/menu/MenuUi.h"
#include "shell/MenuManager.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

// One row with a label and a switch; the whole row is the button.
eng::Image* ToggleRow(eng::Engine& e, eng::GameObject* card, float y, const std::string& op,
                      const std::string& field, const std::string& caption, std::function<void()> onClick) {
  // The row's own caption stays empty because the label added next is left-aligned beside the
  // switch.
  auto* row = Op(e, card, op, {0.5f, 0}, {0, y}, {860, 130}, "", kCard, std::move(onClick))->gameObject();
  auto* label = Label(e, "label", row, {0, 0.5f}, {40, 0}, {560, 100}, caption, 44, true);
  label->alignment = eng::TextAlign::Left;
  auto* pic = Ui(e, field, row, {1, 0.5f}, {-30, 0}, {160, 88})->AddComponent<eng::Image>();
  // The picture lies on top of the row's button, so it must let presses through to it.
  pic->raycastTarget = false;
  Field(pic->gameObject(), field);
  return pic;
}

}  // namespace

void BuildSettingsScreen(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  auto* panel = Field(Ui(e, "settingsPanel", screens, {0.5f, 0}, {0, 0}, {1080, 1920}), "settingsPanel");
  panel->GetComponent<eng::RectTransform>()->Stretch();
  // A screen of its own: it covers the home screen's bar and takes its presses.
  auto* cover = panel->AddComponent<eng::Image>();
  cover->color = Color(0.05f, 0.07f, 0.12f, 1);
  OpenTween(panel);
  m.settingsPanel = panel;
  // ToggleRow gives its pictures no sprite, so the menu gets both faces here.
  m.enabledAudio = ToggleOn();
  m.diabledAudio = ToggleOff();

  auto* card = Panel(e, "card", panel, {0.5f, 0}, {0, 120}, {960, 1680}, kPanel, 48)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 40}, {800, 110}, "SETTINGS", 72, true, kGold);

  m.audioToggle = ToggleRow(e, card, 190, "ToggleAudio", "audioToggle", "Sound", [&m] { m.ToggleAudio(); });
  m.vibrationToggle = ToggleRow(e, card, 340, "ToggleVibration", "vibrationToggle", "Vibration",
                                [&m] { m.ToggleVibration(); });
  m.messageToggle = ToggleRow(e, card, 490, "ToggleCustomMessage", "messageToggle", "Custom messages",
                              [&m] { m.ToggleCustomMessage(); });

  // The sign-in button belongs to the login controller; its face and caption show the signed-in
  // state (untinted, so the face's own colours show).
  auto* login =
      MakeButton(e, "facebookButton", card, {0.5f, 0}, {0, 660}, {860, 130}, "Log in", Color::White(), [] {
        // The instance is read at each press, not captured, so a press does nothing while there is
        // no FacebookLogin.
        if (auto* fb = FacebookLogin::instance) fb->FacebookButtonClick();
      });
  if (auto* caption = login->gameObject()->FindChild("caption"))
    Alias(caption, "FacebookLogin", "facebookButtonText");
  Alias(login->gameObject(), "FacebookLogin", "facebookButton");
  Alias(login->gameObject(), "FacebookLogin", "FacebookButtonClick");
  Field(login->gameObject(), "facebookButton");

  struct Link {
    const char* op;
    const char* caption;
    void (MenuManager::*call)();
  };
  const Link links[] = {
      {"RateUs", "Rate us", &MenuManager::RateUs},
      {"ShareApp", "Share the game", &MenuManager::ShareApp},
      {"LikeUs", "Like us", &MenuManager::LikeUs},
      {"FollowUs", "Follow us", &MenuManager::FollowUs},
  };
  // The bound must match the number of entries in links.
  for (int i = 0; i < 4; ++i) {
    // Integer division gives the row and the remainder the column: i = 3 lands at x 220, y 820 + 1
    // * 160 = 980.
    const Vec2 at{i % 2 == 0 ? -220.f : 220.f, 820.f + (i / 2) * 160.f};
    // The method pointer is copied into the callback because links is a local array, gone by the
    // time the button is pressed.
    Op(e, card, links[i].op, {0.5f, 0}, at, {420, 130}, links[i].caption, kQuiet,
       [&m, call = links[i].call] { (m.*call)(); });
  }
  auto* more = BuildShowMoreGamesButton(e, card);
  // Moves the button into the left column of the grid's third row: 820 + 2 * 160 = 1140.
  if (auto* rt = more->GetComponent<eng::RectTransform>()) rt->Place({0.5f, 0}, {-220, 1140}, {420, 130});
  Op(e, card, "OpenPrivacyPolicy", {0.5f, 0}, {220, 1140}, {420, 130}, "Privacy", kQuiet,
     [&m] { m.OpenPrivacyPolicy(); });
  Op(e, card, "CloseSettings", {0.5f, 1}, {0, -60}, {600, 140}, "Done", kAccent, [&m] { m.CloseSettings(); });
  panel->SetActive(false);
}

}  // namespace kel
