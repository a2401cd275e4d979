#pragma once
#include <atomic>
#include <string>

#include "platform/engine/Component.h"
#include "platform/push/PushPackage.h"

namespace kel {

// Starts the push-messaging package and logs what it receives; messages change nothing in the
// game and the registration token goes nowhere.
class PushMessagingHandler : public eng::Component {
 public:
  // Set by the package's answer, which may come on its own thread.
  std::atomic<bool> isInitialized{false};

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void InitCallBack();
  void OnTokenReceived(const std::string& sender, const std::string& token);
  void OnMessageReceived(const std::string& sender, const eng::push::PushMessage& message);

 private:
  int tokenSub_ = 0;
  int messageSub_ = 0;
};

}  // namespace kel
