#pragma once
#include <functional>
#include <vector>

#include "platform/anim/Tween.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"

namespace eng {

class Animator;

// Advances the animators and free-standing tweens after Update, on the frame's time.
class AnimSystem : public Subsystem {
 public:
  static AnimSystem* current();

  // Runs `apply(eased value)` every frame until the tween ends, then `onDone`. Dies with
  // `owner` (null: lives until it ends). Returns an id for Kill.
  int Play(Component* owner, Tween tween, std::function<void(float)> apply,
           std::function<void()> onDone = {});
  void Kill(int id);
  bool IsPlaying(int id) const;

  // Animators with work to do ask for frames.
  void Register(Animator* a);

  void OnLateUpdate() override;
  bool Live() const override { return !tweens_.empty() || !animators_.empty(); }

 private:
  struct Running {
    int id;
    bool owned;
    Ref<Component> owner;
    Tween tween;
    std::function<void(float)> apply;
    std::function<void()> onDone;
    bool killed = false;
  };
  std::vector<Running> tweens_;
  std::vector<Ref<Animator>> animators_;
  int nextId_ = 1;
};

}  // namespace eng
