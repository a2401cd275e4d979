#pragma once
#include <memory>
#include <vector>

#include "platform/ads/DesktopAds.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace eng {
class Engine;
class GameObject;
class Image;
class RectTransform;
class Text;
}  // namespace eng

namespace eng::ads {

// Runs the desktop stand-in's videos on the main loop: counts their loads down and shows the
// one being watched as a full-screen overlay above every scene, with a countdown and a close
// button. Watched to the end it reports the reward and then the close; closed early, only the
// close. One per engine, kept across scene loads.
class RewardedVideoPlayer : public Component {
 public:
  static constexpr int kSortOrder = 900;  // above the scenes' canvases, below the toasts

  // The player of this engine, made on first use.
  static RewardedVideoPlayer* For(Engine& engine);

  void Track(const std::shared_ptr<DesktopVideo>& video);
  void Play(const std::shared_ptr<DesktopVideo>& video);
  // The overlay's close button: ends the video without its reward.
  void CloseVideo();
  bool showing() const { return showing_ != nullptr; }
  float remaining() const { return showing_ ? showing_->remaining : 0; }

  void Awake() override;
  void Update() override;

 private:
  void BuildOverlay();
  void Refresh();
  void Finish(bool rewarded);

  std::vector<std::weak_ptr<DesktopVideo>> loading_;
  std::shared_ptr<DesktopVideo> showing_;
  GameObject* overlay_ = nullptr;  // children of this object: they live as long as it does
  Text* countdown_ = nullptr;
  Image* progress_ = nullptr;
  RectTransform* striker_ = nullptr;
};

}  // namespace eng::ads
