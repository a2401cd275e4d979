#pragma once
#include "platform/engine/Component.h"

namespace eng::net {

class RoomClient;

// Told by the turn utility. Both run on every device of the room.
class TurnListener {
 public:
  virtual ~TurnListener() = default;
  virtual void OnTurnBegins(int /*turn*/) {}
  virtual void OnTurnTimeEnds(int /*turn*/) {}
};

// A shared turn clock kept in the room's properties: the turn number and the server time the
// turn began, so that every device shows the same remaining time. The time-ended notice comes
// once per turn on each device, and never before the first turn.
class TurnManager : public Component {
 public:
  static constexpr const char* kTurnKey = "turn";
  static constexpr const char* kTurnStartKey = "turnStart";

  float TurnDuration = 20;  // seconds
  TurnListener* listener = nullptr;

  int Turn() const;              // 0 before the first turn
  double TurnStartTime() const;  // server seconds
  float ElapsedTimeInTurn() const;
  float RemainingSecondsInTurn() const;
  bool IsOver() const { return Turn() > 0 && RemainingSecondsInTurn() <= 0; }
  // Starts the next turn for everyone.
  void BeginTurn();

  void Update() override;

 private:
  RoomClient* client() const;
  int seenTurn_ = 0;
  int endedTurn_ = 0;
};

}  // namespace eng::net
