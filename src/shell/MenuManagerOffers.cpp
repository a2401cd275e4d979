// The menu's settings, offers, links, level-up bonus and leaderboard buttons.
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/phone/PhoneServices.h"
#include "platform/store/Prefs.h"
#include "profile/Balance.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "shell/AdManager.h"
#include "shell/AudioManager.h"
#include "shell/MenuManager.h"
#include "shell/ShareManager.h"
#include "shell/UiSetters.h"

namespace kel {

namespace {

// Added once per CollectLevelUpCoins call: a stored balance of 10000 becomes 11000.
constexpr int kLevelUpBonus = 1000;

}  // namespace

// Settings.

void MenuManager::ShowSettings() {
  // CloseSettings is the counterpart: what is hidden here, the menu items and the player panel, is
  // brought back there, so a change to one needs the same change in the other.
  Fade();
  Click();
  hideMenuItems();
  SetActive(settingsPanel, true);
  SetActive(playerPanel, false);
  // Until the player has used the message toggle, its picture follows the showCustomMessages
  // field. ToggleCustomMessage sets this key to 1, and from then on opening the settings leaves
  // the picture alone.
  if (eng::Prefs::GetInt(keys::ENABLED_CUSTOM_MESSAGE, 0) == 0) ShowToggle(messageToggle, showCustomMessages);
}

void MenuManager::CloseSettings() {
  Fade();
  SetActive(playerPanel, true);
  showMenuItems();
  Click();
  SetActive(settingsPanel, false);
}

void MenuManager::ToggleAudio() {
  // A missing key counts as on, so the very first tap switches audio off.
  if (eng::Prefs::GetInt(keys::AUDIO, 1) == 1) {
    eng::Prefs::SetInt(keys::AUDIO, 0);
    ShowToggle(audioToggle, false);
  } else {
    ShowToggle(audioToggle, true);
    eng::Prefs::SetInt(keys::AUDIO, 1);
    // Only switching on clicks, and only after the key is stored, so whatever reads the key during
    // the click already finds 1.
    Click();
  }
}

void MenuManager::ToggleVibration() {
  // Vibration also counts as on until stored otherwise. The new value is stored before the click
  // in both directions.
  if (eng::Prefs::GetInt(keys::VIBRATE, 1) == 1) {
    eng::Prefs::SetInt(keys::VIBRATE, 0);
    ShowToggle(vibrationToggle, false);
  } else {
    ShowToggle(vibrationToggle, true);
    eng::Prefs::SetInt(keys::VIBRATE, 1);
  }
  Click();
}

void MenuManager::ToggleCustomMessage() {
  // Records that the player has made a choice, which stops ShowSettings from painting the default
  // picture. The setting itself is the other key, which starts at 0, so the first tap stores 1.
  eng::Prefs::SetInt(keys::ENABLED_CUSTOM_MESSAGE, 1);
  if (eng::Prefs::GetInt(keys::SHOW_CUSTOM_MESSAGE, 0) == 1) {
    eng::Prefs::SetInt(keys::SHOW_CUSTOM_MESSAGE, 0);
    ShowToggle(messageToggle, false);
  } else {
    ShowToggle(messageToggle, true);
    eng::Prefs::SetInt(keys::SHOW_CUSTOM_MESSAGE, 1);
  }
  Click();
}

// Rewards, videos, invites and sharing.

void MenuManager::watchAdClicked() {
  Click();
  SetActive(watchAdPanel, true);
  // The amount is read at each opening. Without an AdManager the panel still opens and keeps the
  // text it had.
  if (auto* ads = AdManager::getInstance())
    SetText(watchAddMessage, "Watch a video to get " + std::to_string(ads->WATCH_AD_COINS) + " coins.");
  if (auto* lb = LeaderBoardManager::getInstance())
    SetText(watchApXp, std::to_string(lb->REWARDED_AD_XP) + " XP");
}

void MenuManager::WatchVideoClicked() {
  Click();
  // The offer panel stays open behind the request; the reward, retry and not-available panels each
  // close it when they are shown.
  if (auto* ads = AdManager::getInstance()) ads->showRewardedVideo();
}

void MenuManager::watchAdCloseClicked() {
  Click();
  SetActive(watchAdPanel, false);
}

// This only reports a reward and adds nothing to the balance. The coins must be in the store
// before the call, because the balance text is read back from there; the coins field is not
// touched.
void MenuManager::showCoinRewardPanel(int rewardCoins, int /*xp: not shown*/) {
  SetActive(adRewardedPanel, true);
  SetActive(watchAdPanel, false);
  SetText(rewardMessage, "You have received " + std::to_string(rewardCoins) + " coins.");
  SetText(coinsText, getRepresentationcoins(eng::Prefs::GetInt(keys::COINS, kShownCoinsDefault)));
  AudioManager::Play(AudioManager::PLAY_COIN_COLLECT);
}

void MenuManager::rewardedDialogOkClicked() { SetActive(adRewardedPanel, false); }

void MenuManager::showRewardedReTryPanel() {
  SetActive(watchAdPanel, false);
  SetActive(adRewardedRetryPanel, true);
}

void MenuManager::rewardedDialogRetryClicked() {
  // Closed before the retry, so that if the retry fails at once and opens this panel again, it
  // stays open.
  SetActive(adRewardedRetryPanel, false);
  if (auto* ads = AdManager::getInstance()) ads->RetryRewardedVideo();
}

void MenuManager::showRewardedNotAvailable() {
  SetActive(watchAdPanel, false);
  SetActive(adRewardedNotAvailablePanel, true);
}

void MenuManager::CloseRewardNotAvailable() {
  Click();
  SetActive(adRewardedNotAvailablePanel, false);
}

void MenuManager::FacebooInviteClicked() {
  Click();
  SetActive(invitePanel, true);
  if (auto* lb = LeaderBoardManager::getInstance()) {
    SetText(facebookXp, std::to_string(lb->FACEBOOK_SHARE_XP) + " XP");
    SetText(inviteXp, std::to_string(lb->INVITE_FRIEND_XP) + " XP");
  }
}

void MenuManager::FacebookInviteCloseClicked() {
  Click();
  SetActive(invitePanel, false);
}

void MenuManager::InviteFacebookFriends() {
  Click();
  if (auto* fb = FacebookLogin::instance) fb->Challenge();
}

void MenuManager::ShareFacebook() {
  Click();
  if (auto* fb = FacebookLogin::instance) fb->ShareFacebook();
}

void MenuManager::ShareApp() {
  Click();
  // SHARE_TEXT ends in a line break, so the link starts on its own line. ShareManager opens the
  // share sheet only after the frame.
  if (auto* share = ShareManager::insatnce)
    share->ShareAndroidText(std::string(SHARE_TEXT) + FacebookLogin::SHARE_URL());
  else
    eng::Log::Warn("MenuManager: no ShareManager in the scene; nothing shared");
}

// Links, rating and leaving.

void MenuManager::UpdateApp() {
  Click();
  const auto& d = eng::Deployment();
  // A package name set on this component wins over the one in the deployment settings.
  eng::Phone::Get().OpenUrl(d.StoreLinkFor(packagname.empty() ? d.packagname : packagname));
}

void MenuManager::RateUs() { UpdateApp(); }

void MenuManager::RateUsClicked() {
  Click();
  // Stored before the store page opens, since the phone may suspend the game once it is in the
  // background. RateUsLaterClicked leaves this key as it was.
  eng::Prefs::SetInt(keys::CAN_SHOW_RATE_US, 0);
  UpdateApp();
  SetActive(rateUsPanel, false);
}

void MenuManager::RateUsLaterClicked() {
  Click();
  SetActive(rateUsPanel, false);
}

void MenuManager::LikeUs() {
  Click();
  eng::Phone::Get().OpenUrl(eng::Deployment().likeUsUrl);
}

void MenuManager::FollowUs() {
  Click();
  eng::Phone::Get().OpenUrl(eng::Deployment().followUsUrl);
}

void MenuManager::OpenPrivacyPolicy() {
  Click();
  eng::Phone::Get().OpenUrl(eng::Deployment().privacyPolicyUrl);
}

void MenuManager::QuitGame() {
  Click();
  eng::Phone::Get().Quit();
}

void MenuManager::CancelQuit() {
  Click();
  SetActive(quitPanel, false);
}

void MenuManager::CloseStore() {
  Fade();
  Click();
  SetActive(storePanel, false);
}

// Level up.

void MenuManager::CanShowLevelUp() {
  if (eng::Prefs::GetInt(keys::LEVEL_UP, 0) != 1) return;
  // The flag works once: it is cleared as the panel opens, so calling again shows nothing until it
  // is back at 1.
  eng::Prefs::SetInt(keys::LEVEL_UP, 0);
  AudioManager::Play(AudioManager::PLAY_WIN);
  SetActive(levelUpPanel, true);
  SetText(levelNumber, std::to_string(eng::Prefs::GetInt(keys::LEVEL, 1)));
}

void MenuManager::CollectLevelUpCoins() {
  SetActive(levelUpPanel, false);
  eng::Prefs::SetInt(keys::LEVEL_UP, 0);
  AudioManager::Play(AudioManager::PLAY_COIN_COLLECT);
  // Starts from the stored balance, not from the coins field, which can be behind:
  // showCoinRewardPanel refreshes the text without updating the field. The sum then goes to field,
  // store and text alike, so all three agree.
  coins = AddClamped(eng::Prefs::GetInt(keys::COINS, kShownCoinsDefault), kLevelUpBonus);
  eng::Prefs::SetInt(keys::COINS, coins);
  SetText(coinsText, getRepresentationcoins(coins));
}

// Leaderboards.

void MenuManager::ShowLeaderBoard() {
  Click();
  // The load is asked for first, but the panel opens even when there is no manager.
  if (auto* lb = LeaderBoardManager::getInstance()) lb->LoadData();
  SetActive(leaderBoardPanel, true);
}

void MenuManager::HideLeaderBoard() {
  Click();
  SetActive(leaderBoardPanel, false);
}

// The three period buttons only pass the request on; the panel must already have been opened by
// ShowLeaderBoard.
void MenuManager::OnClickAllTimeLeaderBoard() {
  if (auto* lb = LeaderBoardManager::getInstance()) lb->GetAllTimeLeaderBoard();
}

void MenuManager::OnClickTodaysLeaderBoard() {
  if (auto* lb = LeaderBoardManager::getInstance()) lb->GetTodaysLeaderBoard();
}

void MenuManager::OnClickWeeksLeaderBoard() {
  if (auto* lb = LeaderBoardManager::getInstance()) lb->GetWeeklyLeaderBoard();
}

void MenuManager::ClearLeadeboard() {
  if (auto* lb = LeaderBoardManager::getInstance()) lb->Clear();
}

}  // namespace kel
