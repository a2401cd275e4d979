#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace kel {

// Hands a text to the phone's share sheet (on the desktop: the clipboard, with a short note).
// One per scene that shares; `insatnce` names the one created last.
class ShareManager : public eng::Component {
 public:
  static ShareManager* insatnce;

  std::string subject = "Subject text";

  void Awake() override;
  void OnDestroy() override;

  // Shares `message` once the current frame is over. Shares asked for in one frame all go, in order.
  void ShareAndroidText(const std::string& message);
  void ShareRoomId(const std::string& message) { ShareAndroidText(message); }
};

}  // namespace kel
