#include "mechanics/OfflineStriker.h"

#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "mechanics/MaskScriptChildren.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"

namespace kel {

namespace {
const std::string kPuckTag = "Puck";
}

eng::Rigidbody2D* OfflineStriker::body() const { return GetComponent<eng::Rigidbody2D>(); }
eng::SpriteRenderer* OfflineStriker::sprite() const { return GetComponent<eng::SpriteRenderer>(); }
eng::AudioSource* OfflineStriker::shotSound() const { return GetComponent<eng::AudioSource>(); }

void OfflineStriker::Start() {
  ballCollider.reset(GetComponent<eng::CircleCollider2D>());
  ballClick.reset(gameObject()->GetChild(0));
  arrow.reset(gameObject()->GetChild(1));
  strikerHandler.reset(GetComponent<OfflineStrikerAnimator>());
  audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1;
  if (usingHelpGesture) helpGesture.reset(engine().FindAny("Help Gesture"));

  dots.clear();
  if (eng::GameObject* set = trajectoryDots.get()) {
    set->transform.localScale = {initialDotSize, initialDotSize, set->transform.localScale.z};
    const int n = std::min(std::max(numberOfDots, 0), set->childCount());
    for (int i = 0; i < n; ++i) {
      eng::GameObject* dot = set->GetChild(i);
      dots.emplace_back(dot);
      if (dotSprite)
        if (auto* r = dot->GetComponent<eng::SpriteRenderer>()) r->sprite = dotSprite;
    }
    // Each dot set reports to its own striker, never to whichever striker a tag finds first.
    for (eng::GameObject* dot : set->children())
      if (auto* mask = dot->GetComponent<MaskScriptChildren>()) mask->striker.reset(this);
  }
  SetDotsShown(false);
}

int OfflineStriker::usedDots() const { return std::clamp(numberOfDots, 0, static_cast<int>(dots.size())); }

bool OfflineStriker::dotsShowing() const { return trajectoryDots && trajectoryDots->activeSelf(); }

void OfflineStriker::SetDotsShown(bool on) {
  if (trajectoryDots) trajectoryDots->SetActive(on);
}

void OfflineStriker::SetArrowShown(bool on) {
  if (arrow) arrow->SetActive(on);
}

void OfflineStriker::ResetDots() {
  for (int i = 0; i < usedDots(); ++i)
    if (dots[static_cast<size_t>(i)]) dots[static_cast<size_t>(i)]->transform.SetPosition({0, 0, 0});
}

void OfflineStriker::HideAim() {
  SetDotsShown(false);
  SetArrowShown(false);
  ResetDots();
}

bool OfflineStriker::AimAllowed() const {
  const StrikerTurnHost* host = StrikerTurnHost::Current();
  return host && host->GetPlayerTurn();
}

bool OfflineStriker::CanShoot() const { return canStrike && AimAllowed(); }

void OfflineStriker::OnStrikerMoving() {
  if (dotsShowing()) HideAim();
}

void OfflineStriker::Update() {
  numberOfDots = std::min(numberOfDots, kMaxDots);
  if (usingHelpGesture && helpGesture) helpGesture->transform.SetPosition(ballPos);

  eng::Rigidbody2D* rb = body();
  if (!rb) return;
  // Without a camera there is no pointer, but the striker must still come to rest.
  eng::Camera* cam = eng::Camera::main();
  const eng::Vec2 world = cam ? cam->ScreenToWorldPoint(eng::Input::mousePosition()).xy() : eng::Vec2{};

  // Only this striker's own touch target counts: both strikers' targets may share a name.
  eng::Collider2D* hit = cam ? eng::Physics2D::OverlapPoint(world) : nullptr;
  // A pointer over a panel or button (the completion panel, the quit dialog) never aims. The UI
  // is asked last: it is the dearer test and only matters over this striker's own target.
  ballIsClicked = hit && !ballIsClicked2 && ballClick && hit->gameObject() == ballClick.get() &&
                  PointerTestAllows() && !eng::EventSystem::IsPointerOverUI();
  if (ballIsClicked2) ballIsClicked = true;

  if (rb->velocity().SqrLength() <= kRestSqrSpeed) {
    rb->SetVelocity({0, 0});
    idleTimer -= eng::Time::deltaTime();
  } else {
    OnStrikerMoving();
  }

  if (usingHelpGesture && helpGesture && idleTimer <= 0)
    if (auto* anim = helpGesture->GetComponent<eng::Animator>()) anim->SetBool("Inactive", true);

  ballPos = transform().position();
  if (changeSpriteAfterStart && dotSprite)
    for (int i = 0; i < usedDots(); ++i)
      if (auto* r = dots[static_cast<size_t>(i)]->GetComponent<eng::SpriteRenderer>()) r->sprite = dotSprite;

  const bool still = rb->velocity() == eng::Vec2{0, 0};
  if (cam && eng::Input::GetMouseButton(0) && ballIsClicked && (still || grabWhileMoving) && canStrike &&
      AimAllowed())
    Aim(world);

  if (eng::Input::GetMouseButtonUp(0)) {
    ballIsClicked2 = false;
    if (dotsShowing() && ReleaseAllowed()) {
      if (explodeEnabled) {
        const float wait = eng::Time::fixedDeltaTime * dotSeparation * static_cast<float>(usedDots() - 1);
        Invoke("exploded", wait, [] { eng::Log::Info("exploded"); });
      }
      if (CanShoot()) Shoot();
    }
  }
}

void OfflineStriker::Aim(eng::Vec2 world) {
  eng::Rigidbody2D* rb = body();
  ballIsClicked2 = true;
  if (usingHelpGesture && helpGesture) {
    idleTimer = idleTime;
    if (auto* anim = helpGesture->GetComponent<eng::Animator>()) anim->SetBool("Inactive", false);
  }
  fingerPos = {world.x, world.y, 0};
  if (grabWhileMoving) {
    rb->SetVelocity({0, 0});
    rb->SetKinematic(true);
  }
  eng::Vec3 pull = ballPos - fingerPos;
  const float length = pull.Length();
  if (length > kMaxPull) pull = pull * (kMaxPull / length);
  ballFingerDiff = pull;
  shotForce = {pull.x * shootingPowerX, pull.y * shootingPowerY};

  const float s = std::min(2 * pull.Length() + 1, 7.f);
  if (arrow) arrow->transform.localScale = {s, s, 1};

  if (pull.xy().Length() > kArmPull) {
    SetArrowShown(true);
    if (!dotsShowing()) SetDotsShown(true);
    OnArmed();
  } else {
    SetArrowShown(false);
    ResetDots();
    if (dotsShowing()) SetDotsShown(false);
    if (rb->isKinematic()) rb->SetKinematic(false);
  }
  PlaceDots();
}

void OfflineStriker::PlaceDots() {
  const float h = eng::Time::fixedDeltaTime;
  for (int i = 0; i < usedDots(); ++i) {
    eng::GameObject* dot = dots[static_cast<size_t>(i)].get();
    if (!dot) continue;
    const float steps = dotSeparation * static_cast<float>(i) + dotShift;
    const eng::Vec3 p = dot->transform.position();
    dot->transform.SetPosition(
        {ballPos.x + shotForce.x * h * steps, ballPos.y + shotForce.y * h * steps, p.z});
  }
}

void OfflineStriker::Shoot() {
  if (StrikerTurnHost* host = StrikerTurnHost::Current()) host->SetPlayerTurn(false);
  HideAim();
  if (strikerHandler) strikerHandler->isMoving = true;
  if (ballCollider) {
    ballCollider->SetEnabled(true);
    ballCollider->SetTrigger(false);
  }
  if (audioEnabled)
    if (eng::AudioSource* sound = shotSound()) sound->Play();
  eng::Rigidbody2D* rb = body();
  rb->SetVelocity(shotForce);
  if (rb->isKinematic()) rb->SetKinematic(false);
}

// Overlap rule: a striker lying on any piece cannot be shot. The pieces are counted, so that
// leaving one of two keeps it blocked.
void OfflineStriker::PruneOverlaps() {
  std::erase_if(overlaps_, [](const eng::Ref<eng::Collider2D>& c) { return !c; });
}

int OfflineStriker::overlappedPucks() const {
  int n = 0;
  for (auto& c : overlaps_)
    if (c) ++n;
  return n;
}

void OfflineStriker::OnTriggerEnter2D(eng::Collider2D* other) {
  if (!other || other->gameObject()->tag != kPuckTag) return;
  PruneOverlaps();
  if (std::find(overlaps_.begin(), overlaps_.end(), other) == overlaps_.end()) overlaps_.emplace_back(other);
  SetStrikable(false);
}

void OfflineStriker::OnTriggerExit2D(eng::Collider2D* other) {
  if (!other || other->gameObject()->tag != kPuckTag) return;
  std::erase_if(overlaps_, [other](const eng::Ref<eng::Collider2D>& c) { return !c || c.get() == other; });
  if (overlaps_.empty()) SetStrikable(true);
}

void OfflineStriker::SetStrikable(bool on) {
  canStrike = on;
  if (eng::SpriteRenderer* r = sprite()) r->color = on ? enabledColor : disabledColor;
}

// Dot mask.
int OfflineStriker::DotIndex(const eng::GameObject* dot) const {
  if (!dot) return -1;
  for (int i = 0; i < usedDots(); ++i)
    if (dot->name == "Dot (" + std::to_string(i) + ")") return i;
  return -1;
}

void OfflineStriker::SetDotVisible(eng::GameObject* dot, bool on) {
  if (!dot) return;
  if (auto* r = dot->GetComponent<eng::SpriteRenderer>()) r->SetEnabled(on);
}

bool OfflineStriker::DotVisible(const eng::GameObject* dot) {
  if (!dot) return true;
  auto* r = dot->GetComponent<eng::SpriteRenderer>();
  return !r || r->enabled();
}

void OfflineStriker::collided(eng::GameObject* dot) {
  const int i = DotIndex(dot);
  if (i < 0) return;
  for (int j = i + 1; j < usedDots(); ++j) SetDotVisible(dots[static_cast<size_t>(j)].get(), false);
}

void OfflineStriker::uncollided(eng::GameObject* dot) {
  const int i = DotIndex(dot);
  if (i < 0) return;
  for (int j = i - 1; j >= 1; --j)
    if (!DotVisible(dots[static_cast<size_t>(j)].get())) return;
  if (DotVisible(dots[static_cast<size_t>(i)].get())) return;
  for (int j = i; j >= 1; --j) SetDotVisible(dots[static_cast<size_t>(j)].get(), true);
}

}  // namespace kel
