#pragma once
#include <memory>
#include <string>

#include "platform/ads/RewardedAd.h"
#include "platform/engine/Ref.h"

namespace eng::ads {

class RewardedVideoPlayer;

// Stands in for the advertising package on machines that cannot reach one: a "video" is a
// full-screen overlay with a countdown, loaded after a short wait of game time. Its events are
// delivered on another thread, as a real package's are; the stand-in waits for each delivery
// to finish so that a script replays exactly.
struct DesktopAdSettings {
  float loadSeconds = 1.0f;   // game time from LoadAd to loaded (or failed)
  float videoSeconds = 5.0f;  // length of a video watched to the end
  bool failLoads = false;     // every load fails; KELVARA_AD_LOAD=fail starts with it on
};
// Main thread only.
DesktopAdSettings& DesktopAdDebug();

// One video's state, shared by the ad the game holds and the player that runs it.
struct DesktopVideo {
  enum class State { Idle, Loading, Loaded, Showing, Finished, Failed };
  State state = State::Idle;
  float remaining = 0;  // seconds left of the load or of the video
  float length = 0;     // of the video
  bool failLoad = false;
  RewardedAdEvents events;
  // Runs one handler on another thread and waits for it.
  static void Deliver(const std::function<void()>& handler);
};

class DesktopRewardedAd : public RewardedAd {
 public:
  explicit DesktopRewardedAd(std::string adUnitId);
  ~DesktopRewardedAd() override;
  void SetEvents(RewardedAdEvents events) override;
  void LoadAd(const AdRequest& request) override;
  bool IsLoaded() const override;
  void Show() override;

  const std::string& adUnitId() const { return adUnitId_; }
  DesktopVideo::State state() const { return video_->state; }

 private:
  std::string adUnitId_;
  std::shared_ptr<DesktopVideo> video_;
};

class DesktopAds : public AdsPackage {
 public:
  void Initialize(std::function<void()> done) override;
  std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
};

}  // namespace eng::ads
