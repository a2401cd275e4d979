/*
 * Keeps token and message handlers in two maps and runs every callback on a short-lived thread
 * that is joined before the caller goes on. A token handler is called inside its own
 * SubscribeToken when the status is Available and the token is not empty, while message handlers
 * wait for Deliver.
 */
#include "platform/push/DesktopPush.h"

#include <random>
#include <thread>

namespace eng::push {

namespace {
const char* kSender = "desktop-push";

// The join is what lets the callers below capture their locals by reference: those outlive the
// thread.
void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }

std::string RandomToken() {
  static const char digits[] = "0123456789abcdef";
  std::random_device rd;
  std::string t;
  for (int i = 0; i < 64; ++i) t += digits[rd() % 16];
  return t;
}
}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
  }
  return "Unknown";
}

DesktopPush::DesktopPush() : token(RandomToken()) {}

void DesktopPush::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
  if (!done) return;
  DependencyStatus s = status;
  OnOtherThread([&] { done(s); });
}

int DesktopPush::SubscribeToken(TokenHandler handler) {
  int id = nextId_++;
  tokens_[id] = handler;
  if (handler && status == DependencyStatus::Available && !token.empty())
    OnOtherThread([&] { handler(kSender, token); });
  return id;
}

int DesktopPush::SubscribeMessage(MessageHandler handler) {
  int id = nextId_++;
  messages_[id] = std::move(handler);
  return id;
}

// Both kinds draw ids from one counter, so an id is in at most one map and the other erase does
// nothing.
void DesktopPush::Unsubscribe(int id) {
  tokens_.erase(id);
  messages_.erase(id);
}

void DesktopPush::Deliver(const PushMessage& message) {
  auto handlers = messages_;  // a handler may unsubscribe
  for (auto& [id, h] : handlers)
    if (h) OnOtherThread([&] { h(message.from, message); });
}

}  // namespace eng::push
