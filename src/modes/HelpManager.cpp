#include "modes/HelpManager.h"

#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/BackKey.h"
#include "shell/LevelManager.h"

namespace kel {

HelpManager* HelpManager::instance = nullptr;

namespace {

void Show(const eng::Ref<eng::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

}  // namespace

// Published on waking so that the slider and striker find it when they start.
void HelpManager::Awake() { instance = this; }

void HelpManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HelpManager::Start() {
  AudioManager::Play(AudioManager::PLAY_PLAYER_TURN);
  Show(tutorialWelcomePanel, true);
}

void HelpManager::Update() {
  QuitDialogOnBackKey(
      quitPanel.get(), [this] { OnQuitClicked(); }, [this] { OnCancelQuitClicked(); });
}

void HelpManager::ContinueTutorial() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(dragBubble, true);
  Show(helpPanel, true);
  if (helpText) helpText->text = DRAG_TEXT;
  Show(tutorialWelcomePanel, false);
  Show(dragHelpRight, true);
  Show(striker, true);
  Show(strikerHandler, true);
}

void HelpManager::HideDragHelp() {
  isDragged = true;
  Show(dragBubble, false);
  Show(dragHelpRight, false);
}

void HelpManager::ShowDragHelp() {
  Show(helpPanel, true);
  if (helpText) helpText->text = PULL_TEXT;
  Show(dragHelpDown, true);
}

void HelpManager::HideDragDown() { Show(dragHelpDown, false); }

void HelpManager::HelpComplete() {
  Show(gameoverPartile, true);
  AudioManager::Play(AudioManager::PLAY_WIN);
  Show(hepCompletePanel, true);
}

// The first real match: online, for the smallest stake. The balance is not tested here and the
// city is left as the menu had it.
void HelpManager::PlayGame() {
  AudioManager::Stop(AudioManager::PLAY_WIN);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  eng::Prefs::SetInt(keys::SHOW_HELP, 0);
  if (LevelManager* level = LevelManager::getInstance()) {
    level->gameMode = MULTIPLAYER;
    level->gameBet = BET_250;
  }
  // The tutorial leads into a first online match.
  engine().LoadScene("CarromOnline");
}

void HelpManager::OnQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, true);
}

void HelpManager::OnCancelQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, false);
}

void HelpManager::GoToHome() {
  AudioManager::Stop(AudioManager::PLAY_WIN);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  engine().LoadScene("menu");
}

}  // namespace kel
