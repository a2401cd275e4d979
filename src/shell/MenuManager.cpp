/*
 * Drives the home screen: it fills in its panel and label references, shows stored settings and
 * the coin balance, and turns button presses into panel changes or scene loads. Awake finds the
 * references by name before Start uses them. Match choices go into LevelManager, which carries
 * them into the next scene, while the balance and settings are read from Prefs. The handlers go
 * through helpers that accept a missing panel or label, so a scene may lack some of them.
 */
#include "shell/MenuManager.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "modes/ChallengeClock.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "profile/SocialDialogsHost.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/CoinFormat.h"
#include "shell/LevelManager.h"
#include "shell/UiSetters.h"

namespace kel {

MenuManager* MenuManager::instance = nullptr;

namespace {

constexpr int kStakeCoinsDefault = 5000;                     // what the stake test assumes then
// At 10,000 ticks to the millisecond this is 86,400,001 ms, one past a full day.
constexpr int64_t kMasterStrikeWaitTicks = 864'000'010'000;  // more than 86,400,000 ms

// Tries the qualified name first, then the bare one. An object found as "betPanel" is given the
// alias "MenuManager.betPanel"; null means neither name was found.
eng::GameObject* FindField(eng::Engine& e, const char* field) {
  if (auto* o = e.FindNamed(std::string("MenuManager.") + field, true)) return o;
  if (auto* o = e.FindNamed(field, true)) {
    o->aliases.push_back(std::string("MenuManager.") + field);
    return o;
  }
  return nullptr;
}

}  // namespace

std::string MenuManager::getRepresentationcoins(long long coins) { return CompactCoins(coins); }

// Needs a stored name, then the help flag off, then the challenge clock. An unset help flag counts
// as 1 and so blocks.
bool MenuManager::IsMasterStrikeReady() {
  if (eng::Prefs::GetStringOr(keys::NAME, "").empty()) return false;
  if (eng::Prefs::GetInt(keys::SHOW_HELP, 1) == 1) return false;
  return challenge_clock::IsReadyNow();
}

// The part of the wait that has passed, from 0 to 1. A start time ahead of the clock gives a
// negative elapsed time and so 0; 216,000,002,500 ticks give 0.25.
float MenuManager::MasterStrikeWaitProgress() {
  const int64_t elapsed = eng::LocalClock::NowTicks() - challenge_clock::StoredStartTicks();
  if (elapsed <= 0) return 0;
  if (elapsed >= kMasterStrikeWaitTicks) return 1;
  return static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(kMasterStrikeWaitTicks));
}

// Panels other builders make (the profile strip, the store, the video offers) are found here.
void MenuManager::ResolveSceneRefs() {
  eng::Engine& e = engine();
  const std::initializer_list<std::pair<const char*, eng::GameObject**>> objects = {
      {"forceUpdatePanel", &forceUpdatePanel},
      {"betPanel", &betPanel},
      {"joinPanel", &joinPanel},
      {"roomIdPanel", &roomIdPanel},
      {"privateGamePanel", &privateGamePanel},
      {"noCoinsPanel", &noCoinsPanel},
      {"adRewardedPanel", &adRewardedPanel},
      {"adRewardedRetryPanel", &adRewardedRetryPanel},
      {"adRewardedNotAvailablePanel", &adRewardedNotAvailablePanel},
      {"watchAdPanel", &watchAdPanel},
      {"invitePanel", &invitePanel},
      {"settingsPanel", &settingsPanel},
      {"settingsButton", &settingsButton},
      {"playerPanel", &playerPanel},
      {"rateUsPanel", &rateUsPanel},
      {"quitPanel", &quitPanel},
      {"leaderBoardPanel", &leaderBoardPanel},
      {"leaderBoardButton", &leaderBoardButton},
      {"levelUpPanel", &levelUpPanel},
      {"storePanel", &storePanel},
      {"shopIcon", &shopIcon},
      {"helpButton", &helpButton},
      {"masterStrikeIcon", &masterStrikeIcon},
      {"masterStrikeLable", &masterStrikeLable},
      {"playButton", &playButton},
      {"createRoomButton", &createRoomButton},
      {"gameTitle", &gameTitle},
      {"menuPanel", &menuPanel},
      {"menuPanelHelp", &menuPanelHelp},
      {"rewardContainer", &rewardContainer},
      {"computerPanel", &computerPanel},
      {"bet250Selected", &bet250Selected},
      {"bet500Selected", &bet500Selected},
      {"bet1000Selected", &bet1000Selected},
      {"bet2500Selected", &bet2500Selected},
  };
  std::string missing;
  for (const auto& [name, field] : objects) {
    // A reference that is already set wins; the search by name only fills gaps.
    if (!*field) *field = FindField(e, name);
    if (!*field) missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  const std::initializer_list<std::pair<const char*, eng::Text**>> texts = {
      {"forceUpdateText", &forceUpdateText},
      {"coinsText", &coinsText},
      {"screenTitle", &screenTitle},
      {"noCoinsDetail", &noCoinsDetail},
      {"rewardMessage", &rewardMessage},
      {"watchAddMessage", &watchAddMessage},
      {"watchApXp", &watchApXp},
      {"facebookXp", &facebookXp},
      {"inviteXp", &inviteXp},
      {"levelNumber", &levelNumber},
      {"easyRecordText", &easyRecordText},
      {"mediumRecordText", &mediumRecordText},
      {"hardRecordText", &hardRecordText},
  };
  // Here the name leads to an object and the field takes the Text on it. A name that is not found
  // leaves the field null.
  for (const auto& [name, field] : texts)
    if (!*field)
      if (auto* o = FindField(e, name)) *field = o->GetComponent<eng::Text>();
  if (!roomNameField)
    if (auto* o = FindField(e, "roomNameField")) roomNameField = o->GetComponent<eng::InputField>();
  if (!anim)
    if (auto* o = FindField(e, "anim")) anim = o->GetComponent<eng::Animator>();
  if (!masterStrikerAnimator)
    if (auto* o = FindField(e, "masterStrikerAnimator"))
      masterStrikerAnimator = o->GetComponent<eng::Animator>();
}

void MenuManager::Awake() {
  // The latest menu to wake takes this slot, whereas AudioManager and LevelManager keep their
  // first instance. That is why OnDestroy clears it only when it still points to this menu.
  instance = this;
  ResolveSceneRefs();
  // The coin label follows the balance, whoever changes it: the profile strip beside it shows the
  // same amount.
  coinsWatch_ = eng::PrefsWatch([this](const std::string& key) {
    // Changes to other keys are ignored; an empty key is let through and refreshes the label too.
    if (key != keys::COINS && !key.empty()) return;
    coins = eng::Prefs::GetInt(keys::COINS, kShownCoinsDefault);
    SetText(coinsText, getRepresentationcoins(coins));
  });
}

void MenuManager::OnDestroy() {
  // The callback captures this, so the watch must not outlive the menu.
  coinsWatch_ = {};
  if (instance == this) instance = nullptr;
}

void MenuManager::Start() {
  // SelectBet later switches off whatever is held here, so the highlight shown at the start has to
  // be recorded.
  currentSelected = bet250Selected;
  SetActive(currentSelected, true);

  AppVersion = static_cast<float>(eng::Deployment().AppVersionNumber());

  coins = eng::Prefs::GetInt(keys::COINS, kShownCoinsDefault);
  SetText(coinsText, getRepresentationcoins(coins));

  // When unset, sound and vibration show as on and custom messages as off. The first two need
  // exactly 1, while messages take any value but 0.
  ShowToggle(audioToggle, eng::Prefs::GetInt(keys::AUDIO, 1) == 1);
  ShowToggle(vibrationToggle, eng::Prefs::GetInt(keys::VIBRATE, 1) == 1);
  ShowToggle(messageToggle, eng::Prefs::GetInt(keys::SHOW_CUSTOM_MESSAGE, 0) != 0);

  // When the challenge is not ready, the animator and its icon's first child stay as the scene set
  // them.
  if (IsMasterStrikeReady() && masterStrikerAnimator) {
    masterStrikerAnimator->SetEnabled(true);
    eng::GameObject* icon = masterStrikerAnimator->gameObject();
    if (icon->childCount() > 0) icon->GetChild(0)->SetActive(true);
  }

  if (auto* level = LevelManager::getInstance()) level->maxPlayer = 2;
  // A notification could reach OnPlayerSelected, which would turn the 2 just set into 0 + 3 and
  // play a click.
  if (dropDown) dropDown->SetValueWithoutNotify(0);
}

void MenuManager::Update() {
  // Tested every frame, so a panel that gets closed opens again on the next Update for as long as
  // the version is too low.
  if (AppVersion < MarketAndroidVersion && forceUpdatePanel && !forceUpdatePanel->activeSelf()) {
    forceUpdatePanel->SetActive(true);
    SetText(forceUpdateText, forceUpdateMessage);
  }
  // A social dialog on top takes the back key as its cancel.
  const bool dialogOnTop = SocialDialogsHost::instance && SocialDialogsHost::instance->AnyOpen();
  // The level picker on top closes on the back key instead of asking to quit.
  if (eng::Input::GetKeyDown(eng::KeyCode::Escape) && !dialogOnTop && computerPanel &&
      computerPanel->activeSelf()) {
    // Taking the key and returning both keep the quit check below from answering the same press.
    eng::Input::UseKey(eng::KeyCode::Escape);
    CloseComputerPanel();
    return;
  }
  // This path only opens the quit panel: a second press clicks again and leaves it open.
  if (eng::Input::GetKeyDown(eng::KeyCode::Escape) && !dialogOnTop) {
    Click();
    SetActive(quitPanel, true);
  }
}

void MenuManager::Click() { AudioManager::Play(AudioManager::PLAY_CLICK); }

void MenuManager::Fade() {
  if (anim) anim->SetTrigger("fade");
}

// The audio, vibration and message switches share this one pair of sprites.
void MenuManager::ShowToggle(eng::Image* toggle, bool on) {
  if (toggle) toggle->sprite = on ? enabledAudio : diabledAudio;
}

// An unregistered name only adds a warning; the load is requested either way.
void MenuManager::LoadMatchScene(const std::string& name) {
  if (!eng::SceneRegistry::Find(name))
    eng::Log::Warn("The scene \"", name, "\" is not in this build yet: back to the menu");
  engine().LoadScene(name);
}

// Home screen.

void MenuManager::hideMenuItems() {
  SetActive(gameTitle, false);
  SetActive(menuPanel, false);
  SetActive(menuPanelHelp, false);
  SetActive(rewardContainer, false);
}

void MenuManager::showMenuItems() {
  SetActive(gameTitle, true);
  SetActive(rewardContainer, true);
  SetActive(betPanel, false);
  SetActive(masterStrikeIcon, true);
  SetActive(masterStrikeLable, true);
  // One of the two menu panels that hideMenuItems switched off comes back: the help one while
  // SHOW_HELP is 1 or unset, else the normal one.
  if (eng::Prefs::GetInt(keys::SHOW_HELP, 1) == 1)
    SetActive(menuPanelHelp, true);
  else
    SetActive(menuPanel, true);
}

// Starting a match.

void MenuManager::OnMultiplyerClicked() {
  Fade();
  hideMenuItems();
  Click();
  SetText(screenTitle, "MULTIPLAYER");
  if (auto* level = LevelManager::getInstance()) level->gameMode = MULTIPLAYER;
  SetActive(betPanel, true);
  SetActive(settingsButton, false);
  SetActive(joinPanel, false);
  SetActive(createRoomButton, false);
  SetActive(playButton, true);
  SetActive(leaderBoardButton, false);
  SetActive(helpButton, false);
  SetActive(shopIcon, false);
  SetActive(masterStrikeIcon, false);
  SetActive(masterStrikeLable, false);
  if (showPlayersDropDown && dropDown) {
    dropDown->gameObject()->SetActive(true);
    // The list is built again on each visit, so the old entries go first or they would pile up.
    dropDown->ClearOptions();
    // The order matters: OnPlayerSelected adds 3 to the index, so "3 Players" must be at index 0.
    std::vector<std::string> options = {"3 Players", "4 Players"};
    if (canHaveFivePlayer) options.push_back("5 Players");
    dropDown->AddOptions(options);
  }
}

// Reverses OnMultiplyerClicked: showMenuItems closes the bet panel and brings back the title, menu
// and master strike pieces, and the four buttons hidden there return here.
void MenuManager::GoBackToMenu() {
  Fade();
  showMenuItems();
  Click();
  SetActive(settingsButton, true);
  SetActive(leaderBoardButton, true);
  SetActive(helpButton, true);
  SetActive(shopIcon, true);
}

// The city and stake are stored before the balance is tested, so a refused match still leaves them
// in LevelManager. City 3 costs 5000: with 4200 coins the alert names 800 and no scene loads,
// while exactly 5000 is enough. Nothing is deducted here.
void MenuManager::OnPlayGameClicked(int city) {
  const Bet stake = GetBetFromCity(city);
  if (auto* level = LevelManager::getInstance()) {
    // Only real cities are kept; the stake of anything else is already the default.
    if (city >= DELHI && city <= NEWYORK) level->city = static_cast<City>(city);
    level->gameBet = stake;
  }
  Click();
  // A balance that was never stored counts as 5000, which covers the stakes up to BET_5K but not
  // BET_10K or BET_50K.
  coins = eng::Prefs::GetInt(keys::COINS, kStakeCoinsDefault);
  if (coins < static_cast<int>(stake)) {
    showNoCoinsAlert(static_cast<int>(stake) - coins);
    return;
  }
  if (auto* level = LevelManager::getInstance()) level->gameMode = MULTIPLAYER;
  LoadMatchScene("CarromOnline");
}

void MenuManager::showNoCoinsAlert(int shortfall) {
  SetActive(noCoinsPanel, true);
  SetText(noCoinsDetail, "You need " + std::to_string(shortfall) + " more coins.");
}

void MenuManager::closeNoCoinsAlert() {
  Click();
  SetActive(noCoinsPanel, false);
}

// Moves the single highlight and nothing more: the stake is taken from the city in
// OnPlayGameClicked. Pressing the highlighted bet again returns before the click sound.
void MenuManager::SelectBet(eng::GameObject* highlight) {
  if (highlight == currentSelected) return;
  Click();
  SetActive(currentSelected, false);
  currentSelected = highlight;
  SetActive(currentSelected, true);
}

void MenuManager::bet250Coins() { SelectBet(bet250Selected); }
void MenuManager::bet500Coins() { SelectBet(bet500Selected); }
void MenuManager::bet1000Coins() { SelectBet(bet1000Selected); }
// Lights the 2500 highlight, whatever the method's name says.
void MenuManager::bet1500Coins() { SelectBet(bet2500Selected); }

void MenuManager::OnPlayerSelected(int index) {
  // Index 0 means 3 players and index 2 means 5.
  if (auto* level = LevelManager::getInstance()) level->maxPlayer = index + 3;
  Click();
}

void MenuManager::OnOfflineClicked() {
  if (auto* level = LevelManager::getInstance()) level->gameMode = OFFLINE_MODE;
  Click();
  LoadMatchScene("CarromOffline");
}

// Neither this nor LaunchMasterStrike sets gameMode, so LevelManager keeps the last one chosen.
void MenuManager::LaunchHelpMode() {
  Click();
  LoadMatchScene("CarromHelp");
}

void MenuManager::HelpItemClicked() { LaunchHelpMode(); }

void MenuManager::LaunchMasterStrike() {
  Click();
  LoadMatchScene("CarromMasterStrike");
}

// Private match.

void MenuManager::OnPlayWithFriendsClicked() {
  Fade();
  Click();
  SetActive(privateGamePanel, true);
}

void MenuManager::ClosePrivateMatchPanel() {
  Click();
  Fade();
  SetActive(privateGamePanel, false);
}

void MenuManager::OnCreateRoomClicked() {
  // Public, created and joined matches all load CarromOnline and differ in gameMode, so it is set
  // before the load.
  if (auto* level = LevelManager::getInstance()) level->gameMode = CREATE_ROOM;
  Click();
  LoadMatchScene("CarromOnline");
}

void MenuManager::OnJoinRoomClicked() {
  Click();
  SetActive(roomIdPanel, true);
}

void MenuManager::OnJoinUserEnteredRoom() {
  const std::string code = roomNameField ? roomNameField->text() : std::string();
  Click();
  // An empty code still gets its click, but LevelManager is left alone and the panel stays open.
  if (code.empty()) return;
  if (auto* level = LevelManager::getInstance()) {
    level->roomName = code;
    level->gameMode = JOIN_ROOM;
  }
  LoadMatchScene("CarromOnline");
}

void MenuManager::closeEnterJoinPanel() {
  Click();
  SetActive(roomIdPanel, false);
}

// Opens the same two panels a player would open by hand and fills in the code. It does not join:
// that still takes OnJoinUserEnteredRoom, which reads the code back from the field.
void MenuManager::OpenGameRoom(const std::string& roomId) {
  OnPlayWithFriendsClicked();
  SetActive(roomIdPanel, true);
  if (roomNameField) roomNameField->SetText(roomId);
}

}  // namespace kel
