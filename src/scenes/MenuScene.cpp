/*
 * Assembles the menu scene as a tree of objects and hands the MenuManager the pieces it drives.
 * The manager is created first because later builders receive it by reference. Under the canvas,
 * the home, multiplayer and settings screens share one animated parent, while panels and dialogs
 * are attached to the canvas itself. Panels that belong to other controllers are looked up by name
 * at the end, once their builders have run.
 */
#include "scenes/MenuScene.h"

#include "platform/anim/Animator.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "scenes/menu/AdPanels.h"
#include "scenes/menu/HomeScreen.h"
#include "scenes/menu/LoginPanels.h"
#include "scenes/menu/MenuDialogs.h"
#include "scenes/menu/MenuUi.h"
#include "scenes/menu/MultiplayerScreen.h"
#include "scenes/menu/ProfilePanels.h"
#include "scenes/menu/SettingsScreen.h"
#include "scenes/menu/SocialDialogs.h"
#include "scenes/menu/StorePanel.h"
#include "shell/MenuManager.h"
#include "shell/ShareManager.h"

namespace kel {

using eng::Color;
using namespace menu_ui;

namespace {

const Color kTop = Color::Hex(0x20304a);
const Color kBottom = Color::Hex(0x0e1524);

// A deep night-blue wash with the faint rings of a carrom board's centre.
eng::TextureRef Backdrop() {
  // The initialiser runs on the first call only. Later menu builds get the same texture, so
  // nothing may repaint it for one scene alone.
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("menu_backdrop", 270, 480);
    eng::TexturePainter p(*tex);
    p.FillRect({0, 0, 270, 480}, eng::Paint::Linear({0, 0}, kTop, {0, 480}, kBottom));
    p.Ring({135, 250}, 120, 2, Color(1, 1, 1, 0.05f));
    p.Ring({135, 250}, 84, 2, Color(1, 1, 1, 0.05f));
    p.Ring({135, 250}, 30, 3, Color(0.9f, 0.2f, 0.2f, 0.08f));
    return tex;
  }();
  return t;
}

// The screens the menu switches between fade in on the trigger "fade".
eng::GameObject* Screens(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* screens = e.CreateObject("anim", canvas);
  screens->AddComponent<eng::RectTransform>()->Stretch();
  screens->AddComponent<eng::CanvasGroup>();
  auto* a = screens->AddComponent<eng::Animator>();
  eng::AnimState fade{.name = "fade", .trigger = "fade"};
  fade.tweens.push_back({.kind = eng::TweenKind::FadeIn, .duration = 0.25f});
  a->AddState(fade);
  Alias(screens, "MenuManager", "anim");
  // The manager keeps this pointer to fire the "fade" trigger, so the state's trigger text and the
  // manager's must agree.
  m.anim = a;
  return screens;
}

}  // namespace

void BuildMenuScene(eng::Engine& e) {
  auto* cam = e.CreateObject("Main Camera")->AddComponent<eng::Camera>();
  cam->orthographicSize = 5;
  // Matches the lower end of the backdrop's gradient, so a strip left uncovered there would not
  // stand out.
  cam->backgroundColor = kBottom;

  auto* menu = e.CreateObject("MenuManager")->AddComponent<MenuManager>();
  const auto& deployment = eng::Deployment();
  menu->MarketAndroidVersion = static_cast<float>(deployment.MarketAndroidVersion);
  menu->forceUpdateMessage = deployment.forceUpdateMessage;
  menu->packagname = deployment.packagname;

  e.CreateObject("ShareManager")->AddComponent<ShareManager>();

  auto* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  auto* back = Ui(e, "backdrop", canvas, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  back->GetComponent<eng::RectTransform>()->Stretch();
  back->AddComponent<eng::Image>()->sprite = Backdrop();

  // Everything built under this parent shares its CanvasGroup and therefore its fade. The panels
  // below take the canvas as parent and stay out of it.
  auto* screens = Screens(e, canvas, *menu);
  BuildHomeScreen(e, screens, *menu);
  BuildMultiplayerScreen(e, screens, *menu);
  BuildSettingsScreen(e, screens, *menu);

  BuildProfilePanels(e, canvas);
  BuildLoginPanels(e, canvas);
  BuildStorePanel(e, canvas);
  BuildMenuDialogs(e, canvas, *menu);
  BuildAdPanels(e, canvas);
  BuildForceUpdatePanel(e, canvas, *menu);
  BuildQuitPanel(e, canvas, *menu);
  BuildSocialDialogs(e, canvas);  // the social network's screens open over everything

  // The profile strip and the store are the login and store controllers' panels.
  menu->playerPanel = e.FindNamed("FacebookLogin.profilePanel", true);
  // The lookup depends on the exact name given by the builders above, so it must stay after them.
  // When nothing is found the manager's pointer is null and the alias is skipped, here and for the
  // store panel.
  if (menu->playerPanel) Alias(menu->playerPanel, "MenuManager", "playerPanel");
  menu->storePanel = e.FindNamed("StoreManager.storePanel", true);
  if (menu->storePanel) Alias(menu->storePanel, "MenuManager", "storePanel");
}

}  // namespace kel
