/*
 * Turns triggers, bools and play requests into tweens on an object and its children. The setters
 * record the request and register with the AnimSystem; Advance then picks one state through
 * PendingState, and Start turns its steps into tracks, each with a start and an end value. Later
 * calls to Advance move the tracks until all are done and the state ends. Resting values kept in
 * rests_ let In and Out steps come back to the same place after an interruption.
 */
#include "platform/anim/Animator.h"

#include <algorithm>

#include "platform/anim/AnimSystem.h"
#include "platform/engine/Log.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace eng {

namespace {
Ease DefaultEase(TweenKind k) {
  switch (k) {
    case TweenKind::PopIn:
      return Ease::OutBack;
    case TweenKind::PopOut:
      return Ease::InBack;
    case TweenKind::SlideIn:
      return Ease::OutCubic;
    case TweenKind::SlideOut:
      return Ease::InCubic;
    case TweenKind::ScaleTo:
    case TweenKind::MoveTo:
      return Ease::OutQuad;
    default:
      return Ease::Linear;
  }
}

bool IsIn(TweenKind k) { return k == TweenKind::FadeIn || k == TweenKind::PopIn || k == TweenKind::SlideIn; }
bool IsOut(TweenKind k) {
  return k == TweenKind::FadeOut || k == TweenKind::PopOut || k == TweenKind::SlideOut;
}
}  // namespace

void Animator::RequestFrames() {
  if (AnimSystem* s = AnimSystem::current()) {
    // Register ignores an animator it already holds, so every setter can ask again without adding
    // it twice.
    s->Register(this);
  } else {
    static bool warned = false;
    if (!warned) Log::Warn("Animator on '", gameObject()->name, "' has no AnimSystem to run it");
    warned = true;
  }
}

void Animator::SetTrigger(const std::string& name) {
  triggers_.insert(name);
  RequestFrames();
}

void Animator::ResetTrigger(const std::string& name) { triggers_.erase(name); }

void Animator::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
  RequestFrames();
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::Play(const std::string& stateName) {
  playRequest_ = stateName;
  RequestFrames();
}

const std::string& Animator::currentState() const {
  static const std::string none;
  return running_ ? running_->name : none;
}

void Animator::OnEnable() {
  if (!defaultState.empty() && !starting_) Play(defaultState);
}

// The AnimSystem drops an animator once this is false, so a request that can start a state must
// show up here. Bools that no state names are left out, and a bool never set counts as false, so a
// first SetBool(name, false) asks for nothing.
bool Animator::NeedsFrames() const {
  if (running_ || !playRequest_.empty()) return true;
  for (auto& s : states) {
    if (!s.trigger.empty() && triggers_.count(s.trigger)) return true;
    if (!s.boolName.empty()) {
      auto it = bools_.find(s.boolName);
      auto ap = appliedBools_.find(s.boolName);
      bool now = it != bools_.end() && it->second;
      bool before = ap != appliedBools_.end() && ap->second;
      if (now != before) return true;
    }
  }
  return false;
}

// The state asked for by a play request, a set trigger or a changed bool; the last one wins.
const AnimState* Animator::PendingState(bool consume) {
  // Each later group overwrites the pick: a set trigger beats a changed bool, which beats a play
  // request. With `consume`, the requests that lost are used up as well and do not start
  // afterwards.
  const AnimState* pick = nullptr;
  if (!playRequest_.empty()) {
    for (auto& s : states)
      if (s.name == playRequest_) pick = &s;
    if (!pick) Log::Warn("Animator on '", gameObject()->name, "' has no state '", playRequest_, "'");
    if (consume) playRequest_.clear();
  }
  for (auto& [name, value] : bools_) {
    bool before = appliedBools_.count(name) && appliedBools_[name];
    if (value == before) continue;
    for (auto& s : states)
      if (s.boolName == name && s.boolValue == value) pick = &s;
    // Marked as applied even when no state matched, so the change is not looked at again until the
    // value flips.
    if (consume) appliedBools_[name] = value;
  }
  for (auto& s : states) {
    if (s.trigger.empty() || !triggers_.count(s.trigger)) continue;
    pick = &s;
    if (consume) triggers_.erase(s.trigger);
  }
  return pick;
}

void Animator::Advance(float dt) {
  // Leaving before PendingState keeps the requests, so they can still start once the animator is
  // enabled.
  if (!enabled()) return;
  GameObject* self = gameObject();
  if (!self->activeInHierarchy()) {
    // Only a state that switches its object on may start while it is off.
    const AnimState* s = PendingState(false);
    // The request was only peeked at, so it stays waiting until the object is switched on.
    if (!s || !s->activateOnStart) return;
  }
  if (const AnimState* s = PendingState(true)) {
    Start(*s);
    return;  // it shows its first values this frame and moves from the next
  }
  if (!running_ || !self->activeInHierarchy()) return;

  bool allDone = true;
  for (auto& t : running_->tracks) {
    GameObject* obj = t.target.get();
    // A track whose target was destroyed is skipped and does not keep the state from ending.
    if (!obj) continue;
    bool finished = t.tween.Advance(dt);
    if (finished && t.plan.loop) {
      // A looping rotation moves its range on by one step, so 0 to 360 is followed by 360 to 720
      // and the angle never jumps back. Other kinds repeat the same range.
      Vec3 step = t.to - t.from;
      t.from = t.plan.kind == TweenKind::Rotate ? t.to : t.from;
      t.to = t.plan.kind == TweenKind::Rotate ? t.to + step : t.to;
      // Time past the end is carried into the next round: with a duration of 1 s and 1.02 s
      // elapsed, the new tween begins at 0.02 s. It is built without a delay, so the delay holds
      // only before the first round.
      float over = t.tween.elapsed() - t.tween.delay() - t.tween.duration();
      t.tween = Tween(t.tween.duration(), t.plan.ease.value_or(DefaultEase(t.plan.kind)));
      t.tween.Advance(over);
      finished = false;
    }
    // While a track waits for its delay it writes nothing to its target.
    if (!t.tween.started()) {
      allDone = false;
      continue;
    }
    // The last frame lands exactly on the target, whatever the curve.
    Set(obj, t.channel, finished ? t.to : Vec3::Lerp(t.from, t.to, t.tween.value()));
    if (!finished) allDone = false;
  }
  if (!allDone) return;
  // The name is copied because the reset destroys it. The reset comes before SetActive and the
  // callback, so code run from either sees no state playing and can request the next one.
  std::string name = running_->name;
  bool deactivate = running_->deactivateOnEnd;
  running_.reset();
  if (deactivate) self->SetActive(false);
  if (onAnimationEnd) onAnimationEnd(name);
}

void Animator::Start(const AnimState& s) {
  // Read before the reset, as the In steps below need to know whether they cut another state
  // short.
  bool interrupting = running_.has_value();
  running_.reset();
  if (s.activateOnStart) {
    starting_ = true;  // switching on is not a reason to play the default state over this one
    gameObject()->SetActive(true);
    starting_ = false;
  }
  Running run{s.name, s.deactivateOnEnd, {}};
  for (const TweenStep& plan : s.tweens) {
    GameObject* obj = plan.target.empty() ? gameObject() : gameObject()->FindChild(plan.target);
    // A missing child costs only its own step; the state still runs the others, and with no tracks
    // at all it ends on the next Advance.
    if (!obj) {
      Log::Warn("Animator state '", s.name, "' on '", gameObject()->name, "': no child '", plan.target, "'");
      continue;
    }
    Track t;
    t.plan = plan;
    t.target.reset(obj);
    switch (plan.kind) {
      case TweenKind::FadeIn:
      case TweenKind::FadeOut:
        t.channel = Channel::Alpha;
        break;
      case TweenKind::PopIn:
      case TweenKind::PopOut:
      case TweenKind::ScaleTo:
        t.channel = Channel::Scale;
        break;
      case TweenKind::SlideIn:
      case TweenKind::SlideOut:
      case TweenKind::MoveTo:
        t.channel = Channel::Position;
        break;
      case TweenKind::Rotate:
        t.channel = Channel::Rotation;
        break;
    }
    // Looked up before anything is written below, because the first lookup records the current
    // value as the resting one.
    Vec3 rest = RestOf(obj, t.channel);
    Vec3 cur = Get(obj, t.channel);
    Vec3 nominalFrom = cur;
    switch (plan.kind) {
      case TweenKind::FadeIn:
        nominalFrom = {0, 0, 0};
        t.to = {rest.x > 0 ? rest.x : 1, 0, 0};  // a panel built invisible fades in to opaque
        break;
      case TweenKind::FadeOut:
        nominalFrom = rest;
        t.to = {0, 0, 0};
        break;
      case TweenKind::PopIn:
        // An object built at scale 0 would have nothing to grow to, so it pops in to scale 1.
        t.to = (rest.x == 0 && rest.y == 0) ? Vec3{1, 1, 1} : rest;
        nominalFrom = {0, 0, t.to.z};
        break;
      case TweenKind::PopOut:
        nominalFrom = rest;
        t.to = {0, 0, cur.z};
        break;
      case TweenKind::SlideIn:
        nominalFrom = rest + plan.value;
        t.to = rest;
        break;
      case TweenKind::SlideOut:
        nominalFrom = rest;
        t.to = rest + plan.value;
        break;
      case TweenKind::ScaleTo:
      case TweenKind::MoveTo:
        t.to = plan.value;
        break;
      case TweenKind::Rotate:
        // Get and Set carry the angle in x, while the step gives its turn in value.z: from 30
        // degrees with value.z = 90, the track runs from 30 to 120.
        t.to = {cur.x + plan.value.z, 0, 0};
        break;
    }
    float duration = plan.duration;
    // An In replays from its start unless it cuts another state short; then, like every Out,
    // it goes on from where things are, over the share of the way that is left.
    bool fromCurrent = IsOut(plan.kind) || (IsIn(plan.kind) && interrupting);
    if (IsIn(plan.kind) && !fromCurrent)
      t.from = nominalFrom;
    else
      t.from = cur;
    if (fromCurrent && (IsIn(plan.kind) || IsOut(plan.kind))) {
      // Shortens the time to the share of the way left, which keeps the pace even. A 0.2 s FadeOut
      // from a resting alpha of 1 that finds alpha at 0.25 has full = 1 and left = 0.25, so it
      // takes 0.05 s. With no distance to cover the duration is 0. The delay is not shortened.
      float full = (t.to - nominalFrom).Length();
      float left = (t.to - cur).Length();
      duration *= full > 1e-6f ? Clamp01(left / full) : 0.f;
    }
    t.tween = Tween(duration, plan.ease.value_or(DefaultEase(plan.kind)), plan.delay);
    // An In shows its start at once, even while it waits for its delay.
    if (IsIn(plan.kind)) Set(obj, t.channel, t.from);
    run.tracks.push_back(std::move(t));
  }
  running_ = std::move(run);
}

Vec3 Animator::RestOf(GameObject* obj, Channel ch) {
  // Entries of destroyed objects are removed here, so the list does not keep growing.
  rests_.erase(std::remove_if(rests_.begin(), rests_.end(), [](const Rest& r) { return !r.obj; }),
               rests_.end());
  // A recorded value stays until its object is destroyed; moving or scaling the object from
  // elsewhere later does not change where In and Out steps take it.
  for (auto& r : rests_)
    if (r.obj.get() == obj && r.channel == ch) return r.value;
  // First touched: what it is now is how it rests.
  Vec3 v = Get(obj, ch);
  rests_.push_back({Ref<GameObject>(obj), ch, v});
  return v;
}

Vec3 Animator::Get(GameObject* obj, Channel ch) {
  switch (ch) {
    case Channel::Alpha:
      // A CanvasGroup goes before a Graphic, in the same order as in Set. An object with neither
      // reads as opaque, and Set leaves it alone.
      if (auto* g = obj->GetComponent<CanvasGroup>()) return {g->alpha, 0, 0};
      if (auto* gr = obj->GetComponent<Graphic>()) return {gr->color.a, 0, 0};
      return {1, 0, 0};
    case Channel::Scale:
      return obj->transform.localScale;
    case Channel::Position:
      if (auto* rt = obj->GetComponent<RectTransform>()) return rt->anchoredPosition;
      return obj->transform.localPosition;
    case Channel::Rotation:
      return {obj->transform.localRotation, 0, 0};
  }
  return {};
}

void Animator::Set(GameObject* obj, Channel ch, Vec3 v) {
  switch (ch) {
    case Channel::Alpha:
      if (auto* g = obj->GetComponent<CanvasGroup>())
        g->alpha = v.x;
      else if (auto* gr = obj->GetComponent<Graphic>())
        gr->color.a = v.x;
      return;
    case Channel::Scale:
      obj->transform.localScale = v;
      return;
    case Channel::Position:
      if (auto* rt = obj->GetComponent<RectTransform>())
        rt->anchoredPosition = v.xy();
      else
        obj->transform.localPosition = v;
      return;
    case Channel::Rotation:
      obj->transform.localRotation = v.x;
      return;
  }
}

}  // namespace eng
