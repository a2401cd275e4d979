/*
 * Builds the leaderboard dialog and connects its parts to the scene's LeaderBoardManager.
 * BuildLeaderBoard makes the card, fetches the manager, then lets three builders add the tabs, the
 * list and the player's row, each storing what it made in the manager's fields. The manager may be
 * null: the objects are still built and only the handover is skipped. The texts hold placeholders,
 * and the entry template, the spinner and the sign-in prompt start switched off.
 */
#include "scenes/menu/LeaderBoardPanel.h"

#include "match/PieceTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "scenes/menu/MenuUi.h"
#include "scenes/menu/ProfilePanels.h"
#include "shell/MenuManager.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

const Color kSelected = kGold;
const Color kNotSelected(1, 1, 1, 0.6f);
const Color kRow = Color::Hex(0x2c3d5c);
const Color kOwnRow = Color::Hex(0x4a3f1c);  // the player's own row: warm, so it stands out
const Color kSoft(1, 1, 1, 0.75f);

// The run-long objects come first, so the scene's own copy is the last one made.
eng::TextureRef SpinnerRing() {
  // Painted once and shared; white, so the Image's colour decides how it looks.
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("spinner_ring", 128, 128);
    eng::TexturePainter(*tex).Ring({64, 64}, 60, 12, Color::White());
    return tex;
  }();
  return t;
}

eng::TextureRef Disc() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("avatar_disc", 128, 128);
    eng::TexturePainter(*tex).FillCircle({64, 64}, 63, Color::White());
    return tex;
  }();
  return t;
}

// Makes an empty text column. It ignores the pointer, so a press on a name or number goes through
// to the row's background and can still drag the list.
eng::Text* Cell(eng::Engine& e, const char* name, eng::GameObject* row, Vec2 anchor, Vec2 pos, Vec2 size,
                float fontSize, bool bold, Color color, eng::TextAlign align) {
  auto* t = Label(e, name, row, anchor, pos, size, "", fontSize, bold, color);
  t->alignment = align;
  t->richText = false;  // names and numbers from the backend are shown as they are
  t->raycastTarget = false;
  return t;
}

// A round picture slot: the frame's first child's first child is the picture.
eng::Image* AvatarSlot(eng::Engine& e, const char* name, eng::GameObject* row, float x, float size) {
  // The picture is 12 smaller than the frame, so a gold rim 6 wide stays visible around it. The
  // returned pointer is the inner picture, the part that changes from player to player, and it
  // shows the default avatar until then.
  auto* frame = Ui(e, name, row, {0, 0.5f}, {x, 0}, {size, size});
  auto* ringImg = frame->AddComponent<eng::Image>();
  ringImg->sprite = Disc();
  ringImg->color = kGold;
  ringImg->raycastTarget = false;
  auto* clip = Ui(e, "frame", frame, {0.5f, 0.5f}, {0, 0}, {size - 12, size - 12});
  clip->AddComponent<eng::Mask>();
  auto* pic =
      Ui(e, "picture", clip, {0.5f, 0.5f}, {0, 0}, {size - 12, size - 12})->AddComponent<eng::Image>();
  pic->sprite = DefaultAvatar();
  pic->raycastTarget = false;
  return pic;
}

// One list entry, laid out for the top of the list container; every copy starts from here.
eng::GameObject* MakeEntry(eng::Engine& e) {
  // Created without a parent, since the same function builds the template and serves as its
  // recipe; whoever calls it must place the result under a parent.
  auto* entry = e.CreateObject("listItem");
  auto* rt = entry->AddComponent<eng::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 0};
  rt->pivot = {0.5f, 0};
  rt->anchoredPosition = {0, 10};
  // The entry stretches with its parent, and -24 takes 12 off each side: 896 wide in a container
  // of 920. The name column then ends at 630 and the points column starts at 896 - 30 - 220 = 646,
  // so the two don't touch.
  rt->sizeDelta = {-24, 196};
  auto* bg = entry->AddComponent<eng::Image>();
  bg->color = kRow;
  bg->cornerRadius = 28;  // takes the press, so a drag on a row scrolls the list
  Cell(e, "Rank", entry, {0, 0.5f}, {10, 0}, {130, 120}, 56, true, kGold, eng::TextAlign::Center);
  AvatarSlot(e, "Avatar", entry, 150, 150);
  Cell(e, "Name", entry, {0, 0.5f}, {330, 0}, {300, 120}, 44, false, kInk, eng::TextAlign::Left);
  Cell(e, "Points", entry, {1, 0.5f}, {-30, 0}, {220, 120}, 46, true, Color::White(), eng::TextAlign::Right);
  return entry;
}

void BuildTabs(eng::Engine& e, eng::GameObject* card, MenuManager& m, LeaderBoardManager* lb) {
  struct Tab {
    const char* op;
    const char* caption;
    void (MenuManager::*call)();
  };
  // The order of this table fixes the tab indices used below for positions, object names and the
  // manager's titles: 0 is all time, 1 today, 2 this week.
  const Tab tabs[] = {{"OnClickAllTimeLeaderBoard", "All time", &MenuManager::OnClickAllTimeLeaderBoard},
                      {"OnClickTodaysLeaderBoard", "Today", &MenuManager::OnClickTodaysLeaderBoard},
                      {"OnClickWeeksLeaderBoard", "This week", &MenuManager::OnClickWeeksLeaderBoard}};
  for (int i = 0; i < 3; ++i) {
    // Offsets are -300, 0 and 300, which leaves 16 between tabs 284 wide. The member pointer is
    // copied into the listener because the table is gone once this function returns.
    auto* b = Op(e, card, tabs[i].op, {0.5f, 0}, {(i - 1) * 300.f, 170}, {284, 120}, tabs[i].caption, kQuiet,
                 [&m, call = tabs[i].call] { (m.*call)(); });
    // The caption's text object is what the manager recolours, so it is renamed and aliased by
    // index in place of the button. All three start unselected; no period is chosen here.
    auto* title = b->gameObject()->GetComponentInChildren<eng::Text>();
    title->color = kNotSelected;
    title->gameObject()->name = "titles:" + std::to_string(i);
    Alias(title->gameObject(), "LeaderBoardManager", "titles:" + std::to_string(i));
    if (lb) lb->titles.push_back(title);
  }
  // Index 0 is the selected colour and index 1 the unselected one.
  if (lb) lb->states = {kSelected, kNotSelected};
}

void BuildList(eng::Engine& e, eng::GameObject* card, LeaderBoardManager* lb) {
  auto header = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size, const char* text, eng::TextAlign a) {
    auto* t = Label(e, name, card, anchor, pos, size, text, 34, false, kSoft);
    t->alignment = a;
  };
  // The headers belong to the card, so they stay put while the list scrolls. Their offsets follow
  // the row columns: the points header's 72 is 30 from card to list, 12 of row inset and 30 inside
  // the row.
  header("rankHeader", {0, 0}, {50, 308}, {150, 50}, "Rank", eng::TextAlign::Center);
  header("nameHeader", {0, 0}, {382, 308}, {300, 50}, "Player", eng::TextAlign::Left);
  header("pointsHeader", {1, 0}, {-72, 308}, {220, 50}, "XP", eng::TextAlign::Right);

  auto* view = Panel(e, "scrollView", card, {0.5f, 0}, {0, 370}, {920, 880}, kCard, 30)->gameObject();
  view->AddComponent<eng::Mask>();
  auto* scroll = view->AddComponent<eng::ScrollRect>();
  // The handler is called through the class, not through `lb`, so the listener needs no manager
  // pointer and works when `lb` is null.
  scroll->onEndDrag.AddListener([](const eng::GameObject* v) { LeaderBoardManager::OnEndDrag(v); });

  auto* content = e.CreateObject("parentContainer", view);
  auto* crt = content->AddComponent<eng::RectTransform>();
  // Anchored across the top edge with its pivot there too, so giving it more height extends the
  // list downwards and leaves the first row in place.
  crt->anchorMin = {0, 0};
  crt->anchorMax = {1, 0};
  crt->pivot = {0.5f, 0};
  crt->sizeDelta = {0, 20};
  scroll->content = crt;
  Alias(content, "LeaderBoardManager", "parentContainer");

  // The template sits outside the list, switched off; its copies go into the container.
  auto* tmpl = MakeEntry(e);
  tmpl->SetParent(card);
  // The template carries the function that built it, so a copy can be made from scratch with the
  // same layout.
  tmpl->AddComponent<PieceTemplate>()->make = MakeEntry;
  tmpl->SetActive(false);
  Alias(tmpl, "LeaderBoardManager", "listItem");

  // Only the ring turns; the words under it stay level.
  auto* loader = Ui(e, "loader", view, {0.5f, 0}, {0, 300}, {600, 260});
  auto* ring = Ui(e, "ring", loader, {0.5f, 0}, {0, 0}, {140, 140})->AddComponent<eng::Image>();
  ring->sprite = SpinnerRing();
  ring->color = kGold;
  ring->type = eng::Image::Type::Filled;
  // A quarter of the ring is left out; a closed ring of one colour would look still while it
  // turns.
  ring->fillAmount = 0.75f;
  ring->raycastTarget = false;
  auto* spin = loader->AddComponent<eng::Animator>();
  eng::AnimState turning{.name = "spin"};
  // The animator sits on the loader but targets the child named "ring", so renaming that child
  // would break the spin. A whole turn ends at the angle it began with, so the loop has no jump.
  turning.tweens.push_back({.kind = eng::TweenKind::Rotate,
                            .duration = 1.f,
                            .value = {0, 0, -360},
                            .target = "ring",
                            .loop = true});
  spin->AddState(turning);
  spin->defaultState = "spin";
  Label(e, "loadingText", loader, {0.5f, 1}, {0, -30}, {600, 60}, "Loading the leaderboard...", 36, false,
        kSoft);
  loader->SetActive(false);
  Alias(loader, "LeaderBoardManager", "loader");

  if (!lb) return;
  lb->parentContainer = crt;
  lb->listItem = tmpl;
  lb->loader = loader;
  lb->avatars = Avatars();
}

void BuildPlayerRow(eng::Engine& e, eng::GameObject* canvas, eng::GameObject* card, LeaderBoardManager* lb) {
  auto* row = Panel(e, "playerItem", card, {0.5f, 0}, {0, 1270}, {920, 190}, kOwnRow, 32);
  // The row has no action of its own, so it doesn't take presses.
  row->raycastTarget = false;
  auto* item = row->gameObject();
  Alias(item, "LeaderBoardManager", "playerItem");
  auto* rank =
      Cell(e, "playerRank", item, {0, 0.5f}, {10, 0}, {130, 120}, 56, true, kGold, eng::TextAlign::Center);
  auto* pic = AvatarSlot(e, "playerAvatar", item, 150, 160);
  // AvatarSlot calls its picture "picture"; the new name has to be set before the loop below,
  // which builds each alias from the object's name.
  pic->gameObject()->name = "playerImage";
  auto* name =
      Cell(e, "playerName", item, {0, 0.5f}, {340, -24}, {300, 70}, 46, true, kInk, eng::TextAlign::Left);
  auto* you = Label(e, "you", item, {0, 0.5f}, {340, 34}, {300, 50}, "You", 32, false, kGold);
  you->alignment = eng::TextAlign::Left;
  auto* points = Cell(e, "playerPoint", item, {1, 0.5f}, {-30, 0}, {220, 120}, 48, true, Color::White(),
                      eng::TextAlign::Right);
  rank->text = points->text = "-";
  for (auto* o : {rank->gameObject(), name->gameObject(), points->gameObject(), pic->gameObject()})
    Alias(o, "LeaderBoardManager", o->name);

  // The sign-in prompt takes the own row's place for a guest.
  auto* prompt = Panel(e, "fb", card, {0.5f, 0}, {0, 1270}, {920, 190}, kCard, 32)->gameObject();
  Alias(prompt, "LeaderBoardManager", "fb");
  auto* ask =
      Label(e, "fbText", prompt, {0, 0.5f}, {36, 0}, {500, 150}, "Sign in to see your rank", 40, false, kInk);
  ask->alignment = eng::TextAlign::Left;
  // Gives the controller already under this canvas or creates it, so this button and the login
  // screen share one whichever is built first.
  FacebookLogin* login = SceneFacebookLogin(e, canvas);
  auto* signIn = MakeButton(e, "Login", prompt, {1, 0.5f}, {-30, 0}, {300, 130}, "Sign in",
                            Color::Hex(0x3b6fd8), [login] { login->Login(); });
  Alias(signIn->gameObject(), "FacebookLogin", "Login");
  prompt->SetActive(false);

  if (!lb) return;
  lb->playerItem = item;
  lb->playerRank = rank;
  lb->playerName = name;
  lb->playerPoint = points;
  lb->playerImage = pic;
  lb->fb = prompt;
}

}  // namespace

void BuildLeaderBoard(eng::Engine& e, eng::GameObject* canvas, MenuManager& m) {
  // The height of 1640 is shared out from the top: tabs 170 to 290, headers 308 to 358, list 370
  // to 1250, player's row 1270 to 1460, close button 1470 to 1600. Making one taller means moving
  // those below it.
  auto* card = Dialog(e, canvas, "leaderBoardPanel", {980, 1640}, "Leaderboard", &m.leaderBoardPanel);
  LeaderBoardManager* lb = SceneLeaderBoardManager(e);
  BuildTabs(e, card, m, lb);
  BuildList(e, card, lb);
  BuildPlayerRow(e, canvas, card, lb);
  Op(e, card, "HideLeaderBoard", {0.5f, 1}, {0, -40}, {500, 130}, "Close", kAccent,
     [&m] { m.HideLeaderBoard(); });
}

}  // namespace kel
