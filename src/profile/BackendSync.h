#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/backend/GameBackend.h"
#include "platform/engine/Ref.h"

namespace kel {

using eng::BackendRecord;
using eng::BackendResponse;

// The one way profile saves reach the game backend. Only a player signed in with the social
// network has a backend copy, so for anyone else a save ends here and sends nothing.
//
// A save waits on the device (keys::BACKEND_SAVE_QUEUE) until the backend has taken it, so one
// that found the backend down, or the game killed before the answer, is not lost: it goes again,
// the same record with a fresh signature, when SendWaiting is called once the backend answers
// again, across restarts too. Saves go one at a time, oldest first, each once it has been taken:
// an older record never lands over a newer one. A save goes only while the player who made it is
// signed in. Without a backend in the build nothing is kept: there is nowhere to send it later.
// Main thread only.
class BackendSync : public eng::Lifetime {
 public:
  static constexpr size_t kMaxWaiting = 200;  // past this the oldest waiting save is dropped

  static bool SignedIn();
  static std::string UserId();

  // Puts the record behind the waiting ones and sends the oldest, unless they wait for the backend.
  void Save(const BackendRecord& record);
  // Sends the signed-in player's oldest waiting save, unless one is on its way.
  void SendWaiting();
  // The signed-in player's saves the backend has not taken yet (one on its way included).
  size_t Waiting() const;
  // The last send failed in a way the backend may yet take: the saves wait for it to answer again.
  bool Stalled() const { return stalled_; }

  // Every answer to a save; `kept` when that save waits to be sent again.
  std::function<void(const BackendResponse&, bool kept)> onAnswer;
  // After an answer, when nothing of the signed-in player waits any more.
  std::function<void()> onDrained;

  // Whether a save that got `response` may yet be taken: no answer came, or the service could not
  // store it just then. Anything else it refused would be refused again.
  static bool WorthSendingAgain(const BackendResponse& response);

 private:
  void Answered(const std::string& sent, const BackendResponse& response);

  bool sending_ = false;
  bool stalled_ = false;
};

}  // namespace kel
