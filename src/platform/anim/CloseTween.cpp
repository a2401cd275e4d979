#include "platform/anim/CloseTween.h"

#include "platform/anim/AnimSystem.h"
#include "platform/ui/CanvasGroup.h"

namespace eng {

void CloseTween::Awake() {
  if (!GetComponent<CanvasGroup>()) gameObject()->AddComponent<CanvasGroup>();
}

bool CloseTween::IsClosing() const {
  AnimSystem* s = AnimSystem::current();
  return tween_ != 0 && s && s->IsPlaying(tween_);
}

void CloseTween::OnEnable() {
  Stop();
  if (Engine* e = Engine::Current()) enabledFrame_ = e->frameCount();
}

void CloseTween::OnDisable() {
  Stop();
  GameObject* self = gameObject();
  // Only a panel switched off itself fades; one hidden with its parent goes with it.
  if (self->activeSelf() || self->destroyPending() || duration <= 0) return;
  auto* group = GetComponent<CanvasGroup>();
  AnimSystem* anim = AnimSystem::current();
  // Not yet drawn (switched off while the scene is built, or in the frame it opened): no picture
  // to fade.
  if (!group || !anim || group->alpha <= 0 || Engine::Current()->frameCount() <= enabledFrame_) return;
  GameObject* shrink = shrinkTarget.empty() ? nullptr : self->FindChild(shrinkTarget);
  shrunk_.reset(shrink);
  if (shrink) restScale_ = shrink->transform.localScale;
  const float to = shrinkTo;
  tween_ = anim->Play(
      this, Tween(duration, Ease::OutQuad),
      [this, group, to](float v) {
        group->closingAlpha = 1 - v;
        if (GameObject* s = shrunk_.get()) {
          const float k = 1 + (to - 1) * v;
          s->transform.localScale = {restScale_.x * k, restScale_.y * k, restScale_.z};
        }
      },
      [this] { Stop(); });
}

void CloseTween::Stop() {
  if (tween_ != 0)
    if (AnimSystem* s = AnimSystem::current()) s->Kill(tween_);
  tween_ = 0;
  if (auto* group = GetComponent<CanvasGroup>()) group->closingAlpha = 0;
  if (GameObject* s = shrunk_.get()) s->transform.localScale = restScale_;
  shrunk_.reset();
}

}  // namespace eng
