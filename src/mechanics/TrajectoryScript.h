#pragma once
#include "mechanics/OfflineStriker.h"
#include "platform/net/RoomListener.h"

namespace eng::net {
class NetworkView;
class RoomClient;
struct MessageInfo;
}  // namespace eng::net

namespace kel {

class StrikerAnimator;

// Aim and shoot on a networked striker. The device that owns the striker aims it exactly as on a
// shared device; the dots' visibility, the overlap tint and the shot itself go to both devices as
// calls through the striker's view, so both boards start the same shot from the same place. The
// other device's copy does nothing on its own: it follows the owner's slider events (101) and
// calls, each taken only from the owner.
//
// Striker object as OfflineStriker's, plus a NetworkView; trajectoryDots is bound by the
// controller to the dot set that the striker's creator made. strikerInHoleColor tints the copy
// whose striker fell into a pocket on the other board.
class trajectoryScript : public OfflineStriker, public eng::net::RoomListener {
 public:
  eng::Color strikerInHoleColor{0.45f, 0.45f, 0.5f, 1};

  void Awake() override;
  void Start() override;
  void Update() override;

  // Turn start: the shot of this turn may go once the striker is off any piece.
  void MakeStrikerStrike() { canStrike = true; }
  bool mine() const;
  eng::net::NetworkView* view() const;
  // The dot set this striker's creator made (it may come into being after the striker).
  void BindDots(eng::GameObject* set);

  // The striker-position event of the other device's slider.
  void OnEvent(uint8_t code, const eng::net::Value& content, int sender) override;

 protected:
  bool PointerTestAllows() const override;
  bool ReleaseAllowed() const override { return true; }
  void Shoot() override;
  void OnStrikerMoving() override;
  void SetDotsShown(bool on) override;
  void SetStrikable(bool on) override;

 private:
  void RegisterCalls();
  bool FromOwner(const eng::net::MessageInfo& from, const char* call) const;
  eng::net::RoomClient* client() const;
  void ShowDots(bool on);
  void MoveStriker(eng::Vec2 velocity, eng::Vec3 position);
  bool OnOwnBaseline(eng::Vec3 p) const;
  bool listening_ = false;
};

}  // namespace kel
