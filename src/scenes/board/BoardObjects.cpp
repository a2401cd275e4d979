/*
 * Puts together the world-side objects of a board scene, giving each its components, picture,
 * sounds and place. MakeTable lays the ground, with the simulation first, then camera, backdrop,
 * board picture, cushions and pockets; pieces, strikers, sliders and confetti come from separate
 * calls after it. AddSprite and AddSound do the repeated wiring, and the layer constants form one
 * shared scale of draw order. Sizes derive from the board tunables, so pictures and touch areas
 * follow the same geometry. The power marker, dot sets and confetti are created inactive.
 */
#include "scenes/board/BoardObjects.h"

#include <memory>

#include "match/PuckColor.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardEdge.h"
#include "mechanics/BoardView.h"
#include "mechanics/HoleHandler.h"
#include "mechanics/MaskScriptChildren.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/PuckAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/TouchTarget.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/GradientSprite.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "scenes/SoundRecipes.h"
#include "scenes/board/BoardArt.h"
#include "scenes/board/StrikerDesigns.h"
#include "shell/BackgroundColorHandler.h"
#include "shell/BoardFitHandler.h"
#include "shell/ScreenManager.h"
#include "sim/BoardTunables.h"

namespace kel::board_objects {

using eng::Color;
using eng::Vec3;
using namespace kel::board;

// Draw order of the world: backdrop, shadow, board, pockets' contents, pieces, striker, aim.
namespace layer {
// The marker sits one below the striker, so the disc covers its middle. Some objects use offsets
// from these values: flying pieces take kStriker + 1 = 11, the slider's ring -69 and its handle
// -68. Keep those gaps free when adding a layer.
constexpr int kBackdrop = -100, kShadow = -90, kBoard = -80, kSlider = -70, kPiece = 0, kStriker = 10,
              kMarker = 9, kDots = 20;
}

namespace {

eng::AudioSource* AddSound(eng::GameObject* o, const char* clip) {
  auto* s = o->AddComponent<eng::AudioSource>();
  s->clip = BoardClip(clip);
  return s;
}

// The picture's size in the world is its pixels divided by `ppu`, then multiplied by the object's
// scale.
eng::SpriteRenderer* AddSprite(eng::GameObject* o, eng::TextureRef tex, float ppu, int order) {
  auto* sr = o->AddComponent<eng::SpriteRenderer>();
  sr->sprite = std::move(tex);
  sr->pixelsPerUnit = ppu;
  sr->sortingOrder = order;
  return sr;
}

}  // namespace

eng::GameObject* MakeBoardPicture(eng::Engine& e) {
  auto* back = e.CreateObject("background");
  auto material = std::make_shared<eng::Material>("BoardBackground");
  auto* grad = back->AddComponent<eng::GradientSprite>();
  grad->material = material;
  // Both ends of the gradient are named with the handler's own constants, so the two components
  // cannot drift apart if a name changes.
  grad->topColorName = BackgroundColorHandler::COLOR_A;
  grad->bottomColorName = BackgroundColorHandler::COLOR_B;
  grad->size = {1, 1};
  grad->sortingOrder = layer::kBackdrop;
  // The gradient itself is a unit square, so this scale makes it 10 by 16 world units.
  back->transform.localScale = {10, 16, 1};
  auto* colours = back->AddComponent<BackgroundColorHandler>();
  // Deep, calm colours that keep the maple board the brightest thing on screen.
  colours->colorADelhi = Color::Hex(0x2b4a7e);
  colours->colorADubai = Color::Hex(0x7a4a22);
  colours->colorALondon = Color::Hex(0x3b4a5a);
  colours->colorAThailand = Color::Hex(0x1f6a5a);
  colours->colorASydney = Color::Hex(0x1f5f8a);
  colours->colorANewyork = Color::Hex(0x4a3a6a);
  colours->colorA = Color::Hex(0x2b4a7e);
  colours->colorB = Color::Hex(0x0e1422);

  auto* shadow = e.CreateObject("boardShadow");
  shadow->transform.localPosition = {0.05f, -0.12f, 0};
  // Spreads 256 pixels over the framed width plus 0.5, which is 0.25 beyond each side. With the
  // offset above, the shadow shows 0.30 on the right and 0.20 on the left.
  AddSprite(shadow, board_art::BoardShadow(), 256 / (2 * (kHalfWidth + kFrameWidth) + 0.5f), layer::kShadow);

  // This object holds only the picture; "Board" with a capital is the one MakeTable gives the
  // BoardView, so mind the case in look-ups by name.
  auto* boardObj = e.CreateObject("board");
  AddSprite(boardObj, board_art::Board(), board_art::BoardPixelsPerUnit(), layer::kBoard);
  return back;
}

void MakeTable(eng::Engine& e) {
  // The board itself first: the pieces and strikers made after it join its simulation.
  e.CreateObject("Board")->AddComponent<BoardView>();
  auto* camObj = e.CreateObject("Main Camera");
  auto* cam = camObj->AddComponent<eng::Camera>();
  cam->orthographicSize = 5;
  cam->backgroundColor = eng::Color::Hex(0x0e1422);
  camObj->AddComponent<AspectRationHandler>();
  camObj->AddComponent<ScreenManager>();
  MakeBoardPicture(e);
  MakeCushions(e);
  MakePockets(e);
}

std::array<eng::GameObject*, 4> MakeCushions(eng::Engine& e) {
  struct Side {
    const char* name;
    float x, y, w, h;
  };
  // Each box reaches past the corners so that no gap opens where two sides meet.
  const float reach = 2 * (kHalfWidth + kCushionDepth), mid = kHalfWidth + kCushionDepth * 0.5f;
  // The centres lie half a cushion depth outside the playing surface, which puts each inner face
  // exactly at kHalfWidth. The row number becomes the cushion number below, so 0 is bottom, 1 top,
  // 2 left and 3 right; reordering the rows renumbers them.
  const Side sides[] = {
      {"BoardEdge (Bottom)", 0, -mid, reach, kCushionDepth},
      {"BoardEdge (Top)", 0, mid, reach, kCushionDepth},
      {"BoardEdge (Left)", -mid, 0, kCushionDepth, reach},
      {"BoardEdge (Right)", mid, 0, kCushionDepth, reach},
  };
  std::array<eng::GameObject*, 4> out{};
  for (int i = 0; i < 4; ++i) {
    auto* o = e.CreateObject(sides[i].name);
    o->tag = "BoardEdge";
    o->transform.localPosition = {sides[i].x, sides[i].y, 0};
    auto* edge = o->AddComponent<BoardEdge>();
    edge->cushion = i;
    edge->source = AddSound(o, board_sounds::CUSHION);
    out[i] = o;
  }
  return out;
}

std::array<eng::GameObject*, 4> MakePockets(eng::Engine& e) {
  std::array<eng::GameObject*, 4> out{};
  // Read in pairs, these signs number the pockets 0 bottom left, 1 bottom right, 2 top left and 3
  // top right.
  const float sx[] = {-1, 1, -1, 1}, sy[] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    auto* o = e.CreateObject("Pocket (" + std::to_string(i) + ")");
    o->transform.localPosition = {sx[i] * kPocketCentre, sy[i] * kPocketCentre, 0};
    auto* hole = o->AddComponent<HoleHandler>();
    hole->pocket = i;
    hole->source = AddSound(o, board_sounds::POCKET);
    hole->delected = Color(0.55f, 0.55f, 0.55f, 0.85f);  // a caught piece sinks into the shadow
    // Creation order decides the child index, so these two lines must not change places.
    e.CreateObject("Hole", o);
    e.CreateObject("Center", o);  // the catch point: the hole's centre
    out[i] = o;
  }
  return out;
}

eng::GameObject* MakePiece(eng::Engine& e, const std::string& name, int suit, Vec3 at) {
  auto* o = e.CreateObject(name);
  o->tag = "Puck";
  o->transform.localPosition = at;
  o->transform.SetScale(kPieceScale);
  // The number is cast unchecked, so PuckColor::Color has to count 0 black, 1 white, 2 queen. The
  // picture choice below treats every other number as the queen.
  o->AddComponent<PuckColor>()->suit = static_cast<PuckColor::Color>(suit);
  o->AddComponent<BoardBody>()->kind = sim::Kind::Piece;
  auto kind = suit == 0   ? board_art::PieceKind::Black
              : suit == 1 ? board_art::PieceKind::White
                          : board_art::PieceKind::Queen;
  AddSprite(o, board_art::Piece(kind), board_art::PiecePixelsPerUnit(), layer::kPiece);
  AddSound(o, board_sounds::PIECE_CLICK);
  o->AddComponent<PuckAnimator>();
  return o;
}

eng::GameObject* MakeQueenDisplay(eng::Engine& e, const std::string& name) { return MakePieceDisplay(e, name, 2); }

// Carries no BoardBody, PuckColor or tag, unlike MakePiece, and is left where CreateObject puts
// it, so the caller has to position it. Its layer lets it pass over pieces and strikers.
eng::GameObject* MakePieceDisplay(eng::Engine& e, const std::string& name, int suit) {
  auto* o = e.CreateObject(name);
  o->transform.SetScale(kPieceScale);
  auto kind = suit == 0   ? board_art::PieceKind::Black
              : suit == 1 ? board_art::PieceKind::White
                          : board_art::PieceKind::Queen;
  AddSprite(o, board_art::Piece(kind), board_art::PiecePixelsPerUnit(), layer::kStriker + 1);
  o->AddComponent<PuckAnimator>();
  return o;
}

eng::GameObject* MakeStriker(eng::Engine& e, const std::string& name, Vec3 at, float baselineY) {
  auto* o = e.CreateObject(name);
  o->tag = "Player";
  o->transform.localPosition = at;
  o->transform.SetScale(kStrikerScale);
  // In its placing state until the first shot.
  auto* body = o->AddComponent<BoardBody>();
  body->kind = sim::Kind::Striker;
  // Kept apart from `at`, because a striker may start away from its baseline: the offline scene
  // creates the opponent's at the top rest spot.
  body->baselineY = baselineY;
  AddSprite(o, StrikerDesign(0), StrikerPixelsPerUnit(), layer::kStriker);
  AddSound(o, board_sounds::SHOT);

  // Child 0: the touch target, a little larger than the striker for a thumb.
  auto* click = e.CreateObject("ballClick", o);
  click->transform.localPosition = {0, 0, -1};
  // The child inherits the striker's scale, so the radius is divided by it first. Scaled back up,
  // the target reaches 1.35 striker radii in the world.
  click->AddComponent<TouchTarget>(kStrikerRadius / kStrikerScale * 1.35f);
  // Child 1: the power marker, hidden until an aim arms.
  auto* marker = e.CreateObject("arrow", o);
  AddSprite(marker, board_art::PowerMarker(), board_art::PowerMarkerPixelsPerUnit(), layer::kMarker);
  marker->SetActive(false);
  return o;
}

eng::GameObject* MakeDotSet(eng::Engine& e, const std::string& name, int count) {
  auto* set = e.CreateObject(name);
  // Opacity falls evenly from 1 at the first dot to 0.5 at the last: with 20 dots, dot 10 gets 1 -
  // 5/19, about 0.74. The max() keeps a set of one dot from dividing by zero.
  for (int i = 0; i < count; ++i) {
    auto* dot = e.CreateObject("Dot (" + std::to_string(i) + ")", set);
    auto* sr = AddSprite(dot, board_art::AimDot(), board_art::AimDotPixelsPerUnit(), layer::kDots);
    // The path fades out towards its far end.
    sr->color = Color(1, 1, 1, 1.f - 0.5f * i / std::max(1, count - 1));
    dot->AddComponent<MaskScriptChildren>()->radius = 0.035f;
  }
  set->SetActive(false);
  return set;
}

void TuneAim(OfflineStriker& aim, eng::GameObject* dots) {
  aim.trajectoryDots.reset(dots);
  aim.numberOfDots = 20;
  aim.dotSeparation = 0.5f;
  aim.dotShift = 0.8f;
  aim.initialDotSize = 1;
  // Equal power on both axes keeps the strength of a shot independent of its direction.
  aim.shootingPowerX = kShootingPower;
  aim.shootingPowerY = kShootingPower;
  aim.enabledColor = Color::White();
  aim.disabledColor = Color(1, 0.42f, 0.42f, 1);
}

Slider MakeSlider(eng::Engine& e, const std::string& padName, const std::string& trackName,
                  const std::string& handleName, float y) {
  Slider s{};
  s.pad = e.CreateObject(padName);
  s.track = e.CreateObject(trackName, s.pad);
  s.track->transform.localPosition = {0, y, 0};
  AddSprite(s.track, board_art::SliderTrack(), board_art::SliderPixelsPerUnit(), layer::kSlider);
  s.handle = e.CreateObject(handleName, s.pad);
  s.handle->transform.localPosition = {0, y, 0};
  // Shrinks everything on the handle together, the ring and touch target as well as the picture.
  s.handle->transform.SetScale(0.55f);
  // The handle shows the striker's design (set when the striker is bound); a ring lifts it off
  // the track.
  auto* ring = e.CreateObject("handleRing", s.handle);
  // Here 96 pixels cover 2.5 striker radii in the handle's local units, against 2 for the disc, so
  // a rim of a quarter radius stays visible around it. Its layer is one below the disc's.
  AddSprite(ring, board_art::SliderHandle(), 96 / (kStrikerRadius / kStrikerScale * 2.5f),
            layer::kSlider + 1);
  AddSprite(s.handle, StrikerDesign(0), StrikerPixelsPerUnit(), layer::kSlider + 2);
  // At 1.4 radii the target extends a little past the ring's 1.25, so a touch just outside the rim
  // still takes hold.
  s.handle->AddComponent<TouchTarget>(kStrikerRadius / kStrikerScale * 1.4f);
  AddSound(s.handle, board_sounds::SLIDE);
  return s;
}

// Reads the height from the handle, so the handle must already be in place, as MakeSlider leaves
// it. Only x differs between the two ends; the striker's own position starts centred at x = 0.
void FitMover(StrikerMover& mover, const eng::GameObject& handle, float strikerY) {
  const float y = handle.transform.localPosition.y;
  mover.leftEnd = {-kBaselineEndX, y, 0};
  mover.rightEnd = {kBaselineEndX, y, 0};
  mover.strikerPosition = {0, strikerY, 0};
}

eng::GameObject* MakeConfetti(eng::Engine& e, const std::string& name) {
  auto* o = e.CreateObject(name);
  o->transform.localPosition = {0, -2.2f, 0};
  auto* ps = o->AddComponent<eng::ParticleSystem>();
  ps->burstCount = 160;
  ps->rateOverTime = 30;
  ps->startLifetime = 2.6f;
  ps->startSpeed = 9;
  ps->spreadAngle = 70;
  ps->gravityModifier = 0.45f;
  ps->startSize = 0.16f;
  ps->startColor = Color::Hex(0xf2c14e);
  // Above the highest layer constant, kDots at 20, so confetti covers the whole board.
  ps->sortingOrder = 50;
  o->SetActive(false);
  return o;
}

}  // namespace kel::board_objects
