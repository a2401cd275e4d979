#include "mechanics/HoleHandler.h"

#include "match/OfflineGameManager.h"
#include "modes/MasterStrikeManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"

namespace kel {

namespace {
constexpr const char* kPieceTag = "Puck";
constexpr const char* kStrikerTag = "Player";
}  // namespace

void HoleHandler::Awake() {
  if (!source) source = GetComponent<eng::AudioSource>();
}

void HoleHandler::Start() {
  eng::GameObject* point = gameObject()->GetChild(1);
  // A pocket built without its catch point still parks over the hole.
  center = point ? point->transform.position() : transform().position();
}

void HoleHandler::OnTriggerStay2D(eng::Collider2D* other) {
  eng::GameObject* obj = other->gameObject();
  bool striker = obj->tag == kStrikerTag;
  if (!striker && obj->tag != kPieceTag) return;
  // A trigger is out of play: caught already, or a striker being placed on its baseline.
  auto* circle = obj->GetComponent<eng::CircleCollider2D>();
  if (!circle || circle->isTrigger()) return;

  // The pocket is heard whatever the sound setting says.
  if (source) source->Play();
  circle->SetTrigger(true);
  Park(obj);
  circle->SetEnabled(false);
  Report(obj, striker);
}

void HoleHandler::Park(eng::GameObject* obj) {
  eng::Vec3& s = obj->transform.localScale;
  s = {s.x - kShrink, s.y - kShrink, 0};
  if (auto* body = obj->GetComponent<eng::Rigidbody2D>()) {
    body->SetVelocity({0, 0});
    body->SetConstraints(eng::RigidbodyConstraints2D::FreezePosition);
  }
  obj->transform.SetPosition(center);
  if (auto* sprite = obj->GetComponent<eng::SpriteRenderer>()) sprite->color = delected;
}

void HoleHandler::Report(eng::GameObject* obj, bool striker) {
  if (OfflineGameManager* match = OfflineGameManager::Instance) {
    PuckColor::Color color = PuckColor::STRIKER_COLOR;
    if (!striker) {
      auto* puckColor = obj->GetComponent<PuckColor>();
      if (!puckColor) return;
      color = puckColor->suit;
    }
    match->GoaledColor(GoaledPuck(obj, color));
    return;
  }
  // The challenge counts pieces only: its striker finds its own way back from a pocket.
  if (MasterStrikeManager* challenge = MasterStrikeManager::Instance)
    if (!striker) challenge->GoaledPuck(obj);
}

}  // namespace kel
