#include "platform/ads/VideoOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace eng::ads {

namespace {

GameObject* UiChild(Engine& e, const char* name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  auto* o = e.CreateObject(name, parent);
  o->AddComponent<RectTransform>()->Place(anchor, pos, size);
  return o;
}

// The "video": a board seen from above under a warm light, so the overlay reads as footage.
TextureRef PaintVideoFrame() {
  auto tex = std::make_shared<Texture>("rewarded_video_frame", 480, 480);
  TexturePainter p(*tex);
  p.FillRoundedRect({0, 0, 480, 480}, 36, Color::Hex(0x3b2414));
  p.WoodGrain({30, 30, 420, 420}, Color::Hex(0xf0d9ae), Color::Hex(0xd9b77f), 3.0f, 7);
  p.FillRect({30, 30, 420, 420},
             Paint::Radial({240, 220}, 300, Color(1, 1, 1, 0), Color(0.2f, 0.1f, 0, 0.35f)));
  // The field spans 30 to 450, so a pocket at 422 with radius 22 ends at 444 and clears the edge
  // by 6.
  for (Vec2 c : {Vec2{58, 58}, Vec2{422, 58}, Vec2{58, 422}, Vec2{422, 422}})
    p.FillCircle(c, 22, Color::Hex(0x111111));
  p.Ring({240, 240}, 70, 4, Color::Hex(0x1a1a1a));
  p.FillCircle({240, 240}, 18, Color::Hex(0xb3202a));
  return tex;
}

TextureRef PaintStriker() {
  auto tex = std::make_shared<Texture>("rewarded_video_striker", 96, 96);
  TexturePainter p(*tex);
  // The shadow is painted first, offset by (1, 3), so the disc leaves only a rim of it; 51 + 44 =
  // 95 still fits the 96 pixel texture.
  p.FillCircle({49, 51}, 44, Color(0, 0, 0, 0.35f));
  p.FillCircle({48, 48}, 44, Paint::Radial({40, 38}, 50, Color::Hex(0xfafafa), Color::Hex(0x9fb4c8)));
  p.Ring({48, 48}, 30, 5, Color::Hex(0x2a5d8f));
  return tex;
}

std::string CountdownText(float remaining) {
  // Rounds up, so 4.2 reads 5 and 0 appears only at the end. The small subtraction keeps a float
  // rest from adding a second: 3.00001 reads 3, not 4. Negative time reads 0.
  int s = std::max(0, static_cast<int>(std::ceil(remaining - 1e-4f)));
  return "Reward in " + std::to_string(s) + " s";
}

}  // namespace

RewardedVideoPlayer* RewardedVideoPlayer::For(Engine& engine) {
  if (auto* p = engine.FindObjectOfType<RewardedVideoPlayer>(true)) return p;
  auto* o = engine.CreateObject("RewardedVideo");
  // Keeps the player through a change of scene, so a load or video under way is not cut off by it.
  engine.DontDestroyOnLoad(o);
  return o->AddComponent<RewardedVideoPlayer>();
}

void RewardedVideoPlayer::Awake() { BuildOverlay(); }

// Sets overlay_, striker_, progress_ and countdown_, which Play, Refresh and Finish use without a
// test, so it has to run before the first Play.
void RewardedVideoPlayer::BuildOverlay() {
  Engine& e = engine();
  overlay_ = e.CreateObject("RewardedVideoOverlay", gameObject());
  overlay_->AddComponent<Canvas>()->sortOrder = kSortOrder;

  // Full-screen and a raycast target, so nothing under the video can be pressed.
  auto* backdrop = e.CreateObject("videoBackdrop", overlay_);
  backdrop->AddComponent<RectTransform>()->Stretch();
  backdrop->AddComponent<Image>()->color = Color::Hex(0x05070c);

  auto* title = UiChild(e, "videoTitle", overlay_, {0.5f, 0.16f}, {0, 0}, {1000, 110})->AddComponent<Text>();
  title->text = "Sponsored video";
  title->bold = true;
  title->fontSize = 72;
  title->color = Color::Hex(0xf5d58a);

  auto* frame = UiChild(e, "videoFrame", overlay_, {0.5f, 0.45f}, {0, 0}, {900, 900})->AddComponent<Image>();
  frame->sprite = PaintVideoFrame();
  // Decoration takes no presses, which leaves them to the backdrop and the Close button.
  frame->raycastTarget = false;
  // A striker sweeping the baseline: the footage moves while the countdown runs.
  auto* striker = UiChild(e, "videoStriker", frame->gameObject(), {0.5f, 0.5f}, {0, 290}, {84, 84});
  auto* disc = striker->AddComponent<Image>();
  disc->sprite = PaintStriker();
  disc->raycastTarget = false;
  striker_ = striker->GetComponent<RectTransform>();

  auto* track = UiChild(e, "videoTrack", overlay_, {0.5f, 0.74f}, {0, 0}, {900, 24})->AddComponent<Image>();
  track->color = Color(1, 1, 1, 0.18f);
  track->cornerRadius = 12;
  track->raycastTarget = false;
  // Same place and size as the track, so the part not yet filled shows the track.
  progress_ = UiChild(e, "videoProgress", overlay_, {0.5f, 0.74f}, {0, 0}, {900, 24})->AddComponent<Image>();
  progress_->color = Color::Hex(0xf5d58a);
  progress_->type = Image::Type::Filled;
  progress_->fillMethod = Image::FillMethod::Horizontal;
  progress_->fillOrigin = Image::kOriginLeft;
  progress_->fillAmount = 0;
  progress_->raycastTarget = false;

  countdown_ =
      UiChild(e, "videoCountdown", overlay_, {0.5f, 0.80f}, {0, 0}, {1000, 80})->AddComponent<Text>();
  countdown_->fontSize = 44;
  countdown_->color = Color(1, 1, 1, 0.85f);

  auto* close = UiChild(e, "CloseVideo", overlay_, {1, 0}, {-150, 110}, {240, 120});
  close->aliases.push_back("RewardedVideoPlayer.CloseVideo");
  auto* face = close->AddComponent<Image>();
  face->color = Color(1, 1, 1, 0.16f);
  face->cornerRadius = 60;
  // The listener holds a bare this; the button sits under the player's own object, which ties
  // their lifetimes together.
  close->AddComponent<Button>()->onClick.AddListener([this] { CloseVideo(); });
  auto* label = e.CreateObject("label", close);
  label->AddComponent<RectTransform>()->Stretch();
  auto* text = label->AddComponent<Text>();
  text->text = "Close";
  text->fontSize = 42;
  text->bold = true;

  overlay_->SetActive(false);
}

void RewardedVideoPlayer::Track(const std::shared_ptr<DesktopVideo>& video) { loading_.push_back(video); }

void RewardedVideoPlayer::Play(const std::shared_ptr<DesktopVideo>& video) {
  // One video at a time: a second one is turned away untouched, stays Loaded and can be shown
  // later.
  if (showing_ || !video || video->state != DesktopVideo::State::Loaded) return;
  video->state = DesktopVideo::State::Showing;
  // The field that timed the load now times the video.
  video->remaining = video->length;
  showing_ = video;
  // Done before the overlay appears, so it does not open with the last video's countdown and bar.
  Refresh();
  overlay_->SetActive(true);
}

void RewardedVideoPlayer::CloseVideo() {
  // Finish uses showing_ without testing it, so a press with no video running must stop here.
  if (showing_) Finish(false);
}

void RewardedVideoPlayer::Finish(bool rewarded) {
  // The local pointer keeps the video alive while showing_ is emptied; by the time the handlers
  // run, the player is free and the overlay hidden.
  auto video = std::move(showing_);
  showing_.reset();
  overlay_->SetActive(false);
  video->state = DesktopVideo::State::Finished;
  // Copied first: a handler may drop the ad that holds the events.
  RewardedAdEvents events = video->events;
  // The reward goes out before the close, so a close handler can already tell whether it was
  // earned.
  if (rewarded) DesktopVideo::Deliver(events.onUserEarnedReward);
  DesktopVideo::Deliver(events.onAdClosed);
}

void RewardedVideoPlayer::Refresh() {
  if (!showing_) return;
  countdown_->text = CountdownText(showing_->remaining);
  // Share already watched: 2 seconds left of 5 gives 0.6. A video without length counts as full,
  // which avoids dividing by zero.
  float t = showing_->length > 0 ? Clamp01(1 - showing_->remaining / showing_->length) : 1;
  progress_->fillAmount = t;
  // t times the length is the seconds watched, so the sweep keeps its speed whatever the length,
  // about 3.7 seconds there and back. At 300 plus half its width of 84 the disc reaches 342,
  // inside the frame's half width of 450.
  striker_->anchoredPosition.x = 300 * std::sin(t * showing_->length * 1.7f);
}

void RewardedVideoPlayer::Update() {
  float dt = engine().deltaTime();
  // Loads first, finished ones out of the list before their events run (a handler may load anew).
  std::vector<std::shared_ptr<DesktopVideo>> done;
  for (auto it = loading_.begin(); it != loading_.end();) {
    auto v = it->lock();
    // A failed lock means the ad was dropped during its load; the entry goes and no event is sent.
    if (!v || v->state != DesktopVideo::State::Loading) {
      it = loading_.erase(it);
      continue;
    }
    v->remaining -= dt;
    // The tolerance lets a tiny rest from repeated float subtraction count as finished instead of
    // costing another frame.
    if (v->remaining <= 1e-6f) {
      // A failing load waits just as long as a good one before it is reported.
      v->state = v->failLoad ? DesktopVideo::State::Failed : DesktopVideo::State::Loaded;
      done.push_back(v);
      it = loading_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& v : done) {
    RewardedAdEvents events = v->events;
    DesktopVideo::Deliver(v->state == DesktopVideo::State::Failed ? events.onAdFailedToLoad
                                                                  : events.onAdLoaded);
  }

  if (!showing_) return;
  showing_->remaining -= dt;
  Refresh();
  // Finish empties showing_, so nothing after it may use the pointer.
  if (showing_->remaining <= 1e-6f) Finish(true);
}

}  // namespace eng::ads
