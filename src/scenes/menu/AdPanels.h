#pragma once

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace kel {

// The menu's panels around rewarded videos and the rate prompt, under the menu's canvas, all
// hidden: the watch-video offer "watchAdPanel", the reward "adRewardedPanel", the retry
// "adRewardedRetryPanel", the no-video "adRewardedNotAvailablePanel" and the rate prompt
// "rateUsPanel"; their buttons call the MenuManager operations they are named after. Also the
// more-games list "panel" with its MoreGamesHandler, the scene's RateUsHelper and its
// PushMessagingHandler.
void BuildAdPanels(eng::Engine& engine, eng::GameObject* canvas);

// The settings' "More games" button (ShowMoreGames), for the caller to place in its panel.
eng::GameObject* BuildShowMoreGamesButton(eng::Engine& engine, eng::GameObject* parent);

}  // namespace kel
