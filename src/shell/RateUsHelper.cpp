/*
 * Asks LevelManager once, at start, and only when there is a panel to open.
 */
#include "shell/RateUsHelper.h"

#include "platform/engine/GameObject.h"
#include "shell/LevelManager.h"

namespace kel {

void RateUsHelper::Start() {
  LevelManager* level = LevelManager::getInstance();
  if (level && rateUsPanel && level->canShowRateUs()) rateUsPanel->SetActive(true);
}

}  // namespace kel
