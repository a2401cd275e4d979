#include "profile/BackendSync.h"

#include "platform/social/SocialPackage.h"

namespace kel {

bool BackendSync::SignedIn() { return eng::SocialPackage::Get().IsLoggedIn(); }

std::string BackendSync::UserId() { return eng::SocialPackage::Get().UserId(); }

BackendClient& BackendSync::Client() {
  static BackendClient client;
  return client;
}

void BackendSync::Save(const BackendRecord& record, BackendDone done) {
  if (!SignedIn()) return;
  if (Client()) {
    Client()(record, std::move(done));
    return;
  }
  if (done) done(BackendResponse{false, 0, "no backend client"});
}

}  // namespace kel
