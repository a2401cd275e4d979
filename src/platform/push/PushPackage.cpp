/*
 * Holds the one package in force, made by Get on first use; Install destroys the previous one, so
 * references from an earlier Get end there.
 */
#include "platform/push/PushPackage.h"

#include "platform/push/DesktopPush.h"

namespace eng::push {

namespace {
std::unique_ptr<PushPackage>& Current() {
  static std::unique_ptr<PushPackage> package;
  return package;
}
}  // namespace

PushPackage& Push::Get() {
  if (!Current()) Current() = std::make_unique<DesktopPush>();
  return *Current();
}

void Push::Install(std::unique_ptr<PushPackage> package) {
  Current() = package ? std::move(package) : std::make_unique<DesktopPush>();
}

}  // namespace eng::push
