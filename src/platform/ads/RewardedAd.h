#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng::ads {

// What the game asks of a rewarded-video advertising package. A real package calls the events
// on its own threads, so a handler may only set flags that the main loop reads.
struct RewardedAdEvents {
  std::function<void()> onUserEarnedReward;
  std::function<void()> onAdLoaded;
  std::function<void()> onAdFailedToLoad;
  std::function<void()> onAdClosed;
};

// The targeting of a load; the game always sends an empty one.
struct AdRequest {};

// One video: made for an ad unit, loaded once, shown once.
class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  // Subscribe before loading; a dropped video sends nothing more.
  virtual void SetEvents(RewardedAdEvents events) = 0;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Only a loaded video shows; anything else is ignored.
  virtual void Show() = 0;
};

class AdsPackage {
 public:
  virtual ~AdsPackage() = default;
  // Starts the package and its mediation; `done` may run on another thread.
  virtual void Initialize(std::function<void()> done) = 0;
  virtual std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
};

// The package in force: the desktop stand-in until another is installed.
struct Ads {
  static AdsPackage& Get();
  static void Install(std::unique_ptr<AdsPackage> package);  // null: the desktop stand-in again
};

}  // namespace eng::ads
