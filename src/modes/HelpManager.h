#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace eng {
class Text;
}

namespace kel {

// The controller of the scene "CarromHelp": the welcome panel, the two gestures of a shot (slide
// the striker with its handle, then pull it back and let go) with their hints, the completion
// panel, and the hand-over to the first online match.
class HelpManager : public eng::Component {
 public:
  static HelpManager* instance;

  static constexpr const char* DRAG_TEXT = "Drag the striker left or right";
  static constexpr const char* PULL_TEXT = "Now pull the striker down to aim and release";

  // Scene objects.
  eng::Ref<eng::GameObject> tutorialWelcomePanel;
  eng::Ref<eng::GameObject> helpPanel;
  eng::Ref<eng::Text> helpText;
  eng::Ref<eng::GameObject> dragBubble;     // the pointer of step 1
  eng::Ref<eng::GameObject> dragHelpRight;  // the sideways-drag hint
  eng::Ref<eng::GameObject> dragHelpDown;   // the pull-down hint of step 2
  eng::Ref<eng::GameObject> striker;
  eng::Ref<eng::GameObject> strikerHandler;  // the striker's slider handle
  eng::Ref<eng::GameObject> gameoverPartile;
  eng::Ref<eng::GameObject> hepCompletePanel;
  eng::Ref<eng::GameObject> quitPanel;  // the quit dialog the back key opens

  // The player has taken hold of the handle at least once; until then the striker cannot be aimed.
  bool isDragged = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Buttons.
  void ContinueTutorial();
  void PlayGame();
  // The quit dialog: shown, hidden, and its leave, back to the menu with the tutorial still to take.
  void OnQuitClicked();
  void OnCancelQuitClicked();
  void GoToHome();

  // From the tutorial slider and striker.
  void HideDragHelp();
  void ShowDragHelp();
  void HideDragDown();
  void HelpComplete();
  void PlayerStriked() {}
};

}  // namespace kel
