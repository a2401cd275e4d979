#pragma once
#include <cstdint>
#include <future>
#include <optional>

#include "ai/ShotSearch.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "shell/LevelManager.h"

namespace kel {

class OfflineGameManager;
class OfflineStriker;
class OfflineStrikerAnimator;
class StrikerMover;

// What one run adds to the menu's choice of a match against the computer (the command line's
// --computers): the computer may take Player 1's seat as well, and a headless run waits on the
// search where a window would poll it, so that the same seed replays frame for frame.
class ComputerSeats : public eng::Subsystem {
 public:
  std::optional<ComputerLevel> bottom;  // Player 1 is a computer too, at this level
  bool waitForAnswer = false;
};

// The search's settings for a level the game offers.
ai::SearchLevel SearchLevelOf(ComputerLevel level);

// The computer's hands on one side of the same-device match. When its turn has come and the board
// is at rest it asks the shot search (on a worker thread) for a shot, then plays it as a player
// would: a pause, the handle slid to the chosen x, the striker pressed and pulled back to the
// chosen power (marker and dots show), a beat held, and the release. Everything goes through the
// slider's drag step and the striker's aim and release, so it can do nothing a finger cannot.
class ComputerPlayer : public eng::Component {
 public:
  static constexpr float kThinkSeconds = 0.6f;  // from the board's rest to the first move
  static constexpr float kSlideSeconds = 0.6f;
  static constexpr float kPullSeconds = 0.8f;
  static constexpr float kHoldSeconds = 0.4f;

  enum class Phase { Waiting, Thinking, Sliding, Pulling, Holding };

  // Takes the side (bottom: Player 1) of `match` at `level`: its striker is driven from now on.
  void Seat(OfflineGameManager* match, bool bottom, ComputerLevel level);

  bool bottom() const { return bottom_; }
  ComputerLevel level() const { return level_; }
  Phase phase() const { return phase_; }
  // The shot being played (after the search has answered this turn).
  const std::optional<ai::AiShot>& plan() const { return plan_; }
  // Turns whose shot was searched, and shots released.
  int searches() const { return searches_; }
  int releases() const { return releases_; }

  void Update() override;
  void OnDestroy() override;

 private:
  bool TurnReady() const;
  void StartSearch();
  bool TakeAnswer();
  void Abandon();
  eng::Vec2 Finger(float pull) const;

  eng::Ref<OfflineGameManager> match_;
  eng::Ref<StrikerMover> mover_;
  eng::Ref<OfflineStriker> striker_;
  eng::Ref<OfflineStrikerAnimator> animator_;
  bool bottom_ = false;
  ComputerLevel level_ = COMPUTER_MEDIUM;

  Phase phase_ = Phase::Waiting;
  float phaseTime_ = 0;
  float fromX_ = 0;
  std::optional<ai::AiShot> plan_;
  std::future<ai::SearchResult> answer_;
  int searches_ = 0;
  int releases_ = 0;
};

}  // namespace kel
