#include "scenes/online/MatchEndPanels.h"

#include <string>

#include "match/CarromGameManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/board/MatchHud.h"
#include "scenes/board/MatchTable.h"
#include "scenes/menu/LoginPanels.h"
#include "shell/CurtainAnimator.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

const char* kController = "CarromGameManager";

eng::GameObject* Field(eng::GameObject* o, const std::string& field) {
  if (o->name != field) o->aliases.push_back(field);
  Alias(o, kController, field);
  return o;
}

// The HUD's buttons call the controller by name; a press with the controller gone does nothing.
void Bind(eng::GameObject* button, CarromGameManager& gm, void (CarromGameManager::*op)(), const std::string& name) {
  Field(button, name);
  eng::Ref<CarromGameManager> ctl(&gm);
  button->GetComponent<eng::Button>()->onClick.AddListener([ctl, op] {
    if (ctl) (ctl.get()->*op)();
  });
}

eng::Button* Op(eng::Engine& e, CarromGameManager& gm, eng::GameObject* parent, const std::string& op, Vec2 anchor,
                Vec2 pos, Vec2 size, const std::string& caption, Color color, void (CarromGameManager::*call)()) {
  eng::Ref<CarromGameManager> ctl(&gm);
  eng::Button* b = MakeButton(e, op, parent, anchor, pos, size, caption, color, [ctl, call] {
    if (ctl) (ctl.get()->*call)();
  });
  Alias(b->gameObject(), kController, op);
  return b;
}

// The shared dialog's title, detail and confirm take the quit or give-up texts when it opens.
void QuitDialog(const match_hud::Hud& hud, CarromGameManager& gm) {
  gm.quitPanel.reset(Field(hud.quitPanel, "quitPanel"));
  // The online question runs to two lines: the title takes the room the detail leaves.
  if (eng::GameObject* title = hud.quitPanel->FindChild("quitTitle")) {
    title->GetComponent<eng::RectTransform>()->Place({0.5f, 0}, {0, 36}, {800, 150});
    gm.quitMessage.reset(Field(title, "quitMessage")->GetComponent<eng::Text>());
    gm.quitMessage->fontSize = 54;
  }
  if (eng::GameObject* detail = hud.quitPanel->FindChild("quitText")) {
    detail->GetComponent<eng::RectTransform>()->Place({0.5f, 0}, {0, 208}, {780, 80});
    gm.quitSubMessage.reset(Field(detail, "quitSubMessage")->GetComponent<eng::Text>());
  }
  gm.quitButton.reset(match_table::Part<eng::Text>(Field(hud.leaveButton, "quitButton")));
  Bind(hud.quitButton, gm, &CarromGameManager::ShowQuitDialog, "ShowQuitDialog");
  Bind(hud.cancelButton, gm, &CarromGameManager::HideQuitDialog, "HideQuitDialog");
  Bind(hud.leaveButton, gm, &CarromGameManager::LeaveAndGoHome, "LeaveAndGoHome");
  // Before the match the searching screen is up, and the dialog opens over it.
  hud.quitPanel->SetAsLastSibling();
}

// The game-over screen: the prize in the gap under the winner's card (the upper one), and the offer
// to double it between the lower card and the HUD's home and share, clear of the players' names. All hidden until the curtain has closed.
void GameOverItems(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm) {
  Bind(hud.home, gm, &CarromGameManager::LeaveAndGoHome, "home");
  Bind(hud.share, gm, &CarromGameManager::ShareScore, "ShareScore");
  gm.home.reset(hud.home);
  gm.share.reset(hud.share);

  auto* prize = Field(Ui(e, "winnercoins", hud.gameOverPanel, {0.5f, 0}, {0, match_hud::kCardWinY + 202}, {480, 76}), "winnercoins");
  auto* icon = Ui(e, "coinIcon", prize, {0, 0.5f}, {0, 0}, {64, 64})->AddComponent<eng::Image>();
  icon->sprite = CoinIcon();
  icon->raycastTarget = false;
  auto* amount = prize->AddComponent<eng::Text>();
  amount->fontSize = 50;
  amount->bold = true;
  amount->color = kGold;
  amount->alignment = eng::TextAlign::Center;
  amount->raycastTarget = false;
  prize->SetActive(false);
  gm.winnercoins.reset(amount);

  auto* offer = Op(e, gm, hud.gameOverPanel, "OnDoubleCoinsClicked", {0.5f, 0}, {0, match_hud::kCardLoseY + 207}, {520, 96},
                   "Double Coins", kViolet, &CarromGameManager::OnDoubleCoinsClicked)
                    ->gameObject();
  Field(offer, "doubleCoins");
  OpenTween(offer);
  offer->SetActive(false);
  gm.doubleCoins.reset(offer);

  auto* curtain = hud.curtain->AddComponent<CurtainAnimator>();
  curtain->manager = &gm;
}

// The coins a rewarded video paid in the match, over everything else.
void RewardPanel(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm) {
  auto* modal = Field(Modal(e, "adRewardedPanel", hud.canvas), "adRewardedPanel");
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {900, 760}, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 50}, {820, 110}, "Reward", 68, true, kGold);
  auto* icon = Ui(e, "coinIcon", card, {0.5f, 0}, {0, 190}, {170, 170})->AddComponent<eng::Image>();
  icon->sprite = CoinIcon();
  eng::Text* message = Label(e, "rewardMessage", card, {0.5f, 0}, {0, 390}, {800, 110}, "", 44);
  Field(message->gameObject(), "rewardMessage");
  Op(e, gm, card, "OnCloseRewardedPanel", {0.5f, 1}, {0, -70}, {560, 130}, "OK", kAccent,
     &CarromGameManager::OnCloseRewardedPanel);
  modal->SetActive(false);
  gm.adRewardedPanel.reset(modal);
  gm.rewardMessage.reset(message);
}

}  // namespace

void AddMatchEndPanels(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm) {
  GameOverItems(e, hud, gm);
  RewardPanel(e, hud, gm);
  QuitDialog(hud, gm);
}

}  // namespace kel
