#pragma once
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace eng {

// The closing half of a panel's open tween. Whoever closes the panel just switches it off, and it
// is off at once for every check, script and pointer; only its picture lingers, fading (and its
// `shrinkTarget` child shrinking) for `duration` seconds. Needs a CanvasGroup (added on Awake).
class CloseTween : public Component {
 public:
  float duration = 0.2f;
  std::string shrinkTarget;  // a child's name; empty: nothing shrinks
  float shrinkTo = 0.9f;     // its scale at the end, as a share of its resting scale

  bool IsClosing() const;

  void Awake() override;
  void OnEnable() override;  // reopened mid-way: the fade stops and the scale is restored
  void OnDisable() override;

 private:
  void Stop();

  int tween_ = 0;
  int enabledFrame_ = 0;
  Ref<GameObject> shrunk_;
  Vec3 restScale_{1, 1, 1};
};

}  // namespace eng
