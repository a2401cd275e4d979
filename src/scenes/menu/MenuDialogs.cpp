/*
 * Builds the menu's modal dialogs as object trees under the canvas and ties them to one
 * MenuManager. The builders here get a hidden modal and its card from Dialog, lay labels and
 * buttons on the card, and store pointers to the changing parts in the manager, which can then
 * fill or show them. Button callbacks run long after the builders return and hold the manager by
 * reference, so it must outlive the buttons. Vertical positions grow downwards: offsets from a
 * card's top edge are positive, those from its bottom edge negative.
 */
#include "scenes/menu/MenuDialogs.h"

#include <string>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/menu/LeaderBoardPanel.h"
#include "scenes/menu/MenuUi.h"
#include "shell/MenuManager.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

const Color kSoft(1, 1, 1, 0.8f);

// The text box is 100 units narrower than the width passed in, so a 900 card gets an 800 box. Its
// height stays 150 whatever the font size, so long text needs its own layout.
eng::Text* Body(eng::Engine& e, eng::GameObject* card, const std::string& name, float y, float width,
                const std::string& text, float size = 42) {
  return Label(e, name, card, {0.5f, 0}, {0, y}, {width - 100, 150}, text, size, false, kSoft);
}

// The modal's pointer goes straight into the manager through Dialog's last argument, while the
// card it returns is needed just for building.
void BuildPrivateMatch(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "privateGamePanel", {900, 820}, "Play with Friends", &m.privateGamePanel);
  Body(e, card, "detail", 170, 900, "Make a room and share its code, or join a friend's room.");
  Op(e, card, "OnCreateRoomClicked", {0.5f, 0}, {0, 360}, {760, 140}, "Create Room", kAccent,
     [&m] { m.OnCreateRoomClicked(); });
  Op(e, card, "OnJoinRoomClicked", {0.5f, 0}, {0, 530}, {760, 140}, "Join Room", kQuiet,
     [&m] { m.OnJoinRoomClicked(); });
  Op(e, card, "ClosePrivateMatchPanel", {1, 0}, {-24, 24}, {120, 120}, "X", kQuiet,
     [&m] { m.ClosePrivateMatchPanel(); });
}

// The level picker: a button a level, each with the player's record against it under its name.
void BuildComputerPicker(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "computerPanel", {900, 940}, "Vs Computer", &m.computerPanel);
  Body(e, card, "detail", 140, 900, "Pick how well it plays.");
  struct Level {
    int level;
    const char* name;
    const char* recordField;
    eng::Text** record;
  };
  // Each row ties a level number to its caption, its record label's name and the manager's slot
  // for that label. The number is also what the click passes on and what ends the button's name,
  // as in "OnComputerLevelClicked:1" for Medium.
  const Level levels[] = {{0, "Easy", "easyRecordText", &m.easyRecordText},
                          {1, "Medium", "mediumRecordText", &m.mediumRecordText},
                          {2, "Hard", "hardRecordText", &m.hardRecordText}};
  // Rows are 170 tall and 195 apart, so they start at 320, 515 and 710. The last one ends at 880,
  // inside the 940 card; a fourth would need a taller card.
  float y = 320;
  for (const Level& l : levels) {
    // The level is copied into the callback because the table and the loop variable are gone by
    // the time of a click. The button's own caption is empty, as two labels of different size go
    // on it instead.
    auto* b = Op(e, card, "OnComputerLevelClicked:" + std::to_string(l.level), {0.5f, 0}, {0, y}, {760, 170},
                 "", kQuiet, [&m, level = l.level] { m.OnComputerLevelClicked(level); });
    auto* name =
        Label(e, "caption", b->gameObject(), {0.5f, 0}, {0, 18}, {700, 80}, l.name, 52, true, Color::White());
    // The label lies over the button, so it must not take the press meant for it.
    name->raycastTarget = false;
    auto* record =
        Label(e, l.recordField, b->gameObject(), {0.5f, 0}, {0, 98}, {700, 56}, "", 38, false, kGold);
    record->raycastTarget = false;
    // The label can be found as "MenuManager.easyRecordText" and the like, and the line below
    // hands the same label to the manager. Its text stays empty until something fills it in.
    Field(record->gameObject(), l.recordField);
    *l.record = record;
    y += 195;
  }
  Op(e, card, "CloseComputerPanel", {1, 0}, {-24, 24}, {120, 120}, "X", kQuiet,
     [&m] { m.CloseComputerPanel(); });
}

void BuildRoomCode(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "roomIdPanel", {900, 760}, "Join a Room", &m.roomIdPanel);
  Body(e, card, "detail", 160, 900, "Type the four-digit code your friend shared.");
  // One object is both the visible box and the input field. The two labels inside it share a
  // position and size, so the hint stands just where the code is typed.
  auto* box = Panel(e, "roomNameField", card, {0.5f, 0}, {0, 330}, {600, 150}, kInk, 28);
  auto* field = box->gameObject()->AddComponent<eng::InputField>();
  field->characterLimit = 4;
  field->contentType = eng::InputField::ContentType::IntegerNumber;
  auto* typed = Label(e, "text", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {560, 130}, "", 72, true,
                      Color::Hex(0x1b1b1b));
  // Typed characters are shown as they are, not read as text markup.
  typed->richText = false;
  auto* hint = Label(e, "placeholder", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {560, 130}, "0000", 72, true,
                     Color(0.1f, 0.1f, 0.1f, 0.3f));
  field->textComponent = typed;
  field->placeholder = hint;
  Field(box->gameObject(), "roomNameField");
  m.roomNameField = field;
  Op(e, card, "OnJoinUserEnteredRoom", {0.5f, 1}, {0, -60}, {600, 140}, "Join", kAccent,
     [&m] { m.OnJoinUserEnteredRoom(); });
  Op(e, card, "closeEnterJoinPanel", {1, 0}, {-24, 24}, {120, 120}, "X", kQuiet,
     [&m] { m.closeEnterJoinPanel(); });
}

void BuildNoCoins(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "noCoinsPanel", {900, 700}, "Not enough coins", &m.noCoinsPanel);
  // Field returns the object, not the label, so the Text component is fetched from it again for
  // the manager.
  m.noCoinsDetail = Field(Body(e, card, "noCoinsDetail", 200, 900, "")->gameObject(), "noCoinsDetail")
                        ->GetComponent<eng::Text>();
  // The alert is closed before the ad is asked for, so the dialog's own closing step has run
  // whatever the ad call does next.
  Op(e, card, "watchAdClicked", {0.5f, 1}, {-200, -60}, {360, 140}, "Free coins", Color::Hex(0xd99a1e), [&m] {
    m.closeNoCoinsAlert();
    m.watchAdClicked();
  });
  Op(e, card, "closeNoCoinsAlert", {0.5f, 1}, {200, -60}, {360, 140}, "OK", kAccent,
     [&m] { m.closeNoCoinsAlert(); });
}

void BuildInvite(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "invitePanel", {900, 900}, "Invite Friends", &m.invitePanel);
  Body(e, card, "detail", 150, 900, "Bring your friends to the board and earn XP.");
  // Builds one invite row, a button with its XP label to the right, and returns the label. It
  // captures the builder's locals by reference, which holds because it runs just within this
  // function. The click callback outlives them, so it takes the member pointer by value.
  auto row = [&](const char* op, float y, const char* caption, const char* xpField,
                 void (MenuManager::*call)()) {
    Op(e, card, op, {0.5f, 0}, {-110, y}, {560, 140}, caption, Color::Hex(0x3b6fd8),
       [&m, call] { (m.*call)(); });
    auto* xp = Label(e, xpField, card, {0.5f, 0}, {290, y}, {200, 140}, "", 44, true, kGold);
    Field(xp->gameObject(), xpField);
    return xp;
  };
  m.inviteXp = row("InviteFacebookFriends", 340, "Invite", "inviteXp", &MenuManager::InviteFacebookFriends);
  m.facebookXp = row("ShareFacebook", 520, "Share", "facebookXp", &MenuManager::ShareFacebook);
  Op(e, card, "FacebookInviteCloseClicked", {0.5f, 1}, {0, -50}, {500, 130}, "Close", kQuiet,
     [&m] { m.FacebookInviteCloseClicked(); });
}

void BuildQuit(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "quitPanel", {880, 600}, "Leave Kelvara?", &m.quitPanel);
  Body(e, card, "detail", 170, 880, "Your coins and strikers are kept.");
  Op(e, card, "CancelQuit", {0.5f, 1}, {-200, -60}, {340, 140}, "Stay", kQuiet, [&m] { m.CancelQuit(); });
  Op(e, card, "QuitGame", {0.5f, 1}, {200, -60}, {340, 140}, "Quit", Color::Hex(0xc8553d),
     [&m] { m.QuitGame(); });
}

void BuildLevelUp(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "levelUpPanel", {880, 900}, "LEVEL UP!", &m.levelUpPanel);
  // A radius of 130 is half of the 260 side, which turns the square panel into a disc.
  auto* badge = Panel(e, "badge", card, {0.5f, 0}, {0, 180}, {260, 260}, kGold, 130)->gameObject();
  m.levelNumber = Label(e, "levelNumber", badge, {0.5f, 0.5f}, {0, 0}, {240, 200}, "", 80, true, kPanel);
  Field(m.levelNumber->gameObject(), "levelNumber");
  auto* bonus = Ui(e, "bonus", card, {0.5f, 0}, {0, 480}, {400, 100});
  auto* coin = Ui(e, "coin", bonus, {0, 0.5f}, {20, 0}, {90, 90})->AddComponent<eng::Image>();
  coin->sprite = CoinIcon();
  // The amount is fixed text, not a value read from the manager, so a different bonus means
  // changing this string too.
  Label(e, "amount", bonus, {0, 0.5f}, {130, 0}, {260, 100}, "+1000", 64, true, kGold)->alignment =
      eng::TextAlign::Left;
  Op(e, card, "CollectLevelUpCoins", {0.5f, 1}, {0, -60}, {600, 140}, "Collect", kAccent,
     [&m] { m.CollectLevelUpCoins(); });
}

}  // namespace

// Build order is also stacking order: the level-up dialog, made last, lies above the others of
// this group when two are open.
void BuildMenuDialogs(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  BuildPrivateMatch(e, canvas, m);
  BuildComputerPicker(e, canvas, m);
  BuildRoomCode(e, canvas, m);
  BuildNoCoins(e, canvas, m);
  BuildInvite(e, canvas, m);
  BuildLeaderBoard(e, canvas, m);
  BuildLevelUp(e, canvas, m);
}

void BuildQuitPanel(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) { BuildQuit(e, canvas, m); }

// The card gets no X button, so Update is the one action it offers. The message starts empty and
// is reached through forceUpdateText.
void BuildForceUpdatePanel(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  auto* card = Dialog(e, canvas, "forceUpdatePanel", {900, 700}, "Update needed", &m.forceUpdatePanel);
  m.forceUpdateText = Body(e, card, "forceUpdateText", 180, 900, "");
  Field(m.forceUpdateText->gameObject(), "forceUpdateText");
  Op(e, card, "UpdateApp", {0.5f, 1}, {0, -60}, {600, 140}, "Update", kAccent, [&m] { m.UpdateApp(); });
}

}  // namespace kel
