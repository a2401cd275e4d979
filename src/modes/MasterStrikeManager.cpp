/*
 * Runs one round of the strike challenge. Start lays out the pieces and allots a strike for each
 * one placed, Update shows the countdown while the wait lasts, and PlayFree stamps the time and
 * opens play. After each strike the animator calls AllPucksStopped, SetPlayerReward,
 * FinishedChance and IsMasterStrikeOver in that order; the last may show the reward, so the amount
 * and the strike count must be settled by then. CollectReward adds the reward to the stored
 * balance.
 */
#include "modes/MasterStrikeManager.h"

#include <string>

#include "match/PieceTemplate.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/StrikerMover.h"
#include "modes/ChallengeClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "mechanics/BoardView.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/BackKey.h"
#include "shell/LevelManager.h"

namespace kel {

MasterStrikeManager* MasterStrikeManager::Instance = nullptr;

namespace {

// Balances taken when the store has no value yet, so a first reward adds to 5000 coins or 15 gems
// and not to zero.
constexpr int kDefaultCoins = 5000;
constexpr int kDefaultGems = 15;

// These helpers pass over an unset reference, so a scene may leave out a panel or a text; Shown
// counts a missing panel as hidden.
void Show(const eng::Ref<eng::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

bool Shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeSelf(); }

void SetText(const eng::Ref<eng::Text>& t, const std::string& s) {
  if (t) t->text = s;
}

// The amounts paid, from the match setup object (its own defaults when it is missing).
struct Amounts {
  int maxCoins = 7500, maxGems = 10, minCoins = 500;
};
Amounts PaidAmounts() {
  Amounts a;
  if (const LevelManager* level = LevelManager::instance) {
    a.maxCoins = level->initialMaxCoins;
    a.maxGems = level->initilaMaxGems;
    a.minCoins = level->initialMinCoins;
  }
  return a;
}

}  // namespace

// Published on waking so that the striker parts find their host when they start.
void MasterStrikeManager::Awake() {
  Instance = this;
  if (BoardView* board = BoardView::Of(engine())) board->SetHost(this, this);
}

void MasterStrikeManager::OnDestroy() {
  // Cleared only while it still points here, so a manager that woke later keeps its registration.
  if (Instance == this) Instance = nullptr;
  if (BoardView* board = BoardView::Of(engine())) board->ClearHost(this);
}

void MasterStrikeManager::Start() {
  reward = Reward{};
  // Read once per scene. AllowContinuePlay stores a new stamp but leaves lasttime alone, so the
  // new wait counts from the next start of the scene.
  lasttime = challenge_clock::StoredStartTicks();
  if (playerStriker) {
    ballRB.reset(playerStriker->GetComponent<BoardBody>());
    striker.reset(playerStriker->GetComponent<OfflineStriker>());
  }
  setStrikerSprites();
  PlacePucks();
  goaled = 0;
  // Must follow PlacePucks and come before HelpText, which prints it. Two pieces placed give two
  // strikes.
  chance = PiecesPlaced();
  if (striker) striker->canStrike = false;
  SetText(helpMessage, HelpText());
  if (isMasterStrikeReady()) {
    Show(timerPanel, false);
    Show(helpPanel, true);
    SetInitialRewards();
  }
}

void MasterStrikeManager::setStrikerSprites() {
  if (strikerMoverDown) downStrikerMover.reset(strikerMoverDown->GetComponent<StrikerMover>());
  const int index = eng::Prefs::GetInt(keys::STRIKER, 0);
  if (downStrikerMover) downStrikerMover->SetStriker(playerStriker.get(), index);
  const LevelManager* level = LevelManager::instance;
  if (!level || level->strikers.empty()) return;
  // The index comes from the store: anything outside the designs shows design 0.
  const int count = static_cast<int>(level->strikers.size());
  const auto& design = level->strikers[static_cast<size_t>(index >= 0 && index < count ? index : 0)];
  if (playerStriker)
    if (auto* sprite = playerStriker->GetComponent<eng::SpriteRenderer>()) sprite->sprite = design;
  for (auto& indicator : chanceSprites)
    if (indicator) indicator->sprite = design;
}

// Each list yields at most one piece. A list without spots or a failed copy is skipped, which
// lowers the number of strikes as well.
void MasterStrikeManager::PlacePucks() {
  pucks.clear();
  for (const std::vector<eng::Vec3>* spots : {&firstPucks, &secondPucks, &thirdPucks}) {
    if (spots->empty()) continue;
    const int pick = engine().random().Range(0, static_cast<int>(spots->size()));
    eng::GameObject* piece = CopyTemplate(puck.get(), (*spots)[static_cast<size_t>(pick)]);
    if (!piece) continue;
    // Numbered by the pieces already placed, so the aliases run from 0 without gaps even when a
    // list was skipped.
    piece->aliases.push_back("pucks (" + std::to_string(pucks.size()) + ")");
    pucks.emplace_back(piece->GetComponent<BoardBody>());
  }
}

std::string MasterStrikeManager::HelpText() const {
  return "Plot all coins using " + std::to_string(chance) + " strike";
}

void MasterStrikeManager::SetInitialRewards() {
  const Amounts a = PaidAmounts();
  for (const auto* t : {&initialMaxCoinsText, &overFlowMaxCoinsText}) SetText(*t, std::to_string(a.maxCoins));
  for (const auto* t : {&initialMaxGemText, &overFlowMaxGemText}) SetText(*t, std::to_string(a.maxGems));
  for (const auto* t : {&initialMinCoinsText, &overFlowMinCoinsText}) SetText(*t, std::to_string(a.minCoins));
}

// ---- Readiness and the countdown ----

int64_t MasterStrikeManager::RemainingMiliSeconds() const {
  return challenge_clock::RemainingMs(eng::LocalClock::NowTicks(), lasttime, waitMiliSeconds);
}

// More than a query: if the countdown is on screen when the wait ends, it swaps in the help panel.
// The timer panel is hidden by then, so later calls leave the panels alone.
bool MasterStrikeManager::isMasterStrikeReady() {
  if (!challenge_clock::IsReady(RemainingMiliSeconds())) return false;
  if (Shown(timerPanel)) {
    Show(timerPanel, false);
    showHelpPanel();
  }
  return true;
}

void MasterStrikeManager::Update() {
  QuitDialogOnBackKey(
      quitPanel.get(), [this] { OnQuitClicked(); }, [this] { OnCancelQuitClicked(); });
  // The flag is tested first: once play is pressed, isMasterStrikeReady is no longer called from
  // here and the panels stay as PlayFree set them.
  if (!showHelpTimerPanel || isMasterStrikeReady()) return;
  if (!Shown(timerPanel)) {
    Show(timerPanel, true);
    Show(helpPanel, false);
  }
  showTimer();
}

void MasterStrikeManager::showTimer() {
  SetText(timer, challenge_clock::CountdownText(RemainingMiliSeconds()));
}

void MasterStrikeManager::showHelpPanel() {
  Show(helpPanel, true);
  SetText(helpMessage, HelpText());
  SetText(maxCoinsText, std::to_string(maxCoins));
  SetText(maxGemText, std::to_string(maxGems));
  SetText(minCoinsText, std::to_string(minCoins));
}

// ---- Play ----

void MasterStrikeManager::PlayFree() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AllowContinuePlay();
  Show(helpPanel, false);
  Show(overflowInfoPanel, true);
}

void MasterStrikeManager::AllowContinuePlay() {
  // A striker left lying on a piece stays blocked until it is slid off.
  if (striker) striker->canStrike = striker->overlappedPucks() == 0;
  // The wait of 86,400,000 ms, 24 hours, runs from this press, so leaving in the middle of a round
  // still uses up the day.
  eng::Prefs::SetString(KEY_TIME, eng::ToTicksText(eng::LocalClock::NowTicks()));
  showHelpTimerPanel = false;
  // With no piece placed there is no strike to take, and play does not open.
  isPlaying = chance > 0;
}

bool MasterStrikeManager::PiecesAtRest() const {
  // An empty reference is passed over, so a piece that is gone cannot hold up the end of a strike.
  for (const auto& body : pucks)
    if (body && body->velocity().Length() > 0) return false;
  return true;
}

// Changes state as it answers: while a piece or the striker's body (ballRB) moves, the slider is
// locked; once all rest, the handle is sent to the centre and the slider unlocked. StopTest asks
// only while a strike is under way.
bool MasterStrikeManager::AllPucksStopped() {
  if (!PiecesAtRest() || (ballRB && ballRB->velocity().Length() > 0)) {
    canMoveStriker = false;
    return false;
  }
  if (downStrikerMover) downStrikerMover->AnimateStrikerHandlerToCenter();
  canMoveStriker = true;
  return true;
}

void MasterStrikeManager::GoaledPuck(eng::GameObject* piece) {
  if (!piece) return;
  // Counted at once, though the object lives on for kGoaledPuckLife. Its entry stays in pucks, so
  // PiecesPlaced keeps the starting number that goaled is compared with.
  ++goaled;
  engine().Destroy(piece, kGoaledPuckLife);
}

// Works from the round's total after every strike and overwrites the earlier result, so rewards do
// not add up. With the default amounts, one piece gives 500 coins, two give 10 gems and three give
// 7500 coins; none leaves the reward at NONE.
void MasterStrikeManager::SetPlayerReward() {
  const Amounts a = PaidAmounts();
  if (goaled >= 3)
    reward = {COINS, a.maxCoins};
  else if (goaled == 2)
    reward = {GEMS, a.maxGems};
  else if (goaled == 1)
    reward = {COINS, a.minCoins};
}

void MasterStrikeManager::FinishedChance() {
  // Lowered before it serves as an index: the first of three strikes gives 2, the third indicator.
  --chance;
  // Used up from the last indicator to the first.
  if (chance >= 0 && chance < static_cast<int>(chanceSprites.size()))
    if (auto& indicator = chanceSprites[static_cast<size_t>(chance)]) indicator->color = chanceUnAvaibale;
  eng::Prefs::SetInt(keys::CHANCE, chance);
}

void MasterStrikeManager::IsMasterStrikeOver() {
  // All pieces in ends the round early: with three placed and one strike left, goaled 3 stops here
  // while goaled 2 plays on.
  if (chance > 0 && goaled != PiecesPlaced()) return;
  isPlaying = false;
  if (striker) striker->canStrike = false;
  Show(overflowInfoPanel, false);
  ShowUserRewards();
}

void MasterStrikeManager::ShowUserRewards() {
  if (goaled == 0 || reward.amount == 0 || isShownRewarded) return;
  // Keeps the panel from opening twice and also unlocks CollectReward, which pays nothing until a
  // reward has been shown.
  isShownRewarded = true;
  SetText(rewardMessage,
          "You have earned " + std::to_string(reward.amount) + (reward.type == GEMS ? " gems" : " coins"));
  AudioManager::Play(goaled == 3 ? AudioManager::GAME_OVER : AudioManager::PLAY_WIN);
  Show(rewardedPanel, true);
}

// ---- Buttons ----

void MasterStrikeManager::CollectReward() {
  Show(rewardedPanel, false);
  // One challenge pays once, however often the button is reached.
  if (!isShownRewarded || isRewardCollected) return;
  isRewardCollected = true;
  AudioManager::Play(AudioManager::PLAY_COIN_COLLECT);
  if (reward.type == GEMS)
    eng::Prefs::SetInt(keys::GEMS, AddClamped(eng::Prefs::GetInt(keys::GEMS, kDefaultGems), reward.amount));
  else if (reward.type == COINS)
    eng::Prefs::SetInt(keys::COINS,
                       AddClamped(eng::Prefs::GetInt(keys::COINS, kDefaultCoins), reward.amount));
  if (LeaderBoardManager* board = LeaderBoardManager::instance) board->UpdatePlayerDetails();
}

void MasterStrikeManager::GoToHome() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  engine().LoadScene("menu");
}

void MasterStrikeManager::OnQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, true);
}

void MasterStrikeManager::OnCancelQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, false);
}

// The reload builds a new manager that reads the stamp this round stored, so a wait still running
// brings up the countdown.
void MasterStrikeManager::PlayAgain() { engine().LoadScene(engine().sceneName()); }

}  // namespace kel
