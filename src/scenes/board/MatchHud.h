#pragma once
#include <string>

namespace eng {
struct AnimState;
class Engine;
class GameObject;
class Text;
class Image;
class Animator;
class Button;
class ParticleSystem;
}  // namespace eng

// The match screen's canvas for two players on one device: Player 1's corner at the bottom,
// Player 2's at the top, the foul banner, the quit dialog and the game-over curtain with its cards.
// Objects are named after the controller fields that refer to them.
namespace kel::match_hud {

struct Side {
  eng::GameObject* loader;       // the timer ring (radial fill)
  eng::GameObject* coin;         // badge showing the colour the player collects
  eng::GameObject* scoreView;    // score label
  eng::GameObject* nameView;     // name label
  eng::GameObject* queenBanner;  // the queen notice's animator (trigger "show")
  eng::GameObject* queenLabel;   // its label: "Red recovered" / "Red not recovered"
  eng::GameObject* redCoin;      // where the pocketed queen flies
  eng::GameObject* card;         // the game-over card (moves at game over)
  eng::GameObject* winnerTag;    // the crown on the winner's card
  eng::GameObject* cardName;
};

struct Hud {
  eng::GameObject* canvas;
  Side bottom, top;
  eng::GameObject* quitButton;
  eng::GameObject* foulAnimator;
  eng::GameObject* foulDetail;
  eng::GameObject* quitPanel;
  eng::GameObject* leaveButton;    // the quit dialog's confirm
  eng::GameObject* cancelButton;   // the quit dialog's cancel
  eng::GameObject* gameOverPanel;  // the curtain and the cards
  eng::GameObject* curtain;        // its closing animation ends in the result
  eng::GameObject* home;
  eng::GameObject* share;
  eng::GameObject* gameOverPartilce;
};

Hud MakeHud(eng::Engine& e);

// The animator state of a short notice (foul, queen, the match's banners): on `trigger` it pops in,
// holds for `hold` seconds and fades.
eng::AnimState Notice(const std::string& trigger, float hold);

// Canvas points the game-over cards move to.
inline constexpr float kCardWinY = 700, kCardLoseY = 1180;

}  // namespace kel::match_hud
