#include "scenes/challenge/CarromMasterStrikeScene.h"

#include "match/PieceTemplate.h"
#include "mechanics/OfflineStriker.h"
#include "modes/MasterStrikeManager.h"
#include "modes/MasterStrikeStrikerAnimator.h"
#include "modes/MasterStrikeStrikerMover.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "scenes/Scenes.h"
#include "scenes/board/BoardObjects.h"
#include "sim/BoardTunables.h"
#include "scenes/challenge/ChallengePanels.h"
#include "scenes/challenge/ChallengeSpots.h"
#include "shell/LevelManager.h"

namespace kel {

namespace {

using namespace kel::board;

const char* kController = "MasterStrikeManager.";

eng::GameObject* Field(eng::GameObject* o, const char* controller = kController) {
  o->aliases.push_back(controller + o->name);
  return o;
}

// The striker plays as in the same-device match.
void SetUpStriker(eng::GameObject* striker, eng::GameObject* dots, MasterStrikeManager* m) {
  board_objects::TuneAim(*striker->AddComponent<OfflineStriker>(), dots);
  auto* life = striker->AddComponent<MasterStrikeStrikerAnimator>();
  life->isMasterPlayer = true;
  life->manager.reset(m);
}

eng::GameObject* PuckTemplate(eng::Engine& e) {
  auto* o = Field(e.CreateObject("puck"));
  o->AddComponent<PieceTemplate>()->make = [](eng::Engine& en) {
    return board_objects::MakePiece(en, "puck", 1, {});
  };
  o->SetActive(false);
  return o;
}

}  // namespace

void BuildCarromMasterStrikeScene(eng::Engine& e) {
  AddRunLongObjects(e);

  board_objects::MakeTable(e);

  auto down = board_objects::MakeSlider(e, "movementPadBottom", "strikerStripDownRender", "strikerMoverDown",
                                        -board_objects::kSliderY);
  Field(down.handle);
  board_objects::FitMover(*down.handle->AddComponent<MasterStrikeStrikerMover>(), *down.handle, -kBaselineY);

  auto* m = e.CreateObject("MasterStrikeManager")->AddComponent<MasterStrikeManager>();
  // The dot set before the striker: its touch target must be what lies under the finger.
  auto* dots = Field(board_objects::MakeDotSet(e, "trajectoryDots", 20), "OfflineStriker.");
  auto* striker = Field(board_objects::MakeStriker(e, "playerStriker", {0, -kBaselineY, 0}, -kBaselineY));
  SetUpStriker(striker, dots, m);

  m->playerStriker.reset(striker);
  m->strikerMoverDown.reset(down.handle);
  m->puck.reset(PuckTemplate(e));
  m->firstPucks = challenge_spots::FirstPucks();
  m->secondPucks = challenge_spots::SecondPucks();
  m->thirdPucks = challenge_spots::ThirdPucks();
  // The start panel opened when the wait ends here announces what the challenge really pays.
  // (When this scene opens first, the setup object is not awake yet: its own defaults hold.)
  const LevelManager defaults;
  const LevelManager& level = LevelManager::instance ? *LevelManager::instance : defaults;
  m->maxCoins = level.initialMaxCoins;
  m->maxGems = level.initilaMaxGems;
  m->minCoins = level.initialMinCoins;
  BuildChallengePanels(e, *m);
}

}  // namespace kel
