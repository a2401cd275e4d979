/*
 * Shows and hides the list of other games over the menu and opens a chosen game's store page.
 * Start looks up the shared animator only when none was set, and the panel still switches without
 * one.
 */
#include "shell/MoreGamesHandler.h"

#include <cctype>

#include "platform/anim/Animator.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/phone/PhoneServices.h"
#include "shell/AudioManager.h"

namespace kel {

void MoreGamesHandler::Start() {
  if (anim) return;
  if (auto* o = engine().FindNamed("MenuManager.anim", true)) anim = o->GetComponent<eng::Animator>();
}

void MoreGamesHandler::ShowMoreGames() {
  if (anim) anim->SetTrigger("fade");
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (panel) panel->SetActive(true);
}

void MoreGamesHandler::GoBackToMenu() {
  if (anim) anim->SetTrigger("fade");
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (panel) panel->SetActive(false);
}

void MoreGamesHandler::OpenPlayStoreGame(const std::string& androidpackageId) {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  eng::Phone::Get().OpenUrl(eng::Deployment().StoreLinkFor(androidpackageId));
}

// The game has no page in that store.
void MoreGamesHandler::OpenAppstoreStoreGame(const std::string&) {}

std::string MoreGamesHandler::DisplayName(const std::string& packageId) {
  // Without a dot, find_last_of gives npos, and adding 1 wraps to 0, so the whole id is used.
  std::string last = packageId.substr(packageId.find_last_of('.') + 1);
  // An id that is empty or ends in a dot comes back unchanged, which also keeps last[0] valid
  // below.
  if (last.empty()) return packageId;
  for (char& c : last)
    if (c == '_') c = ' ';
  // "com.maker.word_chess" ends up as "Word chess".
  last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
  return last;
}

}  // namespace kel
