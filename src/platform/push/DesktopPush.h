#pragma once
#include <map>
#include <string>

#include "platform/push/PushPackage.h"

namespace eng::push {

// Stands in for the push-messaging package where none can be reached: it reports itself
// available and hands out a made-up registration token. Answers come on another thread, as a
// real package's do; the stand-in waits for each to finish so that runs replay exactly. The
// token is a secret of the device: nothing here writes it anywhere.
class DesktopPush : public PushPackage {
 public:
  DesktopPush();  // a fresh random token
  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
  int SubscribeToken(TokenHandler handler) override;
  int SubscribeMessage(MessageHandler handler) override;
  void Unsubscribe(int id) override;

  // What the stand-in reports and hands out (tests, scripts); main thread only.
  DependencyStatus status = DependencyStatus::Available;
  std::string token;
  // A message as the package's server would send it.
  void Deliver(const PushMessage& message);
  int subscriptions() const { return static_cast<int>(tokens_.size() + messages_.size()); }

 private:
  std::map<int, TokenHandler> tokens_;
  std::map<int, MessageHandler> messages_;
  int nextId_ = 1;
};

}  // namespace eng::push
