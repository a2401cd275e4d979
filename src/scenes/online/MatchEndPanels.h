#pragma once

namespace eng {
class Engine;
}  // namespace eng

namespace kel {

class CarromGameManager;
namespace match_hud {
struct Hud;
}  // namespace match_hud

// The online match's own items around the shared match HUD, under its canvas (1080 x 1920): the
// quit dialog's quit and give-up texts ("quitMessage", "quitSubMessage" and the confirm button
// "quitButton"), the prize on the game-over screen ("winnercoins"), the doubled-reward offer
// ("doubleCoins", calling OnDoubleCoinsClicked) and the reward panel ("adRewardedPanel" with
// "rewardMessage" and its OK, OnCloseRewardedPanel). Binds the HUD's pause, quit-dialog, home and
// share buttons and the curtain to `gm`. Each object also answers to "CarromGameManager.<name>".
// Runs last in the scene, so the dialogs open over the searching screen too.
void AddMatchEndPanels(eng::Engine& e, const match_hud::Hud& hud, CarromGameManager& gm);

}  // namespace kel
