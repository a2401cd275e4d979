/*
 * Keeps the package in a function-local static, filled on the first Get.
 */
#include "platform/ads/RewardedAd.h"

#include "platform/ads/DesktopAds.h"

namespace eng::ads {

namespace {
std::unique_ptr<AdsPackage>& Current() {
  static std::unique_ptr<AdsPackage> package;
  return package;
}
}  // namespace

AdsPackage& Ads::Get() {
  if (!Current()) Current() = std::make_unique<DesktopAds>();
  return *Current();
}

// The replaced package is destroyed here, so references from an earlier Get end with it.
void Ads::Install(std::unique_ptr<AdsPackage> package) { Current() = std::move(package); }

}  // namespace eng::ads
