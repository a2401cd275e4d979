#pragma once
#include <string>

#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"
#include "platform/render/Texture.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace kel {

// The controller of the scene "menu": the coin balance, every way into a match, settings, the
// reward and video offers, invites and sharing, rating, the level-up bonus, quitting and the
// forced update. Scene references left unset by the builder are found by name when it wakes.
class MenuManager : public eng::Component {
 public:
  static MenuManager* instance;

  // Version check.
  float AppVersion = 1;
  float MarketAndroidVersion = 0.9f;
  eng::GameObject* forceUpdatePanel = nullptr;
  eng::Text* forceUpdateText = nullptr;
  std::string forceUpdateMessage;
  std::string packagname;

  // Panels and screen parts.
  eng::GameObject* betPanel = nullptr;
  eng::GameObject* joinPanel = nullptr;
  eng::GameObject* roomIdPanel = nullptr;
  eng::GameObject* privateGamePanel = nullptr;
  eng::GameObject* noCoinsPanel = nullptr;
  eng::GameObject* adRewardedPanel = nullptr;
  eng::GameObject* adRewardedRetryPanel = nullptr;
  eng::GameObject* adRewardedNotAvailablePanel = nullptr;
  eng::GameObject* watchAdPanel = nullptr;
  eng::GameObject* invitePanel = nullptr;
  eng::GameObject* settingsPanel = nullptr;
  eng::GameObject* settingsButton = nullptr;
  eng::GameObject* playerPanel = nullptr;
  eng::GameObject* rateUsPanel = nullptr;
  eng::GameObject* quitPanel = nullptr;
  eng::GameObject* leaderBoardPanel = nullptr;
  eng::GameObject* leaderBoardButton = nullptr;
  eng::GameObject* levelUpPanel = nullptr;
  eng::GameObject* storePanel = nullptr;
  eng::GameObject* shopIcon = nullptr;
  eng::GameObject* helpButton = nullptr;
  eng::GameObject* masterStrikeIcon = nullptr;
  eng::GameObject* masterStrikeLable = nullptr;
  eng::GameObject* playButton = nullptr;
  eng::GameObject* createRoomButton = nullptr;
  eng::GameObject* gameTitle = nullptr;
  eng::GameObject* menuPanel = nullptr;
  eng::GameObject* menuPanelHelp = nullptr;
  eng::GameObject* rewardContainer = nullptr;
  eng::GameObject* computerPanel = nullptr;  // the level picker of the match against the computer

  // Stake highlights.
  eng::GameObject* bet250Selected = nullptr;
  eng::GameObject* bet500Selected = nullptr;
  eng::GameObject* bet1000Selected = nullptr;
  eng::GameObject* bet2500Selected = nullptr;
  eng::GameObject* currentSelected = nullptr;

  // Texts.
  eng::Text* coinsText = nullptr;
  eng::Text* screenTitle = nullptr;
  eng::Text* noCoinsDetail = nullptr;
  eng::Text* rewardMessage = nullptr;
  eng::Text* watchAddMessage = nullptr;
  eng::Text* watchApXp = nullptr;
  eng::Text* facebookXp = nullptr;
  eng::Text* inviteXp = nullptr;
  eng::Text* levelNumber = nullptr;
  // The player's record against each level, on the picker's buttons.
  eng::Text* easyRecordText = nullptr;
  eng::Text* mediumRecordText = nullptr;
  eng::Text* hardRecordText = nullptr;
  eng::InputField* roomNameField = nullptr;

  // Settings toggles: three images sharing one on and one off picture.
  eng::Image* audioToggle = nullptr;
  eng::Image* vibrationToggle = nullptr;
  eng::Image* messageToggle = nullptr;
  eng::TextureRef enabledAudio;
  eng::TextureRef diabledAudio;

  // Player-count picker.
  bool showPlayersDropDown = false;
  bool canHaveFivePlayer = false;
  eng::Dropdown* dropDown = nullptr;

  bool showCustomMessages = false;
  eng::Animator* masterStrikerAnimator = nullptr;
  eng::Animator* anim = nullptr;
  int coins = 0;

  // What ShareApp puts in front of the share link.
  static constexpr const char* SHARE_TEXT =
      "I'm playing the most popular family game - Kelvara.\nDownload today and join me for an exciting "
      "match\n";

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static std::string getRepresentationcoins(long long coins);
  static bool IsMasterStrikeReady();
  // How much of the strike challenge's day of waiting has gone by, 0 to 1.
  static float MasterStrikeWaitProgress();

  // Home screen.
  void hideMenuItems();
  void showMenuItems();

  // Starting a match.
  void OnMultiplyerClicked();
  void GoBackToMenu();
  void OnPlayGameClicked(int city);
  void bet250Coins();
  void bet500Coins();
  void bet1000Coins();
  void bet1500Coins();
  void OnPlayerSelected(int index);
  void OnOfflineClicked();
  // The match against the computer: the level picker, with the stored record against each level.
  void OnComputerClicked();
  void OnComputerLevelClicked(int level);
  void CloseComputerPanel();
  void LaunchHelpMode();
  void HelpItemClicked();
  void LaunchMasterStrike();
  void showNoCoinsAlert(int shortfall);
  void closeNoCoinsAlert();

  // Private match.
  void OnPlayWithFriendsClicked();
  void ClosePrivateMatchPanel();
  void OnCreateRoomClicked();
  void OnJoinRoomClicked();
  void OnJoinUserEnteredRoom();
  void closeEnterJoinPanel();
  void OpenGameRoom(const std::string& roomId);

  // Settings.
  void ShowSettings();
  void CloseSettings();
  void ToggleAudio();
  void ToggleVibration();
  void ToggleCustomMessage();

  // Rewards, videos, invites and sharing.
  void watchAdClicked();
  void WatchVideoClicked();
  void watchAdCloseClicked();
  void showCoinRewardPanel(int coins, int xp);
  void rewardedDialogOkClicked();
  void showRewardedReTryPanel();
  void rewardedDialogRetryClicked();
  void showRewardedNotAvailable();
  void CloseRewardNotAvailable();
  void FacebooInviteClicked();
  void FacebookInviteCloseClicked();
  void InviteFacebookFriends();
  void ShareFacebook();
  void ShareApp();

  // Links, rating and leaving.
  void UpdateApp();
  void RateUs();
  void RateUsClicked();
  void RateUsLaterClicked();
  void LikeUs();
  void FollowUs();
  void OpenPrivacyPolicy();
  void QuitGame();
  void CancelQuit();
  void CloseStore();

  // Level up.
  void CanShowLevelUp();
  void CollectLevelUpCoins();

  // Leaderboards.
  void ShowLeaderBoard();
  void HideLeaderBoard();
  void OnClickAllTimeLeaderBoard();
  void OnClickTodaysLeaderBoard();
  void OnClickWeeksLeaderBoard();
  void ClearLeadeboard();

 private:
  static constexpr int kShownCoinsDefault = 10000;  // what the menu shows before anything was stored

  void ResolveSceneRefs();
  static void Click();
  void Fade();
  void SelectBet(eng::GameObject* highlight);
  void ShowToggle(eng::Image* toggle, bool on);
  // Loads a match scene; one this build does not have says so and the menu comes back.
  void LoadMatchScene(const std::string& name);

  eng::PrefsWatch coinsWatch_;
};

}  // namespace kel
