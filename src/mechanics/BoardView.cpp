#include "mechanics/BoardView.h"

#include <algorithm>

#include "mechanics/BoardEdge.h"
#include "mechanics/HoleHandler.h"
#include "mechanics/PuckAnimator.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace kel {

namespace {
constexpr float kRad2Deg = 57.29577951308232f;
}

BoardView* BoardView::Of(const eng::Engine& e) { return e.FindObjectOfType<BoardView>(true); }

StrikerTurnHost* BoardView::host() const { return hostOwner_ ? host_ : nullptr; }

void BoardView::SetHost(eng::Component* owner, StrikerTurnHost* host) {
  hostOwner_.reset(owner);
  host_ = owner ? host : nullptr;
}

void BoardView::ClearHost(const StrikerTurnHost* host) {
  if (host_ != host) return;
  host_ = nullptr;
  hostOwner_.reset();
}

void BoardView::Bind(int id, eng::GameObject* obj) {
  if (id < 0) return;
  if (static_cast<size_t>(id) >= objects_.size()) objects_.resize(static_cast<size_t>(id) + 1);
  objects_[static_cast<size_t>(id)].reset(obj);
}

void BoardView::Unbind(int id) {
  if (id >= 0 && static_cast<size_t>(id) < objects_.size()) objects_[static_cast<size_t>(id)].reset();
}

eng::GameObject* BoardView::ObjectOf(int id) const {
  return id >= 0 && static_cast<size_t>(id) < objects_.size() ? objects_[static_cast<size_t>(id)].get()
                                                              : nullptr;
}

void BoardView::FindParts() {
  partsFound_ = true;
  pockets_.assign(sim::kPockets, {});
  cushions_.assign(sim::kCushions, {});
  for (HoleHandler* h : engine().FindObjectsOfType<HoleHandler>(true))
    if (h->pocket >= 0 && h->pocket < sim::kPockets) pockets_[static_cast<size_t>(h->pocket)].reset(h);
  for (BoardEdge* b : engine().FindObjectsOfType<BoardEdge>(true))
    if (b->cushion >= 0 && b->cushion < sim::kCushions) cushions_[static_cast<size_t>(b->cushion)].reset(b);
}

void BoardView::Start() { FindParts(); }

void BoardView::FixedUpdate() {
  sim.Step();
  Deliver();
}

// Reports go out after the step, in the order the board had them: the game may change the board in
// its answers.
void BoardView::Deliver() {
  if (!partsFound_) FindParts();
  for (const PocketedPiece& caught : std::vector<PocketedPiece>(sim.caughtLastStep())) {
    eng::GameObject* obj = ObjectOf(caught.body);
    HoleHandler* hole = caught.pocket >= 0 && caught.pocket < sim::kPockets
                            ? pockets_[static_cast<size_t>(caught.pocket)].get()
                            : nullptr;
    if (obj && hole) hole->Caught(obj, caught.color);
  }
  for (const sim::Contact& c : std::vector<sim::Contact>(sim.contactsLastStep())) {
    // Bodies resting against each other meet afresh when the board rebuilds its world (a shot, a
    // body joining): no hit, and a silent replay would cut off the sound of the real one.
    if (c.relativeVelocity == eng::Vec2{}) continue;
    if (c.b < 0) {
      if (c.cushion >= 0 && c.cushion < sim::kCushions)
        if (BoardEdge* edge = cushions_[static_cast<size_t>(c.cushion)].get())
          edge->Rebound(c.relativeVelocity);
      continue;
    }
    // A piece clicks when it meets another body; the striker has no click of its own.
    for (int id : {c.a, c.b})
      if (eng::GameObject* obj = ObjectOf(id))
        if (auto* anim = obj->GetComponent<PuckAnimator>()) anim->Rebound(c.relativeVelocity);
  }
}

// Bodies on the board or gliding are drawn where the board has them; one out of play (in a pocket,
// flying to a badge) is left where the game puts it.
void BoardView::Update() {
  const float alpha =
      std::clamp(static_cast<float>((engine().time() - engine().fixedTime()) / sim::kStep), 0.f, 1.f);
  for (size_t i = 0; i < objects_.size(); ++i) {
    eng::GameObject* obj = objects_[i].get();
    const int id = static_cast<int>(i);
    if (!obj || !sim.Valid(id)) continue;
    const sim::BodyState& b = sim.body(id);
    if (!b.inPlay && !b.gliding) continue;
    const sim::Pose pose = sim.Drawn(id, alpha);
    eng::Transform& t = obj->transform;
    t.SetPosition({pose.pos.x, pose.pos.y, t.position().z});
    t.SetRotation(pose.angle * kRad2Deg);
  }
}

}  // namespace kel
