#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

class HelpManager;

// The tutorial's canvas: the welcome panel, the instruction bubble with its text, the completion
// panel and the quit dialog, bound to the scene's HelpManager. Each object is named after the
// field that refers to it and each button after the operation it calls, also as
// "HelpManager.<name>".
void BuildHelpPanels(eng::Engine& e, HelpManager& help);

}  // namespace kel
