#pragma once
#include <string>

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/board/BoardArt.h"
#include "scenes/board/BoardObjects.h"
#include "scenes/board/MatchHud.h"

namespace eng {
class Engine;
}

// What the two match scenes lay out alike: the board, the strikers' rest points beyond the
// baselines and both sliders with their movers; and the scene fields both match controllers name
// alike, bound to those and to the HUD.
namespace kel::match_table {

struct Table {
  eng::GameObject* restBottom;
  eng::GameObject* restTop;
  board_objects::Slider down, up;
};

// The objects take the alias "<controller>.<name>" (and the rest points their field names).
Table MakeTable(eng::Engine& e, const std::string& controller);

// The game-over cards move to their places on the curtain.
void SetUpCards(const match_hud::Hud& hud);

template <class T>
T* Part(eng::GameObject* o) {
  return o ? o->GetComponentInChildren<T>() : nullptr;
}

template <class Controller>
void BindCommonFields(Controller& gm, const Table& t, const match_hud::Hud& hud) {
  gm.strikerMoverDown.reset(t.down.handle);
  gm.strikerMoverUp.reset(t.up.handle);
  gm.strikerStripDownRender.reset(t.down.track->GetComponent<eng::SpriteRenderer>());
  gm.strikerStripUpRender.reset(t.up.track->GetComponent<eng::SpriteRenderer>());
  gm.enabledColor = eng::Color::White();
  gm.disabledColor = eng::Color(0.55f, 0.55f, 0.6f, 0.45f);
  gm.whiteCoin = board_art::Piece(board_art::PieceKind::White);
  gm.blackCoin = board_art::Piece(board_art::PieceKind::Black);
  gm.playerCoin.reset(Part<eng::Image>(hud.bottom.coin));
  gm.opponentCoin.reset(Part<eng::Image>(hud.top.coin));
  gm.leftScoreView.reset(Part<eng::Text>(hud.bottom.scoreView));
  gm.rightScoreView.reset(Part<eng::Text>(hud.top.scoreView));
  gm.playerNameView.reset(Part<eng::Text>(hud.bottom.nameView));
  gm.opponentNameView.reset(Part<eng::Text>(hud.top.nameView));
  gm.foulDetail.reset(Part<eng::Text>(hud.foulDetail));
  gm.foulAnimator.reset(hud.foulAnimator->GetComponent<eng::Animator>());
  gm.queenRecoverLeft.reset(Part<eng::Text>(hud.bottom.queenLabel));
  gm.queenRecoverRight.reset(Part<eng::Text>(hud.top.queenLabel));
  gm.queenPuckAnimator.reset(hud.bottom.queenBanner->GetComponent<eng::Animator>());
  gm.queenPuckAnimatorRight.reset(hud.top.queenBanner->GetComponent<eng::Animator>());
  gm.redCoinLeft.reset(hud.bottom.redCoin);
  gm.redCoinRight.reset(hud.top.redCoin);
  gm.playerLoader.reset(hud.bottom.loader->GetComponent<eng::Image>());
  gm.opponentLoader.reset(hud.top.loader->GetComponent<eng::Image>());
  gm.restPositionTop.reset(t.restTop);
  gm.restPositionBottom.reset(t.restBottom);
  gm.movementPadBottom.reset(t.down.pad);
  gm.gameOverPanel.reset(hud.gameOverPanel);
  gm.leftAvatar.reset(hud.bottom.card);
  gm.rightAvatar.reset(hud.top.card);
}

}  // namespace kel::match_table
