/*
 * Drives a two-sided match on one device, from laying out the pieces to the game-over cards. Start
 * prepares the board and opens the first turn; from then on the striker parts call in through the
 * StrikerTurnHost methods: they lower the turn flag, report caught pieces, and ask for a
 * judgement. RoundComplete turns the match state into facts for the shot rules and carries out the
 * actions they return, which continue the turn, pass it or end the match. Update can force the
 * same judgement when the clock runs out. Whose turn it is hangs on playingPlayer alone, so steps
 * meant for the side that just shot must run before that pointer moves.
 */
#include "match/OfflineGameManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/ComputerPlayer.h"
#include "match/MatchScreen.h"
#include "match/PieceTemplate.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/PuckAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/TouchTarget.h"
#include "platform/anim/Animator.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/ComputerRecord.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/BackKey.h"
#include "shell/GameOverAnimator.h"
#include "shell/LevelManager.h"
#include "shell/ShareManager.h"

namespace kel {

OfflineGameManager* OfflineGameManager::Instance = nullptr;

namespace {
// Stands in for the turn length when the scene has no LevelManager.
constexpr float kDefaultTurnTime = 60;
// The key a delayed pass is scheduled and cancelled under: Invoke and both CancelInvoke calls must
// use the same one, or a cancelled pass would still run.
const char* kPassCall = "NextPlayerTurn";
constexpr float kComputerNameSize = 32;
}  // namespace

// Published on waking so that the striker parts find their host when they start.
void OfflineGameManager::Awake() {
  Instance = this;
  if (BoardView* board = BoardView::Of(engine())) board->SetHost(this, this);
}

void OfflineGameManager::OnDestroy() {
  // Cleared only if it still points here, so a manager that woke later keeps its own registration.
  if (Instance == this) Instance = nullptr;
  if (BoardView* board = BoardView::Of(engine())) board->ClearHost(this);
}

// The order matters: the slider movers are cached before the strikers are handed to them, and the
// computers are seated before BeginGame, which asks SideComputer for names, pictures and touch
// targets.
void OfflineGameManager::Start() {
  if (strikerMoverDown) downStrikerMover.reset(strikerMoverDown->GetComponent<StrikerMover>());
  if (strikerMoverUp) upStrikerMover.reset(strikerMoverUp->GetComponent<StrikerMover>());
  // One entry is set aside for the queen and the rest split between the two colours: 19 entries
  // give (19 - 1) / 2 = 9. The cast comes before the subtraction because an unsigned size of 0
  // would wrap; as an int, an empty layout gives -1 / 2 = 0.
  winscore = (static_cast<int>(puckPositions.size()) - 1) / 2;
  if (puckPositions.empty()) eng::Log::Warn("OfflineGameManager: the start layout is empty");
  goaledColors.clear();
  InstantiatePucks();
  InstantiateOpponetStriker();
  SeatComputers();
  BeginGame(0);
  PlayerTurn();
  AudioManager::Play(AudioManager::PLAY_PLAYER_TURN);
}

// The start position comes from the template itself: a copy is placed where its template stands.
// An entry without a template is logged and skipped, and the rest are still laid out.
void OfflineGameManager::InstantiatePucks() {
  for (const CarromCoin& coin : puckPositions) {
    const eng::GameObject* tmpl = coin.pieceTemplate.get();
    if (!tmpl) {
      eng::Log::Error("OfflineGameManager: a start layout entry has no piece template");
      continue;
    }
    Register(CopyTemplate(tmpl, tmpl->transform.position()));
  }
}

// Dresses both strikers, not just the opponent's, in the one design stored on this device, and
// gives each slider mover the striker it moves.
void OfflineGameManager::InstantiateOpponetStriker() {
  int index = eng::Prefs::GetInt(keys::STRIKER, 0);
  const LevelManager* settings = LevelManager::instance;
  const int designs = settings ? static_cast<int>(settings->strikers.size()) : 0;
  // A stored index is outside input: anything not in the list shows the first design.
  if (index < 0 || index >= designs) index = 0;
  for (bool bottom : {true, false}) {
    eng::GameObject* striker = SideStriker(bottom);
    if (!striker) continue;
    // With no designs to choose from, the strikers keep the sprite the scene gave them, and the
    // mover is still told index 0.
    if (designs > 0)
      if (auto* sprite = striker->GetComponent<eng::SpriteRenderer>())
        sprite->sprite = settings->strikers[static_cast<size_t>(index)];
    if (auto* body = striker->GetComponent<BoardBody>()) body->SetInPlay(true);
    StrikerMover* mover = bottom ? downStrikerMover.get() : upStrikerMover.get();
    if (mover) mover->SetStriker(striker, index);
  }
}

// COMPUTER_MODE: the computer takes Player 2's seat, and Player 1's as well when the run seats it
// there (two computers, for headless matches).
void OfflineGameManager::SeatComputers() {
  const LevelManager* settings = LevelManager::instance;
  if (!settings || settings->gameMode != COMPUTER_MODE) return;
  // Creates the computer as a child of this object and files it under its side. From then on
  // SideComputer returns it, which is how the other methods tell a computer's side from a
  // person's.
  auto seat = [this](bool bottom, ComputerLevel level) {
    eng::GameObject* o = engine().CreateObject(bottom ? "bottomComputer" : "topComputer", gameObject());
    auto* computer = o->AddComponent<ComputerPlayer>();
    computer->Seat(this, bottom, level);
    (bottom ? bottomComputer : topComputer).reset(computer);
  };
  // The bottom seat is taken only when the engine holds a ComputerSeats entry with a level for it;
  // the top computer takes its level from the settings instead.
  if (const ComputerSeats* seats = engine().Get<ComputerSeats>(); seats && seats->bottom)
    seat(true, *seats->bottom);
  seat(false, settings->computerLevel);
}

// Null means a person plays that side; callers use the result as that test.
ComputerPlayer* OfflineGameManager::SideComputer(bool bottom) const {
  return bottom ? bottomComputer.get() : topComputer.get();
}

std::string OfflineGameManager::SideName(bool bottom) const {
  if (const ComputerPlayer* computer = SideComputer(bottom)) return ComputerPlayerName(computer->level());
  return bottom ? "Player 1" : "Player 2";
}

// A computer's side shows its name and its own picture in the corner and on the game-over card.
void OfflineGameManager::ShowSide(bool bottom) {
  const std::string name = SideName(bottom);
  if (eng::Text* label = bottom ? playerNameView.get() : opponentNameView.get()) label->text = name;
  if (eng::Text* card = bottom ? playerCardName.get() : opponentCardName.get()) card->text = name;
  // A person's side stops here and keeps the font size and pictures set in the scene. For a
  // computer the size is only ever lowered: 40 becomes 32, while 24 stays 24.
  if (!SideComputer(bottom)) return;
  // A smaller size keeps "Computer (Medium)" clear of the score beneath it.
  if (eng::Text* label = bottom ? playerNameView.get() : opponentNameView.get())
    label->fontSize = std::min(label->fontSize, kComputerNameSize);
  for (eng::Image* picture : {bottom ? playerAvatar.get() : opponentAvatar.get(),
                              bottom ? playerCardPicture.get() : opponentCardPicture.get()})
    if (picture) picture->sprite = ComputerAvatar();
}

// Any value other than 1 lets Player 1 open. Both players are overwritten in place, which resets
// their scores and queen flags.
void OfflineGameManager::BeginGame(int firstPlayer) {
  player = OfflinePlayer(PuckColor::WHITE);
  opponentPlayer = OfflinePlayer(PuckColor::BLACK);
  // Points at one of this object's own two members. Sides are told apart by comparing addresses,
  // so a copy of a player must not be put here.
  playingPlayer = firstPlayer == 1 ? &opponentPlayer : &player;
  // Must follow the line above, since bottomOnTurn reads playingPlayer.
  currentLoader = bottomOnTurn() ? playerLoader : opponentLoader;
  if (playerCoin) {
    playerCoin->sprite = whiteCoin;
    playerCoin->SetEnabled(true);
    playerCoin->gameObject()->SetActive(true);
  }
  if (opponentCoin) {
    opponentCoin->sprite = blackCoin;
    opponentCoin->SetEnabled(true);
    opponentCoin->gameObject()->SetActive(true);
  }
  if (movementPadBottom) movementPadBottom->SetActive(true);
  ShowSide(true);
  ShowSide(false);
  // The waiting side can neither slide nor aim until its turn comes.
  SetHandleLit(!bottomOnTurn(), false);
  SetStrikerTouchable(!bottomOnTurn(), false);
}

// ---- Turns ----

void OfflineGameManager::PlayerTurn() {
  // The pass is done, so SetPlayerTurn may accept the flag again. The flag itself is not raised
  // here; that is left to a SetPlayerTurn(true) call.
  turnPassPending_ = false;
  EnableStrikerHandler();
  SetStrikerTouchable(bottomOnTurn(), true);
  if (OfflineStrikerAnimator* anim = SideAnimator(bottomOnTurn())) anim->MoveStrikerIn();
  AudioManager::Play(AudioManager::PLAY_PLAYER_TURN);
  RoundBegin();
}

// Restarts the clock for a new turn and also for a further shot by the same side; clearing
// timerStopped undoes the stop made when the last shot was released.
void OfflineGameManager::RoundBegin() {
  timesUp = false;
  timerStopped = false;
  // Rounded down to a whole second, so a turn can start with part of a second already used: at
  // 12.7 the start is 12, and with a 60 second turn the ring begins near 0.988.
  startTime = std::floor(static_cast<float>(eng::Time::time()));
}

void OfflineGameManager::Update() {
  // Handled before the timer's early returns, so the back key still works while a shot is running
  // and after the match has ended.
  QuitDialogOnBackKey(
      quitPanel.get(), [this] { OnQuitClicked(); }, [this] { OnCancelQuitClicked(); });
  if (timerStopped) return;
  const float turnTime = LevelManager::instance ? LevelManager::instance->turnTime : kDefaultTurnTime;
  // The share of the turn left: a start of 12, a clock of 42 and a 60 second turn give 1 - 30 / 60
  // = 0.5. It drops below 0 once more than the full turn has passed. The absolute value keeps it
  // from exceeding 1 if the fixed clock lags behind the start.
  fillAmount = 1 - std::fabs(startTime - static_cast<float>(eng::Time::fixedTime())) / turnTime;
  // A missing ring disables the time-out as well as the drawing. GameOver relies on this: it
  // empties currentLoader, and the clock has no further effect.
  if (timesUp || !currentLoader) return;
  if (fillAmount < 0) {
    // The computer never runs out of time: its ring stands where it got to.
    if (isGameOver || SideComputer(bottomOnTurn())) return;
    // Set before RoundComplete, which may open the next turn at once and have RoundBegin clear it;
    // set afterwards, it would stop the new turn's clock. While a pass is delayed, it keeps later
    // frames from judging the turn again.
    timesUp = true;
    // The turn is judged now: its striker must not be shot as well.
    isPlayerTurn = false;
    RoundComplete(0.f);
    // The ring may by now belong to the other side or be gone, so the old negative fill must not
    // be written to it.
    return;
  }
  currentLoader->fillAmount = fillAmount;
}

// Lowering the flag is accepted at any time, but raising it is refused after the end of the match
// and while a judged turn waits to pass.
void OfflineGameManager::SetPlayerTurn(bool on) {
  if (!on) {
    isPlayerTurn = false;
    timerStopped = true;  // the shot is away: no time-out can judge it a second time
    return;
  }
  if (isGameOver || turnPassPending_) return;
  isPlayerTurn = true;
}

// Pieces that are gone or have no body count as resting, and so does an empty list. The strikers
// are not in the list, so their movement is not covered. The test is for a speed of exactly zero,
// with no tolerance.
bool OfflineGameManager::PiecesAtRest() const {
  return std::all_of(pucks.begin(), pucks.end(), [](const std::unique_ptr<Puck>& p) {
    return !p->present() || !p->body || p->body->velocity().Length() <= 0;
  });
}

// Closes the turn of the side that shot and opens the other's. The handle, striker and slider
// steps before the swap look up the side on turn, so moving the swap up would make them act on the
// wrong side.
void OfflineGameManager::NextPlayerTurn() {
  // Drops a pass still scheduled, so a direct call does not lead to a second one later.
  CancelInvoke(kPassCall);
  if (isGameOver) return;
  const bool bottom = bottomOnTurn();
  DisableStrikerHandler();
  SetStrikerTouchable(bottom, false);
  if (OfflineStrikerAnimator* anim = SideAnimator(bottom)) anim->MoveStrikerOut();
  MoveStrikerHandlerToCenter();
  playingPlayer = &otherPlayer();
  PlayerTurn();
  UpdateLoader();
}

// On entry currentLoader is still the ring of the side that just finished: it is refilled, then
// the ring of the side now on turn takes its place. Call it after playingPlayer has changed.
void OfflineGameManager::UpdateLoader() {
  if (!currentLoader) return;
  currentLoader->fillAmount = 1;
  currentLoader = bottomOnTurn() ? playerLoader : opponentLoader;
}

void OfflineGameManager::EnableStrikerHandler() { SetHandleLit(bottomOnTurn(), true); }
void OfflineGameManager::DisableStrikerHandler() { SetHandleLit(bottomOnTurn(), false); }

void OfflineGameManager::SetHandleLit(bool bottom, bool lit) {
  eng::GameObject* handle = SideHandle(bottom);
  LightSlider(handle, bottom ? strikerStripDownRender.get() : strikerStripUpRender.get(), lit, enabledColor,
              disabledColor);
  // The computer's handle is lit on its turn but answers no finger.
  if (handle && SideComputer(bottom))
    if (auto* touch = handle->GetComponent<TouchTarget>()) touch->SetEnabled(false);
}

// The waiting striker's touch target is switched off, or a press on it would shoot out of turn.
void OfflineGameManager::SetStrikerTouchable(bool bottom, bool on) {
  if (eng::GameObject* striker = SideStriker(bottom))
    if (eng::GameObject* target = striker->GetChild(0)) target->SetActive(on && !SideComputer(bottom));
}

void OfflineGameManager::MoveStrikerHandlerToCenter() {
  StrikerMover* mover = bottomOnTurn() ? downStrikerMover.get() : upStrikerMover.get();
  if (mover) mover->AnimateStrikerHandlerToCenter();
}

eng::GameObject* OfflineGameManager::SideStriker(bool bottom) const {
  return bottom ? playerStriker.get() : opponentStriker.get();
}

OfflineStrikerAnimator* OfflineGameManager::SideAnimator(bool bottom) const {
  eng::GameObject* striker = SideStriker(bottom);
  return striker ? striker->GetComponent<OfflineStrikerAnimator>() : nullptr;
}

eng::GameObject* OfflineGameManager::SideHandle(bool bottom) const {
  return bottom ? strikerMoverDown.get() : strikerMoverUp.get();
}

// ---- The shot ----

void OfflineGameManager::GoaledColor(GoaledPuck goaled) { goaledColors.push_back(std::move(goaled)); }

// Takes a snapshot for the rules without changing anything. The score and queen flag are passed
// relative to the shooter, as striker and other, not by seat.
rules::ShotInput OfflineGameManager::ShotFacts(float delay) const {
  rules::ShotInput in;
  for (const GoaledPuck& g : goaledColors) in.shot.push_back(g.color);
  for (const auto& p : pucks)
    if (p->present()) in.onBoard.Add(p->puckcolor->suit);
  const OfflinePlayer& other = playingPlayer == &player ? opponentPlayer : player;
  in.striker = {playingPlayer->color, playingPlayer->score, playingPlayer->playerPutQueen};
  in.other = {other.color, other.score, other.playerPutQueen};
  in.queenAcquired = queenAcquired;
  in.winscore = winscore;
  // True when Player 1 shoots and false when Player 2 does, so this one fact depends on the seat.
  in.strikerTestedFirst = playingPlayer == &player;
  in.passDelay = delay;
  return in;
}

// Judges the shot without carrying out any action, but does overwrite the foul label.
Foul OfflineGameManager::IsFoul() {
  std::string detail;
  Foul foul = rules::IsFoul(ShotFacts(rules::kPassDelay), &detail);
  if (foulDetail) foulDetail->text = detail;
  return foul;
}

bool OfflineGameManager::IsQueenGoaled() const {
  return std::any_of(goaledColors.begin(), goaledColors.end(),
                     [](const GoaledPuck& g) { return g.color == PuckColor::RED; });
}

bool OfflineGameManager::IsQueenPresent() const { return ShotFacts(0).onBoard.red > 0; }

// More than a query: when there is a winner, it also ends the match. An index of 0 stands for
// Player 1.
bool OfflineGameManager::IsGameOver() {
  std::optional<int> w = rules::Winner(player.score, opponentPlayer.score, winscore);
  if (!w) return false;
  GameOver(*w == 0 ? player : opponentPlayer);
  return true;
}

// Judges the finished shot once, then carries out the verdict's actions strictly in the order
// given. The facts are gathered before any action changes a score or removes a piece.
void OfflineGameManager::RoundComplete(float delay) {
  if (isGameOver) return;
  const rules::Verdict v = rules::JudgeShot(ShotFacts(delay));
  if (foulDetail) foulDetail->text = v.foulDetail;
  // Logged before the actions run, since an immediate pass would make the other side the one on
  // turn.
  LogComputerShot(v);
  // The pieces of the record are looked up before any step removes one.
  const std::vector<GoaledPuck> shot = goaledColors;
  // The loop reads the copy because the ClearShot step empties goaledColors while later actions
  // may still follow.
  for (const rules::Action& a : v.actions) {
    // An index outside the record gives a null piece, which DestroyPuck and ReturnToCentre accept.
    eng::GameObject* piece = a.index >= 0 && a.index < static_cast<int>(shot.size())
                                 ? shot[static_cast<size_t>(a.index)].piece.get()
                                 : nullptr;
    switch (a.step) {
      case rules::Step::ShowFoul:
        ShowFoulMessage();
        break;
      case rules::Step::RespawnQueen:
        RespawnQueen();
        break;
      case rules::Step::ReturnPiece:
        ReturnToCentre(piece);
        break;
      case rules::Step::CreditStriker:
        // The action carries the new total, not an increment, so it is assigned; adding it would
        // count earlier points twice.
        playingPlayer->score = a.score;
        PlayerScoredPoint(*playingPlayer);
        DestroyPuck(piece);
        break;
      case rules::Step::CreditOther:
        otherPlayer().score = a.score;
        OpponentScoredPoint(otherPlayer());
        DestroyPuck(piece);
        break;
      case rules::Step::PocketQueen:
        // Marks a queen pocketed but not yet covered. CoverQueen or a respawn takes the mark away.
        playingPlayer->playerPutQueen = true;
        DestroyPuck(piece);
        break;
      case rules::Step::Penalty:
        // The shooter pays with a piece of their own colour: a fresh copy goes back on the board
        // and is counted there again.
        ReturnFromHandle(playingPlayer->color == PuckColor::WHITE ? whitePuck.get() : blackPuck.get());
        playingPlayer->score = a.score;
        PlayerLostPoint(*playingPlayer);
        break;
      case rules::Step::CentreHandle:
        MoveStrikerHandlerToCenter();
        break;
      case rules::Step::CoverQueen:
        playingPlayer->playerPutQueen = false;
        break;
      case rules::Step::ContinueTurn:
        // The same side shoots again with a fresh clock; neither playingPlayer nor the ring
        // changes hands.
        RoundBegin();
        if (OfflineStrikerAnimator* anim = SideAnimator(bottomOnTurn())) anim->MoveBackStriker();
        break;
      case rules::Step::QueenAcquired:
        QueenAcquired();
        break;
      case rules::Step::PassTurn:
        // Both flags are set before the pass, so the striker parts cannot reopen the turn during
        // the delay.
        turnPassPending_ = true;
        isPlayerTurn = false;
        // Without a delay the turn changes inside this loop, and any action after it finds the
        // next player in playingPlayer. Actions meant for the shooter have to come earlier in the
        // verdict.
        if (a.delay <= 0)
          NextPlayerTurn();
        else
          Invoke(kPassCall, a.delay, [this] { NextPlayerTurn(); });
        break;
      case rules::Step::ClearShot:
        goaledColors.clear();
        break;
      case rules::Step::GameOver:
        GameOver(a.strikerWins ? *playingPlayer : otherPlayer());
        break;
    }
  }
}

// One line per judged computer shot (read by the strength benchmark): its own pieces pocketed, the
// queen when she is pocketed for it; a foul counts none.
void OfflineGameManager::LogComputerShot(const rules::Verdict& v) const {
  const ComputerPlayer* computer = SideComputer(bottomOnTurn());
  if (!computer) return;
  // Two credited pieces and a pocketed queen make 3; pieces credited to the other side are left
  // out.
  int own = 0;
  if (!v.foul.isFoul)
    for (const rules::Action& a : v.actions)
      if (a.step == rules::Step::CreditStriker || a.step == rules::Step::PocketQueen) ++own;
  eng::Log::Info("computer shot: Player ", bottomOnTurn() ? 1 : 2, " (", ComputerLevelName(computer->level()),
                 ") pocketed ", own, " own");
}

void OfflineGameManager::ShowFoulMessage() {
  AudioManager::Play(AudioManager::PLAY_FOUL);
  if (foulAnimator) foulAnimator->SetTrigger("foul");
}

// Puts a piece on the list that PiecesAtRest and ShotFacts read. A piece without a PuckColor is
// still returned and stays in the scene, but is not counted. Null passes straight through.
eng::GameObject* OfflineGameManager::Register(eng::GameObject* piece) {
  if (!piece) return nullptr;
  auto* colour = piece->GetComponent<PuckColor>();
  if (!colour) {
    eng::Log::Error("OfflineGameManager: piece '", piece->name, "' has no PuckColor");
    return piece;
  }
  pucks.push_back(std::make_unique<Puck>(piece->GetComponent<BoardBody>(), colour));
  return piece;
}

// Uses the best means the piece has: a glide if it has an animator, else a jump through its body,
// else a plain move of the transform. The body is unfrozen first so that it can take part in play
// again.
void OfflineGameManager::ReturnToCentre(eng::GameObject* piece) {
  if (!piece) return;
  if (auto* anim = piece->GetComponent<PuckAnimator>()) {
    anim->AnimatePuck({0, 0, 0});
    return;
  }
  if (auto* body = piece->GetComponent<BoardBody>()) {
    body->SetFrozen(false);
    body->SetPosition({0, 0, 0});
    return;
  }
  piece->transform.SetPosition({0, 0, 0});
}

// Starts at the slider handle of the side on turn, or at the origin if that side has no handle.
eng::GameObject* OfflineGameManager::ReturnFromHandle(const eng::GameObject* tmpl) {
  const eng::GameObject* handle = SideHandle(bottomOnTurn());
  const eng::Vec3 at = handle ? handle->transform.position() : eng::Vec3{};
  eng::GameObject* piece = Register(CopyTemplate(tmpl, at));
  ReturnToCentre(piece);
  return piece;
}

// The pocketed queen was destroyed, so a new one is made from the template. What queenPuck holds
// is the display copy at the badge; it is removed here, and without one no notice is shown.
void OfflineGameManager::RespawnQueen() {
  playingPlayer->playerPutQueen = false;
  ReturnFromHandle(redPuck.get());
  if (!queenPuck) return;
  SideQueenNotice(bottomOnTurn(), rules::kRedNotRecovered);
  engine().Destroy(queenPuck.get());
  queenPuck.reset();
}

void OfflineGameManager::QueenAcquired() {
  // Set before the check below, so the rules learn of it even when there is no display copy to
  // recolour.
  queenAcquired = true;
  if (!queenPuck) return;
  if (auto* sprite = queenPuck->GetComponent<eng::SpriteRenderer>()) sprite->color = eng::Color::White();
  SideQueenNotice(bottomOnTurn(), rules::kRedRecovered);
}

void OfflineGameManager::SideQueenNotice(bool bottom, const char* text) {
  ShowQueenNotice(bottom ? queenRecoverLeft.get() : queenRecoverRight.get(),
                  bottom ? queenPuckAnimator.get() : queenPuckAnimatorRight.get(), text);
}

void OfflineGameManager::DestroyPuck(eng::GameObject* piece) {
  // The entry leaves the list before the piece starts its flight, so a piece on its way to the
  // badge neither delays PiecesAtRest nor counts as on the board. Entries whose piece is already
  // gone are swept out too, even when the argument is null.
  std::erase_if(pucks,
                [piece](const std::unique_ptr<Puck>& p) { return !p->present() || p->piece() == piece; });
  if (!piece) return;
  auto* colour = piece->GetComponent<PuckColor>();
  if (colour && colour->suit == PuckColor::RED) {
    // The queen leaves the board; a display copy flies to the badge of the player who took it.
    const eng::GameObject* badge = bottomOnTurn() ? redCoinLeft.get() : redCoinRight.get();
    // Copied while the original still exists, because the flight starts from its position.
    queenPuck.reset(CopyTemplate(redPuckOffline.get(), piece->transform.position()));
    if (queenPuck && badge)
      if (auto* anim = queenPuck->GetComponent<PuckAnimator>()) anim->AnimateQueen(BadgeWorld(badge));
    engine().Destroy(piece);
    return;
  }
  // The badge follows the piece's colour, not the shooter: a white piece pocketed by Player 2
  // flies to Player 1's badge.
  const bool whiteSide = colour && player.color == colour->suit;
  const eng::Image* badge = whiteSide ? playerCoin.get() : opponentCoin.get();
  auto* anim = piece->GetComponent<PuckAnimator>();
  // With both an animator and a badge the piece is left to its flight and not destroyed here;
  // lacking either, it goes at once.
  if (anim && badge)
    anim->AnimatePuckToScore(BadgeWorld(badge->gameObject()));
  else
    engine().Destroy(piece);
}

// Compares addresses: pass player or opponentPlayer itself, as a copy would select the right-hand
// label.
eng::Text* OfflineGameManager::ScoreView(const OfflinePlayer& p) const {
  return &p == &player ? leftScoreView.get() : rightScoreView.get();
}

void OfflineGameManager::ShowScore(const OfflinePlayer& p) {
  if (eng::Text* view = ScoreView(p)) view->text = std::to_string(p.score);
}

void OfflineGameManager::PlayerScoredPoint(const OfflinePlayer& p) {
  ShowScore(p);
  AudioManager::Play(AudioManager::PLAY_POINT_SCORED);
}

void OfflineGameManager::OpponentScoredPoint(const OfflinePlayer& p) {
  ShowScore(p);
  AudioManager::Play(AudioManager::PLAY_POINT_SCORED);
}

void OfflineGameManager::PlayerLostPoint(const OfflinePlayer& p) { ShowScore(p); }

// ---- The end ----

void OfflineGameManager::GameOver(const OfflinePlayer& winner) {
  // The first call decides the winner; later ones change nothing.
  if (isGameOver) return;
  // A turn change still waiting would move the strikers on under the game-over screen.
  CancelInvoke(kPassCall);
  turnPassPending_ = false;
  if (currentLoader) currentLoader->fillAmount = 1;
  // Emptied after the refill: Update finds no ring and stops timing, and UpdateLoader does not
  // pick a new one.
  currentLoader.reset();
  AudioManager::Play(AudioManager::GAME_OVER);
  if (gameOverPanel) gameOverPanel->SetActive(true);
  if (gameOverPartilce) {
    gameOverPartilce->SetActive(true);
    if (auto* ps = gameOverPartilce->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  isGameOver = true;
  isPlayerTurn = false;
  // Decided by address, so callers must pass one of the two player members.
  const bool bottomWins = &winner == &player;
  eng::Log::Info("OfflineGameManager: game over, Player ", bottomWins ? 1 : 2, " wins (", player.score, ":",
                 opponentPlayer.score, ")");
  if (const std::optional<ComputerLevel> level = RecordedLevel(); level && !recorded_) {
    // Shared with LeaveAndGoHome, so going home from the game-over screen does not record the
    // match again.
    recorded_ = true;
    RecordComputerMatch(*level, bottomWins);
  }
  auto card = [](const eng::Ref<eng::GameObject>& o) {
    return o ? o->GetComponent<GameOverAnimator>() : nullptr;
  };
  // The left card belongs to Player 1 and the right one to Player 2: if Player 2 wins, the right
  // card plays the winner's animation and the left one the loser's.
  GameOverAnimator* winnerCard = card(bottomWins ? leftAvatar : rightAvatar);
  GameOverAnimator* loserCard = card(bottomWins ? rightAvatar : leftAvatar);
  if (winnerCard) winnerCard->AnimateWinner();
  if (loserCard) loserCard->AnimateLooser();
}

void OfflineGameManager::CurtainClosed() {
  if (home) home->SetActive(true);
  if (share) share->SetActive(true);
}

// ---- Buttons ----

void OfflineGameManager::OnQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (quitPanel) quitPanel->SetActive(true);
}

void OfflineGameManager::OnCancelQuitClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (quitPanel) quitPanel->SetActive(false);
}

std::optional<ComputerLevel> OfflineGameManager::RecordedLevel() const {
  // Requires a computer at the top and a person at the bottom; two people or two computers give
  // nothing, so no record is touched.
  if (!topComputer || bottomComputer) return std::nullopt;
  return topComputer->level();
}

void OfflineGameManager::LeaveAndGoHome() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // Leaving the computer's match before its end gives it up: a loss.
  if (const std::optional<ComputerLevel> level = RecordedLevel(); level && !isGameOver && !recorded_) {
    recorded_ = true;
    RecordComputerMatch(*level, false);
  }
  // Stopped here because the player may leave while the game-over sound is still playing.
  AudioManager::Stop(AudioManager::GAME_OVER);
  GoBackToMenu();
}

// Goes to the menu without recording anything; giving up a running match has to go through
// LeaveAndGoHome to count as a loss.
void OfflineGameManager::GoBackToMenu() {
  AudioManager::Stop(AudioManager::PLAY_TICK);
  engine().LoadScene("menu");
}

void OfflineGameManager::ShareScore() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // The shared text is the fixed invitation followed by the deployment's share address; the match
  // score is not part of it.
  const std::string text = std::string(kShareText) + eng::Deployment().SHARE_URL;
  if (ShareManager::insatnce)
    ShareManager::insatnce->ShareAndroidText(text);
  else
    eng::Log::Warn("OfflineGameManager: no ShareManager in the scene; nothing shared");
}

}  // namespace kel
