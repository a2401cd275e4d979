/*
 * Builds the tutorial's canvas and binds it to the scene's HelpManager. The instruction bubble,
 * welcome panel and completion panel each come from their own builder, which stores the finished
 * panel in the manager's matching field; the quit dialog comes from a shared helper and is bound
 * at the end. The manager then shows and hides the panels and writes the bubble's text, while the
 * buttons call back into it through a checked reference.
 */
#include "scenes/help/HelpPanels.h"

#include <string>

#include "modes/HelpManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/board/QuitDialog.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

const char* kController = "HelpManager";

// The alias repeats the object's name, so that name must match the manager's field letter for
// letter.
eng::GameObject* Field(eng::GameObject* o) {
  Alias(o, kController, o->name);
  return o;
}

// A button named after the operation it calls; a press on a controller that is gone does nothing.
void Op(eng::Engine& e, eng::GameObject* parent, const std::string& op, Vec2 pos, const std::string& caption,
        HelpManager& help, void (HelpManager::*call)()) {
  eng::Ref<HelpManager> ctl(&help);
  // All of these buttons share one size and hang from the middle of the card's bottom edge, so
  // pos.y is negative to move a button up into the card.
  auto* b = MakeButton(e, op, parent, {0.5f, 1}, pos, {620, 150}, caption, kAccent, [ctl, call] {
    if (ctl) (ctl.get()->*call)();
  });
  Alias(b->gameObject(), kController, op);
}

// The title is 80 narrower than the card, which leaves a margin of 40 on each side: 820 on a card
// 900 wide.
eng::GameObject* Card(eng::Engine& e, eng::GameObject* modal, Vec2 size, const std::string& title) {
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, size, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 50}, {size.x - 80, 110}, title, 72, true, kGold);
  return card;
}

// Unlike the bubble and the completion panel, this one is not deactivated here, so the tutorial
// opens on it. Its button leads on through ContinueTutorial.
void BuildWelcome(eng::Engine& e, eng::GameObject* canvas, HelpManager& help) {
  auto* panel = Field(Modal(e, "tutorialWelcomePanel", canvas));
  auto* card = Card(e, panel, {900, 760}, "Learn to Play");
  Label(e, "welcomeText", card, {0.5f, 0}, {0, 190}, {780, 300},
        "Every shot takes two moves:\nslide the striker along your baseline,\nthen pull it back and let go.",
        42, false, kInk);
  Label(e, "welcomeHint", card, {0.5f, 0}, {0, 470}, {780, 70}, "It takes less than a minute.", 36, false,
        Color(1, 1, 1, 0.6f));
  Op(e, card, "ContinueTutorial", {0, -60}, "Continue", help, &HelpManager::ContinueTutorial);
  help.tutorialWelcomePanel.reset(panel);
}

// The bubble sits above the board, where it hides nothing the player needs.
void BuildBubble(eng::Engine& e, eng::GameObject* canvas, HelpManager& help) {
  auto* bubble = Panel(e, "helpPanel", canvas, {0.5f, 0}, {0, 150}, {980, 230}, kPanel, 48)->gameObject();
  Field(bubble);
  bubble->GetComponent<eng::Image>()->raycastTarget = false;  // presses pass to the board
  // Empty until the manager writes the current step's instruction through help.helpText.
  auto* text = Label(e, "helpText", bubble, {0.5f, 0.5f}, {0, 0}, {900, 190}, "", 48, true, kInk);
  Field(text->gameObject());
  OpenTween(bubble);
  bubble->SetActive(false);
  help.helpPanel.reset(bubble);
  help.helpText.reset(text);
}

void BuildComplete(eng::Engine& e, eng::GameObject* canvas, HelpManager& help) {
  // The object's name has to keep this spelling, because the alias is made from it and the
  // manager's field is spelled the same way.
  auto* panel = Field(Modal(e, "hepCompletePanel", canvas));
  // See-through enough that the celebration over the board shows.
  panel->GetComponent<eng::Image>()->color = Color(0.02f, 0.03f, 0.06f, 0.45f);
  auto* card = Card(e, panel, {900, 700}, "Well done!");
  Label(e, "completeText", card, {0.5f, 0}, {0, 190}, {780, 220},
        "You can slide, aim and shoot.\nTime for your first online match.", 42, false, kInk);
  auto* stake = Ui(e, "stakeRow", card, {0.5f, 0}, {0, 400}, {420, 90});
  // The coin is anchored to the row's left edge and the text to its right edge, so the row's width
  // sets the gap between them.
  auto* coin = Ui(e, "coinIcon", stake, {0, 0.5f}, {0, 0}, {80, 80})->AddComponent<eng::Image>();
  coin->sprite = CoinIcon();
  coin->raycastTarget = false;
  // The stake is fixed text, not read from the game's settings, so a change of price has to be
  // made here too.
  Label(e, "stakeText", stake, {1, 0.5f}, {0, 0}, {320, 80}, "250 to play", 44, true, kGold);
  Op(e, card, "PlayGame", {0, -60}, "Play Online", help, &HelpManager::PlayGame);
  panel->SetActive(false);
  help.hepCompletePanel.reset(panel);
}

}  // namespace

void BuildHelpPanels(eng::Engine& e, HelpManager& help) {
  auto* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  BuildBubble(e, canvas, help);
  BuildWelcome(e, canvas, help);
  BuildComplete(e, canvas, help);
  eng::Ref<HelpManager> ctl(&help);
  // Both callbacks hold their own copy of the reference and test it when pressed. The first keeps
  // the player in the tutorial, the second leaves it.
  auto quit = board_ui::MakeQuitDialog(
      e, canvas, kController, "Leave the tutorial?", "You can take it again from the menu.", "GoToHome",
      [ctl] {
        if (ctl) ctl->OnCancelQuitClicked();
      },
      [ctl] {
        if (ctl) ctl->GoToHome();
      });
  help.quitPanel.reset(quit.panel);
}

}  // namespace kel
