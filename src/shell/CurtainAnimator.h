#pragma once
#include <string>

#include "platform/engine/Component.h"

// Scene fields: manager (the online match controller), offlinemanager (the same-device one),
// closedState (the state of the curtain's eng::Animator that closes it; default "close", empty: any
// state). Sits on the curtain, next to its Animator.

namespace kel {

class CarromGameManager;
class OfflineGameManager;

// The curtain that closes over a finished match: when its closing animation has ended it tells the
// match controllers, which then show the result and its buttons.
class CurtainAnimator : public eng::Component {
 public:
  CarromGameManager* manager = nullptr;
  OfflineGameManager* offlinemanager = nullptr;
  std::string closedState = "close";

  void Awake() override;
  void CurtainClosed();
};

}  // namespace kel
