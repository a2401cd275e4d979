#include "match/ComputerPlayer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "match/OfflineGameManager.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/StrikerMover.h"
#include "platform/engine/Log.h"
#include "profile/ComputerRecord.h"

namespace kel {

namespace {

// Slow at both ends, as a hand moves.
float Ease(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

int SearchThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(n), 1, 4);
}

}  // namespace

ai::SearchLevel SearchLevelOf(ComputerLevel level) {
  switch (level) {
    case COMPUTER_EASY:
      return ai::EasyLevel();
    case COMPUTER_HARD:
      return ai::HardLevel();
    case COMPUTER_MEDIUM:
    default:
      return ai::MediumLevel();
  }
}

void ComputerPlayer::Seat(OfflineGameManager* match, bool bottom, ComputerLevel level) {
  match_.reset(match);
  bottom_ = bottom;
  level_ = level;
  mover_.reset(bottom ? match->downStrikerMover.get() : match->upStrikerMover.get());
  eng::GameObject* strikerObject = bottom ? match->playerStriker.get() : match->opponentStriker.get();
  striker_.reset(strikerObject ? strikerObject->GetComponent<OfflineStriker>() : nullptr);
  animator_.reset(strikerObject ? strikerObject->GetComponent<OfflineStrikerAnimator>() : nullptr);
  if (striker_) striker_->SetDriven(true);
  if (!mover_ || !striker_)
    eng::Log::Warn("ComputerPlayer: side without a slider or striker; it cannot play");
}

void ComputerPlayer::OnDestroy() {
  // A search in flight finishes on its own copy of the board; its answer is not wanted.
  if (answer_.valid()) answer_.wait();
}

// The turn is ours, and the board (the striker back on its baseline included) stands still.
bool ComputerPlayer::TurnReady() const {
  if (!match_ || match_->isGameOver || !match_->GetPlayerTurn() || match_->bottomOnTurn() != bottom_)
    return false;
  if (!mover_ || !striker_ || mover_->animateStriker) return false;
  if (animator_ && (animator_->isMoving || animator_->animateStriker || animator_->animateStrikerIn ||
                    animator_->animateStrikerOut))
    return false;
  const BoardView* board = BoardView::Of(engine());
  return board && board->sim.AtRest();
}

void ComputerPlayer::StartSearch() {
  const BoardView* board = BoardView::Of(engine());
  ai::SearchInput in;
  in.board = board->sim.TakeSnapshot();
  in.side = bottom_ ? ai::Side::Bottom : ai::Side::Top;
  const rules::ShotInput facts = match_->TurnFacts();
  in.striker = facts.striker;
  in.other = facts.other;
  in.queenAcquired = facts.queenAcquired;
  in.winscore = facts.winscore;
  in.strikerTestedFirst = facts.strikerTestedFirst;
  // From the game's seeded draws, so that a run with the same seed plays the same shots.
  const auto seed = static_cast<std::uint64_t>(engine().random().Range(0, INT_MAX));
  const ai::SearchLevel level = SearchLevelOf(level_);
  answer_ = std::async(std::launch::async, [in = std::move(in), level, seed] {
    return ai::FindShot(in, level, seed, SearchThreads());
  });
  ++searches_;
  plan_.reset();
  phase_ = Phase::Thinking;
  phaseTime_ = 0;
}

// The search's answer, once it has come (at once in a run that waits for it).
bool ComputerPlayer::TakeAnswer() {
  if (!answer_.valid()) return false;
  const ComputerSeats* seats = engine().Get<ComputerSeats>();
  if (seats && seats->waitForAnswer)
    answer_.wait();
  else if (answer_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  const ai::SearchResult result = answer_.get();
  plan_ = result.shot;
  return true;
}

// The turn went away under the computer's hands (the match ended, the turn passed): let go of
// everything without shooting.
void ComputerPlayer::Abandon() {
  if (phase_ == Phase::Sliding && mover_) mover_->EndSlide();
  // A held aim ends by itself once the turn is gone: the striker cancels it.
  phase_ = Phase::Waiting;
  plan_.reset();
}

// Where a finger holding the striker stands for a pull of that length along the plan's direction.
eng::Vec2 ComputerPlayer::Finger(float pull) const {
  const eng::Vec2 at = striker_->ballCollider ? striker_->ballCollider->position().xy() : eng::Vec2{};
  return {at.x - std::cos(plan_->angle) * pull, at.y - std::sin(plan_->angle) * pull};
}

void ComputerPlayer::Update() {
  if (!match_ || !mover_ || !striker_) return;
  const bool onTurn = !match_->isGameOver && match_->GetPlayerTurn() && match_->bottomOnTurn() == bottom_;
  if (!onTurn) {
    if (phase_ != Phase::Waiting && phase_ != Phase::Thinking) Abandon();
    if (phase_ == Phase::Thinking && match_->isGameOver) phase_ = Phase::Waiting;
    return;
  }
  phaseTime_ += eng::Time::deltaTime();
  switch (phase_) {
    case Phase::Waiting:
      if (TurnReady()) StartSearch();
      break;
    case Phase::Thinking:
      if (phaseTime_ < kThinkSeconds || !TakeAnswer()) break;
      {
        const BoardView* board = BoardView::Of(engine());
        const ai::Side side = bottom_ ? ai::Side::Bottom : ai::Side::Top;
        if (!board || !ai::WithinLimits(board->sim.TakeSnapshot(), side, *plan_)) {
          // A player could not play it either: think again with the next draw.
          eng::Log::Warn("ComputerPlayer: the search's shot is outside the player's limits; searching again");
          phase_ = Phase::Waiting;
          break;
        }
      }
      fromX_ = mover_->transform().position().x;
      phase_ = Phase::Sliding;
      phaseTime_ = 0;
      break;
    case Phase::Sliding: {
      const float t = std::min(1.f, phaseTime_ / kSlideSeconds);
      mover_->SlideTo(fromX_ + (plan_->x - fromX_) * Ease(t));
      if (t >= 1) {
        mover_->EndSlide();
        phase_ = Phase::Pulling;
        phaseTime_ = 0;
      }
      break;
    }
    case Phase::Pulling: {
      const float t = std::min(1.f, phaseTime_ / kPullSeconds);
      striker_->DriveAim(Finger(plan_->pull * Ease(t)));
      if (t >= 1) {
        phase_ = Phase::Holding;
        phaseTime_ = 0;
      }
      break;
    }
    case Phase::Holding:
      if (phaseTime_ < kHoldSeconds) break;
      if (striker_->DriveRelease()) {
        ++releases_;
      } else {
        eng::Log::Warn("ComputerPlayer: the release did not shoot; searching again");
      }
      phase_ = Phase::Waiting;
      plan_.reset();
      break;
  }
}

}  // namespace kel
