#pragma once
#include <functional>
#include <string>

namespace eng {
class Engine;
class GameObject;
class Button;
}  // namespace eng

// The quit dialog every board scene opens over its board (its pause button, the back key).
namespace kel::board_ui {

struct QuitDialog {
  eng::GameObject* panel;  // "quitPanel": the dimmed backdrop and the card, shut until opened
  eng::Button* stay;       // "OnCancelQuitClicked"
  eng::Button* leave;      // named after the operation that leaves
};

// On `canvas`, after everything it must cover. Each object also answers to "<controller>.<name>".
QuitDialog MakeQuitDialog(eng::Engine& e, eng::GameObject* canvas, const std::string& controller,
                          const std::string& title, const std::string& detail, const std::string& leaveOp,
                          std::function<void()> stay, std::function<void()> leave);

}  // namespace kel::board_ui
