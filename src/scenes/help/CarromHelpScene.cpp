/*
 * Assembles the tutorial scene: the table with a full tournament set, the slider, the striker, the
 * hint pictures and the panels, all tied to one HelpManager. The manager is created early because
 * the slider's mover needs it; the striker in turn must exist before the mover and the pull-down
 * hint, which is its child. Hints start hidden and are handed to the manager, which decides when
 * each step shows. The striker and the slider handle are switched off last, once everything has
 * been bound.
 */
#include "scenes/help/CarromHelpScene.h"

#include <string>

#include "modes/HelpManager.h"
#include "modes/HelpStriker.h"
#include "modes/HelpStrikerMover.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "scenes/Scenes.h"
#include "sim/BoardLayout.h"
#include "scenes/board/BoardObjects.h"
#include "sim/BoardTunables.h"
#include "scenes/help/HelpHintArt.h"
#include "scenes/help/HelpPanels.h"

namespace kel {

namespace {

using eng::Vec3;
using namespace kel::board;

constexpr int kHintLayer = 30;  // above the pieces, the striker and the aim

// The default controller text ends in a dot because it is joined directly to the object's name.
// Another owner, such as "HelpStriker.", must bring its own dot.
eng::GameObject* Field(eng::GameObject* o, const std::string& controller = "HelpManager.") {
  o->aliases.push_back(controller + o->name);
  return o;
}

// One counter runs across all suits, so the numbers are unique over the whole board and not per
// colour: suits 2, 0, 1 in that order would give "Red (0)", "Black (1)", "White (2)". Any suit
// other than 0 or 1 is named Red.
void MakePieces(eng::Engine& e) {
  int n = 0;
  for (const auto& spot : TournamentLayout()) {
    const char* kind = spot.suit == 0 ? "Black" : spot.suit == 1 ? "White" : "Red";
    board_objects::MakePiece(e, std::string(kind) + " (" + std::to_string(n++) + ")", spot.suit,
                             {spot.at.x, spot.at.y, 0});
  }
}

HelpStriker* SetUpStriker(eng::GameObject* striker, eng::GameObject* dots) {
  auto* aim = striker->AddComponent<HelpStriker>();
  board_objects::TuneAim(*aim, dots);
  return aim;
}

// Links the slider handle to the striker it moves and to the manager it works with, so both must
// exist before this call. The mover is fitted to the bottom baseline, the same y at which the
// striker is made.
HelpStrikerMover* SetUpMover(eng::GameObject* handle, eng::GameObject* striker, HelpManager* help) {
  auto* mover = handle->AddComponent<HelpStrikerMover>();
  board_objects::FitMover(*mover, *handle, -kBaselineY);
  mover->striker.reset(striker);
  mover->helpManager.reset(help);
  return mover;
}

// A hint picture that beats gently, so that the eye finds it.
eng::GameObject* Hint(eng::Engine& e, const std::string& name, eng::GameObject* parent, eng::TextureRef tex,
                      Vec3 at, Vec3 scale) {
  // Position and scale are local to the parent. With a null parent they are plain board
  // coordinates.
  auto* o = Field(e.CreateObject(name, parent));
  o->transform.localPosition = at;
  o->transform.localScale = scale;
  auto* sr = o->AddComponent<eng::SpriteRenderer>();
  sr->sprite = std::move(tex);
  sr->pixelsPerUnit = help_art::HintPixelsPerUnit();
  sr->sortingOrder = kHintLayer;
  auto* beat = o->AddComponent<eng::Animator>();
  eng::AnimState s{.name = "beat"};
  // The target scale is absolute, so it is derived from the hint's own scale: 0.7 grows to 0.784.
  // A fixed 1.12 would make a small hint jump in size and would lose the stretch of a wide one.
  s.tweens.push_back({.kind = eng::TweenKind::ScaleTo,
                      .duration = 0.7f,
                      .value = {scale.x * 1.12f, scale.y * 1.12f, 1},
                      .loop = true});
  beat->AddState(s);
  beat->defaultState = "beat";
  o->SetActive(false);
  return o;
}

}  // namespace

void BuildCarromHelpScene(eng::Engine& e) {
  AddRunLongObjects(e);
  board_objects::MakeTable(e);
  MakePieces(e);

  auto* help = e.CreateObject("HelpManager")->AddComponent<HelpManager>();

  auto slider = board_objects::MakeSlider(e, "movementPadBottom", "strikerStripDownRender", "strikerHandler",
                                          -board_objects::kSliderY);
  Field(slider.handle);
  // The dot set first: the striker's touch target must be made after anything under the finger.
  auto* dots = Field(board_objects::MakeDotSet(e, "trajectoryDots", 20), "HelpStriker.");
  auto* striker = Field(board_objects::MakeStriker(e, "striker", {0, -kBaselineY, 0}, -kBaselineY));
  // The mover also refers to the striker, through a field of the same name, so the object answers
  // to both owners.
  striker->aliases.push_back("HelpStrikerMover.striker");
  SetUpStriker(striker, dots);
  SetUpMover(slider.handle, striker, help);

  // Step 1: a fingertip on the handle and the two ways it slides.
  const Vec3 handleAt{0, -board_objects::kSliderY, 0};
  // Shifted a little right and down from the handle's centre, as a finger would rest, so the
  // handle stays partly visible.
  help->dragBubble.reset(Hint(e, "dragBubble", nullptr, help_art::TouchMarker(),
                              handleAt + Vec3{0.18f, -0.22f, 0}, {0.7f, 0.7f, 1}));
  // The square art is 0.9 units across, so this scale stretches it to about 1.53 by 0.81 units,
  // with an arrow on either side of the handle.
  help->dragHelpRight.reset(
      Hint(e, "dragHelpRight", nullptr, help_art::SideArrows(), handleAt, {1.7f, 0.9f, 1}));
  // Step 2: the pull-down hint rides under the striker wherever it was slid.
  const float s = 1 / kStrikerScale;
  // As a child the hint inherits the striker's scale, and multiplying by s cancels it: the offset
  // comes out as 0.62 units below the striker's centre and the picture as 0.8 * 0.9 = 0.72 units
  // across.
  help->dragHelpDown.reset(
      Hint(e, "dragHelpDown", striker, help_art::DownArrows(), {0, -0.62f * s, 0}, {0.8f * s, 0.8f * s, 1}));

  help->gameoverPartile.reset(Field(board_objects::MakeConfetti(e, "gameoverPartile")));
  help->striker.reset(striker);
  help->strikerHandler.reset(slider.handle);
  BuildHelpPanels(e, *help);

  // Nothing to play with until the welcome panel is closed.
  striker->SetActive(false);
  slider.handle->SetActive(false);
}

// Records the builder under the scene's name without building anything, so it has to run before
// the scene is opened by that name.
void RegisterHelpScene() { eng::SceneRegistry::Register("CarromHelp", BuildCarromHelpScene); }

}  // namespace kel
