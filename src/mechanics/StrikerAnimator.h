#pragma once
#include "mechanics/OfflineStrikerAnimator.h"

namespace eng::net {
class NetworkView;
class RoomClient;
struct MessageInfo;
}  // namespace eng::net

namespace kel {

// The networked striker's life after the shot. Both devices glide every copy of the striker as
// the owner's controller asks (the targets travel with the calls and are checked against the
// striker's own baseline and rest point); the device that does not own the moving striker decides
// when everything stands still and tells the owner ("AllStopped"), whose controller then judges.
// The turn flag is never raised here: the controller takes it from its own turn messages alone.
class StrikerAnimator : public OfflineStrikerAnimator {
 public:
  void Awake() override;

  // The controller's moves, sent through the striker's view to all.
  void SendMoveBackStriker();
  void SendMoveStrikerOut();
  void SendMoveStrikerIn();

  bool mine() const;

 protected:
  void StopTest() override;
  void SoundStopped() override;

 private:
  void RegisterCalls();
  bool FromOwner(const eng::net::MessageInfo& from, const char* call) const;
  bool FromWatcher(const eng::net::MessageInfo& from, const char* call) const;
  void Send(const char* call, bool toAll, eng::Vec3 target);
  void SendFlag(const char* call, bool toAll);
  eng::net::NetworkView* view() const;
  eng::net::RoomClient* client() const;
  bool connected() const;
  void AllStopped();
  void MoveBack(eng::Vec3 target);
  void MoveOut(eng::Vec3 target);
  void MoveIn(eng::Vec3 target);

  bool allStoppedHeard_ = false;  // the watcher said the shot is over; this board may still move
};

}  // namespace kel
