// The menu's way into a match against the computer: the level picker and its records.
#include <string>

#include "platform/engine/Log.h"
#include "profile/ComputerRecord.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "shell/UiSetters.h"

namespace kel {

namespace {

std::string RecordText(ComputerLevel level) {
  const ComputerRecord r = LoadComputerRecord(level);
  return "Won " + std::to_string(r.wins) + "  Lost " + std::to_string(r.losses);
}

}  // namespace

void MenuManager::OnComputerClicked() {
  Click();
  // Read each time the picker opens, so a match just finished shows at once.
  SetText(easyRecordText, RecordText(COMPUTER_EASY));
  SetText(mediumRecordText, RecordText(COMPUTER_MEDIUM));
  SetText(hardRecordText, RecordText(COMPUTER_HARD));
  SetActive(computerPanel, true);
}

void MenuManager::OnComputerLevelClicked(int level) {
  if (level < COMPUTER_EASY || level > COMPUTER_HARD) {
    eng::Log::Warn("MenuManager: no computer level ", level);
    return;
  }
  if (auto* manager = LevelManager::getInstance()) {
    manager->gameMode = COMPUTER_MODE;
    manager->computerLevel = static_cast<ComputerLevel>(level);
  }
  Click();
  LoadMatchScene("CarromOffline");
}

void MenuManager::CloseComputerPanel() {
  Click();
  SetActive(computerPanel, false);
}

}  // namespace kel
