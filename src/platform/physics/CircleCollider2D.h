#pragma once
#include <box2d/b2_circle_shape.h>

#include "platform/physics/Collider2D.h"

namespace eng {

// A circle; its world radius is radius * the larger of |scale x| and |scale y|.
class CircleCollider2D : public Collider2D {
 public:
  CircleCollider2D() = default;
  explicit CircleCollider2D(float r) { radius_ = r; }

  float radius() const { return radius_; }
  void SetRadius(float r);
  float worldRadius() const;

 protected:
  const b2Shape* BuildShape(Vec2 absScale) override;

 private:
  float radius_ = 0.5f;
  b2CircleShape shape_;
};

}  // namespace eng
