/*
 * Runs a networked carrom match between two players, on both devices. The room's master deals the
 * pieces, picks the starter and records whose turn it is; the joiner keeps a flag for his own
 * turn. A turn runs from PlayerTurn through the shot to Judge on the shooting device, whose
 * verdict is applied step by step and leads to another round, NextPlayerTurn or GameOver. Passing
 * the turn goes through the master, which moves the pieces' ownership and calls the next player.
 * Results travel as RPCs to both boards, where the handlers check the sender. Start must run
 * before the match begins, as it sets winscore and the striker movers.
 */
#include "match/CarromGameManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "match/MatchScreen.h"
#include "match/PieceTemplate.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/PeerValues.h"
#include "mechanics/PuckAnimator.h"
#include "mechanics/StrikerAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/TrajectoryScript.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "profile/Balance.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"
#include "shell/GameOverAnimator.h"
#include "shell/LevelManager.h"
#include "sim/BoardTunables.h"

namespace kel {

CarromGameManager* CarromGameManager::Instance = nullptr;

using eng::net::MessageInfo;
using eng::net::RpcTarget;

namespace {
// Delayed calls are queued and cancelled by these names, so Invoke and CancelInvoke have to use
// the same constant.
constexpr const char* kWaitCall = "WaitingForOpponent";
constexpr const char* kPassCall = "NextPlayerTurn";
const eng::Vec3 kDotsBottom{8.803918f, -2.840898f, 0};
const eng::Vec3 kDotsTop{8.803918f, 2.840898f, 0};

const char* ColourName(PuckColor::Color c) { return c == PuckColor::WHITE ? "WHITE" : "BLACK"; }

// A game-over card takes the name and the picture its player has on the board's side.
void FillCard(const eng::Ref<eng::GameObject>& card, const eng::Text* name, const eng::Image* picture) {
  if (!card) return;
  if (eng::GameObject* label = card->FindChild("cardName"); label && name)
    if (auto* t = label->GetComponent<eng::Text>()) t->text = name->text;
  // A player without a picture leaves the card's own sprite in place instead of blanking it.
  if (eng::GameObject* pic = card->FindChild("cardPicture"); pic && picture && picture->sprite)
    if (auto* img = pic->GetComponent<eng::Image>()) img->sprite = picture->sprite;
}

}  // namespace

// ---- Life ----

eng::net::RoomClient* CarromGameManager::client() const { return engine().Get<eng::net::RoomClient>(); }
eng::net::NetworkView* CarromGameManager::view() const { return GetComponent<eng::net::NetworkView>(); }

bool CarromGameManager::IsMaster() const {
  const eng::net::RoomClient* c = client();
  return c && c->IsMasterClient();
}

// The master reads the actor it has recorded. The joiner knows just yes or no about himself, so a
// lowered flag means the master is on turn.
int CarromGameManager::OnTurnActor() const {
  const eng::net::RoomClient* c = client();
  if (!c) return 0;
  if (IsMaster()) return playingPlayer;
  return joinerOnTurn_ ? c->LocalActor() : c->MasterActor();
}

void CarromGameManager::Awake() {
  Instance = this;
  if (BoardView* board = BoardView::Of(engine())) board->SetHost(this, this);
  RegisterCalls();
}

void CarromGameManager::OnDestroy() {
  // Cleared only while it still points here, so a newer manager whose Awake has already run keeps
  // its place.
  if (Instance == this) Instance = nullptr;
  if (BoardView* board = BoardView::Of(engine())) board->ClearHost(this);
}

void CarromGameManager::Start() {
  if (strikerMoverDown) downStrikerMover.reset(strikerMoverDown->GetComponent<StrikerMover>());
  if (strikerMoverUp) upStrikerMover.reset(strikerMoverUp->GetComponent<StrikerMover>());
  // One piece is set aside and the rest split into two halves: a layout of 19 gives (19 - 1) / 2 =
  // 9. The cast to int comes before the subtraction, so an empty layout gives -1 / 2 = 0 instead
  // of a huge wrapped number.
  winscore = (static_cast<int>(puckPositions.size()) - 1) / 2;
  goaledColors.clear();
  if (playerNameView) playerNameView->text = eng::Prefs::GetStringOr(keys::NAME, "");
  ShowOwnPicture();
  // Without a LevelManager the members keep the values they had. TURN_DELAY must be settled here,
  // because AddTunrManager copies it when the match begins.
  if (const LevelManager* level = LevelManager::instance) {
    OPPONENT_WAITING_TIME = level->opponentWaitingTime;
    TURN_DELAY = level->turnTime;
  }
  if (eng::net::RoomClient* c = client()) c->AddListener(this, this);
}

void CarromGameManager::Update() {
  AnswerBackKey();
  // Shows the share of the turn that is left: 5 of 20 seconds fill a quarter of the bar. The test
  // on TurnDuration guards the division, and before the first turn the bar is left alone.
  if (turnManager && currentLoader && turnManager->TurnDuration > 0 && turnManager->Turn() > 0)
    currentLoader->fillAmount = std::clamp(turnManager->RemainingSecondsInTurn() / turnManager->TurnDuration, 0.f, 1.f);
  // "AllStopped" may come before this board's own copy of the shot has settled.
  if (judging_ && PiecesAtRest()) {
    // PiecesAtRest looks at pucks, so this device's own striker is checked separately. Without a
    // striker body there is nothing more to wait for.
    const BoardBody* own = strikerAnimator ? strikerAnimator->GetComponent<BoardBody>() : nullptr;
    if (!own || own->velocity().Length() <= 0) {
      // Lowered before judging, so one report of a finished shot leads to one verdict.
      judging_ = false;
      Judge();
    }
  }
}

// ---- Sender checks: the room service stamps who sent a message ----

bool CarromGameManager::FromMaster(const MessageInfo& from, const char* what) const {
  const eng::net::RoomClient* c = client();
  if (c && from.sender != 0 && from.sender == c->MasterActor()) return true;
  eng::Log::Warn("CarromGameManager: \"", what, "\" from actor ", from.sender, ", not the room's master: dropped");
  return false;
}

// The answer depends on when a message arrives, because it is compared with the turn as this
// device knows it then. A shooter's announcements therefore have to go out before the message that
// passes his turn.
bool CarromGameManager::FromTurnDevice(const MessageInfo& from, const char* what) const {
  // Sender 0 is refused even when OnTurnActor itself gives 0 for want of a client.
  if (from.sender != 0 && from.sender == OnTurnActor()) return true;
  eng::Log::Warn("CarromGameManager: \"", what, "\" from actor ", from.sender, ", who is not on turn: dropped");
  return false;
}

bool CarromGameManager::KnownActor(int actor) const {
  const eng::net::RoomClient* c = client();
  return c && actor != 0 && c->FindPlayer(actor) != nullptr;
}

// The texts are the names the senders pass to Rpc, and the template types must match the arguments
// sent, so a change here has to be made at the sending calls as well. Without a NetworkView on
// this object nothing is registered.
void CarromGameManager::RegisterCalls() {
  eng::net::NetworkView* v = view();
  if (!v) return;
  v->RegisterRpc<int>("BeginGame", [this](const MessageInfo& m, int first) { BeginGame(m, first); });
  v->RegisterRpc<>("PlayerTurn", [this](const MessageInfo& m) { PlayerTurn(m); });
  v->RegisterRpc<>("BeginNewRound", [this](const MessageInfo& m) {
    // From the participant whose turn the master started.
    if (FromTurnDevice(m, "BeginNewRound")) HideWaiting();
  });
  v->RegisterRpc<>("HideWaitingMessage", [this](const MessageInfo& m) {
    if (FromTurnDevice(m, "HideWaitingMessage")) HideWaiting();
  });
  v->RegisterRpc<>("HandleOwnerShip", [this](const MessageInfo& m) { HandleOwnerShip(m); });
  v->RegisterRpc<int>("UpdateLoader", [this](const MessageInfo& m, int actor) { UpdateLoader(m, actor); });
  v->RegisterRpc<std::string>("ShowFoulMessage", [this](const MessageInfo& m, const std::string& t) { OnFoul(m, t); });
  v->RegisterRpc<int, int, eng::Vec3, int>("PlayerScoredPoint", [this](const MessageInfo& m, int a, int s, eng::Vec3 p, int c) {
    OnScored(m, true, a, s, p, c);
  });
  v->RegisterRpc<int, int, eng::Vec3, int>("OpponentScoredPoint", [this](const MessageInfo& m, int a, int s, eng::Vec3 p, int c) {
    OnScored(m, false, a, s, p, c);
  });
  v->RegisterRpc<int, int>("PlayerLostPoint", [this](const MessageInfo& m, int a, int s) { OnLostPoint(m, a, s); });
  v->RegisterRpc<int, eng::Vec3>("AnimateQueenPuck", [this](const MessageInfo& m, int a, eng::Vec3 p) { OnAnimateQueen(m, a, p); });
  v->RegisterRpc<int>("QueenAcquired", [this](const MessageInfo& m, int a) { OnQueenAcquired(m, a); });
  v->RegisterRpc<int>("QueenNotAcquired", [this](const MessageInfo& m, int a) { OnQueenNotAcquired(m, a); });
  v->RegisterRpc<>("DestroyQueen", [this](const MessageInfo& m) { OnDestroyQueen(m); });
  v->RegisterRpc<int>("GameOver", [this](const MessageInfo& m, int winner) { OnGameOverCall(m, winner); });
  RegisterChatCalls();
}

// ---- Joining and the start ----

void CarromGameManager::OpponentJoined() {
  if (searchingPanel) searchingPanel->SetActive(false);
  // BeginGame cancels this call, so the waiting message appears only if the match has not begun in
  // that time.
  Invoke(kWaitCall, OPPONENT_WAITING_TIME, [this] { WaitingForOpponent(); });
}

void CarromGameManager::WaitingForOpponent() {
  if (dealMessage) dealMessage->text = kWaitingText;
  if (dealAnimator) {
    dealAnimator->gameObject()->SetActive(true);
    dealAnimator->SetBool("show", true);
  }
}

void CarromGameManager::StartGame(const eng::net::Player& newPlayer) {
  eng::net::RoomClient* c = client();
  // beganOnce_ goes up when BeginGame is handled, so after that a newly arriving player cannot
  // cause a second deal.
  if (!c || !IsMaster() || beganOnce_) return;
  opponentPlayer = newPlayer.actorNumber;
  // BeginGame accepts just 0 and 1: with 0 the master starts, with 1 the new player does.
  const int first = engine().random().Range(0, 2);
  // Has to come before the handover below, because ChangeOwnerShip walks pucks, and
  // OnObjectCreated fills that list as the pieces are made.
  InstantiatePucks();
  CreateOwnStriker(true);
  if (first == 1) {
    playingPlayer = opponentPlayer;
    ChangeOwnerShip(opponentPlayer);
  } else {
    playingPlayer = c->LocalActor();
  }
  Invoke(kWaitCall, OPPONENT_WAITING_TIME, [this] { WaitingForOpponent(); });
  if (eng::net::NetworkView* v = view()) {
    // BeginGame is sent first, because it sets up the player number, the striker and the turn
    // clock that the handling of PlayerTurn relies on.
    v->Rpc("BeginGame", RpcTarget::All, first);
    v->RpcTo(playingPlayer, "PlayerTurn");
  }
}

void CarromGameManager::InstantiatePucks() {
  eng::net::RoomClient* c = client();
  if (!c) return;
  for (const CarromCoin& coin : puckPositions) {
    const eng::GameObject* tmpl = coin.pieceTemplate.get();
    // The template's name is the piece's resource name.
    if (tmpl) c->Instantiate(tmpl->name, tmpl->transform.position(), 0);
  }
}

void CarromGameManager::CreateOwnStriker(bool bottom) {
  eng::net::RoomClient* c = client();
  const eng::GameObject* rest = bottom ? restPositionBottom.get() : restPositionTop.get();
  if (!c || !rest) return;
  // The master plays from the bottom edge; the joiner's striker starts at the top, turned by 180
  // degrees to face the board.
  eng::GameObject* ball = c->Instantiate("Ball", rest->transform.position(), bottom ? 0.f : 180.f);
  if (!ball) return;
  strikerScript.reset(ball->GetComponent<trajectoryScript>());
  strikerAnimator.reset(ball->GetComponent<StrikerAnimator>());
  if (auto* body = ball->GetComponent<BoardBody>()) body->SetInPlay(true);
  int design = 0;
  // The design is the player's own room property; if it is absent or not a 32-bit integer, design
  // 0 stays.
  if (const eng::net::Player* me = c->LocalPlayer())
    if (auto it = me->properties.find("striker"); it != me->properties.end())
      if (const int32_t* i = it->second.get<int32_t>()) design = *i;
  if (StrikerMover* mover = bottom ? downStrikerMover.get() : upStrikerMover.get()) mover->SetStriker(ball, design);
  // This first child is the part that RoundBegin switches on and NextPlayerTurn switches off.
  if (eng::GameObject* target = ball->GetChild(0)) target->name = "BallMaster";
  // Made after the ball, because BindDots looks for an existing striker whose creator is the same
  // as the dots'.
  c->Instantiate("Trajectory Dots", bottom ? kDotsBottom : kDotsTop, 0);
}

void CarromGameManager::OnObjectCreated(eng::net::NetworkView& v) {
  eng::GameObject* o = v.gameObject();
  if (!o) return;
  if (auto* colour = o->GetComponent<PuckColor>()) {
    // Pieces enter the list in the order they are created, and BoardHash mixes them in that order.
    // Pieces that ReturnPiece brings back during the match are added here too.
    pucks.push_back(std::make_unique<Puck>(&v, o->GetComponent<BoardBody>(), colour));
    return;
  }
  if (v.resource == "Ball") {
    // The creator's design; his property is outside input, so anything out of the list is design 0.
    const eng::net::RoomClient* c = client();
    const eng::net::Player* creator = c ? c->FindPlayer(v.creatorActor) : nullptr;
    int design = 0;
    if (creator)
      if (auto it = creator->properties.find("striker"); it != creator->properties.end())
        if (const int32_t* i = it->second.get<int32_t>()) design = *i;
    const LevelManager* level = LevelManager::instance;
    const int designs = level ? static_cast<int>(level->strikers.size()) : 0;
    if (design < 0 || design >= designs) design = 0;
    // With an empty list even index 0 is out of range, so the sprite is left as it is.
    if (designs > 0)
      if (auto* sprite = o->GetComponent<eng::SpriteRenderer>()) sprite->sprite = level->strikers[static_cast<size_t>(design)];
    return;
  }
  if (v.resource == "Trajectory Dots") BindDots(v);
}

// Each striker aims on the dot set its own creator made.
void CarromGameManager::BindDots(eng::net::NetworkView& dots) {
  if (!dots.isMine()) dots.gameObject()->name = "Trajectory Dots(Clone)";
  for (trajectoryScript* s : engine().FindObjectsOfType<trajectoryScript>(true))
    if (const eng::net::NetworkView* sv = s->view(); sv && sv->creatorActor == dots.creatorActor)
      s->BindDots(dots.gameObject());
}

// Gives every piece still present to one actor. StartGame and HandleOwnerShip call it before they
// send PlayerTurn, so the handover is requested before the new shooter is told to play.
void CarromGameManager::ChangeOwnerShip(int actor) {
  eng::net::RoomClient* c = client();
  if (!c) return;
  for (const auto& p : pucks)
    if (p->present())
      if (auto* v = dynamic_cast<eng::net::NetworkView*>(p->view.get())) c->TransferOwnership(v, actor);
}

void CarromGameManager::BeginGame(const MessageInfo& from, int first) {
  if (!FromMaster(from, "BeginGame")) return;
  if (first != 0 && first != 1) {
    eng::Log::Warn("CarromGameManager: \"BeginGame\" with ", first, ": dropped");
    return;
  }
  // A repeated call stops here, before it could make a second striker for the joiner or reset the
  // scores shown.
  if (beganOnce_) return;
  beganOnce_ = true;
  eng::net::RoomClient* c = client();
  if (!c) return;
  IsGameStarted = true;
  if (chatButton) chatButton->SetActive(true);
  if (searchingPanel) searchingPanel->SetActive(false);
  CancelInvoke(kWaitCall);
  player = c->LocalActor();
  // The first mover owns every piece from the start: the master hands them over before this call.
  int mine = 0;
  for (const auto& p : pucks)
    if (auto* pv = dynamic_cast<eng::net::NetworkView*>(p->view.get()); pv && p->present() && pv->isMine()) ++mine;
  eng::Log::Info("CarromGameManager: the match begins, ", mine, " of ", pucks.size(), " pieces are this player's");
  const bool master = IsMaster();
  // Both devices read the same number from opposite sides: with first = 1 the joiner gets true and
  // the master false, so exactly one of them starts and takes white.
  const bool iStart = master ? first == 0 : first == 1;
  if (!master) {
    opponentPlayer = c->MasterActor();
  } else if (opponentPlayer == 0) {
    // For a master whose opponentPlayer StartGame has not set: any other player in the room
    // becomes the opponent.
    for (const auto& p : c->Players())
      if (p.actorNumber != player) opponentPlayer = p.actorNumber;
  }
  isPlayerTurn = iStart;
  playerColor = iStart ? PuckColor::WHITE : PuckColor::BLACK;
  opponentColor = iStart ? PuckColor::BLACK : PuckColor::WHITE;
  currentLoader = iStart ? playerLoader : opponentLoader;
  if (master) {
    if (movementPadBottom) movementPadBottom->SetActive(true);
  } else {
    if (movementPadTop) movementPadTop->SetActive(true);
    CreateOwnStriker(false);
    // World positions stay the same on both devices, and the joiner sees them through a camera
    // turned by 180 degrees. The background is turned with the camera, so it looks upright to him.
    if (backgroundPattern) backgroundPattern->transform.localRotation = 180;
    if (eng::Camera* cam = eng::Camera::main()) cam->transform().localRotation = 180;
    if (boardShadow) boardShadow->transform.localPosition = {0, 0.2f, boardShadow->transform.localPosition.z};
  }
  if (playerCoin) {
    playerCoin->sprite = playerColor == PuckColor::WHITE ? whiteCoin : blackCoin;
    playerCoin->SetEnabled(true);
    playerCoin->gameObject()->SetActive(true);
  }
  if (opponentCoin) {
    opponentCoin->sprite = opponentColor == PuckColor::WHITE ? whiteCoin : blackCoin;
    opponentCoin->SetEnabled(true);
    opponentCoin->gameObject()->SetActive(true);
  }
  if (playerPuckMessage) playerPuckMessage->text = std::string(kCollectText) + ColourName(playerColor) + " coins";
  if (playerPuckAnimator) {
    playerPuckAnimator->gameObject()->SetActive(true);
    playerPuckAnimator->SetTrigger("show");
  }
  const eng::net::Player* me = c->FindPlayer(player);
  const eng::net::Player* other = c->FindPlayer(opponentPlayer);
  if (playerNameView && me) playerNameView->text = me->NickName();
  if (opponentNameView && other) opponentNameView->text = other->NickName();
  setProfilePicture(other, opponentImageView.get());
  if (leftScoreView) leftScoreView->text = "0";
  if (rightScoreView) rightScoreView->text = "0";
  // The handle starts dim for the starter as well; PlayerTurn lights it when the turn is really
  // given.
  SetHandleLit(false);
  DeductBetCoins();
  // Must exist before PlayerTurn is handled, as RoundBegin starts the clock on it and skips that
  // step without one.
  AddTunrManager();
}

// This object becomes the listener, which is how a run-out clock reaches OnTurnTimeEnds. A second
// call keeps the manager already there.
void CarromGameManager::AddTunrManager() {
  if (turnManager) return;
  auto* tm = gameObject()->AddComponent<eng::net::TurnManager>();
  tm->listener = this;
  tm->TurnDuration = TURN_DELAY;
  turnManager.reset(tm);
}

// ---- Turns ----

void CarromGameManager::PlayerTurn(const MessageInfo& from) {
  if (!FromMaster(from, "PlayerTurn") || isGameOver) return;
  // Raised before BeginNewRound is sent: that call goes to both boards, and this device checks it
  // with FromTurnDevice, which reads the flag.
  if (!IsMaster()) joinerOnTurn_ = true;
  // player is 0 until BeginGame has run, so a master that has not handled it yet does not turn the
  // call away here.
  if (IsMaster() && playingPlayer != player && player != 0) return;  // not addressed to us
  eng::Log::Info("CarromGameManager: this player's turn");
  if (eng::net::NetworkView* v = view()) v->Rpc("BeginNewRound", RpcTarget::All);
  AudioManager::Play(AudioManager::PLAY_PLAYER_TURN);
  SetHandleLit(true);
  if (strikerAnimator) strikerAnimator->SendMoveStrikerIn();
  RoundBegin();
}

// Opens one shot, for a fresh turn as well as for a turn that continues after a good shot.
// Lowering isPlayerStriked lets OnTurnTimeEnds act again, and the turn clock is started anew.
void CarromGameManager::RoundBegin() {
  isPlayerTurn = true;
  isPlayerStriked = false;
  MakeStrikerStrike();
  if (strikerScript)
    if (eng::GameObject* target = strikerScript->gameObject()->GetChild(0)) target->SetActive(true);
  if (turnManager) turnManager->BeginTurn();
}

void CarromGameManager::MakeStrikerStrike() {
  if (strikerScript) strikerScript->MakeStrikerStrike();
}

// Covers both cases: a message still to come is cancelled, and one already on screen is hidden.
void CarromGameManager::HideWaiting() {
  CancelInvoke(kWaitCall);
  if (dealAnimator) dealAnimator->SetBool("show", false);
}

void CarromGameManager::SetPlayerTurn(bool on) {
  // The striker parts clear the flag with a shot; the turn messages alone raise it.
  if (!on) isPlayerTurn = false;
}

// A piece that is gone or has no valid body counts as resting, as otherwise Update would wait for
// it and the shot would not be judged. An empty list is at rest too.
bool CarromGameManager::PiecesAtRest() const {
  return std::all_of(pucks.begin(), pucks.end(), [](const std::unique_ptr<Puck>& p) {
    return !p->present() || !p->body || !p->body->valid() || p->body->velocity().Length() <= 0;
  });
}

void CarromGameManager::ShotStarting() { LogBoardHash("shot"); }

void CarromGameManager::FinishTurn() {
  // From here on OnTurnTimeEnds returns at once, so a clock that runs out while the pieces roll
  // does not judge the shot early.
  isPlayerStriked = true;
  // Judge cancels this with HideWaitingMessage, but only after the pieces have come to rest, hence
  // the doubled time: a waiting time of 5 seconds gives 10 here.
  Invoke(kWaitCall, 2 * OPPONENT_WAITING_TIME, [this] { WaitingForOpponent(); });
}

void CarromGameManager::BeginWaitForOpponent() {
  LogBoardHash("watched");
  Invoke(kWaitCall, 2 * OPPONENT_WAITING_TIME, [this] { WaitingForOpponent(); });
}

void CarromGameManager::OnTurnTimeEnds(int) {
  if (isPlayerStriked || isGameOver) return;
  isPlayerTurn = false;
  // A second time-out in the same round now returns at the top. The turn without a shot goes
  // through the same verdict as a shot, judged on whatever the record holds.
  isPlayerStriked = true;
  Judge();
}

void CarromGameManager::RoundComplete() {
  if (isGameOver) return;
  judging_ = true;  // judged in Update, once this board's own copy of the shot stands still
}

void CarromGameManager::NextPlayerTurn() {
  // Drops a delayed pass that is still queued, so that one turn is not passed twice.
  CancelInvoke(kPassCall);
  if (isGameOver) return;
  SetHandleLit(false);
  isPlayerTurn = false;
  // The final positions go out before HandleOwnerShip, so they are sent while the pieces still
  // belong to this player and before the other one is called to shoot.
  SynchPucks();
  if (strikerAnimator) strikerAnimator->SendMoveStrikerOut();
  if (StrikerMover* mover = OwnMover()) mover->AnimateStrikerHandlerToCenter();
  if (strikerScript)
    if (eng::GameObject* target = strikerScript->gameObject()->GetChild(0)) target->SetActive(false);
  eng::net::RoomClient* c = client();
  eng::net::NetworkView* v = view();
  if (c && v) {
    // Lowered at once, so the joiner now takes the master to be on turn. The master keeps the
    // joiner on turn until HandleOwnerShip reaches it, which is why that request still passes its
    // check.
    if (!IsMaster()) joinerOnTurn_ = false;
    v->RpcTo(c->MasterActor(), "HandleOwnerShip");
    v->Rpc("UpdateLoader", RpcTarget::All, c->LocalActor());
  }
  Invoke(kWaitCall, OPPONENT_WAITING_TIME, [this] { WaitingForOpponent(); });
}

// Sends the place and rotation of each present piece through the piece's own view, so that
// differences between the two boards' simulations do not carry over into the next shot.
void CarromGameManager::SynchPucks() {
  eng::net::RoomClient* c = client();
  for (const auto& p : pucks) {
    if (!p->present()) continue;
    auto* v = dynamic_cast<eng::net::NetworkView*>(p->view.get());
    // A view destroyed this frame is already gone from the room.
    if (!v || !c || c->FindView(v->viewId) != v) continue;
    const eng::GameObject* o = v->gameObject();
    // The body's position is preferred as the one the simulation holds; the transform stands in
    // when there is no valid body.
    const eng::Vec3 at = p->body && p->body->valid() ? p->body->position() : o->transform.position();
    v->Rpc("SyncPuck", RpcTarget::Others, at, peer::ZRotation(o->transform.rotation()));
  }
}

void CarromGameManager::HandleOwnerShip(const MessageInfo& from) {
  if (!IsMaster()) return;
  // Once the turn has moved on, a repeated request from the same player is dropped here, because
  // he is no longer on turn.
  if (!FromTurnDevice(from, "HandleOwnerShip")) return;
  eng::net::RoomClient* c = client();
  if (!c || isGameOver) return;
  // Picks whichever of the two was not on turn: with the master as actor 1 and the opponent as 2,
  // playingPlayer 2 gives 1 and playingPlayer 1 gives 2.
  const int next = playingPlayer == c->LocalActor() ? opponentPlayer : c->LocalActor();
  ChangeOwnerShip(next);
  // Set before PlayerTurn is sent, because on the master that call is ignored while playingPlayer
  // is someone else.
  playingPlayer = next;
  if (eng::net::NetworkView* v = view()) v->RpcTo(next, "PlayerTurn");
}

void CarromGameManager::UpdateLoader(const MessageInfo& from, int actor) {
  if (actor != from.sender || !KnownActor(actor)) {
    eng::Log::Warn("CarromGameManager: \"UpdateLoader\" for actor ", actor, " from actor ", from.sender, ": dropped");
    return;
  }
  // The old bar is filled up before the switch, as Update changes only the current one and would
  // leave it part empty.
  if (currentLoader) currentLoader->fillAmount = 1;
  // The actor named is the one whose turn has ended, so the bar of the other side becomes the
  // current one.
  currentLoader = actor == player ? opponentLoader : playerLoader;
}

void CarromGameManager::SetHandleLit(bool lit) {
  const bool bottom = bottomSide();
  LightSlider(bottom ? strikerMoverDown.get() : strikerMoverUp.get(),
              bottom ? strikerStripDownRender.get() : strikerStripUpRender.get(), lit, enabledColor, disabledColor);
}

StrikerMover* CarromGameManager::OwnMover() const { return bottomSide() ? downStrikerMover.get() : upStrikerMover.get(); }

eng::Vec3 CarromGameManager::OwnBaseline() const { return {0, bottomSide() ? -board::kBaselineY : board::kBaselineY, 0}; }

// ---- The pockets ----

void CarromGameManager::PieceCaught(eng::GameObject* obj, PuckColor::Color color) {
  if (!obj) return;
  if (color == PuckColor::STRIKER_COLOR)
    if (auto* v = obj->GetComponent<eng::net::NetworkView>(); v && client() && client()->InRoom())
      v->Rpc("ChangeStrikerColor", RpcTarget::Others, 0);
  // Kept in the order the pieces fall, because a verdict's actions point into this record by
  // index. A device whose isPlayerTurn is down records nothing.
  if (isPlayerTurn) goaledColors.emplace_back(obj, color);
}

// ---- Judging, on the shooting device ----

rules::ShotInput CarromGameManager::ShotFacts() const {
  rules::ShotInput in;
  for (const GoaledPuck& g : goaledColors) in.shot.push_back(g.color);
  for (const auto& p : pucks)
    if (p->present()) in.onBoard.Add(p->puckcolor->suit);
  // Here "striker" means the player who shot, not the disc, so his colour, score and queen flag
  // come from this device's own fields.
  in.striker = {playerColor, playerScore, playerPutQueen};
  in.other = {opponentColor, opponentScore, false};
  in.queenAcquired = queenAcquired;
  in.winscore = winscore;
  in.strikerTestedFirst = true;
  in.passDelay = 0;  // the networked match passes the turn at once
  return in;
}

void CarromGameManager::Judge() {
  eng::net::NetworkView* v = view();
  // Sent before any step can pass the turn, because the receivers accept it only from the player
  // on turn.
  if (v) v->Rpc("HideWaitingMessage", RpcTarget::All);
  if (isGameOver) return;
  LogBoardHash("judged");
  // The pieces in the record are looked up before any step removes one.
  const std::vector<GoaledPuck> shot = goaledColors;
  const rules::Verdict verdict = rules::JudgeShot(ShotFacts());
  if (foulDetail) foulDetail->text = verdict.foulDetail;
  for (const rules::Action& a : verdict.actions) {
    eng::GameObject* piece = a.index >= 0 && a.index < static_cast<int>(shot.size())
                                 ? shot[static_cast<size_t>(a.index)].piece.get()
                                 : nullptr;
    // The text belongs to the whole verdict and not to the action, so it is sent from here; that
    // is why the ShowFoul case in Apply does nothing.
    if (a.step == rules::Step::ShowFoul && v) {
      v->Rpc("ShowFoulMessage", RpcTarget::All, verdict.foulDetail);
      continue;
    }
    Apply(a, piece);
    // Once a GameOver step has ended the match, the remaining steps are dropped, so a finished
    // match gets no new round or turn.
    if (isGameOver) break;
  }
}

void CarromGameManager::Apply(const rules::Action& a, eng::GameObject* piece) {
  eng::net::NetworkView* v = view();
  // Place and colour are read before the switch, because DestroyPuck may take the piece away while
  // the announcements still need them. Without a piece they are the origin and 0.
  const eng::Vec3 at = piece ? piece->transform.position() : eng::Vec3{};
  const int colour = piece && piece->GetComponent<PuckColor>() ? piece->GetComponent<PuckColor>()->suit : 0;
  switch (a.step) {
    case rules::Step::ShowFoul:
      break;
    case rules::Step::RespawnQueen:
      RespawnQueen();
      break;
    case rules::Step::ReturnPiece:
      if (piece)
        if (auto* pv = piece->GetComponent<eng::net::NetworkView>()) pv->Rpc("AnimatePuck", RpcTarget::All, eng::Vec3{0, 0, 0});
      break;
    case rules::Step::CreditStriker:
      // The shooter's score is set here, because OnScored leaves it alone when his own call comes
      // back to him. In the same way CreditOther sets the opponent's score on this device.
      playerScore = a.score;
      if (v) v->Rpc("PlayerScoredPoint", RpcTarget::All, player, a.score, at, colour);
      DestroyPuck(piece);
      break;
    case rules::Step::CreditOther:
      opponentScore = a.score;
      if (v) v->Rpc("OpponentScoredPoint", RpcTarget::All, opponentPlayer, a.score, at, colour);
      DestroyPuck(piece);
      break;
    case rules::Step::PocketQueen:
      playerPutQueen = true;
      if (v) v->Rpc("AnimateQueenPuck", RpcTarget::All, player, at);
      DestroyPuck(piece);
      break;
    case rules::Step::Penalty:
      // A penalty puts one piece of the shooter's colour back on the board, and the lowered score
      // comes ready-made from the rules.
      ReturnPiece(playerColor == PuckColor::WHITE ? "White" : "Black");
      playerScore = a.score;
      if (v) v->Rpc("PlayerLostPoint", RpcTarget::All, player, a.score);
      break;
    case rules::Step::CentreHandle:
      if (StrikerMover* mover = OwnMover()) mover->AnimateStrikerHandlerToCenter();
      break;
    case rules::Step::CoverQueen:
      playerPutQueen = false;
      break;
    case rules::Step::ContinueTurn:
      // The other board gets the settled positions before the next shot begins, just as it does
      // when the turn is passed.
      SynchPucks();
      RoundBegin();
      if (strikerAnimator) strikerAnimator->SendMoveBackStriker();
      break;
    case rules::Step::QueenAcquired:
      if (v) v->Rpc("QueenAcquired", RpcTarget::All, player);
      break;
    case rules::Step::PassTurn:
      isPlayerTurn = false;
      // ShotFacts asks for a delay of 0, so the turn passes within this call. A positive delay
      // would be queued under kPassCall, which both NextPlayerTurn and GameOver cancel.
      if (a.delay <= 0)
        NextPlayerTurn();
      else
        Invoke(kPassCall, a.delay, [this] { NextPlayerTurn(); });
      break;
    case rules::Step::ClearShot:
      goaledColors.clear();
      break;
    case rules::Step::GameOver:
      // The winner travels as an actor number, so each board finds out whether it won by comparing
      // it with its own player.
      if (v) v->Rpc("GameOver", RpcTarget::All, a.strikerWins ? player : opponentPlayer);
      break;
  }
}

void CarromGameManager::DestroyPuck(eng::GameObject* piece) {
  // The entry leaves the list first, so a SynchPucks later in the same verdict skips the piece.
  // Entries whose objects are already gone are swept out too, even when piece is null.
  std::erase_if(pucks, [piece](const std::unique_ptr<Puck>& p) { return !p->present() || p->piece() == piece; });
  if (!piece || !isPlayerTurn) return;
  eng::net::RoomClient* c = client();
  auto* v = piece->GetComponent<eng::net::NetworkView>();
  if (c && v) c->Destroy(v);
}

// A new piece of the shot's side at its slider handle, gliding to the centre on both boards.
eng::GameObject* CarromGameManager::ReturnPiece(const char* resource) {
  eng::net::RoomClient* c = client();
  StrikerMover* mover = OwnMover();
  // Without a mover the piece starts at the middle of this player's baseline.
  const eng::Vec3 at = mover ? mover->transform().position() : OwnBaseline();
  eng::GameObject* piece = c ? c->Instantiate(resource, {at.x, at.y, 0}, 0) : nullptr;
  if (piece)
    if (auto* pv = piece->GetComponent<eng::net::NetworkView>()) pv->Rpc("AnimatePuck", RpcTarget::All, eng::Vec3{0, 0, 0});
  return piece;
}

void CarromGameManager::RespawnQueen() {
  playerPutQueen = false;
  ReturnPiece("Red");
  if (eng::net::NetworkView* v = view()) {
    // The order matters: OnQueenNotAcquired does nothing without queenPuck, and OnDestroyQueen
    // clears it, so the notice has to come first.
    v->Rpc("QueenNotAcquired", RpcTarget::All, player);
    v->Rpc("DestroyQueen", RpcTarget::All);
  }
}

// ---- Announcements, on both devices ----

void CarromGameManager::OnFoul(const MessageInfo& from, const std::string& text) {
  if (!FromTurnDevice(from, "ShowFoulMessage")) return;
  // The rules' texts are short; a peer's text is shown as plain text and never long.
  if (foulDetail) foulDetail->text = text.substr(0, 120);
  AudioManager::Play(AudioManager::PLAY_FOUL);
  if (foulAnimator) foulAnimator->SetTrigger("foul");
}

void CarromGameManager::OnScored(const MessageInfo& from, bool playerScored, int actor, int score, eng::Vec3 at,
                                 int color) {
  const char* what = playerScored ? "PlayerScoredPoint" : "OpponentScoredPoint";
  if (!FromTurnDevice(from, what)) return;
  // The shooter credits himself with his own piece and the other with one of the other's.
  const bool actorOk = playerScored ? actor == from.sender : actor != from.sender && KnownActor(actor);
  // The arguments come from the other device, so they are held to what a match can produce: with
  // winscore 9, scores from 0 to 9 pass and 10 is dropped.
  if (!actorOk || score < 0 || score > winscore || !peer::OnBoard(at) || (color != 0 && color != 1)) {
    eng::Log::Warn("CarromGameManager: \"", what, "\" with arguments no shot can make: dropped");
    return;
  }
  const bool own = actor == player;
  // Updates just the score that is news to this board. The shooting device has already set both
  // its fields in Apply, so neither line touches them there.
  if (playerScored && !own) opponentScore = score;
  if (!playerScored && own) playerScore = score;
  const eng::GameObject* tmpl = color == PuckColor::WHITE ? whitePuck.get() : blackPuck.get();
  const eng::Image* badge = own ? playerCoin.get() : opponentCoin.get();
  // What flies to the badge is a local copy started at the reported place, as the networked piece
  // itself is being removed by the shooter.
  if (eng::GameObject* copy = CopyTemplate(tmpl, at))
    if (auto* anim = copy->GetComponent<PuckAnimator>(); anim && badge) anim->AnimatePuckToScore(BadgeWorld(badge->gameObject()));
  AudioManager::Play(AudioManager::PLAY_POINT_SCORED);
  if (eng::Text* label = ScoreView(own)) label->text = std::to_string(score);
}

void CarromGameManager::OnLostPoint(const MessageInfo& from, int actor, int score) {
  if (!FromTurnDevice(from, "PlayerLostPoint")) return;
  if (actor != from.sender || score < 0 || score > winscore) {
    eng::Log::Warn("CarromGameManager: \"PlayerLostPoint\" with arguments no shot can make: dropped");
    return;
  }
  const bool own = actor == player;
  if (!own) opponentScore = score;
  if (eng::Text* label = ScoreView(own)) label->text = std::to_string(score);
}

void CarromGameManager::OnAnimateQueen(const MessageInfo& from, int actor, eng::Vec3 at) {
  if (!FromTurnDevice(from, "AnimateQueenPuck")) return;
  if (actor != from.sender || !peer::OnBoard(at)) {
    eng::Log::Warn("CarromGameManager: \"AnimateQueenPuck\" with arguments no shot can make: dropped");
    return;
  }
  // An earlier copy is removed first, so at most one queen is shown beside the badges.
  if (queenPuck) engine().Destroy(queenPuck.get());
  queenPuck.reset(CopyTemplate(redPuck.get(), at));
  const eng::GameObject* badge = actor == player ? redCoinLeft.get() : redCoinRight.get();
  if (queenPuck && badge)
    if (auto* anim = queenPuck->GetComponent<PuckAnimator>()) anim->AnimateQueen(BadgeWorld(badge));
}

void CarromGameManager::OnQueenAcquired(const MessageInfo& from, int actor) {
  if (!FromTurnDevice(from, "QueenAcquired")) return;
  // queenAcquired stays up once raised, so a repeated call is dropped and one match adds at most
  // one gem.
  if (actor != from.sender || queenAcquired) {
    eng::Log::Warn("CarromGameManager: \"QueenAcquired\" that no shot can make: dropped");
    return;
  }
  queenAcquired = true;
  const bool own = actor == player;
  // Only the device of the player who won the queen changes its stored gems; the other one just
  // shows the animation and the notice.
  if (own) eng::Prefs::SetInt(keys::GEMS, AddClamped(eng::Prefs::GetInt(keys::GEMS, FacebookLogin::DEFAULT_GEMS), 1));
  GemAnimation(own);
  if (queenPuck)
    if (auto* sprite = queenPuck->GetComponent<eng::SpriteRenderer>()) sprite->color = eng::Color::White();
  SideQueenNotice(own, rules::kRedRecovered);
}

void CarromGameManager::OnQueenNotAcquired(const MessageInfo& from, int actor) {
  if (!FromTurnDevice(from, "QueenNotAcquired")) return;
  if (actor != from.sender) return;
  // If no queen copy was sent to a badge, there is nothing to recolour and no notice is shown.
  if (!queenPuck) return;
  if (auto* sprite = queenPuck->GetComponent<eng::SpriteRenderer>()) sprite->color = eng::Color::White();
  SideQueenNotice(actor == player, rules::kRedNotRecovered);
}

void CarromGameManager::OnDestroyQueen(const MessageInfo& from) {
  if (!FromTurnDevice(from, "DestroyQueen")) return;
  if (queenPuck) engine().Destroy(queenPuck.get());
  queenPuck.reset();
}

void CarromGameManager::SideQueenNotice(bool own, const char* text) {
  ShowQueenNotice(own ? queenRecoverLeft.get() : queenRecoverRight.get(),
                  own ? queenPuckAnimator.get() : queenPuckAnimatorRight.get(), text);
}

void CarromGameManager::GemAnimation(bool own) {
  const eng::GameObject* at = own ? gemLeft.get() : gemRight.get();
  const eng::Vec3 w = at ? BadgeWorld(at) : eng::Vec3{};
  if (gemParticleObject) {
    gemParticleObject->transform.SetPosition(w);
    gemParticleObject->SetActive(true);
    if (auto* ps = gemParticleObject->GetComponent<eng::ParticleSystem>()) {
      // The joiner's camera is turned by 180 degrees, so the sparks need negative gravity to fall
      // down his screen. fabs makes the result negative whatever the sign was before: 1 becomes
      // -0.5.
      if (!IsMaster()) ps->gravityModifier = -0.5f * std::fabs(ps->gravityModifier);
      ps->Play();
    }
  }
  if (gem) {
    gem->transform.SetPosition({w.x, w.y, 0});
    gem->transform.localRotation = IsMaster() ? 0 : 180;
    gem->SetActive(true);
  }
  if (gemAnimator) gemAnimator->SetTrigger("show");
  AudioManager::Play(AudioManager::PLAY_GEM_AQUIRED);
}

// ---- The end ----

void CarromGameManager::OnGameOverCall(const MessageInfo& from, int winner) {
  if (!FromTurnDevice(from, "GameOver")) return;
  if (!KnownActor(winner)) {
    eng::Log::Warn("CarromGameManager: \"GameOver\" for actor ", winner, ", not in the room: dropped");
    return;
  }
  GameOver(winner);
}

void CarromGameManager::GameOver(int winner) {
  // Everything below happens once, so a repeated call cannot pay the reward or count the points
  // again.
  if (gameOverOnce_) return;
  gameOverOnce_ = true;
  CancelInvoke(kPassCall);
  CancelInvoke(kWaitCall);
  // A shot still waiting to settle must not be judged after the end.
  judging_ = false;
  // player is still 0 if the match ends before BeginGame has run, and the comparison with winner
  // needs this device's real actor number.
  if (player == 0)
    if (eng::net::RoomClient* c = client()) player = c->LocalActor();
  if (gameOverPanel) gameOverPanel->SetActive(true);
  if (gameOverParticle) {
    gameOverParticle->SetActive(true);
    if (auto* ps = gameOverParticle->GetComponent<eng::ParticleSystem>()) ps->Play();
  }
  isGameOver = true;
  isPlayerTurn = false;
  IsPlayerWon = winner == player;
  AudioManager::Play(AudioManager::GAME_OVER);
  auto card = [](const eng::Ref<eng::GameObject>& o) { return o ? o->GetComponent<GameOverAnimator>() : nullptr; };
  // The left card is this device's player and the right one the opponent, on both devices, so each
  // player finds himself on the left.
  FillCard(leftAvatar, playerNameView.get(), playerImageView.get());
  FillCard(rightAvatar, opponentNameView.get(), opponentImageView.get());
  GameOverAnimator* left = card(leftAvatar);
  GameOverAnimator* right = card(rightAvatar);
  LeaderBoardManager* lb = LeaderBoardManager::getInstance();
  if (IsPlayerWon) {
    if (left) left->AnimateWinner();
    if (right) right->AnimateLooser();
    // Twice the bet covers the stake and a win of the same size: with a bet of 500 taken at the
    // start, a payout of 1000 leaves the winner 500 ahead.
    if (const LevelManager* level = LevelManager::instance) RewardPlayer(2 * static_cast<int>(level->gameBet));
    if (lb) lb->UpdatePlayerPoints(lb->WIN_MATCH_XP);
  } else {
    if (right) right->AnimateWinner();
    if (left) left->AnimateLooser();
    if (lb) lb->UpdatePlayerPoints(lb->LOST_MATCH_XP);
  }
  if (turnManager) {
    // Unhooked and disabled before the reference is dropped, so a clock still running cannot
    // report a time-out to a finished match.
    turnManager->listener = nullptr;
    turnManager->SetEnabled(false);
  }
  turnManager.reset();
  if (currentLoader) currentLoader->fillAmount = 1;
  eng::Log::Info("CarromGameManager: game over, ", IsPlayerWon ? "won" : "lost", " (", playerScore, ":", opponentScore, ")");
}

void CarromGameManager::DeductBetCoins() {
  if (deductedCoins) return;
  // Raised before the balance is looked at, so it tells that the match has begun. RewardPlayer
  // depends on it, even where a small balance was left untouched.
  deductedCoins = true;
  const LevelManager* level = LevelManager::instance;
  const int bet = level ? static_cast<int>(level->gameBet) : 0;
  const int coins = eng::Prefs::GetInt(keys::COINS, FacebookLogin::DEFAULT_COINS);
  if (coins < bet) return;  // a smaller balance is left as it is
  eng::Prefs::SetInt(keys::COINS, coins - bet);
  if (LeaderBoardManager* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerCoins(coins - bet);
}

void CarromGameManager::RewardPlayer(int amount) {
  const LevelManager* level = LevelManager::instance;
  // Pays only in multiplayer mode and only after DeductBetCoins has run; otherwise wonCoins and
  // the stored balance stay as they are.
  if (!deductedCoins || !level || level->gameMode != MULTIPLAYER) return;
  wonCoins = amount;
  const int total = AddClamped(eng::Prefs::GetInt(keys::COINS, FacebookLogin::DEFAULT_COINS), amount);
  eng::Prefs::SetInt(keys::COINS, total);
  if (LeaderBoardManager* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerCoins(total);
}

// ---- The rewarded videos of the match ----

void CarromGameManager::showDoubledCoins(int /*xp*/) {
  const LevelManager* level = LevelManager::instance;
  // Four times the bet is added on top of what the match itself paid: a bet of 500 gives 2000.
  // Without a LevelManager the amount is 0.
  const int amount = 4 * (level ? static_cast<int>(level->gameBet) : 0);
  const int total = AddClamped(eng::Prefs::GetInt(keys::COINS, 10000), amount);
  eng::Prefs::SetInt(keys::COINS, total);
  if (LeaderBoardManager* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerCoins(total);
  showCoinRewardPanel(amount, 0);
}

void CarromGameManager::showCoinRewardPanel(int coins, int /*xp*/) {
  if (adRewardedPanel) adRewardedPanel->SetActive(true);
  if (rewardMessage) rewardMessage->text = "You have received " + std::to_string(coins) + " coins.";
  Invoke("PlayRewardedAudio", 1, [this] { PlayRewardedAudio(); });
}

// ---- The board's fingerprint ----

uint64_t CarromGameManager::BoardHash() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    // Each byte is xored in and then multiplied, in the manner of FNV-1a, with unsigned
    // wraparound. The order of the bytes counts, so the same pieces listed in another order give
    // another value.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const auto& p : pucks) {
    if (!p->present() || !p->body || !p->body->valid() || !p->body->inPlay()) continue;
    const eng::Vec3 at = p->body->position();
    const int suit = p->puckcolor->suit;
    mix(&suit, sizeof suit);
    // The raw bytes of the floats are mixed without rounding, so two boards agree only if their
    // positions match to the last bit.
    mix(&at.x, sizeof at.x);
    mix(&at.y, sizeof at.y);
  }
  return h;
}

// The moment is "shot" when a shot starts, "watched" when this device begins to wait for the
// opponent, and "judged" just before a verdict, so the logs of the two devices can be laid side by
// side.
void CarromGameManager::LogBoardHash(const char* moment) const {
  // Room for the 16 hex digits of a 64-bit value and the closing zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(BoardHash()));
  eng::Log::Info("board hash ", moment, " ", hex);
}

}  // namespace kel
