#include "profile/BackendSync.h"

#include "platform/social/SocialPackage.h"

namespace kel {

bool BackendSync::SignedIn() { return eng::SocialPackage::Get().IsLoggedIn(); }

std::string BackendSync::UserId() { return eng::SocialPackage::Get().UserId(); }

void BackendSync::Save(const BackendRecord& record, BackendDone done) {
  if (!SignedIn()) return;
  eng::GameBackend::Get().Save(record, eng::SocialPackage::Get().AccessToken(), std::move(done));
}

}  // namespace kel
