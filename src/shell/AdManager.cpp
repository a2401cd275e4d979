#include "shell/AdManager.h"

#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/RunLong.h"
#include "platform/store/Prefs.h"
#include "profile/Balance.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"

// The online match controller joins the build with the online match.
#if __has_include("match/CarromGameManager.h")
#include "match/CarromGameManager.h"
#define KELVARA_AD_MATCH 1
#endif

namespace kel {

AdManager* AdManager::instance = nullptr;

namespace {

constexpr int kXpWithoutLeaderBoard = 20;

// Adds `amount` to the stored coins (`unset` when none are stored yet) and tells the leaderboard.
void PayCoins(int unset, int amount) {
  const int total = AddClamped(eng::Prefs::GetInt(keys::COINS, unset), amount);
  eng::Prefs::SetInt(keys::COINS, total);
  if (auto* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerCoins(total);
}

}  // namespace

void AdManager::Awake() {
  if (Android_Rewarded_ID.empty()) Android_Rewarded_ID = eng::Deployment().Android_Rewarded_ID;
  kept_ = eng::KeepFirstInstance<AdManager>(this, instance, [](AdManager& s) { s.FindSceneControllers(); });
  // The first object looks for both controllers too: the run may open on a match scene.
  if (kept_) FindSceneControllers();
}

void AdManager::FindSceneControllers() {
  manager.reset(engine().FindObjectOfType<MenuManager>(true));
#ifdef KELVARA_AD_MATCH
  gameManager.reset(engine().FindObjectOfType<CarromGameManager>(true));
#else
  gameManager = {};
#endif
}

void AdManager::Start() {
  if (!kept_) return;
  eng::ads::Ads::Get().Initialize([] { eng::Log::Debug("Rewarded videos initialised"); });
  RequestRewardedAd();
}

void AdManager::OnDestroy() {
  if (instance == this) instance = nullptr;
  rewardBasedVideo.reset();
}

void AdManager::RequestRewardedAd() {
  eng::Log::Info("Rewarded request");
  // Cleared before the load starts: a package may report a failure before LoadAd returns.
  failedToloadRewarded = false;
  rewardBasedVideo = eng::ads::Ads::Get().CreateRewardedAd(Android_Rewarded_ID);
  rewardBasedVideo->SetEvents({[this] { HandleOnRewarded(); }, [this] { HandleOnAdLoadedRewarded(); },
                               [this] { HandleOnAdFailedToLoadRewarded(); },
                               [this] { HandleOnAdClosedRewarded(); }});
  rewardBasedVideo->LoadAd(eng::ads::AdRequest{});
}

// The events may arrive on the package's threads: log and set a flag, nothing more.
void AdManager::HandleOnRewarded() {
  eng::Log::Info("Rewarded rewarded");
  isRewarded = true;
}

void AdManager::HandleOnAdLoadedRewarded() { eng::Log::Info("Rewarded loaded"); }

void AdManager::HandleOnAdFailedToLoadRewarded() {
  eng::Log::Info("Rewarded failed to load");
  failedToloadRewarded = true;
}

void AdManager::HandleOnAdClosedRewarded() {
  eng::Log::Info("Rewarded closed");
  isClosedRewardedVideo = true;
}

bool AdManager::IsRewardedVideoAvailable() const { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }

bool AdManager::showRewardedVideo() { return ShowRewarded(false); }

bool AdManager::showRewardedVideoToDoubleCoins() { return ShowRewarded(true); }

// Only the plain reward tells the menu that no video is there yet; the doubling just waits.
bool AdManager::ShowRewarded(bool doubleCoins) {
  isDoubleCoins = doubleCoins;
  if (IsRewardedVideoAvailable()) {
    eng::Log::Info("Rewarded available");
    rewardBasedVideo->Show();
    return true;
  }
  if (failedToloadRewarded) {
    if (manager) manager->showRewardedReTryPanel();
    return false;
  }
  if (!doubleCoins && manager) manager->showRewardedNotAvailable();
  return true;
}

void AdManager::RetryRewardedVideo() { RequestRewardedAd(); }

void AdManager::Update() {
  if (isRewarded.exchange(false)) HandleReward();
  // After every close, rewarded or not, a fresh video starts loading.
  if (isClosedRewardedVideo.exchange(false)) RequestRewardedAd();
}

void AdManager::rewardUser() { PayCoins(FacebookLogin::DEFAULT_COINS, WATCH_AD_COINS); }

void AdManager::HandleReward() {
  auto* lb = LeaderBoardManager::getInstance();
  int xp = lb ? lb->REWARDED_AD_XP : kXpWithoutLeaderBoard;
  int shown = WATCH_AD_COINS;
  if (!isDoubleCoins) {
    rewardUser();
  } else if (!gameManager) {
    // The match that pays the double coins is gone: pay them here so the reward isn't lost.
    LevelManager* level = LevelManager::getInstance();
    shown = static_cast<int>(level ? level->gameBet : BET_250) * 4;
    PayCoins(10000, shown);
  }
  if (manager) manager->showCoinRewardPanel(shown, xp);
#ifdef KELVARA_AD_MATCH
  if (gameManager) {
    if (isDoubleCoins)
      gameManager->showDoubledCoins(xp);
    else
      gameManager->showCoinRewardPanel(WATCH_AD_COINS, xp);
  }
#endif
  if (!gameManager) eng::Log::Info("gameManager is nulll");
  if (lb) lb->UpdatePlayerPoints(lb->REWARDED_AD_XP);
}

}  // namespace kel
