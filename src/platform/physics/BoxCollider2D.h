#pragma once
#include <box2d/b2_polygon_shape.h>

#include "platform/physics/Collider2D.h"

namespace eng {

// An axis-aligned box in the object's frame; each side follows the scale on its axis.
class BoxCollider2D : public Collider2D {
 public:
  BoxCollider2D() = default;
  explicit BoxCollider2D(Vec2 s) { size_ = s; }

  Vec2 size() const { return size_; }
  void SetSize(Vec2 s);

 protected:
  const b2Shape* BuildShape(Vec2 absScale) override;

 private:
  Vec2 size_{1, 1};
  b2PolygonShape shape_;
};

}  // namespace eng
