/*
 * Passes calls on to MenuManager: those that need a live menu look it up in the engine each time
 * and are dropped, not queued, when there is none, while the coin text and the strike check use
 * static members and need no menu object.
 */
#include "profile/MenuCalls.h"

#include "platform/engine/Engine.h"

#include "shell/MenuManager.h"

namespace kel::menu_calls {

bool MenuPresent(eng::Engine& engine) { return engine.FindObjectOfType<MenuManager>() != nullptr; }

void CanShowLevelUp(eng::Engine& engine) {
  if (auto* m = engine.FindObjectOfType<MenuManager>()) m->CanShowLevelUp();
}

void ShowCoinRewardPanel(eng::Engine& engine, int coins, int xp) {
  if (auto* m = engine.FindObjectOfType<MenuManager>()) m->showCoinRewardPanel(coins, xp);
}

void OpenGameRoom(eng::Engine& engine, const std::string& code) {
  if (auto* m = engine.FindObjectOfType<MenuManager>()) m->OpenGameRoom(code);
}

std::string CoinText(long long coins) { return MenuManager::getRepresentationcoins(coins); }

bool IsMasterStrikeReady() { return MenuManager::IsMasterStrikeReady(); }

}  // namespace kel::menu_calls
