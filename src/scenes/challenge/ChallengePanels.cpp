/*
 * Builds the strike challenge's canvas and binds it to its MasterStrikeManager.
 * BuildChallengePanels creates the canvas, then hands it to one builder for each part; each
 * builder makes the objects, gives them their controller aliases and stores references in the
 * manager's fields. Data flows both ways: the reward amounts are read from the manager while the
 * strip shown in play is built, so the caller has to set maxCoins, maxGems and minCoins first.
 * Afterwards the manager writes its texts through the stored labels, and button presses come back
 * to it as member function calls through a checked reference.
 */
#include "scenes/challenge/ChallengePanels.h"

#include <functional>
#include <string>

#include "modes/MasterStrikeManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/board/QuitDialog.h"
#include "scenes/board/StrikerDesigns.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

// Without a trailing dot, because Alias takes the controller and the member name as separate
// arguments.
const char* kController = "MasterStrikeManager";
const Color kQuiet = Color::Hex(0x3a4a66);

// The alias comes from the object's own name, so an object passed here must already be named
// exactly as the manager's field is spelled.
eng::GameObject* Field(eng::GameObject* o) {
  Alias(o, kController, o->name);
  return o;
}

// The label starts empty; whoever holds the returned pointer supplies the text. The field name
// serves as both object name and alias.
eng::Text* FieldLabel(eng::Engine& e, const std::string& field, eng::GameObject* parent, Vec2 anchor,
                      Vec2 pos, Vec2 size, float fontSize, bool bold = false, Color color = kInk) {
  eng::Text* t = Label(e, field, parent, anchor, pos, size, "", fontSize, bold, color);
  Field(t->gameObject());
  return t;
}

// A button named after the controller operation it calls; a press with the controller gone does nothing.
eng::Button* Op(eng::Engine& e, MasterStrikeManager& m, eng::GameObject* parent, const std::string& op,
                Vec2 anchor, Vec2 pos, Vec2 size, const std::string& caption, Color color,
                void (MasterStrikeManager::*call)()) {
  // The lambda copies this reference and tests it at each press, so the button may outlive the
  // manager. Capturing m itself would leave nothing to test.
  eng::Ref<MasterStrikeManager> ctl(&m);
  eng::Button* b = MakeButton(e, op, parent, anchor, pos, size, caption, color, [ctl, call] {
    if (ctl) (ctl.get()->*call)();
  });
  Alias(b->gameObject(), kController, op);
  return b;
}

// One row of a reward list: what is pocketed, the icon, and the amount label that a field names.
eng::Text* RewardRow(eng::Engine& e, eng::GameObject* parent, float y, const std::string& pieces, bool gems,
                     const std::string& field) {
  // Pieces, icon and amount share the same y and sit at x -170, 60 and 220 from the card's centre
  // line, which keeps the rows in columns. Both texts are left-aligned so that amounts of
  // different length start at the same place.
  Label(e, "pieces", parent, {0.5f, 0}, {-170, y}, {300, 80}, pieces, 42, false, kInk)->alignment =
      eng::TextAlign::Left;
  auto* icon = Ui(e, "icon", parent, {0.5f, 0}, {60, y}, {72, 72})->AddComponent<eng::Image>();
  icon->sprite = gems ? GemIcon() : CoinIcon();
  eng::Text* amount =
      FieldLabel(e, field, parent, {0.5f, 0}, {220, y}, {220, 80}, 48, true, gems ? kViolet : kGold);
  amount->alignment = eng::TextAlign::Left;
  return amount;
}

// The three indicators are spaced 140 apart around the row's centre, at x -140, 0 and 140. They
// are appended from left to right, so index 0 in m.chanceSprites is the leftmost one.
void BuildIndicators(eng::Engine& e, eng::GameObject* canvas, MasterStrikeManager& m) {
  auto* row = Field(Ui(e, "chanceSprites", canvas, {0.5f, 0}, {0, 300}, {420, 130}));
  for (int i = 0; i < 3; ++i) {
    auto* o =
        Ui(e, "chanceSprites:" + std::to_string(i), row, {0.5f, 0.5f}, {(i - 1) * 140.f, 0}, {110, 110});
    Alias(o, kController, o->name);
    auto* img = o->AddComponent<eng::Image>();
    // Design 0 is used whatever striker the player has chosen.
    img->sprite = StrikerDesign(0);
    img->preserveAspect = true;
    m.chanceSprites.emplace_back(img);
  }
  // The tint for a chance that is no longer available: a half-transparent grey. It is handed to
  // the manager here; the indicators themselves start untinted.
  m.chanceUnAvaibale = Color(0.3f, 0.3f, 0.34f, 0.55f);
}

// Builds the reward strip shown during play. Each entry ties one column to the manager's field
// that will refer to its amount label, so adding a column means adding an entry and also changing
// the loop's count and spacing.
void BuildOverflow(eng::Engine& e, eng::GameObject* canvas, MasterStrikeManager& m) {
  auto* strip =
      Panel(e, "overflowInfoPanel", canvas, {0.5f, 1}, {0, -170}, {1000, 180}, Color(0, 0, 0, 0.45f));
  auto* o = Field(strip->gameObject());
  struct Entry {
    const char* pieces;
    bool gems;
    const char* field;
    eng::Ref<eng::Text>* slot;
    int amount;
  };
  // The amounts are given here too: a visit that opened on the countdown never refills this list.
  const Entry entries[] = {{"3", false, "overFlowMaxCoinsText", &m.overFlowMaxCoinsText, m.maxCoins},
                           {"2", true, "overFlowMaxGemText", &m.overFlowMaxGemText, m.maxGems},
                           {"1", false, "overFlowMinCoinsText", &m.overFlowMinCoinsText, m.minCoins}};
  for (int i = 0; i < 3; ++i) {
    // Column centres fall at -330, 0 and 330. Within a column the count sits 95 to the left, the
    // icon 25 to the left and the amount 85 to the right; for the first column that gives -425,
    // -355 and -245.
    const float x = (i - 1) * 330.f;
    Label(e, "pieces", o, {0.5f, 0.5f}, {x - 95, 0}, {90, 80}, std::string(entries[i].pieces) + "x", 40, true,
          kInk);
    auto* icon = Ui(e, "icon", o, {0.5f, 0.5f}, {x - 25, 0}, {60, 60})->AddComponent<eng::Image>();
    icon->sprite = entries[i].gems ? GemIcon() : CoinIcon();
    eng::Text* t = FieldLabel(e, entries[i].field, o, {0.5f, 0.5f}, {x + 85, 0}, {160, 80}, 44, true,
                              entries[i].gems ? kViolet : kGold);
    t->alignment = eng::TextAlign::Left;
    // Copies the amount as it stands now; a later change to m.maxCoins, m.maxGems or m.minCoins
    // shows only if the manager writes the label again.
    t->text = std::to_string(entries[i].amount);
    *entries[i].slot = t;
  }
  // The strip is built complete, then hidden, and the manager gets the reference it needs to show
  // it.
  OpenTween(o);
  o->SetActive(false);
  m.overflowInfoPanel.reset(o);
}

// The start panel: the rule line, the reward list and play. Its list answers to both the fields the
// scene start fills and those filled when the wait ends inside the scene.
void BuildHelpPanel(eng::Engine& e, eng::GameObject* canvas, MasterStrikeManager& m) {
  // The modal covers the canvas and the card holds the content. Positions with anchor y 0 count
  // down from the card's top; those with anchor y 1 are negative and count up from its bottom.
  auto* modal = Field(Modal(e, "helpPanel", canvas));
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {880, 1000}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 80}, {820, 100}, "Daily Strike", 76, true, kGold);
  m.helpMessage = FieldLabel(e, "helpMessage", card, {0.5f, 0}, {0, 190}, {800, 80}, 42);
  Label(e, "rewardsTitle", card, {0.5f, 0}, {0, 290}, {800, 70}, "Pocket them to win", 38, false,
        Color(1, 1, 1, 0.7f));
  // Gives a label a second identity, both as "MasterStrikeManager.<other>" and as the bare field
  // name, since its object can carry only one name.
  auto both = [](eng::Text* t, const char* other) {
    Alias(t->gameObject(), kController, other);
    t->gameObject()->aliases.push_back(other);
    return t;
  };
  // The first text is what must be pocketed, not the prize. The amounts stay empty here, unlike
  // those in the strip, until the manager fills them.
  eng::Text* maxCoins = RewardRow(e, card, 390, "3 coins", false, "initialMaxCoinsText");
  eng::Text* maxGems = RewardRow(e, card, 490, "2 coins", true, "initialMaxGemText");
  eng::Text* minCoins = RewardRow(e, card, 590, "1 coin", false, "initialMinCoinsText");
  // Both fields refer to one and the same label, so a write through either is seen through the
  // other and the last write stands.
  m.initialMaxCoinsText = m.maxCoinsText = both(maxCoins, "maxCoinsText");
  m.initialMaxGemText = m.maxGemText = both(maxGems, "maxGemText");
  m.initialMinCoinsText = m.minCoinsText = both(minCoins, "minCoinsText");
  Op(e, m, card, "PlayFree", {0.5f, 1}, {0, -120}, {520, 150}, "Play", kAccent,
     &MasterStrikeManager::PlayFree);
  modal->SetActive(false);
  m.helpPanel.reset(modal);
}

// The countdown text is left empty for the manager to write, and the panel stays hidden until it
// is shown.
void BuildTimerPanel(eng::Engine& e, eng::GameObject* canvas, MasterStrikeManager& m) {
  auto* modal = Field(Modal(e, "timerPanel", canvas));
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {860, 700}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 90}, {800, 100}, "Next challenge in", 64, true, kGold);
  m.timer = FieldLabel(e, "timer", card, {0.5f, 0}, {0, 210}, {800, 140}, 96, true, kInk);
  Label(e, "note", card, {0.5f, 0}, {0, 370}, {780, 80}, "A new strike every day", 40, false,
        Color(1, 1, 1, 0.7f));
  // The canvas has a button of the same name and alias, so a lookup of
  // "MasterStrikeManager.GoToHome" can match more than one object.
  Op(e, m, card, "GoToHome", {0.5f, 1}, {0, -90}, {440, 140}, "Home", kQuiet, &MasterStrikeManager::GoToHome);
  modal->SetActive(false);
  m.timerPanel.reset(modal);
}

// The message is left empty because it depends on what was won. The panel's one button is
// CollectReward, so the manager has to close or leave from there.
void BuildRewardedPanel(eng::Engine& e, eng::GameObject* canvas, MasterStrikeManager& m) {
  auto* modal = Field(Modal(e, "rewardedPanel", canvas));
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {860, 700}, kPanel)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 90}, {800, 100}, "Well played!", 76, true, kGold);
  m.rewardMessage = FieldLabel(e, "rewardMessage", card, {0.5f, 0}, {0, 260}, {800, 120}, 52, true, kInk);
  Op(e, m, card, "CollectReward", {0.5f, 1}, {0, -120}, {520, 150}, "Collect", kAccent,
     &MasterStrikeManager::CollectReward);
  modal->SetActive(false);
  m.rewardedPanel.reset(modal);
}

}  // namespace

// The manager's reward amounts must be final before this call, because BuildOverflow turns them
// into text at once.
void BuildChallengePanels(eng::Engine& e, MasterStrikeManager& m) {
  auto* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<eng::Canvas>();
  Op(e, m, canvas, "GoToHome", {0, 0}, {150, 100}, {240, 130}, "Home", kQuiet,
     &MasterStrikeManager::GoToHome);
  Op(e, m, canvas, "PlayAgain", {1, 0}, {-150, 100}, {240, 130}, "Again", kQuiet,
     &MasterStrikeManager::PlayAgain);
  Label(e, "title", canvas, {0.5f, 0}, {0, 100}, {500, 90}, "Strike", 64, true, kGold);
  BuildIndicators(e, canvas, m);
  BuildOverflow(e, canvas, m);
  BuildHelpPanel(e, canvas, m);
  BuildTimerPanel(e, canvas, m);
  BuildRewardedPanel(e, canvas, m);
  eng::Ref<MasterStrikeManager> ctl(&m);
  // The first callback answers the cancel button and the second the confirm button. Swapping them
  // would compile without complaint and make staying leave the scene.
  auto quit = board_ui::MakeQuitDialog(
      e, canvas, kController, "Leave the challenge?", "A challenge you have started ends here.", "GoToHome",
      [ctl] {
        if (ctl) ctl->OnCancelQuitClicked();
      },
      [ctl] {
        if (ctl) ctl->GoToHome();
      });
  // The dialog is made by a shared helper that knows nothing of this manager, so its panel is
  // bound here and not in a builder.
  m.quitPanel.reset(quit.panel);
}

}  // namespace kel
