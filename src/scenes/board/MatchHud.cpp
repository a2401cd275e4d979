/*
 * Builds the canvas for a two-player match and returns raw pointers to the parts that change
 * during play. MakeHud first makes both player corners, then the pause button, the foul banner,
 * the game-over screen and finally the quit dialog. MakeSide fills most of a Side, and MakeCard
 * completes the same Side once the curtain exists to hold its card. Banners, the game-over panel
 * and the winner tags start inactive, while Notice supplies the animation that shows and hides a
 * banner by itself. Objects also get a controller-prefixed alias through Field or MakeButton, so
 * their name strings are part of the wiring.
 */
#include "scenes/board/MatchHud.h"

#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/board/BoardArt.h"
#include "scenes/board/BoardObjects.h"
#include "scenes/board/QuitDialog.h"

namespace kel::match_hud {

namespace {

using eng::Color;
using eng::Vec2;

const Color kAccent = Color::Hex(0x2fb36d);  // the main action
const Color kCream = Color::Hex(0xf3e9d2);
const Color kGold = Color::Hex(0xf2c14e);
// The trailing dot belongs to the prefix: joined to an object's name it gives aliases such as
// "OfflineGameManager.foulDetail".
const char* kController = "OfflineGameManager.";

// An element centred on a canvas point of its parent (top-left origin, y down).
eng::GameObject* At(eng::Engine& e, const std::string& name, eng::GameObject* parent, Vec2 centre,
                    Vec2 size) {
  auto* o = e.CreateObject(name, parent);
  auto* rt = o->AddComponent<eng::RectTransform>();
  rt->Place({0, 0}, centre, size);
  // The pivot of one half makes `centre` the middle of the rectangle; the layout numbers below
  // rely on that.
  rt->pivot = {0.5f, 0.5f};
  return o;
}

// Builds the alias from the object's current name, so the object must already carry its final
// name. Returns the same object so that the call can wrap its creation.
eng::GameObject* Field(eng::GameObject* o) {
  o->aliases.push_back(kController + o->name);
  return o;
}

eng::Text* Label(eng::GameObject* o, const std::string& text, float size, bool bold, Color c,
                 eng::TextAlign align = eng::TextAlign::Center) {
  auto* t = o->AddComponent<eng::Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->color = c;
  t->alignment = align;
  return t;
}

eng::Image* Picture(eng::GameObject* o, eng::TextureRef tex, Color c = Color::White()) {
  auto* img = o->AddComponent<eng::Image>();
  img->sprite = std::move(tex);
  img->color = c;
  img->preserveAspect = true;
  return img;
}

// Without a sprite the image is a flat coloured shape; a corner radius of half the height gives
// round ends, as on the 90-high queen banner with its radius of 45.
eng::Image* Panel(eng::GameObject* o, Color c, float corner) {
  auto* img = o->AddComponent<eng::Image>();
  img->color = c;
  img->cornerRadius = corner;
  return img;
}

// A button named after the operation it calls; its label is a child.
eng::GameObject* MakeButton(eng::Engine& e, const std::string& op, eng::GameObject* parent, Vec2 centre,
                            Vec2 size, const std::string& caption, Color fill) {
  auto* o = At(e, op, parent, centre, size);
  o->aliases.push_back(kController + op);
  Panel(o, fill, 36);
  o->AddComponent<eng::Button>();
  auto* label = e.CreateObject("label", o);
  label->AddComponent<eng::RectTransform>()->Stretch();
  Label(label, caption, 44, true, Color::White());
  return o;
}

Side MakeSide(eng::Engine& e, eng::GameObject* canvas, bool bottom) {
  // Zeroed, so card, winnerTag and cardName stay null until MakeCard fills them in.
  Side s{};
  const std::string n = bottom ? "player" : "opponent";
  // Player 1 reads from the bottom-left corner, Player 2 from the top-right one.
  const float y = bottom ? 1790 : 130;
  const float ringX = bottom ? 130 : 950;
  // Offsets along x are multiplied by this, so one set of distances serves both corners. The name,
  // 280 away from the ring, is centred at 130 + 280 = 410 for Player 1 and at 950 - 280 = 670 for
  // Player 2.
  const float dir = bottom ? 1 : -1;  // towards the middle of the screen
  const eng::TextAlign align = bottom ? eng::TextAlign::Left : eng::TextAlign::Right;

  // The track, the avatar and the loader share one centre. The faint track has the same ring
  // picture and size as the gold loader, so the full circle still shows where the loader's fill
  // has run out.
  auto* track = At(e, n + "LoaderTrack", canvas, {ringX, y}, {200, 200});
  Picture(track, board_art::TimerRing(), Color(1, 1, 1, 0.16f));
  auto* avatar = At(e, n + "Avatar", canvas, {ringX, y}, {160, 160});
  Picture(avatar, bottom
                      ? board_art::Avatar(Color::Hex(0xe9b98f), Color::Hex(0x2a74c9), Color::Hex(0x304a78))
                      : board_art::Avatar(Color::Hex(0xc68b5e), Color::Hex(0xd42a3a), Color::Hex(0x6a3050)));
  s.loader = Field(At(e, n + "Loader", canvas, {ringX, y}, {200, 200}));
  auto* ring = Picture(s.loader, board_art::TimerRing(), kGold);
  ring->type = eng::Image::Type::Filled;
  ring->fillMethod = eng::Image::FillMethod::Radial360;
  ring->fillOrigin = eng::Image::kRadialTop;
  ring->fillAmount = 1;

  const float textX = ringX + dir * 280;
  s.nameView = Field(At(e, n + "NameView", canvas, {textX, y - 40}, {340, 60}));
  Label(s.nameView, bottom ? "Player 1" : "Player 2", 44, true, kCream, align);

  // The colour badge and the score beside it.
  auto* coinBack = At(e, n + "CoinBack", canvas, {ringX + dir * 150, y + 34}, {76, 76});
  Picture(coinBack, board_art::BadgeFrame());
  s.coin = Field(At(e, n + "Coin", canvas, {ringX + dir * 150, y + 34}, {60, 60}));
  Picture(s.coin, board_art::Piece(bottom ? board_art::PieceKind::White : board_art::PieceKind::Black));
  s.scoreView = Field(
      At(e, bottom ? "leftScoreView" : "rightScoreView", canvas, {ringX + dir * 250, y + 34}, {110, 70}));
  Label(s.scoreView, "0", 56, true, Color::White(), align);

  // The queen's slot: a faint red piece until the pocketed queen flies there.
  s.redCoin =
      Field(At(e, bottom ? "redCoinLeft" : "redCoinRight", canvas, {ringX + dir * 360, y + 34}, {60, 60}));
  Picture(s.redCoin, board_art::Piece(board_art::PieceKind::Queen), Color(1, 1, 1, 0.22f));

  // The banner is placed between the player's corner and the middle of the screen: y 1640 against
  // the corner's 1790 at the bottom, 280 against 130 at the top.
  s.queenBanner = Field(At(e, bottom ? "queenPuckAnimator" : "queenPuckAnimatorRight", canvas,
                           {bottom ? 700.f : 380.f, bottom ? 1640.f : 280.f}, {520, 90}));
  s.queenBanner->AddComponent<eng::CanvasGroup>();
  Panel(s.queenBanner, Color::Hex(0x8c1b24, 0.92f), 45);
  s.queenLabel = Field(e.CreateObject(bottom ? "queenRecoverLeft" : "queenRecoverRight", s.queenBanner));
  s.queenLabel->AddComponent<eng::RectTransform>()->Stretch(20, 0, 20, 0);
  Label(s.queenLabel, "", 38, true, Color::White());
  s.queenBanner->AddComponent<eng::Animator>()->AddState(Notice("show", 1.6f));
  // Switched off only after its children and components are in place; the "show" state has
  // activateOnStart set, so playing it brings the banner back.
  s.queenBanner->SetActive(false);
  return s;
}

// A player's card on the game-over curtain.
void MakeCard(eng::Engine& e, Side& s, eng::GameObject* parent, bool bottom) {
  // Both cards start side by side at mid-height. Positions inside a card count from its own
  // top-left corner, so x 190 is the middle of its 380 width.
  s.card =
      Field(At(e, bottom ? "leftAvatar" : "rightAvatar", parent, {bottom ? 290.f : 790.f, 960}, {380, 400}));
  Panel(s.card, Color::Hex(0x2a3350), 40);
  auto* pic = At(e, "cardPicture", s.card, {190, 150}, {200, 200});
  Picture(pic, bottom ? board_art::Avatar(Color::Hex(0xe9b98f), Color::Hex(0x2a74c9), Color::Hex(0x304a78))
                      : board_art::Avatar(Color::Hex(0xc68b5e), Color::Hex(0xd42a3a), Color::Hex(0x6a3050)));
  s.cardName = At(e, "cardName", s.card, {190, 310}, {340, 60});
  Label(s.cardName, bottom ? "Player 1" : "Player 2", 44, true, kCream);
  s.winnerTag = At(e, "winnerTag", s.card, {190, 370}, {340, 50});
  // The crown is a child of the tag, so it appears and disappears with it. The tag's top-left
  // corner lies at (20, 345) in the card, which puts the crown's centre at (190, 15), across the
  // card's top edge.
  auto* crown = At(e, "crown", s.winnerTag, {170, -330}, {150, 112});
  Picture(crown, board_art::Crown());
  Label(s.winnerTag, "WINNER", 38, true, kGold);
  s.winnerTag->SetActive(false);
}

}  // namespace

// Pops in, holds, fades: the short notices (foul, queen).
eng::AnimState Notice(const std::string& trigger, float hold) {
  eng::AnimState s;
  s.name = trigger;
  s.trigger = trigger;
  s.activateOnStart = true;
  s.deactivateOnEnd = true;
  s.tweens.push_back({eng::TweenKind::PopIn, 0.25f});
  s.tweens.push_back({eng::TweenKind::FadeIn, 0.2f});
  eng::TweenStep out{eng::TweenKind::FadeOut, 0.3f};
  // The fade-out waits for the 0.25 s pop-in and the hold. With the foul banner's hold of 1.8 it
  // begins at 2.05 s and ends at 2.35 s, when deactivateOnEnd switches the object off.
  out.delay = 0.25f + hold;
  s.tweens.push_back(out);
  return s;
}

Hud MakeHud(eng::Engine& e) {
  Hud h{};
  h.canvas = e.CreateObject("Canvas");
  h.canvas->AddComponent<eng::Canvas>();
  h.bottom = MakeSide(e, h.canvas, true);
  h.top = MakeSide(e, h.canvas, false);

  h.quitButton =
      MakeButton(e, "OnQuitClicked", h.canvas, {90, 90}, {130, 130}, "", Color::Hex(0x000000, 0.35f));
  // The pause sign is a 48-wide plate with a 16-wide strip over its middle, which leaves two bars
  // of 16. Both images refuse raycasts so that a tap on the sign reaches the button beneath.
  auto* bars = At(e, "pauseBars", h.quitButton, {65, 65}, {48, 52});
  Panel(bars, kCream, 6)->raycastTarget = false;
  auto* gap = At(e, "pauseGap", bars, {24, 26}, {16, 52});
  Panel(gap, Color::Hex(0x000000, 0), 0)->raycastTarget = false;
  // Two bars: the gap is painted in the button's own colour.
  gap->GetComponent<eng::Image>()->color = Color::Hex(0x3a3a3a);

  // The foul banner across the middle of the board.
  h.foulAnimator = Field(At(e, "foulAnimator", h.canvas, {540, 960}, {940, 240}));
  h.foulAnimator->AddComponent<eng::CanvasGroup>();
  Panel(h.foulAnimator, Color::Hex(0xb51f24, 0.95f), 48);
  auto* foulTitle = At(e, "foulTitle", h.foulAnimator, {470, 62}, {900, 80});
  Label(foulTitle, "FOUL", 72, true, Color::White());
  h.foulDetail = Field(At(e, "foulDetail", h.foulAnimator, {470, 160}, {880, 120}));
  Label(h.foulDetail, "", 40, false, Color::Hex(0xffe9e4));
  h.foulAnimator->AddComponent<eng::Animator>()->AddState(Notice("foul", 1.8f));
  h.foulAnimator->SetActive(false);

  // Game over: the curtain falls over the board, the cards take their places.
  h.gameOverPanel = Field(e.CreateObject("gameOverPanel", h.canvas));
  h.gameOverPanel->AddComponent<eng::RectTransform>()->Stretch();
  h.curtain = e.CreateObject("curtain", h.gameOverPanel);
  h.curtain->AddComponent<eng::RectTransform>()->Stretch();
  Panel(h.curtain, Color::Hex(0x0b1020, 0.7f), 0);
  auto* title = At(e, "gameOverTitle", h.curtain, {540, 330}, {1000, 120});
  Label(title, "Game Over", 80, true, kGold);
  MakeCard(e, h.bottom, h.curtain, true);
  MakeCard(e, h.top, h.curtain, false);
  {
    auto* anim = h.curtain->AddComponent<eng::Animator>();
    eng::AnimState close;
    close.name = "close";
    eng::TweenStep drop{eng::TweenKind::SlideIn, 0.3f};
    // The slide starts one canvas height above the resting place, as y grows downwards. The state
    // has no trigger of its own and is the animator's default.
    drop.value = {0, -1920, 0};
    close.tweens.push_back(drop);
    close.tweens.push_back({eng::TweenKind::FadeIn, 0.3f});
    anim->AddState(close);
    anim->defaultState = "close";
  }
  h.curtain->AddComponent<eng::CanvasGroup>();
  // Besides the alias of its object name, each button gets the operation's name, bare and with the
  // prefix, so it can be found either way.
  h.home = MakeButton(e, "home", h.gameOverPanel, {300, 1560}, {400, 140}, "Home", kAccent);
  h.home->aliases.push_back("LeaveAndGoHome");
  // One operand must be a std::string, since two C strings cannot be joined with +.
  h.home->aliases.push_back(std::string(kController) + "LeaveAndGoHome");
  h.share = MakeButton(e, "share", h.gameOverPanel, {780, 1560}, {400, 140}, "Share", Color::Hex(0x3b6fd8));
  h.share->aliases.push_back("ShareScore");
  h.share->aliases.push_back(std::string(kController) + "ShareScore");
  // Both buttons are inactive in their own right, so activating the panel alone does not reveal
  // them.
  h.home->SetActive(false);
  h.share->SetActive(false);
  h.gameOverPanel->SetActive(false);

  // The quit dialog last: it opens over everything, the game-over screen too.
  auto quit = board_ui::MakeQuitDialog(
      e, h.canvas, "OfflineGameManager", "Leave the match?", "The game will not be saved.", "LeaveAndGoHome",
      [] {}, [] {});
  // The dialog hands back its buttons as components, while the HUD keeps game objects, hence the
  // owners are stored.
  h.quitPanel = quit.panel;
  h.cancelButton = quit.stay->gameObject();
  h.leaveButton = quit.leave->gameObject();

  h.gameOverPartilce = Field(board_objects::MakeConfetti(e, "gameOverPartilce"));
  return h;
}

}  // namespace kel::match_hud
