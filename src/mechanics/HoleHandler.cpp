#include "mechanics/HoleHandler.h"

#include "mechanics/BoardView.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/SpriteRenderer.h"

namespace kel {

void HoleHandler::Awake() {
  if (!source) source = GetComponent<eng::AudioSource>();
}

void HoleHandler::Start() {
  eng::GameObject* point = gameObject()->GetChild(1);
  // A pocket built without its catch point still parks over the hole.
  center = point ? point->transform.position() : transform().position();
}

void HoleHandler::Caught(eng::GameObject* obj, PuckColor::Color color) {
  if (!obj) return;
  // The pocket is heard whatever the sound setting says.
  if (source) source->Play();
  Park(obj);
  if (BoardView* board = BoardView::Of(engine()))
    if (StrikerTurnHost* host = board->host()) host->PieceCaught(obj, color);
}

void HoleHandler::Park(eng::GameObject* obj) {
  eng::Vec3& s = obj->transform.localScale;
  s = {s.x - kShrink, s.y - kShrink, 0};
  const float z = obj->transform.position().z;
  obj->transform.SetPosition({center.x, center.y, z});
  if (auto* sprite = obj->GetComponent<eng::SpriteRenderer>()) sprite->color = delected;
}

}  // namespace kel
