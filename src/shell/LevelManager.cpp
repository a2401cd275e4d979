/*
 * Keeps one LevelManager for the run, maps a city to its stake and limits the rate prompt by the
 * stored day of the month.
 */
#include "shell/LevelManager.h"

#include <cstdlib>

#include "platform/engine/RunLong.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "profile/StoredKeys.h"

namespace kel {

LevelManager* LevelManager::instance = nullptr;

Bet GetBetFromCity(int city) {
  switch (city) {
    case DUBAI: return BET_500;
    case LONDON: return BET_2500;
    case THAILAND: return BET_5K;
    case SYDNEY: return BET_10K;
    case NEWYORK: return BET_50K;
    default: return BET_250;
  }
}

void LevelManager::Awake() { eng::KeepFirstInstance(this, instance); }

void LevelManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LevelManager::showRateUs() { showRateUsFlag = eng::Prefs::GetInt(keys::CAN_SHOW_RATE_US, 1) == 1; }

bool LevelManager::canShowRateUs() {
  if (!showRateUsFlag) return false;
  int lastDay = eng::Prefs::GetInt(keys::LAST_DAY, 100);
  int today = eng::LocalClock::DayOfMonth();
  // With the interval at 0 any other day passes: 14 stored and 15 today differ by 1. The fallback
  // of 100 is at least 69 from a real day, so a first ask passes.
  if (std::abs(lastDay - today) <= rateUsIntervals || !canShowRateUsPanel) return false;
  eng::Prefs::SetInt(keys::LAST_DAY, today);
  return true;
}

}  // namespace kel
