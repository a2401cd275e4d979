/*
 * Builds the offline match scene and registers it under two names that differ only in their start
 * layout. The builder makes the table, dot sets, strikers and HUD first, then creates the
 * OfflineGameManager and hands it references to them. Piece templates, button handlers and the
 * curtain follow, since they are stored in the controller or point to it. Pieces of the layout are
 * not made here: the controller receives one inactive template per spot, in layout order.
 */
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
#include "scenes/board/MatchHud.h"
#include "scenes/board/MatchTable.h"
#include "shell/CurtainAnimator.h"
#include "shell/GameOverAnimator.h"
#include "shell/ShareManager.h"
#include "sim/BoardTunables.h"

namespace kel {

namespace {

using eng::Color;
using eng::Vec3;
using namespace kel::board;

const char* kController = "OfflineGameManager.";

// Adds a second name made of the prefix and the object's own, such as
// "OfflineGameManager.playerStriker", and returns the object so calls can be nested. Aliases need
// not be unique: both dot sets get "OfflineStriker.trajectoryDots".
eng::GameObject* Field(eng::GameObject* o, const std::string& controller = kController) {
  o->aliases.push_back(controller + o->name);
  return o;
}

void SetUpStriker(eng::GameObject* striker, eng::GameObject* dots, bool bottom) {
  board_objects::TuneAim(*striker->AddComponent<OfflineStriker>(), dots);
  auto* life = striker->AddComponent<OfflineStrikerAnimator>();
  life->isMasterPlayer = bottom;
}

// An inactive scene object whose copies are fresh pieces of that suit.
eng::GameObject* PieceTemplateObject(eng::Engine& e, const std::string& name, int suit, Vec3 at) {
  auto* o = e.CreateObject(name);
  o->transform.localPosition = at;
  // Name and suit are captured by value because the function runs long after this call has
  // returned. It makes the piece at the origin; the spot `at` is held only by the template's
  // transform.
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

}  // namespace

void BuildCarromOfflineScene(eng::Engine& e, const std::vector<PieceSpot>& layout) {
  AddRunLongObjects(e);

  const match_table::Table table = match_table::MakeTable(e, "OfflineGameManager");
  eng::GameObject* restTop = table.restTop;

  // The dot sets first: the strikers' touch targets must be made after anything that could lie
  // under the finger.
  auto* dotsDown = board_objects::MakeDotSet(e, "trajectoryDots", 20);
  auto* dotsUp = board_objects::MakeDotSet(e, "trajectoryDots", 20);
  Field(dotsDown, "OfflineStriker.");
  Field(dotsUp, "OfflineStriker.");
  auto* player = Field(board_objects::MakeStriker(e, "playerStriker", {0, -kBaselineY, 0}, -kBaselineY));
  auto* opponent =
      Field(board_objects::MakeStriker(e, "opponentStriker", restTop->transform.localPosition, kBaselineY));
  // Each striker gets its own dot set, so one side's aim never moves the other's dots.
  SetUpStriker(player, dotsDown, true);
  SetUpStriker(opponent, dotsUp, false);

  auto hud = match_hud::MakeHud(e);
  e.CreateObject("ShareManager")->AddComponent<ShareManager>();

  auto* gm = e.CreateObject("OfflineGameManager")->AddComponent<OfflineGameManager>();
  gm->playerStriker.reset(player);
  gm->opponentStriker.reset(opponent);
  match_table::BindCommonFields(*gm, table, hud);
  gm->gameOverPartilce.reset(hud.gameOverPartilce);
  gm->home.reset(hud.home);
  gm->share.reset(hud.share);
  gm->quitPanel.reset(hud.quitPanel);
  // The pictures and card names a computer's side replaces with its own.
  for (const bool bottom : {true, false}) {
    const match_hud::Side& side = bottom ? hud.bottom : hud.top;
    eng::GameObject* corner = e.FindAny(bottom ? "playerAvatar" : "opponentAvatar");
    // The alias is built from the object's name, so an avatar that was not found has to be
    // skipped.
    if (corner) Field(corner);
    (bottom ? gm->playerAvatar : gm->opponentAvatar).reset(match_table::Part<eng::Image>(corner));
    (bottom ? gm->playerCardName : gm->opponentCardName).reset(match_table::Part<eng::Text>(side.cardName));
    // Either the card or its picture may be absent; the controller's reference is then left empty.
    eng::GameObject* picture = side.card ? side.card->FindChild("cardPicture") : nullptr;
    (bottom ? gm->playerCardPicture : gm->opponentCardPicture)
        .reset(picture ? picture->GetComponent<eng::Image>() : nullptr);
  }

  // Piece templates: the three of play and the queen's display copy, then the start layout.
  gm->whitePuck.reset(PieceTemplateObject(e, "White", 1, {}));
  // Written out by hand because Field would build the alias from the object's name, "White", and
  // not from the controller's field. The assignment also replaces the whole alias list.
  gm->whitePuck->aliases = {"whitePuck", "OfflineGameManager.whitePuck"};
  gm->blackPuck.reset(PieceTemplateObject(e, "Black", 0, {}));
  gm->blackPuck->aliases = {"blackPuck", "OfflineGameManager.blackPuck"};
  gm->redPuck.reset(PieceTemplateObject(e, "Red", 2, {}));
  gm->redPuck->aliases = {"redPuck", "OfflineGameManager.redPuck"};
  gm->redPuckOffline.reset(Field(QueenDisplayTemplate(e)));
  // One counter runs through the whole layout, not one per suit: spots of suit 2, 0, 1 become "Red
  // (0)", "Black (1)", "White (2)".
  int n = 0;
  for (const auto& spot : layout) {
    const char* kind = spot.suit == 0 ? "Black" : spot.suit == 1 ? "White" : "Red";
    auto* tmpl = PieceTemplateObject(e, std::string(kind) + " (" + std::to_string(n++) + ")", spot.suit,
                                     {spot.at.x, spot.at.y, 0});
    gm->puckPositions.push_back(CarromCoin{eng::Ref<eng::GameObject>(tmpl)});
  }

  // Buttons call the controller by name; a press on a missing controller does nothing.
  eng::Ref<OfflineGameManager> ctl(gm);
  // Expects an object that carries a Button. The listener keeps its own copies of the reference
  // and the method pointer, so it does not depend on this function's locals.
  auto bind = [&](eng::GameObject* button, void (OfflineGameManager::*op)()) {
    button->GetComponent<eng::Button>()->onClick.AddListener([ctl, op] {
      if (ctl) (ctl.get()->*op)();
    });
  };
  bind(hud.quitButton, &OfflineGameManager::OnQuitClicked);
  bind(hud.cancelButton, &OfflineGameManager::OnCancelQuitClicked);
  bind(hud.leaveButton, &OfflineGameManager::LeaveAndGoHome);
  // Home and the quit panel's leave button share one way out, so a change to LeaveAndGoHome
  // affects both.
  bind(hud.home, &OfflineGameManager::LeaveAndGoHome);
  bind(hud.share, &OfflineGameManager::ShareScore);

  auto* curtain = hud.curtain->AddComponent<CurtainAnimator>();
  // Needs the controller, so the curtain can only be set up after `gm` exists.
  curtain->offlinemanager = gm;
  match_table::SetUpCards(hud);
}

// Has to run before either scene is asked for by name. The layouts are computed inside the
// lambdas, so each build of a scene gets a newly made one.
void RegisterBoardScenes() {
  eng::SceneRegistry::Register("CarromOffline",
                               [](eng::Engine& e) { BuildCarromOfflineScene(e, TournamentLayout()); });
  eng::SceneRegistry::Register("CarromOfflineQuick",
                               [](eng::Engine& e) { BuildCarromOfflineScene(e, QuickLayout()); });
}

}  // namespace kel
