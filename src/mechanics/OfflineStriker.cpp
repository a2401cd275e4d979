#include "mechanics/OfflineStriker.h"

#include <algorithm>

#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/MaskScriptChildren.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/StrikerTurnHost.h"
#include "mechanics/TouchTarget.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/ui/EventSystem.h"
#include "profile/StoredKeys.h"

namespace kel {

BoardBody* OfflineStriker::body() const { return ballCollider.get(); }

BoardView* OfflineStriker::board() const {
  const BoardBody* b = body();
  return b ? b->board() : nullptr;
}

eng::SpriteRenderer* OfflineStriker::sprite() const { return GetComponent<eng::SpriteRenderer>(); }
eng::AudioSource* OfflineStriker::shotSound() const { return GetComponent<eng::AudioSource>(); }

void OfflineStriker::Start() {
  ballCollider.reset(GetComponent<BoardBody>());
  ballClick.reset(gameObject()->GetChild(0));
  arrow.reset(gameObject()->GetChild(1));
  strikerHandler.reset(GetComponent<OfflineStrikerAnimator>());
  audioEnabled = eng::Prefs::GetInt(keys::AUDIO, 1) == 1;
  if (usingHelpGesture) helpGesture.reset(engine().FindAny("Help Gesture"));
  CollectDots();
  SetDotsShown(false);
}

void OfflineStriker::CollectDots() {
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
  }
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

void OfflineStriker::CancelAim() {
  ballIsClicked = ballIsClicked2 = false;
  HideAim();
  if (grabWhileMoving)
    if (BoardBody* rb = body()) rb->SetFrozen(false);
}

void OfflineStriker::HideAim() {
  SetDotsShown(false);
  SetArrowShown(false);
  ResetDots();
}

bool OfflineStriker::AimAllowed() const {
  const BoardView* b = board();
  const StrikerTurnHost* host = b ? b->host() : nullptr;
  return host && host->GetPlayerTurn();
}

bool OfflineStriker::CanShoot() const { return canStrike && AimAllowed(); }

void OfflineStriker::OnStrikerMoving() {
  if (dotsShowing()) HideAim();
}

bool OfflineStriker::OverTouchTarget(eng::Vec2 world) const {
  const auto* target = ballClick ? ballClick->GetComponent<TouchTarget>() : nullptr;
  return target && target->Contains(world);
}

void OfflineStriker::Update() {
  numberOfDots = std::min(numberOfDots, kMaxDots);
  if (usingHelpGesture && helpGesture) helpGesture->transform.SetPosition(ballPos);

  BoardBody* rb = body();
  if (!rb) return;
  // Without a camera there is no pointer, but the striker must still come to rest.
  eng::Camera* cam = eng::Camera::main();
  const eng::Vec2 world = cam ? cam->ScreenToWorldPoint(eng::Input::mousePosition()).xy() : eng::Vec2{};

  // Only this striker's own touch target counts. A pointer over a panel or button (the completion
  // panel, the quit dialog) never aims; the UI is asked last: it is the dearer test and only matters
  // over this striker's own target.
  ballIsClicked = !driven_ && cam && !ballIsClicked2 && OverTouchTarget(world) && PointerTestAllows() &&
                  !eng::EventSystem::IsPointerOverUI();
  if (ballIsClicked2) ballIsClicked = true;
  // Only the striker on turn may be aimed: when the turn is taken away under a held aim (a time-out),
  // the aim ends and its line and power ring go, so the release shoots nothing. A driven striker
  // keeps its touch target off: no finger may take it over.
  const bool touchable = driven_ || (ballClick && ballClick->activeInHierarchy());
  if (ballIsClicked2 && (!AimAllowed() || !touchable)) CancelAim();

  // The board stops a slow striker dead in its step; here only the idle time counts.
  if (rb->velocity().SqrLength() <= kRestSqrSpeed)
    idleTimer -= eng::Time::deltaTime();
  else
    OnStrikerMoving();

  if (usingHelpGesture && helpGesture && idleTimer <= 0)
    if (auto* anim = helpGesture->GetComponent<eng::Animator>()) anim->SetBool("Inactive", true);

  ballPos = rb->position();
  if (changeSpriteAfterStart && dotSprite)
    for (int i = 0; i < usedDots(); ++i)
      if (auto* r = dots[static_cast<size_t>(i)]->GetComponent<eng::SpriteRenderer>()) r->sprite = dotSprite;

  UpdateOverlaps();
  const bool still = rb->velocity() == eng::Vec2{0, 0};
  if (!driven_ && cam && eng::Input::GetMouseButton(0) && ballIsClicked && (still || grabWhileMoving) &&
      canStrike && AimAllowed())
    Aim(world);
  UpdateDotMask();

  if (!driven_ && eng::Input::GetMouseButtonUp(0)) LetGo();
}

bool OfflineStriker::LetGo() {
  ballIsClicked2 = false;
  if (!dotsShowing() || !ReleaseAllowed()) return false;
  if (explodeEnabled) {
    const float wait = eng::Time::fixedDeltaTime * dotSeparation * static_cast<float>(usedDots() - 1);
    Invoke("exploded", wait, [] { eng::Log::Info("exploded"); });
  }
  if (!CanShoot()) return false;
  Shoot();
  return true;
}

void OfflineStriker::SetDriven(bool on) {
  if (driven_ == on) return;
  driven_ = on;
  // A hold of the other kind does not carry over.
  if (ballIsClicked2) CancelAim();
}

bool OfflineStriker::DriveAim(eng::Vec2 world) {
  BoardBody* rb = body();
  if (!driven_ || !rb) return false;
  const bool still = rb->velocity() == eng::Vec2{0, 0};
  if (!(still || grabWhileMoving) || !canStrike || !AimAllowed()) return false;
  ballPos = rb->position();
  ballIsClicked = true;
  Aim(world);
  return true;
}

bool OfflineStriker::DriveRelease() {
  if (!driven_) return false;
  ballIsClicked = ballIsClicked2;
  if (LetGo()) return true;
  CancelAim();
  return false;
}

void OfflineStriker::Aim(eng::Vec2 world) {
  BoardBody* rb = body();
  ballIsClicked2 = true;
  if (usingHelpGesture && helpGesture) {
    idleTimer = idleTime;
    if (auto* anim = helpGesture->GetComponent<eng::Animator>()) anim->SetBool("Inactive", false);
  }
  fingerPos = {world.x, world.y, 0};
  if (grabWhileMoving && rb) {
    rb->SetVelocity({0, 0});
    rb->SetFrozen(true);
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
    if (grabWhileMoving && rb) rb->SetFrozen(false);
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
  if (BoardView* b = board())
    if (StrikerTurnHost* host = b->host()) host->SetPlayerTurn(false);
  HideAim();
  if (strikerHandler) {
    strikerHandler->isMoving = true;
    strikerHandler->GlidesCut();
  }
  if (audioEnabled)
    if (eng::AudioSource* sound = shotSound()) sound->Play();
  // The board puts the striker on its baseline at its x, solid and free, and sends it.
  if (BoardBody* rb = body()) rb->Shoot(shotForce);
}

// Overlap rule: a striker lying on any piece cannot be shot. The pieces are counted, so that
// leaving one of two keeps it blocked. Only a striker being placed (on the board, not solid) lies
// on anything.
void OfflineStriker::UpdateOverlaps() {
  const BoardBody* rb = body();
  const BoardView* b = board();
  int n = 0;
  if (rb && b && rb->inPlay() && !rb->solid())
    n = static_cast<int>(b->sim.Overlapping(rb->position().xy(), b->sim.Radius(rb->id())).size());
  if (n > 0 && overlaps_ == 0) SetStrikable(false);
  if (n == 0 && overlaps_ > 0) SetStrikable(true);
  overlaps_ = n;
}

int OfflineStriker::overlappedPucks() const { return overlaps_; }

// Each dot asks the board whether it lies over a piece or a cushion; the line reacts to dots that
// left an obstacle first, then to those over one, in the dots' order.
void OfflineStriker::UpdateDotMask() {
  const BoardView* b = board();
  if (!b) return;
  const bool shown = dotsShowing();
  // A hidden line whose dots lie over nothing has nothing to tell.
  if (!shown && !maskOver_) return;
  maskOver_ = false;
  std::vector<MaskScriptChildren*> masks;
  for (int i = 0; i < usedDots(); ++i)
    if (eng::GameObject* dot = dots[static_cast<size_t>(i)].get())
      if (auto* mask = dot->GetComponent<MaskScriptChildren>()) masks.push_back(mask);
  for (MaskScriptChildren* mask : masks) {
    mask->Test(b->sim, shown);
    maskOver_ = maskOver_ || mask->over();
  }
  for (MaskScriptChildren* mask : masks) mask->ReportLeft(*this);
  for (MaskScriptChildren* mask : masks) mask->ReportOver(*this);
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
