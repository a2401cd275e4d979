/*
 * Builds the menu's dialogs for rewarded videos, rating and other games, all hidden at first. The
 * video and rating dialogs share the Card helper and send their presses to whichever MenuManager
 * exists at that moment; no pointer is stored in that manager here, so the aliases are the link to
 * its fields. The list of other games works differently: it creates its own handler, gives it the
 * panel and calls it directly. BuildShowMoreGamesButton makes the button that opens this list and
 * finds the handler only when pressed.
 */
#include "scenes/menu/AdPanels.h"

#include <functional>
#include <string>

#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/menu/LoginPanels.h"
#include "shell/MenuManager.h"
#include "shell/MoreGamesHandler.h"
#include "shell/PushMessagingHandler.h"
#include "shell/RateUsHelper.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

const Color kQuiet = Color::Hex(0x3a4a66);  // the secondary action

// A menu operation for a button; skipped when the scene has no menu controller.
std::function<void()> MenuOp(void (MenuManager::*op)()) {
  // The instance is looked up at each press and not captured, so a button can be built before the
  // controller exists and follows a controller that is replaced later.
  return [op] {
    if (MenuManager* m = MenuManager::instance) (m->*op)();
  };
}

// The modal is what gets shown, hidden and aliased; the card inside it is the parent for the
// content.
struct Dialog {
  eng::GameObject* modal;
  eng::GameObject* card;
};

// A hidden modal with a card; answers to the menu's field of the same name.
Dialog Card(eng::Engine& e, eng::GameObject* canvas, const std::string& field, Vec2 size,
            const std::string& title) {
  // The dialog is hidden before its caller adds the content, so nothing of it appears while the
  // menu is being built.
  auto* modal = Modal(e, field, canvas);
  Alias(modal, "MenuManager", field);
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, size, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 70}, {size.x - 80, 100}, title, 68, true, kGold);
  modal->SetActive(false);
  return {modal, card};
}

// Hangs from the card's bottom edge, so pos.y is negative and a larger distance puts the button
// higher: on a card 1000 tall, -190 places it 810 below the top.
eng::Button* MenuButton(eng::Engine& e, eng::GameObject* parent, const std::string& op, Vec2 pos, Vec2 size,
                        const std::string& caption, Color color, std::function<void()> onClick) {
  auto* b = MakeButton(e, op, parent, {0.5f, 1}, pos, size, caption, color, std::move(onClick));
  Alias(b->gameObject(), "MenuManager", op);
  return b;
}

// Counts down from the card's top edge, the opposite of MenuButton. The alias makes the label
// reachable as a MenuManager field, for texts that may change; fixed texts use Label directly.
eng::Text* MenuLabel(eng::Engine& e, eng::GameObject* parent, const std::string& field, Vec2 pos, Vec2 size,
                     const std::string& text, float fontSize, Color color = kInk) {
  auto* t = Label(e, field, parent, {0.5f, 0}, pos, size, text, fontSize, false, color);
  Alias(t->gameObject(), "MenuManager", field);
  return t;
}

void BuildWatchAd(eng::Engine& e, eng::GameObject* canvas) {
  auto [modal, card] = Card(e, canvas, "watchAdPanel", {900, 1000}, "Free coins");
  auto* icon = Ui(e, "coinIcon", card, {0.5f, 0}, {0, 210}, {150, 150})->AddComponent<eng::Image>();
  icon->sprite = CoinIcon();
  // The amounts in these two texts are literals, separate from whatever is actually paid out, so
  // they have to be kept in step by hand.
  MenuLabel(e, card, "watchAddMessage", {0, 390}, {800, 110}, "Watch a video to get 200 coins.", 42);
  MenuLabel(e, card, "watchApXp", {0, 500}, {800, 60}, "20 XP", 38, kViolet);
  MenuButton(e, card, "WatchVideoClicked", {0, -190}, {560, 130}, "Watch video", kAccent,
             MenuOp(&MenuManager::WatchVideoClicked));
  MenuButton(e, card, "watchAdCloseClicked", {0, -50}, {560, 120}, "Not now", kQuiet,
             MenuOp(&MenuManager::watchAdCloseClicked));
}

void BuildReward(eng::Engine& e, eng::GameObject* canvas) {
  auto [modal, card] = Card(e, canvas, "adRewardedPanel", {900, 800}, "Reward");
  auto* icon = Ui(e, "coinIcon", card, {0.5f, 0}, {0, 200}, {170, 170})->AddComponent<eng::Image>();
  icon->sprite = CoinIcon();
  // Initial wording only in the sense that the label carries a field alias through which it can be
  // found and rewritten.
  MenuLabel(e, card, "rewardMessage", {0, 400}, {800, 110}, "You have received 200 coins.", 44);
  MenuButton(e, card, "rewardedDialogOkClicked", {0, -70}, {560, 130}, "OK", kAccent,
             MenuOp(&MenuManager::rewardedDialogOkClicked));
}

void BuildRetry(eng::Engine& e, eng::GameObject* canvas) {
  auto [modal, card] = Card(e, canvas, "adRewardedRetryPanel", {900, 700}, "No video");
  // No alias here: the message is fixed and no controller field refers to it.
  Label(e, "message", card, {0.5f, 0}, {0, 230}, {800, 140},
        "The video could not be loaded.\nPlease try again.", 42);
  MenuButton(e, card, "rewardedDialogRetryClicked", {0, -70}, {560, 130}, "Retry", kAccent,
             MenuOp(&MenuManager::rewardedDialogRetryClicked));
}

void BuildNotAvailable(eng::Engine& e, eng::GameObject* canvas) {
  auto [modal, card] = Card(e, canvas, "adRewardedNotAvailablePanel", {900, 700}, "Please wait");
  Label(e, "message", card, {0.5f, 0}, {0, 230}, {800, 140},
        "No video is available right now.\nTry again in a moment.", 42);
  MenuButton(e, card, "CloseRewardNotAvailable", {0, -70}, {560, 130}, "OK", kAccent,
             MenuOp(&MenuManager::CloseRewardNotAvailable));
}

void BuildRateUs(eng::Engine& e, eng::GameObject* canvas) {
  auto [modal, card] = Card(e, canvas, "rateUsPanel", {900, 880}, "Enjoying Kelvara?");
  // A second alias on the same object, because RateUsHelper has a field of this name as well as
  // MenuManager.
  Alias(modal, "RateUsHelper", "rateUsPanel");
  Label(e, "message", card, {0.5f, 0}, {0, 230}, {800, 160},
        "Rate us in the store and tell us what you think.", 42);
  MenuButton(e, card, "RateUsClicked", {0, -190}, {560, 130}, "Rate now", kAccent,
             MenuOp(&MenuManager::RateUsClicked));
  MenuButton(e, card, "RateUsLaterClicked", {0, -50}, {560, 120}, "Later", kQuiet,
             MenuOp(&MenuManager::RateUsLaterClicked));
  // The helper gets the panel directly, yet both buttons above go through MenuManager, so a change
  // to the rating flow has to consider both.
  e.CreateObject("RateUsHelper")->AddComponent<RateUsHelper>()->rateUsPanel = modal;
}

void BuildMoreGames(eng::Engine& e, eng::GameObject* canvas) {
  // Created before the panel because the button callbacks capture this plain pointer. The handler
  // therefore has to live as long as the buttons do.
  auto* handler = e.CreateObject("MoreGamesHandler")->AddComponent<MoreGamesHandler>();
  const auto& games = eng::Deployment().moreGames;
  // The card grows by one row pitch per game: none gives 470, three give 950. The 160 must stay
  // equal to the step of y in the loop, or the rows and the Back button drift apart. Nothing
  // scrolls, so a long list makes a tall card.
  float height = 470 + 160.f * static_cast<float>(games.size());

  auto* modal = Modal(e, "panel", canvas);
  Alias(modal, "MoreGamesHandler", "panel");
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {900, height}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 70}, {820, 100}, "More games", 68, true, kGold);
  float y = 230;
  for (const std::string& id : games) {
    // The game's id is part of the name, which keeps the buttons apart as long as the configured
    // ids are distinct.
    std::string op = "OpenPlayStoreGame:" + id;
    // The id is captured by value, so the press does not depend on the settings list still being
    // there.
    auto* b = MakeButton(e, op, card, {0.5f, 0}, {0, y}, {700, 130}, MoreGamesHandler::DisplayName(id),
                         Color::Hex(0x2a5d8f), [handler, id] { handler->OpenPlayStoreGame(id); });
    Alias(b->gameObject(), "MoreGamesHandler", op);
    y += 160;
  }
  auto* back = MakeButton(e, "GoBackToMenu", card, {0.5f, 1}, {0, -70}, {560, 120}, "Back", kQuiet,
                          [handler] { handler->GoBackToMenu(); });
  Alias(back->gameObject(), "MoreGamesHandler", "GoBackToMenu");
  // The handler needs the panel to open and close it, as it does not go through MenuManager.
  handler->panel = modal;
  modal->SetActive(false);
}

}  // namespace

void BuildAdPanels(eng::Engine& e, eng::GameObject* canvas) {
  BuildWatchAd(e, canvas);
  BuildReward(e, canvas);
  BuildRetry(e, canvas);
  BuildNotAvailable(e, canvas);
  BuildRateUs(e, canvas);
  BuildMoreGames(e, canvas);
  // This handler has no panel; it only needs an object in the menu scene to live on.
  e.CreateObject("PushMessagingHandler")->AddComponent<PushMessagingHandler>();
}

// Centred in its parent, and returned as an object so that the caller can place it.
eng::GameObject* BuildShowMoreGamesButton(eng::Engine& e, eng::GameObject* parent) {
  auto* b = MakeButton(e, "ShowMoreGames", parent, {0.5f, 0.5f}, {0, 0}, {600, 130}, "More games",
                       Color::Hex(0x2a5d8f), [&e] {
                         // Searching at press time lets the button be built before BuildAdPanels
                         // has created the handler; if there is none, the press does nothing. The
                         // engine is captured by reference and must outlive the button.
                         if (auto* h = e.FindObjectOfType<MoreGamesHandler>()) h->ShowMoreGames();
                       });
  Alias(b->gameObject(), "MoreGamesHandler", "ShowMoreGames");
  return b->gameObject();
}

}  // namespace kel
