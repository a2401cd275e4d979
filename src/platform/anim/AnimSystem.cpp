/*
 * Advances the registered animators and then the free-standing tweens once per frame, all by the
 * same frame time. Play appends a tween and Kill only marks it; entries leave the list at the end
 * of OnLateUpdate, so the indices used there stay valid while callbacks start or kill other
 * tweens.
 */
#include "platform/anim/AnimSystem.h"

#include <algorithm>

#include "platform/anim/Animator.h"

namespace eng {

AnimSystem* AnimSystem::current() {
  Engine* e = Engine::Current();
  return e ? e->Get<AnimSystem>() : nullptr;
}

int AnimSystem::Play(Component* owner, Tween tween, std::function<void(float)> apply,
                     std::function<void()> onDone) {
  int id = nextId_++;
  tweens_.push_back(
      {id, owner != nullptr, Ref<Component>(owner), tween, std::move(apply), std::move(onDone)});
  // The start value is applied before the id is returned, so the target does not wait for
  // OnLateUpdate to show it.
  if (tweens_.back().apply) tweens_.back().apply(tween.value());
  return id;
}

void AnimSystem::Kill(int id) {
  for (auto& t : tweens_)
    if (t.id == id) t.killed = true;
}

bool AnimSystem::IsPlaying(int id) const {
  for (auto& t : tweens_)
    if (t.id == id && !t.killed && (!t.owned || t.owner)) return true;
  return false;
}

void AnimSystem::Register(Animator* a) {
  for (auto& r : animators_)
    if (r.get() == a) return;
  animators_.push_back(Ref<Animator>(a));
}

void AnimSystem::OnLateUpdate() {
  Engine* e = Engine::Current();
  float dt = e ? e->deltaTime() : 0;

  // Animators may register others while advancing: walk by index.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i].get()) a->Advance(dt);
  animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                  [](const Ref<Animator>& r) { return !r || !r->NeedsFrames(); }),
                   animators_.end());

  // Tweens started by these callbacks begin next frame.
  size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    if (tweens_[i].killed) continue;
    if (tweens_[i].owned && !tweens_[i].owner) {
      // A tween whose owner is gone is dropped without calling onDone.
      tweens_[i].killed = true;
      continue;
    }
    bool finished = tweens_[i].tween.Advance(dt);
    float v = tweens_[i].tween.value();
    auto apply = tweens_[i].apply;  // the vector may grow inside the callbacks
    if (apply) apply(v);
    // The apply callback may have killed this very tween, and then onDone must not run.
    if (finished && !tweens_[i].killed) {
      // Marked before onDone runs, so IsPlaying is already false inside it.
      tweens_[i].killed = true;
      auto done = std::move(tweens_[i].onDone);
      if (done) done();
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Running& r) { return r.killed; }),
                tweens_.end());
}

}  // namespace eng
