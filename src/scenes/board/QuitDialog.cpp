/*
 * Assembles the modal that asks whether to leave, from the shared panel_ui helpers. The caller
 * supplies the texts, the leave operation's name and both callbacks, which are moved into the
 * buttons. The panel is returned inactive.
 */
#include "scenes/board/QuitDialog.h"

#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "scenes/menu/LoginPanels.h"

namespace kel::board_ui {

using eng::Color;
using namespace panel_ui;

QuitDialog MakeQuitDialog(eng::Engine& e, eng::GameObject* canvas, const std::string& controller,
                          const std::string& title, const std::string& detail, const std::string& leaveOp,
                          std::function<void()> stay, std::function<void()> leave) {
  QuitDialog q{};
  q.panel = Modal(e, "quitPanel", canvas);
  Alias(q.panel, controller, "quitPanel");
  auto* card = Panel(e, "card", q.panel, {0.5f, 0.5f}, {0, 0}, {860, 520}, kPanel, 48)->gameObject();
  Label(e, "quitTitle", card, {0.5f, 0}, {0, 65}, {800, 90}, title, 64, true, kInk);
  Label(e, "quitText", card, {0.5f, 0}, {0, 170}, {780, 80}, detail, 40, false, Color(1, 1, 1, 0.75f));
  // The buttons sit 420 apart and are 340 wide, leaving a gap of 80.
  q.stay = MakeButton(e, "OnCancelQuitClicked", card, {0.5f, 1}, {-210, -45}, {340, 130}, "Stay",
                      Color::Hex(0x4a5470), std::move(stay));
  Alias(q.stay->gameObject(), controller, "OnCancelQuitClicked");
  q.leave =
      MakeButton(e, leaveOp, card, {0.5f, 1}, {210, -45}, {340, 130}, "Leave", kAccent, std::move(leave));
  Alias(q.leave->gameObject(), controller, leaveOp);
  // The card pops in as the backdrop fades.
  if (auto* anim = q.panel->GetComponent<eng::Animator>())
    for (auto& s : anim->states)
      if (s.name == "open") {
        // The tween is added to the modal's existing "open" state and aimed at the child named
        // "card", so that name must match the one given above. Without an animator or such a
        // state, nothing is added.
        eng::TweenStep pop{.kind = eng::TweenKind::PopIn, .duration = 0.25f};
        pop.target = "card";
        s.tweens.push_back(pop);
      }
  q.panel->SetActive(false);
  return q;
}

}  // namespace kel::board_ui
