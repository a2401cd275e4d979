#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace kel::menu_calls {

// The profile's calls into the menu controller of the scene on screen; each is skipped when the
// scene has no menu controller.
bool MenuPresent(eng::Engine& engine);
void CanShowLevelUp(eng::Engine& engine);
void ShowCoinRewardPanel(eng::Engine& engine, int coins, int xp);
void OpenGameRoom(eng::Engine& engine, const std::string& code);
// The menu's compact coin text and its strike-challenge readiness test.
std::string CoinText(long long coins);
bool IsMasterStrikeReady();

}  // namespace kel::menu_calls
