#pragma once
// The anchor of the board benchmarks: the board's bodies as they stand, in a bare Box2D world of
// their own (the cushions, then a circle for every body that collides, in id order), with the
// board's materials and the same step settings, stepped with nothing but b2World::Step and a read
// of every body.
#include <box2d/box2d.h>

#include <array>
#include <vector>

#include "sim/BoardSim.h"
#include "sim/BoardTunables.h"

namespace bench_board {

class BareWorld {
 public:
  explicit BareWorld(const kel::sim::BoardSim& board) : w_(b2Vec2(0, 0)) {
    namespace kb = kel::board;
    const float reach = kb::kHalfWidth + kb::kCushionDepth, mid = kb::kHalfWidth + kb::kCushionDepth * 0.5f;
    const float at[4][2] = {{0, -mid}, {0, mid}, {-mid, 0}, {mid, 0}};
    const float half[4][2] = {{reach, kb::kCushionDepth * 0.5f},
                              {reach, kb::kCushionDepth * 0.5f},
                              {kb::kCushionDepth * 0.5f, reach},
                              {kb::kCushionDepth * 0.5f, reach}};
    for (int c = 0; c < 4; ++c) {
      b2BodyDef bd;
      bd.position.Set(at[c][0], at[c][1]);
      b2PolygonShape box;
      box.SetAsBox(half[c][0], half[c][1]);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.friction = kb::kSurfaceFriction;
      fd.restitution = kb::kCushionRestitution;
      w_.CreateBody(&bd)->CreateFixture(&fd);
    }
    for (int id = 0; id < board.bodyCount(); ++id) {
      const kel::sim::BodyState& s = board.body(id);
      if (!s.present || !s.inPlay || !s.solid || s.gliding) continue;
      const bool striker = s.kind == kel::sim::Kind::Striker;
      const float r = board.Radius(id), mass = striker ? kb::kStrikerMass : kb::kPieceMass;
      b2BodyDef bd;
      bd.type = s.frozen ? b2_kinematicBody : b2_dynamicBody;
      bd.position.Set(s.pos.x, s.pos.y);
      bd.angle = s.angle;
      bd.linearVelocity.Set(s.vel.x, s.vel.y);
      bd.angularVelocity = s.spin;
      bd.linearDamping = kb::kLinearDamping;
      bd.angularDamping = kb::kAngularDamping;
      bd.bullet = true;
      bd.fixedRotation = striker;
      b2Body* b = w_.CreateBody(&bd);
      b2CircleShape circle;
      circle.m_radius = r;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = mass / (b2_pi * r * r);
      fd.friction = kb::kSurfaceFriction;
      fd.restitution = kb::kPieceRestitution;
      b->CreateFixture(&fd);
      bodies_.push_back(b);
    }
    state_.resize(bodies_.size());
  }
  // One step and the least that reads it back: every body's position and velocity.
  void Step() {
    w_.Step(kel::sim::kStep, 8, 3);
    for (size_t i = 0; i < bodies_.size(); ++i)
      state_[i] = {bodies_[i]->GetPosition(), bodies_[i]->GetLinearVelocity()};
  }
  const b2Vec2& first() const { return state_.front()[0]; }

 private:
  b2World w_;
  std::vector<b2Body*> bodies_;
  std::vector<std::array<b2Vec2, 2>> state_;
};

}  // namespace bench_board
