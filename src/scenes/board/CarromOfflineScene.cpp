#include "scenes/board/CarromOfflineScene.h"

#include <string>

#include "match/CarromCoin.h"
#include "match/OfflineGameManager.h"
#include "match/PieceTemplate.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/StrikerMover.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/Scenes.h"
#include "scenes/board/BoardArt.h"
#include "scenes/board/BoardObjects.h"
#include "sim/BoardTunables.h"
#include "scenes/board/MatchHud.h"
#include "shell/CurtainAnimator.h"
#include "shell/GameOverAnimator.h"
#include "shell/ShareManager.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec3;
using namespace kel::board;

const char* kController = "OfflineGameManager.";

eng::GameObject* Field(eng::GameObject* o, const std::string& controller = kController) {
  o->aliases.push_back(controller + o->name);
  return o;
}

template <class T>
T* Part(eng::GameObject* o) {
  return o ? o->GetComponentInChildren<T>() : nullptr;
}

void SetUpStriker(eng::GameObject* striker, eng::GameObject* dots, bool bottom) {
  board_objects::TuneAim(*striker->AddComponent<OfflineStriker>(), dots);
  auto* life = striker->AddComponent<OfflineStrikerAnimator>();
  life->isMasterPlayer = bottom;
}

void SetUpMover(eng::GameObject* handle, float baselineY) {
  board_objects::FitMover(*handle->AddComponent<StrikerMover>(), *handle, baselineY);
}

// An inactive scene object whose copies are fresh pieces of that suit.
eng::GameObject* PieceTemplateObject(eng::Engine& e, const std::string& name, int suit, Vec3 at) {
  auto* o = e.CreateObject(name);
  o->transform.localPosition = at;
  o->AddComponent<PieceTemplate>()->make = [name, suit](eng::Engine& en) {
    return board_objects::MakePiece(en, name, suit, {});
  };
  o->SetActive(false);
  return o;
}

eng::GameObject* QueenDisplayTemplate(eng::Engine& e) {
  auto* o = e.CreateObject("redPuckOffline");
  o->AddComponent<PieceTemplate>()->make = [](eng::Engine& en) {
    return board_objects::MakeQueenDisplay(en, "redPuckOffline");
  };
  o->SetActive(false);
  return o;
}

void SetUpCard(eng::GameObject* card, eng::GameObject* winnerTag) {
  auto* anim = card->AddComponent<GameOverAnimator>();
  anim->winPosition = {540, match_hud::kCardWinY, 0};
  anim->looserPosition = {540, match_hud::kCardLoseY, 0};
  anim->winnerTag = winnerTag;
}

}  // namespace

void BuildCarromOfflineScene(eng::Engine& e, const std::vector<PieceSpot>& layout) {
  AddRunLongObjects(e);

  board_objects::MakeTable(e);

  auto* restBottom = e.CreateObject("RestPositionBottom");
  restBottom->transform.localPosition = {2.3f, -board_objects::kSliderY, 0};
  auto* restTop = e.CreateObject("RestPositionTop");
  restTop->transform.localPosition = {-2.3f, board_objects::kSliderY, 0};
  restBottom->aliases = {"restPositionBottom", "OfflineGameManager.restPositionBottom"};
  restTop->aliases = {"restPositionTop", "OfflineGameManager.restPositionTop"};

  auto down = board_objects::MakeSlider(e, "movementPadBottom", "strikerStripDownRender", "strikerMoverDown",
                                        -board_objects::kSliderY);
  auto up = board_objects::MakeSlider(e, "movementPadTop", "strikerStripUpRender", "strikerMoverUp",
                                      board_objects::kSliderY);
  for (auto* o : {down.pad, down.track, down.handle, up.pad, up.track, up.handle}) Field(o);
  SetUpMover(down.handle, -kBaselineY);
  SetUpMover(up.handle, kBaselineY);

  // The dot sets first: the strikers' touch targets must be made after anything that could lie
  // under the finger.
  auto* dotsDown = board_objects::MakeDotSet(e, "trajectoryDots", 20);
  auto* dotsUp = board_objects::MakeDotSet(e, "trajectoryDots", 20);
  Field(dotsDown, "OfflineStriker.");
  Field(dotsUp, "OfflineStriker.");
  auto* player = Field(board_objects::MakeStriker(e, "playerStriker", {0, -kBaselineY, 0}, -kBaselineY));
  auto* opponent = Field(board_objects::MakeStriker(e, "opponentStriker", restTop->transform.localPosition, kBaselineY));
  SetUpStriker(player, dotsDown, true);
  SetUpStriker(opponent, dotsUp, false);

  auto hud = match_hud::MakeHud(e);
  e.CreateObject("ShareManager")->AddComponent<ShareManager>();

  auto* gm = e.CreateObject("OfflineGameManager")->AddComponent<OfflineGameManager>();
  gm->playerStriker.reset(player);
  gm->opponentStriker.reset(opponent);
  gm->strikerMoverDown.reset(down.handle);
  gm->strikerMoverUp.reset(up.handle);
  gm->strikerStripDownRender.reset(down.track->GetComponent<eng::SpriteRenderer>());
  gm->strikerStripUpRender.reset(up.track->GetComponent<eng::SpriteRenderer>());
  gm->enabledColor = Color::White();
  gm->disabledColor = Color(0.55f, 0.55f, 0.6f, 0.45f);
  gm->whiteCoin = board_art::Piece(board_art::PieceKind::White);
  gm->blackCoin = board_art::Piece(board_art::PieceKind::Black);
  gm->playerCoin.reset(Part<eng::Image>(hud.bottom.coin));
  gm->opponentCoin.reset(Part<eng::Image>(hud.top.coin));
  gm->leftScoreView.reset(Part<eng::Text>(hud.bottom.scoreView));
  gm->rightScoreView.reset(Part<eng::Text>(hud.top.scoreView));
  gm->playerNameView.reset(Part<eng::Text>(hud.bottom.nameView));
  gm->opponentNameView.reset(Part<eng::Text>(hud.top.nameView));
  gm->foulDetail.reset(Part<eng::Text>(hud.foulDetail));
  gm->foulAnimator.reset(hud.foulAnimator->GetComponent<eng::Animator>());
  gm->queenRecoverLeft.reset(Part<eng::Text>(hud.bottom.queenLabel));
  gm->queenRecoverRight.reset(Part<eng::Text>(hud.top.queenLabel));
  gm->queenPuckAnimator.reset(hud.bottom.queenBanner->GetComponent<eng::Animator>());
  gm->queenPuckAnimatorRight.reset(hud.top.queenBanner->GetComponent<eng::Animator>());
  gm->redCoinLeft.reset(hud.bottom.redCoin);
  gm->redCoinRight.reset(hud.top.redCoin);
  gm->playerLoader.reset(hud.bottom.loader->GetComponent<eng::Image>());
  gm->opponentLoader.reset(hud.top.loader->GetComponent<eng::Image>());
  gm->restPositionTop.reset(restTop);
  gm->restPositionBottom.reset(restBottom);
  gm->movementPadBottom.reset(down.pad);
  gm->gameOverPanel.reset(hud.gameOverPanel);
  gm->gameOverPartilce.reset(hud.gameOverPartilce);
  gm->leftAvatar.reset(hud.bottom.card);
  gm->rightAvatar.reset(hud.top.card);
  gm->home.reset(hud.home);
  gm->share.reset(hud.share);
  gm->quitPanel.reset(hud.quitPanel);

  // Piece templates: the three of play and the queen's display copy, then the start layout.
  gm->whitePuck.reset(PieceTemplateObject(e, "White", 1, {}));
  gm->whitePuck->aliases = {"whitePuck", "OfflineGameManager.whitePuck"};
  gm->blackPuck.reset(PieceTemplateObject(e, "Black", 0, {}));
  gm->blackPuck->aliases = {"blackPuck", "OfflineGameManager.blackPuck"};
  gm->redPuck.reset(PieceTemplateObject(e, "Red", 2, {}));
  gm->redPuck->aliases = {"redPuck", "OfflineGameManager.redPuck"};
  gm->redPuckOffline.reset(Field(QueenDisplayTemplate(e)));
  int n = 0;
  for (const auto& spot : layout) {
    const char* kind = spot.suit == 0 ? "Black" : spot.suit == 1 ? "White" : "Red";
    auto* tmpl = PieceTemplateObject(e, std::string(kind) + " (" + std::to_string(n++) + ")", spot.suit,
                                     {spot.at.x, spot.at.y, 0});
    gm->puckPositions.push_back(CarromCoin{eng::Ref<eng::GameObject>(tmpl)});
  }

  // Buttons call the controller by name; a press on a missing controller does nothing.
  eng::Ref<OfflineGameManager> ctl(gm);
  auto bind = [&](eng::GameObject* button, void (OfflineGameManager::*op)()) {
    button->GetComponent<eng::Button>()->onClick.AddListener([ctl, op] {
      if (ctl) (ctl.get()->*op)();
    });
  };
  bind(hud.quitButton, &OfflineGameManager::OnQuitClicked);
  bind(hud.cancelButton, &OfflineGameManager::OnCancelQuitClicked);
  bind(hud.leaveButton, &OfflineGameManager::LeaveAndGoHome);
  bind(hud.home, &OfflineGameManager::LeaveAndGoHome);
  bind(hud.share, &OfflineGameManager::ShareScore);

  auto* curtain = hud.curtain->AddComponent<CurtainAnimator>();
  curtain->offlinemanager = gm;
  SetUpCard(hud.bottom.card, hud.bottom.winnerTag);
  SetUpCard(hud.top.card, hud.top.winnerTag);
}

void RegisterBoardScenes() {
  eng::SceneRegistry::Register("CarromOffline",
                               [](eng::Engine& e) { BuildCarromOfflineScene(e, TournamentLayout()); });
  eng::SceneRegistry::Register("CarromOfflineQuick",
                               [](eng::Engine& e) { BuildCarromOfflineScene(e, QuickLayout()); });
}

}  // namespace kel
