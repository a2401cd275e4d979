/*
 * Lays out the playing table and prepares the game-over cards. MakeTable creates the board, the
 * two rest points and the two sliders, gives them controller-prefixed aliases and returns the
 * pointers that BindCommonFields later hands to a controller. SetUpCards works on a finished HUD,
 * because it needs the cards and winner tags that MakeHud creates.
 */
#include "scenes/board/MatchTable.h"

#include "mechanics/StrikerMover.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderer.h"
#include "shell/GameOverAnimator.h"
#include "sim/BoardTunables.h"

namespace kel::match_table {

namespace {

eng::GameObject* RestPoint(eng::Engine& e, const std::string& name, const std::string& field,
                           const std::string& controller, eng::Vec3 at) {
  auto* o = e.CreateObject(name);
  o->transform.localPosition = at;
  o->aliases = {field, controller + "." + field};
  return o;
}

void SetUpCard(eng::GameObject* card, eng::GameObject* winnerTag) {
  // Both cards get the same two targets at x 540, so a winner at y 700 and a loser at y 1180 end
  // up one above the other.
  auto* anim = card->AddComponent<GameOverAnimator>();
  anim->winPosition = {540, match_hud::kCardWinY, 0};
  anim->looserPosition = {540, match_hud::kCardLoseY, 0};
  anim->winnerTag = winnerTag;
}

}  // namespace

Table MakeTable(eng::Engine& e, const std::string& controller) {
  // The count taken beforehand limits the scan below to objects appended by this call; same-named
  // objects from earlier are left alone.
  const size_t before = e.objects().size();
  board_objects::MakeTable(e);
  // The backdrop, the board's shadow and the board it has just made stay put behind the play: one
  // static layer.
  for (size_t i = before; i < e.objects().size(); ++i) {
    const std::string& name = e.objects()[i]->name;
    if (name == "background" || name == "boardShadow" || name == "board")
      for (auto* r : e.objects()[i]->GetComponents<eng::Renderer>()) r->staticLayer = true;
  }
  Table t{};
  t.restBottom = RestPoint(e, "RestPositionBottom", "restPositionBottom", controller,
                           {2.3f, -board_objects::kSliderY, 0});
  t.restTop =
      RestPoint(e, "RestPositionTop", "restPositionTop", controller, {-2.3f, board_objects::kSliderY, 0});
  t.down = board_objects::MakeSlider(e, "movementPadBottom", "strikerStripDownRender", "strikerMoverDown",
                                     -board_objects::kSliderY);
  t.up = board_objects::MakeSlider(e, "movementPadTop", "strikerStripUpRender", "strikerMoverUp",
                                   board_objects::kSliderY);
  // The alias is built from the name each object already has, so renaming a slider part changes
  // its alias too.
  for (auto* o : {t.down.pad, t.down.track, t.down.handle, t.up.pad, t.up.track, t.up.handle})
    o->aliases.push_back(controller + "." + o->name);
  board_objects::FitMover(*t.down.handle->AddComponent<StrikerMover>(), *t.down.handle, -board::kBaselineY);
  board_objects::FitMover(*t.up.handle->AddComponent<StrikerMover>(), *t.up.handle, board::kBaselineY);
  return t;
}

void SetUpCards(const match_hud::Hud& hud) {
  SetUpCard(hud.bottom.card, hud.bottom.winnerTag);
  SetUpCard(hud.top.card, hud.top.winnerTag);
}

}  // namespace kel::match_table
