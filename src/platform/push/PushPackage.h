#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng::push {

// What the game asks of a push-messaging package. A real package answers on its own threads,
// so handlers may only log or set flags.
enum class DependencyStatus { Available, UnavailableDisabled, UnavailableMissing, UnavailableUpdating };
const char* DependencyStatusName(DependencyStatus s);

struct PushMessage {
  std::string from;  // the sender
  std::string body;
};

using TokenHandler = std::function<void(const std::string& sender, const std::string& token)>;
using MessageHandler = std::function<void(const std::string& sender, const PushMessage& message)>;

class PushPackage {
 public:
  virtual ~PushPackage() = default;
  // Checks, and where it can fixes, what the package needs; answers later.
  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
  // The registration token arrives once it exists; subscribing after that hands it out again.
  // Each subscription answers to its id; unsubscribe before what the handler points at goes.
  virtual int SubscribeToken(TokenHandler handler) = 0;
  virtual int SubscribeMessage(MessageHandler handler) = 0;
  virtual void Unsubscribe(int id) = 0;
};

// The package in force: the desktop stand-in until another is installed.
struct Push {
  static PushPackage& Get();
  static void Install(std::unique_ptr<PushPackage> package);  // null: a fresh stand-in
};

}  // namespace eng::push
