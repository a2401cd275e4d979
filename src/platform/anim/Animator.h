#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/anim/Tween.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace eng {

enum class TweenKind {
  FadeIn,    // alpha 0 -> its resting alpha (CanvasGroup, else the first Graphic)
  FadeOut,   // alpha -> 0
  PopIn,     // scale 0 -> resting scale, overshooting
  PopOut,    // scale -> 0
  SlideIn,   // from resting position + value -> resting position
  SlideOut,  // -> resting position + value
  ScaleTo,   // scale -> value
  MoveTo,    // position (anchoredPosition on UI) -> value
  Rotate,    // z rotation -> itself + value.z degrees
};

struct TweenStep {
  TweenKind kind = TweenKind::FadeIn;
  float duration = 0.25f;
  float delay = 0;
  std::optional<Ease> ease{};  // each kind has its own default
  Vec3 value{};
  std::string target{};  // a child's name; empty: the animator's own object
  bool loop = false;     // repeats forever (a spinner); the state then never ends
};

// A state starts when its trigger is set, or when its bool parameter takes `boolValue`.
struct AnimState {
  std::string name{};
  std::string trigger{};
  std::string boolName{};
  bool boolValue = true;
  std::vector<TweenStep> tweens{};
  bool activateOnStart = false;  // switches the animator's object on as it starts
  bool deactivateOnEnd = false;  // and off when it has ended
};

// Plays small built-in tweens from named triggers and bools. One state runs at a time; a new
// one takes over from wherever the last left things, so flipping a bool mid-way reverses
// without a jump. Driven by the AnimSystem after Update.
class Animator : public Component {
 public:
  std::vector<AnimState> states;
  std::string defaultState;  // played whenever the animator is switched on
  // Called once when a state has run to its end (not when another state cut it short).
  std::function<void(const std::string& stateName)> onAnimationEnd;

  void AddState(AnimState s) { states.push_back(std::move(s)); }
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  // Starts a state by name now, as a trigger would.
  void Play(const std::string& stateName);

  bool IsPlaying() const { return running_.has_value(); }
  const std::string& currentState() const;

  void OnEnable() override;
  // One frame of animation (the AnimSystem calls it).
  void Advance(float dt);
  bool NeedsFrames() const;

 private:
  enum class Channel { Alpha, Scale, Position, Rotation };
  struct Track {
    TweenStep plan;
    Ref<GameObject> target;
    Channel channel;
    Vec3 from, to;
    Tween tween;
  };
  struct Running {
    std::string name;
    bool deactivateOnEnd;
    std::vector<Track> tracks;
  };
  struct Rest {
    Ref<GameObject> obj;
    Channel channel;
    Vec3 value;
  };

  const AnimState* PendingState(bool consume);
  void Start(const AnimState& s);
  Vec3 RestOf(GameObject* obj, Channel ch);
  static Vec3 Get(GameObject* obj, Channel ch);
  static void Set(GameObject* obj, Channel ch, Vec3 v);
  void RequestFrames();

  std::set<std::string> triggers_;
  std::map<std::string, bool> bools_;
  std::map<std::string, bool> appliedBools_;
  std::string playRequest_;
  std::optional<Running> running_;
  std::vector<Rest> rests_;
  bool starting_ = false;
};

}  // namespace eng
