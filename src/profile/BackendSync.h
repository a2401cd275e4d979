#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kel {

struct BackendResponse {
  bool success = false;
  int errorcode = 0;
  std::string message;
};

using BackendRecord = nlohmann::ordered_json;
using BackendDone = std::function<void(const BackendResponse&)>;
using BackendClient = std::function<void(const BackendRecord& record, BackendDone done)>;

// The one way profile saves reach the game backend. Only a player signed in with the social
// network has a backend copy, so for anyone else a save ends here and sends nothing.
class BackendSync {
 public:
  static bool SignedIn();
  static std::string UserId();
  // Hands a score record to the client; without a client it answers at once with a failure.
  static void Save(const BackendRecord& record, BackendDone done);
  // The backend client the saves go through; empty until one is installed.
  static BackendClient& Client();
};

}  // namespace kel
