/*
 * Aims a networked striker on the device that owns it and runs its shot on both boards through
 * calls on the striker's view. Awake registers the call handlers and Start joins the room's
 * listeners. During placing, slider events reach OnEvent, which moves the other device's copy.
 * Shoot only sends the shot: the handler checks it and passes it to MoveStriker, which launches
 * the body, so the owner's striker starts by the same path as the copy.
 */
#include "mechanics/TrajectoryScript.h"

#include <cmath>

#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/PeerValues.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/render/SpriteRenderer.h"
#include "sim/BoardTunables.h"

namespace kel {

using eng::net::MessageInfo;
using eng::net::RpcTarget;

eng::net::NetworkView* trajectoryScript::view() const { return GetComponent<eng::net::NetworkView>(); }
eng::net::RoomClient* trajectoryScript::client() const { return engine().Get<eng::net::RoomClient>(); }

// A striker without a view counts as this device's own, so Update keeps running it and OnEvent
// ignores slider events.
bool trajectoryScript::mine() const {
  const eng::net::NetworkView* v = view();
  return !v || v->isMine();
}

void trajectoryScript::Awake() { RegisterCalls(); }

void trajectoryScript::Start() {
  OfflineStriker::Start();
  // The flag keeps a second Start from adding this listener twice.
  if (auto* c = client(); c && !listening_) {
    c->AddListener(this, this);
    listening_ = true;
  }
}

// The other device's striker is driven by the owner's messages alone.
void trajectoryScript::Update() {
  eng::net::RoomClient* c = client();
  if (c && c->InRoom() && !mine()) return;
  OfflineStriker::Update();
}

bool trajectoryScript::PointerTestAllows() const {
  const BoardView* b = board();
  const StrikerTurnHost* host = b ? b->host() : nullptr;
  return !host || !host->AimBlocked();
}

bool trajectoryScript::FromOwner(const MessageInfo& from, const char* call) const {
  const eng::net::NetworkView* v = view();
  if (v && from.sender == v->Owner()) return true;
  // Out of a room a call to all runs only here, from this device.
  const eng::net::RoomClient* c = client();
  if (from.sender == 0 && !(c && c->InRoom())) return true;
  eng::Log::Warn("striker: \"", call, "\" from actor ", from.sender, ", who does not own it: dropped");
  return false;
}

// The match on y and z is exact, with no tolerance: a drag sends its y unchanged and z as 0, so
// the slider's strikerPosition.y must equal the body's baselineY.
bool trajectoryScript::OnOwnBaseline(eng::Vec3 p) const {
  const BoardBody* rb = body();
  return peer::Finite(p) && rb && p.y == rb->baselineY && p.z == 0 && std::fabs(p.x) <= board::kBaselineEndX;
}

void trajectoryScript::RegisterCalls() {
  eng::net::NetworkView* v = view();
  if (!v) return;
  v->RegisterRpc<eng::Vec2, eng::Vec3, eng::net::Vec4>(
      "MoveStriker", [this](const MessageInfo& m, eng::Vec2 velocity, eng::Vec3 position, eng::net::Vec4) {
        if (!FromOwner(m, "MoveStriker")) return;
        // The finite test comes first because a NaN length would compare false against the limit
        // and pass. With powers 3 and 4 the limit is kMaxPull * 5, and the factor 1.001 leaves
        // room for rounding.
        if (!peer::Finite(velocity) || !OnOwnBaseline(position) ||
            velocity.Length() > kMaxPull * std::hypot(shootingPowerX, shootingPowerY) * 1.001f) {
          eng::Log::Warn("striker: \"MoveStriker\" with a shot no player can make: dropped");
          return;
        }
        MoveStriker(velocity, position);
      });
  v->RegisterRpc<bool>("EnableOrDisableDots", [this](const MessageInfo& m, bool on) {
    // Hiding is harmless from anyone; showing is the owner's aim.
    if (on && !FromOwner(m, "EnableOrDisableDots")) return;
    ShowDots(on);
  });
  // Only the tint follows this call; canStrike on the receiving device stays as it was.
  v->RegisterRpc<>("StrikerCanStrike", [this](const MessageInfo& m) {
    if (!FromOwner(m, "StrikerCanStrike")) return;
    if (eng::SpriteRenderer* r = sprite()) r->color = enabledColor;
  });
  v->RegisterRpc<>("StrikerCantStrike", [this](const MessageInfo& m) {
    if (!FromOwner(m, "StrikerCantStrike")) return;
    if (eng::SpriteRenderer* r = sprite()) r->color = disabledColor;
  });
  // Any sender may set this tint, but 0 is the only value accepted.
  v->RegisterRpc<int>("ChangeStrikerColor", [this](const MessageInfo&, int color) {
    if (color != 0) {
      eng::Log::Warn("striker: \"ChangeStrikerColor\" with ", color, ": dropped");
      return;
    }
    if (eng::SpriteRenderer* r = sprite()) r->color = strikerInHoleColor;
  });
  v->RegisterRpc<>("StopAudio", [this](const MessageInfo&) {
    if (!audioEnabled) return;
    if (eng::AudioSource* s = shotSound(); s && s->isPlaying()) s->Stop();
  });
}

// Hiding goes through ShowDots, so binding a set sends nothing to the other device.
void trajectoryScript::BindDots(eng::GameObject* set) {
  trajectoryDots.reset(set);
  CollectDots();
  ShowDots(false);
}

// Names the base version on purpose: the call's handler ends here, and the override would send the
// call again.
void trajectoryScript::ShowDots(bool on) { OfflineStriker::SetDotsShown(on); }

// Calls to all: outside a room they run here alone.
void trajectoryScript::SetDotsShown(bool on) {
  if (eng::net::NetworkView* v = view())
    v->Rpc("EnableOrDisableDots", RpcTarget::All, on);
  else
    ShowDots(on);
}

// The permission changes here at once; only the tint travels.
void trajectoryScript::SetStrikable(bool on) {
  canStrike = on;
  if (eng::net::NetworkView* v = view())
    v->Rpc(on ? "StrikerCanStrike" : "StrikerCantStrike", RpcTarget::All);
  else if (eng::SpriteRenderer* r = sprite())
    r->color = on ? enabledColor : disabledColor;
}

// A moving striker shows no aim at all.
void trajectoryScript::OnStrikerMoving() {
  SetArrowShown(false);
  ResetDots();
  // Once the dots are hidden, further notices send no more calls.
  if (dotsShowing()) SetDotsShown(false);
}

void trajectoryScript::Shoot() {
  // ShotReleased is told on the shooting device alone, before the call goes out; ShotStarting
  // follows in MoveStriker on each device that runs the shot.
  if (BoardView* b = board())
    if (StrikerTurnHost* host = b->host()) host->ShotReleased();
  HideAim();
  SetDotsShown(false);
  const BoardBody* rb = body();
  if (!rb) return;
  // The handler ignores the rotation, but its registered parameter list includes it.
  if (eng::net::NetworkView* v = view())
    v->Rpc("MoveStriker", RpcTarget::All, shotForce, rb->position(), peer::ZRotation(transform().rotation()));
}

// The shot, on both devices: from the owner's place with the owner's velocity.
void trajectoryScript::MoveStriker(eng::Vec2 velocity, eng::Vec3 position) {
  if (BoardView* b = board())
    if (StrikerTurnHost* host = b->host()) host->ShotStarting();
  // Stays false until MakeStrikerStrike or SetStrikable(true) allows the next shot.
  canStrike = false;
  if (strikerHandler) {
    strikerHandler->isMoving = true;
    strikerHandler->GlidesCut();
  }
  BoardBody* rb = body();
  if (!rb) return;
  // The body is unfrozen and put at the sent place before it gets its velocity, so a copy that
  // missed a slider event still starts where the owner's does.
  rb->SetFrozen(false);
  rb->SetPosition(position);
  if (audioEnabled)
    if (eng::AudioSource* sound = shotSound()) sound->Play();
  rb->Shoot(velocity);
}

void trajectoryScript::OnEvent(uint8_t code, const eng::net::Value& content, int sender) {
  if (code != StrikerMover::MOVE_STRIKER || mine()) return;
  const eng::net::NetworkView* v = view();
  if (!v || sender != v->Owner()) return;  // the other striker's place, or someone else's word
  const auto* items = content.get<eng::net::Value::Array>();
  // The content must be an array holding exactly one Vec3, the form StrikerMover::StrikerMoved
  // sends; any other size leaves p null and the event is dropped.
  const eng::Vec3* p = items && items->size() == 1 ? (*items)[0].get<eng::Vec3>() : nullptr;
  BoardBody* rb = body();
  if (!p || !rb || !OnOwnBaseline(*p)) {
    eng::Log::Warn("striker: a slider event off the striker's baseline: dropped");
    return;
  }
  // A late event must not move a striker that is already away, gliding or parked off the board.
  if (rb->solid() || rb->gliding() || rb->position().y != rb->baselineY) return;
  rb->SetPosition(*p);
}

}  // namespace kel
