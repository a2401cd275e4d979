/*
 * Builds three modal dialogs (sign-in, friend picker, share confirmation) and wires them to one
 * SocialDialogsHost. The host is created first, since each builder writes the objects it makes
 * into the host's fields and its buttons call the host's methods. The dialogs start inactive.
 * Friend rows are not built up front: the picker gives the host a function that makes one row on
 * demand.
 */
#include "scenes/menu/SocialDialogs.h"

#include <string>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "profile/PlayerName.h"
#include "profile/SocialDialogsHost.h"
#include "scenes/menu/MenuUi.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

// Serves both as the name of the host's object and as the owner name under which dialog parts are
// aliased.
constexpr const char* kController = "SocialDialogs";
constexpr float kRowStep = 140;

// Returns its argument so that a call can wrap the expression that creates the object.
eng::GameObject* Named(eng::GameObject* obj, const std::string& field) {
  Alias(obj, kController, field);
  return obj;
}

// A dialog over everything else: the dimmed backdrop, a card that pops in, a gold title.
eng::GameObject* Card(eng::Engine& e, eng::GameObject* canvas, const std::string& field, Vec2 size,
                      const std::string& title, eng::GameObject** modal) {
  *modal = Named(Modal(e, field, canvas), field);
  // Two objects come out of this function: the modal, written through the pointer into the host's
  // field, and the card, returned for the caller to fill. Deactivating the modal hides the card
  // with it.
  auto* card = Panel(e, "card", *modal, {0.5f, 0.5f}, {0, 0}, size, kPanel, 44)->gameObject();
  Label(e, "title", card, {0.5f, 0}, {0, 40}, {size.x - 80, 110}, title, 68, true, kGold);
  PopCard(*modal);
  (*modal)->SetActive(false);
  return card;
}

// Anchored to the card's bottom centre, so a negative y raises the button from the lower edge: in
// the sign-in dialog Cancel sits at -70 and the main action above it at -230.
eng::Button* Action(eng::Engine& e, eng::GameObject* card, const std::string& op, Vec2 pos, Vec2 size,
                    const std::string& caption, Color color, std::function<void()> onClick) {
  auto* b = MakeButton(e, op, card, {0.5f, 1}, pos, size, caption, color, std::move(onClick));
  Named(b->gameObject(), op);
  return b;
}

void BuildSignIn(eng::Engine& e, eng::GameObject* canvas, SocialDialogsHost* host) {
  auto* card = Card(e, canvas, "signInDialog", {920, 860}, "Sign in", &host->signInDialog);
  Label(e, "note", card, {0.5f, 0}, {0, 160}, {820, 70}, "The name your friends will see", 40);
  // The same field as the profile editor's, so a name one takes the other takes.
  auto* box = Panel(e, "nameInput", card, {0.5f, 0}, {0, 280}, {800, 130}, Color::Hex(0xf3e9d2), 24);
  // The input field draws nothing itself here; it needs the typed text and the placeholder, two
  // labels at the same place in the box, handed to it below.
  auto* field = box->gameObject()->AddComponent<eng::InputField>();
  field->characterLimit = kel::kPlayerNameLimit;
  auto* typed = Label(e, "text", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {740, 110}, "", 46, false,
                      Color::Hex(0x1b1b1b));
  typed->alignment = eng::TextAlign::Left;
  // Markup typed into the name stays visible as plain characters.
  typed->richText = false;
  auto* hint = Label(e, "placeholder", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {740, 110}, "Your name", 46,
                     false, Color(0.1f, 0.1f, 0.1f, 0.4f));
  hint->alignment = eng::TextAlign::Left;
  field->textComponent = typed;
  field->placeholder = hint;
  Named(box->gameObject(), "nameInput");
  host->nameInput = field;
  Action(e, card, "SignIn", {0, -230}, {760, 140}, "Sign in", kAccent, [host] { host->SignIn(); });
  Action(e, card, "CancelSignIn", {0, -70}, {760, 120}, "Cancel", kQuiet, [host] { host->CancelSignIn(); });
}

// One friend: the whole row is the button, the box on its right shows the choice.
eng::Toggle* FriendRow(eng::Engine& e, eng::GameObject* list, SocialDialogsHost* host,
                       const eng::SocialFriend& who, int row, int place) {
  // `row` identifies the friend to the host and goes into the button's name, while `place` only
  // sets the position on the page. Place 2 lies at y = 2 * 140 = 280, whatever the row.
  const std::string op = "ToggleFriend:" + std::to_string(row);
  auto* b = MakeButton(e, op, list, {0.5f, 0}, {0, place * kRowStep}, {840, 120}, "", kCard,
                       [host, row] { host->ToggleFriend(row); });
  auto* obj = Named(b->gameObject(), op);
  auto* name =
      Label(e, "name", obj, {0, 0.5f}, {40, 0}, {640, 100}, who.name.empty() ? who.id : who.name, 42);
  name->alignment = eng::TextAlign::Left;
  name->richText = false;  // a name from the network is plain text
  // The name, the box and the check lie over the row's button, so none of them may take the press.
  name->raycastTarget = false;
  auto* box = Panel(e, "box", obj, {1, 0.5f}, {-40, 0}, {76, 76}, Color::Hex(0xf3e9d2), 16);
  box->raycastTarget = false;
  auto* check = Panel(e, "check", box->gameObject(), {0.5f, 0.5f}, {0, 0}, {48, 48}, kAccent, 10);
  check->raycastTarget = false;
  // The toggle shares the object with the button. Its state is not set here; the caller gets the
  // toggle back.
  auto* toggle = obj->AddComponent<eng::Toggle>();
  toggle->targetGraphic = box;
  toggle->graphic = check;
  return toggle;
}

// Leaves the list empty and the note blank; rows appear when the host calls makeFriendRow.
void BuildFriendPicker(eng::Engine& e, eng::GameObject* canvas, SocialDialogsHost* host) {
  auto* card = Card(e, canvas, "friendPicker", {940, 1540}, "Invite friends", &host->friendPicker);
  host->friendsNote = Label(e, "friendsNote", card, {0.5f, 0}, {0, 160}, {840, 70}, "", 40);
  Named(host->friendsNote->gameObject(), "friendsNote");
  // Tall enough for one page: places run from 0 to kRowsPerPage - 1, each 140 apart, and a row of
  // 120 leaves a gap of 20.
  host->friendList =
      Named(Ui(e, "friendList", card, {0.5f, 0}, {0, 250}, {840, kRowStep * SocialDialogsHost::kRowsPerPage}),
            "friendList");
  eng::GameObject* list = host->friendList;
  // This function outlives the builder, so it copies the list and host pointers. The engine is
  // held by reference and must still exist when a row is made.
  host->makeFriendRow = [&e, list, host](const eng::SocialFriend& who, int row, int place) {
    return FriendRow(e, list, host, who, row, place);
  };
  // The host keeps the objects of the two paging buttons, not their Button components.
  host->previousPage =
      Action(e, card, "PreviousFriends", {-220, -360}, {380, 110}, "Previous", kQuiet, [host] {
        host->PreviousFriends();
      })->gameObject();
  host->nextPage = Action(e, card, "NextFriends", {220, -360}, {380, 110}, "More", kQuiet, [host] {
                     host->NextFriends();
                   })->gameObject();
  Action(e, card, "SendRequest", {0, -200}, {760, 140}, "Send", kAccent, [host] { host->SendRequest(); });
  Action(e, card, "CancelRequest", {0, -50}, {760, 120}, "Cancel", kQuiet, [host] { host->CancelRequest(); });
}

void BuildShareConfirm(eng::Engine& e, eng::GameObject* canvas, SocialDialogsHost* host) {
  auto* card = Card(e, canvas, "shareDialog", {920, 820}, "Share Kelvara", &host->shareDialog);
  Label(e, "note", card, {0.5f, 0}, {0, 160}, {820, 70}, "Post this link for your friends?", 40);
  auto* link = Panel(e, "linkBox", card, {0.5f, 0}, {0, 250}, {820, 160}, kCard, 24)->gameObject();
  // Created empty; the host holds the label so that the link can be put in before the dialog is
  // shown.
  host->shareLink = Label(e, "shareLink", link, {0.5f, 0.5f}, {0, 0}, {760, 140}, "", 36, false, kGold);
  // A link must appear character for character, so no part of it may be read as markup.
  host->shareLink->richText = false;
  Named(host->shareLink->gameObject(), "shareLink");
  Action(e, card, "PostShare", {0, -230}, {760, 140}, "Post", kAccent, [host] { host->PostShare(); });
  Action(e, card, "CancelShare", {0, -70}, {760, 120}, "Cancel", kQuiet, [host] { host->CancelShare(); });
}

}  // namespace

// The callbacks keep the bare host pointer, so the host must live as long as the dialogs. Its
// object hangs on the same canvas as they do.
void BuildSocialDialogs(eng::Engine& e, eng::GameObject* canvas) {
  auto* obj = e.CreateObject(kController, canvas);
  auto* host = obj->AddComponent<SocialDialogsHost>();
  BuildSignIn(e, canvas, host);
  BuildFriendPicker(e, canvas, host);
  BuildShareConfirm(e, canvas, host);
}

}  // namespace kel
