/*
 * Simulates particles on the CPU and draws each as a square, unrotated quad. Update passes the
 * frame time to Simulate, which ages and moves the live particles, drops the expired ones and then
 * emits by rate; Play adds a burst through the same Emit. Simulate does not look at the playing
 * flag before moving particles, so those left by Stop without clear live out their time.
 */
#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"

namespace eng {

namespace {

constexpr float kGravity = -9.81f;

const Texture& DefaultDot() {
  static const TextureRef dot = [] {
    auto t = std::make_shared<Texture>("particle", 32, 32);
    TexturePainter(*t).FillCircle({16, 16}, 15,
                                  Paint::Radial({16, 16}, 15, Color::White(), Color(1, 1, 1, 0.6f)));
    return t;
  }();
  return *dot;
}

}  // namespace

void ParticleSystem::Play() {
  emitting_ = rateOverTime > 0;
  emitCarry_ = 0;
  // Nothing to emit and nothing alive: there is nothing to play.
  playing_ = emitting_ || !particles_.empty();
  // With a burst alone the flag above may still be false; Emit sets it once a particle exists.
  if (burstCount > 0) Emit(burstCount);
}

void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  playing_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
  if (count <= 0 || !gameObject()) return;
  Random& rnd = engine().random();
  Vec2 origin = transform().position().xy();
  float up = transform().rotation() + 90;
  int room = std::max(0, maxParticles - particleCount());
  // Requests beyond maxParticles are dropped, not queued: with 490 alive of 500, a burst of 30
  // adds 10.
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) {
    // At rotation 0 up is 90 degrees, so a spread of 60 gives angles from 60 to 120.
    float angle = (up + rnd.RangeF(-spreadAngle * 0.5f, spreadAngle * 0.5f)) * kDeg2Rad;
    float speed = startSpeed * rnd.RangeF(1 - Clamp01(startSpeedRandomness), 1);
    Particle p;
    p.position = origin;
    p.velocity = Vec2{std::cos(angle), std::sin(angle)} * speed;
    // The floor keeps ColorAt from dividing by zero.
    p.lifetime = std::max(startLifetime, 1e-3f);
    p.size = startSize;
    particles_.push_back(p);
  }
  if (!particles_.empty()) playing_ = true;
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y += kGravity * gravityModifier * dt;
    p.position += p.velocity * dt;
  }
  // Removing first frees room under maxParticles for the emission below, whose particles start at
  // age 0 and first move in the next step.
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (emitting_ && rateOverTime > 0) {
    // The fraction is carried over, so low rates still emit: 10 per second at 0.016 s adds 0.16 a
    // step, and the seventh step reaches 1.12, emits one and keeps 0.12.
    emitCarry_ += rateOverTime * dt;
    int n = static_cast<int>(emitCarry_);
    emitCarry_ -= n;
    Emit(n);
  }
  // A burst is over once its last particle has gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

Color ParticleSystem::ColorAt(const Particle& p) const {
  float t = Clamp01(p.age / p.lifetime);
  Color end{startColor.r * endTint.r, startColor.g * endTint.g, startColor.b * endTint.b,
            startColor.a * endTint.a};
  return Color::Lerp(startColor, end, t);
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() { Stop(true); }

void ParticleSystem::Update() { Simulate(engine().deltaTime()); }

void ParticleSystem::Draw(Graphics& g, const CameraView& view) {
  const Texture* tex = texture ? texture.get() : &DefaultDot();
  for (const Particle& p : particles_) {
    Color c = ColorAt(p);
    if (c.a <= 0) continue;
    float px = p.size * view.pixelsPerUnit;
    g.DrawQuad(tex, view.WorldToScreen(p.position), {px, px}, 0, c);
  }
}

}  // namespace eng
