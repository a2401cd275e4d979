#include "mechanics/StrikerAnimator.h"

#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/render/SpriteRenderer.h"
#include "shell/AudioManager.h"

namespace kel {

using eng::net::MessageInfo;
using eng::net::RpcTarget;

namespace {
StrikerTurnHost* HostOf(const BoardBody* b) {
  const BoardView* board = b ? b->board() : nullptr;
  return board ? board->host() : nullptr;
}
}  // namespace

eng::net::NetworkView* StrikerAnimator::view() const { return GetComponent<eng::net::NetworkView>(); }
eng::net::RoomClient* StrikerAnimator::client() const { return engine().Get<eng::net::RoomClient>(); }

bool StrikerAnimator::connected() const {
  const eng::net::RoomClient* c = client();
  return c && c->InRoom();
}

bool StrikerAnimator::mine() const {
  const eng::net::NetworkView* v = view();
  return !v || v->isMine();
}

void StrikerAnimator::Awake() { RegisterCalls(); }

bool StrikerAnimator::FromOwner(const MessageInfo& from, const char* call) const {
  const eng::net::NetworkView* v = view();
  if (v && from.sender == v->Owner()) return true;
  // Out of a room a call to all runs only here, from this device.
  const eng::net::RoomClient* c = client();
  if (from.sender == 0 && !(c && c->InRoom())) return true;
  eng::Log::Warn("striker: \"", call, "\" from actor ", from.sender, ", who does not own it: dropped");
  return false;
}

bool StrikerAnimator::FromWatcher(const MessageInfo& from, const char* call) const {
  const eng::net::NetworkView* v = view();
  const eng::net::RoomClient* c = client();
  if (v && c && from.sender != v->Owner() && c->FindPlayer(from.sender)) return true;
  eng::Log::Warn("striker: \"", call, "\" from actor ", from.sender, ", who does not watch it: dropped");
  return false;
}

void StrikerAnimator::RegisterCalls() {
  eng::net::NetworkView* v = view();
  if (!v) return;
  v->RegisterRpc<>("AllStopped", [this](const MessageInfo& m) {
    // The watcher's board may stand still before this one does (a busy device drops steps and
    // runs behind): the owner ends the shot when its own board stands still too.
    if (FromWatcher(m, "AllStopped") && mine()) allStoppedHeard_ = true;
  });
  v->RegisterRpc<>("ReEnableStriker", [this](const MessageInfo& m) {
    if (!FromOwner(m, "ReEnableStriker")) return;
    if (BoardBody* b = body()) b->SetFrozen(false);
  });
  v->RegisterRpc<>("EnableBallTrigger", [this](const MessageInfo& m) {
    if (!FromOwner(m, "EnableBallTrigger")) return;
    if (BoardBody* b = body()) b->SetSolid(false);
  });
  v->RegisterRpc<bool>("EnableOrDisableCollider", [this](const MessageInfo&, bool state) {
    // Only ever "a trigger": anything else would make a placed striker knock pieces about.
    if (!state) {
      eng::Log::Warn("striker: \"EnableOrDisableCollider\"(false): dropped");
      return;
    }
    EnableOrDisableCollider(true);
  });
  v->RegisterRpc<eng::Vec3>("MoveBackStriker", [this](const MessageInfo& m, eng::Vec3 t) {
    if (!FromOwner(m, "MoveBackStriker")) return;
    if (t != baselineCentre()) {
      eng::Log::Warn("striker: \"MoveBackStriker\" to a point that is not its baseline: dropped");
      return;
    }
    MoveBack(t);
  });
  v->RegisterRpc<eng::Vec3>("MoveStrikerOut", [this](const MessageInfo& m, eng::Vec3 t) {
    if (!FromOwner(m, "MoveStrikerOut")) return;
    if (t != outPosition()) {
      eng::Log::Warn("striker: \"MoveStrikerOut\" to a point that is not its rest point: dropped");
      return;
    }
    MoveOut(t);
  });
  v->RegisterRpc<eng::Vec3>("MoveStrikerIn", [this](const MessageInfo& m, eng::Vec3 t) {
    if (!FromOwner(m, "MoveStrikerIn")) return;
    if (t != baselineCentre()) {
      eng::Log::Warn("striker: \"MoveStrikerIn\" to a point that is not its baseline: dropped");
      return;
    }
    MoveIn(t);
  });
}

// Outside a room a call to all runs here alone, and one to the others nowhere.
void StrikerAnimator::Send(const char* call, bool toAll, eng::Vec3 target) {
  if (eng::net::NetworkView* v = view()) v->Rpc(call, toAll ? RpcTarget::All : RpcTarget::Others, target);
}

void StrikerAnimator::SendFlag(const char* call, bool toAll) {
  if (eng::net::NetworkView* v = view()) v->Rpc(call, toAll ? RpcTarget::All : RpcTarget::Others, true);
}

void StrikerAnimator::SendMoveBackStriker() { Send("MoveBackStriker", true, baselineCentre()); }
void StrikerAnimator::SendMoveStrikerOut() { Send("MoveStrikerOut", true, outPosition()); }
void StrikerAnimator::SendMoveStrikerIn() { Send("MoveStrikerIn", true, baselineCentre()); }

void StrikerAnimator::MoveBack(eng::Vec3 target) {
  AudioManager::Play(AudioManager::PLAY_STRIKER_DRAG);
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
  if (BoardBody* b = body()) {
    b->SetVelocity({0, 0});
    b->SetFrozen(false);
    b->SetSolid(false);
  }
  SendFlag("EnableOrDisableCollider", false);
  StartGlide(animateStriker, animateStrikerElapsed, target);
}

void StrikerAnimator::MoveOut(eng::Vec3 target) {
  if (auto* r = GetComponent<eng::SpriteRenderer>()) r->color = eng::Color::White();
  transform().SetScale(kRestScale);
  if (BoardBody* b = body()) {
    b->SetFrozen(false);
    b->SetSolid(false);
  }
  StartGlide(animateStrikerOut, animateStrikerOutElapsed, target);
  SendFlag("EnableOrDisableCollider", true);
}

void StrikerAnimator::MoveIn(eng::Vec3 target) {
  AudioManager::Play(AudioManager::PLAY_STRIKER_DRAG);
  if (BoardBody* b = body()) b->SetSolid(false);
  StartGlide(animateStrikerIn, animateStrikerInElapsed, target);
  SendFlag("EnableOrDisableCollider", true);
}

// The glides end as on a shared device; the turn flag they would raise is the controller's, and it
// takes it only from its own turn messages.
void StrikerAnimator::SoundStopped() {
  if (eng::net::NetworkView* v = view(); v && connected()) v->Rpc("StopAudio", RpcTarget::Others);
}

// Only the device watching the shot decides that it is over; the owner takes its word once its
// own copy of the shot has come to rest as well.
void StrikerAnimator::StopTest() {
  StrikerTurnHost* host = HostOf(body());
  if (mine()) {
    if (allStoppedHeard_ && (!host || host->PiecesAtRest()) && StrikerAtRest()) {
      allStoppedHeard_ = false;
      AllStopped();
    }
    return;
  }
  if (!isMoving || !connected()) return;
  if (host && !host->PiecesAtRest()) return;
  if (!StrikerAtRest()) return;
  isMoving = false;
  if (host) host->ShotWatched();
  if (eng::net::NetworkView* v = view()) v->Rpc("AllStopped", RpcTarget::Others);
}

void StrikerAnimator::AllStopped() {
  if (!mine()) return;
  isMoving = false;
  eng::net::NetworkView* v = view();
  BoardBody* b = body();
  if (b && b->inPlay()) {
    if (v) v->Rpc("EnableBallTrigger", RpcTarget::All);
  } else {
    eng::Log::Info("Ball stopped inside hole");
    if (v) v->Rpc("ReEnableStriker", RpcTarget::All);
  }
  if (StrikerTurnHost* host = HostOf(b)) host->RoundComplete(0);
}

}  // namespace kel
