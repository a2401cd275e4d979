/*
 * Stateless helpers that work directly on the scene objects handed to them, placing a badge on the
 * board, raising a notice or tinting a slider; null parts are skipped, except the badge, which
 * must exist.
 */
#include "match/MatchScreen.h"

#include "mechanics/TouchTarget.h"

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace kel {

eng::Vec3 BadgeWorld(const eng::GameObject* badge) {
  auto* rect = badge->GetComponent<eng::RectTransform>();
  eng::Camera* cam = eng::Camera::main();
  if (!rect || !cam) return badge->transform.position();
  const eng::RectF r = rect->ScreenRect();
  // The rectangle's centre: x 100 and width 40 give 120.
  eng::Vec3 w = cam->ScreenToWorldPoint({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
  w.z = 0;
  return w;
}

void ShowQueenNotice(eng::Text* label, eng::Animator* banner, const char* text) {
  if (label) label->text = text;
  if (!banner) return;
  // The banner may be switched off, so it is activated before its animator gets the trigger.
  banner->gameObject()->SetActive(true);
  banner->SetTrigger("show");
}

void LightSlider(eng::GameObject* handle, eng::SpriteRenderer* strip, bool lit, eng::Color enabled, eng::Color disabled) {
  const eng::Color tint = lit ? enabled : disabled;
  if (handle) {
    if (auto* sprite = handle->GetComponent<eng::SpriteRenderer>()) sprite->color = tint;
    // Tint and touch change together, so a dimmed handle does not take a drag.
    if (auto* touch = handle->GetComponent<TouchTarget>()) touch->SetEnabled(lit);
  }
  if (strip) strip->color = tint;
}

}  // namespace kel
