/*
 * Start asks the package to check its dependencies, and the answer only raises an atomic flag.
 * Update picks the flag up and makes the subscriptions from the game's own loop, whichever thread
 * answered. OnDestroy drops them again.
 */
#include "shell/PushMessagingHandler.h"

#include "platform/engine/Log.h"

namespace kel {

void PushMessagingHandler::Start() {
  eng::push::Push::Get().CheckAndFixDependencies([this](eng::push::DependencyStatus status) {
    if (status == eng::push::DependencyStatus::Available)
      isInitialized = true;
    else
      eng::Log::Error("Could not resolve all push dependencies: ", eng::push::DependencyStatusName(status));
  });
}

void PushMessagingHandler::Update() {
  // exchange reads and clears the flag in one step, so one answer leads to one InitCallBack.
  if (isInitialized.exchange(false)) InitCallBack();
}

void PushMessagingHandler::InitCallBack() {
  eng::Log::Info("InitCallBack");
  auto& push = eng::push::Push::Get();
  // Old subscriptions go first, so that running this twice does not deliver each message twice.
  if (tokenSub_) push.Unsubscribe(tokenSub_);
  if (messageSub_) push.Unsubscribe(messageSub_);
  tokenSub_ =
      push.SubscribeToken([this](const std::string& s, const std::string& t) { OnTokenReceived(s, t); });
  messageSub_ = push.SubscribeMessage(
      [this](const std::string& s, const eng::push::PushMessage& m) { OnMessageReceived(s, m); });
}

void PushMessagingHandler::OnDestroy() {
  auto& push = eng::push::Push::Get();
  if (tokenSub_) push.Unsubscribe(tokenSub_);
  if (messageSub_) push.Unsubscribe(messageSub_);
  // Zero means not subscribed, so a second call would unsubscribe nothing.
  tokenSub_ = messageSub_ = 0;
}

// The token is a secret of this device: it is never written to the log.
void PushMessagingHandler::OnTokenReceived(const std::string&, const std::string&) {
  eng::Log::Info("Received a registration token");
}

void PushMessagingHandler::OnMessageReceived(const std::string&, const eng::push::PushMessage& message) {
  eng::Log::Info("Received a new message from: ", message.from);
}

}  // namespace kel
