#pragma once
#include <string>

#include "platform/backend/GameBackend.h"

namespace kel {

using eng::BackendRecord;
using eng::BackendResponse;
using BackendDone = eng::BackendSaveCallback;

// The one way profile saves reach the game backend. Only a player signed in with the social
// network has a backend copy, so for anyone else a save ends here and sends nothing.
class BackendSync {
 public:
  static bool SignedIn();
  static std::string UserId();
  // Hands a score record to the installed backend with the player's access token.
  static void Save(const BackendRecord& record, BackendDone done);
};

}  // namespace kel
