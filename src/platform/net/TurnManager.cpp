/*
 * Derives a shared turn countdown from two room properties and the client's server time; locally
 * it remembers just which turns were already announced. BeginTurn writes both properties in one
 * change, and Update polls them and calls the listener, so notices arrive only while Update keeps
 * running.
 */
#include "platform/net/TurnManager.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/net/RoomClient.h"

namespace eng::net {

RoomClient* TurnManager::client() const { return engine().Get<RoomClient>(); }

int TurnManager::Turn() const {
  RoomClient* c = client();
  if (!c) return 0;
  auto it = c->RoomProperties().find(kTurnKey);
  // A value stored under another type gives a null pointer here and so counts as turn 0.
  const int32_t* t = it == c->RoomProperties().end() ? nullptr : it->second.get<int32_t>();
  return t ? *t : 0;
}

double TurnManager::TurnStartTime() const {
  RoomClient* c = client();
  if (!c) return 0;
  auto it = c->RoomProperties().find(kTurnStartKey);
  const double* t = it == c->RoomProperties().end() ? nullptr : it->second.get<double>();
  return t ? *t : 0;
}

float TurnManager::ElapsedTimeInTurn() const {
  RoomClient* c = client();
  if (!c || Turn() == 0) return 0;
  // A start time ahead of this device's estimate of server time counts as 0 elapsed, not as
  // negative.
  return static_cast<float>(std::max(0.0, c->ServerTime() - TurnStartTime()));
}

float TurnManager::RemainingSecondsInTurn() const {
  if (Turn() == 0) return TurnDuration;
  return std::clamp(TurnDuration - ElapsedTimeInTurn(), 0.f, TurnDuration);
}

void TurnManager::BeginTurn() {
  RoomClient* c = client();
  if (!c || !c->InRoom()) return;
  c->SetRoomProperties(
      {{kTurnKey, Value(static_cast<int32_t>(Turn() + 1))}, {kTurnStartKey, Value(c->ServerTime())}});
}

void TurnManager::Update() {
  int turn = Turn();
  if (turn == 0) return;
  // Tested by inequality, so a jump from turn 3 to 5 announces 5 alone. A device that first sees a
  // turn after its time ran out gets both notices in one Update, the beginning first.
  if (turn != seenTurn_) {
    seenTurn_ = turn;
    if (listener) listener->OnTurnBegins(turn);
  }
  if (endedTurn_ != turn && RemainingSecondsInTurn() <= 0) {
    endedTurn_ = turn;
    if (listener) listener->OnTurnTimeEnds(turn);
  }
}

}  // namespace eng::net
