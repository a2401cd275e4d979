#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "platform/ads/RewardedAd.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace kel {

class MenuManager;
class CarromGameManager;

// Shows rewarded videos and pays for them: WATCH_AD_COINS for a video asked for in the menu,
// four times the stake for the double-coins video of a won online match. One object for the
// whole run; the copy a later scene brings points the survivor at that scene's controllers
// and goes.
class AdManager : public eng::Component {
 public:
  static AdManager* instance;
  static AdManager* getInstance() { return instance; }

  int WATCH_AD_COINS = 200;
  std::string Android_Rewarded_ID;  // from the deployment when the scene leaves it empty

  std::unique_ptr<eng::ads::RewardedAd> rewardBasedVideo;
  // Set by the package's events, which may come on its own threads; read and cleared here.
  std::atomic<bool> failedToloadRewarded{false};
  std::atomic<bool> isRewarded{false};
  std::atomic<bool> isClosedRewardedVideo{false};
  bool isDoubleCoins = false;

  // The controllers of the scene on screen; empty when it has none.
  eng::Ref<MenuManager> manager;
  eng::Ref<CarromGameManager> gameManager;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  bool showRewardedVideo();
  bool showRewardedVideoToDoubleCoins();
  void RetryRewardedVideo();
  bool IsRewardedVideoAvailable() const;

  // The package's events.
  void HandleOnRewarded();
  void HandleOnAdLoadedRewarded();
  void HandleOnAdFailedToLoadRewarded();
  void HandleOnAdClosedRewarded();

 private:
  void FindSceneControllers();
  void RequestRewardedAd();
  bool ShowRewarded(bool doubleCoins);
  void rewardUser();
  void HandleReward();
  bool kept_ = false;
};

}  // namespace kel
