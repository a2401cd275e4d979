/*
 * Gives the game a rewarded ad that is a handle on a shared DesktopVideo. LoadAd fills in the
 * video and passes it to RewardedVideoPlayer, which counts the time and moves the state on; Show
 * takes effect only once that state is Loaded.
 */
#include "platform/ads/DesktopAds.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ads/VideoOverlay.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace eng::ads {

DesktopAdSettings& DesktopAdDebug() {
  // The environment is read on the first call only; later changes go through the returned
  // reference.
  static DesktopAdSettings settings = [] {
    DesktopAdSettings s;
    const char* load = std::getenv("KELVARA_AD_LOAD");
    s.failLoads = load && std::strcmp(load, "fail") == 0;
    return s;
  }();
  return settings;
}

void DesktopVideo::Deliver(const std::function<void()>& handler) {
  if (!handler) return;
  // The caller blocks until the handler returns, so a handler that waits for the calling thread
  // would hang both.
  std::thread(handler).join();
}

DesktopRewardedAd::DesktopRewardedAd(std::string adUnitId)
    : adUnitId_(std::move(adUnitId)), video_(std::make_shared<DesktopVideo>()) {}

DesktopRewardedAd::~DesktopRewardedAd() {
  // A dropped video says nothing more, even if the player still holds it.
  video_->events = {};
}

void DesktopRewardedAd::SetEvents(RewardedAdEvents events) { video_->events = std::move(events); }

void DesktopRewardedAd::LoadAd(const AdRequest&) {
  if (video_->state != DesktopVideo::State::Idle) return;  // a video loads once
  Engine* engine = Engine::Current();
  if (!engine) {
    Log::Error("rewarded video: no engine to play it in");
    return;
  }
  video_->state = DesktopVideo::State::Loading;
  // Settings are copied per video, so changing them later affects only loads not yet started.
  video_->remaining = DesktopAdDebug().loadSeconds;
  video_->length = DesktopAdDebug().videoSeconds;
  video_->failLoad = DesktopAdDebug().failLoads;
  RewardedVideoPlayer::For(*engine)->Track(video_);
}

bool DesktopRewardedAd::IsLoaded() const { return video_->state == DesktopVideo::State::Loaded; }

void DesktopRewardedAd::Show() {
  if (!IsLoaded()) return;
  if (Engine* engine = Engine::Current()) RewardedVideoPlayer::For(*engine)->Play(video_);
}

void DesktopAds::Initialize(std::function<void()> done) { DesktopVideo::Deliver(done); }

std::unique_ptr<RewardedAd> DesktopAds::CreateRewardedAd(const std::string& adUnitId) {
  return std::make_unique<DesktopRewardedAd>(adUnitId);
}

}  // namespace eng::ads
