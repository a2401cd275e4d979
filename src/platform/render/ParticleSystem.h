#pragma once
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace eng {

// Small world-space particle effects (celebrations, the gem burst). Particles leave from the
// object's position within `spreadAngle` around its up direction, fall with
// -9.81 * gravityModifier on y, and fade by `endTint` over their life.
class ParticleSystem : public Renderer {
 public:
  bool playOnAwake = true;  // Play() whenever the component becomes enabled and active
  int burstCount = 0;       // emitted at once by Play()
  float rateOverTime = 0;   // particles per second while playing
  int maxParticles = 500;
  float startLifetime = 1;            // seconds
  float startSpeed = 3;               // world units per second
  float startSpeedRandomness = 0.5f;  // each particle's speed in [startSpeed * (1 - this), startSpeed]
  float startSize = 0.15f;            // world units
  Color startColor = Color::White();
  Color endTint{1, 1, 1, 0};  // multiplies startColor at the end of life
  float gravityModifier = 0;
  float spreadAngle = 360;  // degrees, centred on the object's up direction
  TextureRef texture;       // null: a soft round dot

  struct Particle {
    Vec2 position, velocity;
    float age = 0, lifetime = 1, size = 0.1f;
  };

  void Play();
  // Ends emission; with `clear` the live particles go at once, else they live out.
  void Stop(bool clear = false);
  void Emit(int count);
  // Playing: emitting continuously, or a burst whose particles still live.
  bool isPlaying() const { return playing_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Advances by dt seconds (Update does this with the frame's deltaTime).
  void Simulate(float dt);
  Color ColorAt(const Particle& p) const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void Draw(Graphics& g, const CameraView& view) override;

 private:
  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float emitCarry_ = 0;
};

}  // namespace eng
