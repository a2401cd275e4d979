/*
 * Drives a whole two-player match on one device through an engine with an in-memory preference
 * store, silent audio and recorded phone calls. The fixture builds a five-piece board wired to one
 * manager, then steps simulated time in fixed frames. Its helpers stand in for the striker parts:
 * they end the player's turn, report pocketed pieces and ask the manager to judge the round. The
 * tests then read the manager's public state, the labels, rings and strikers, and the sounds
 * played. Order matters: Build comes first, a striker needs time to glide in before its turn flag
 * is up, and pieces are reported before the round is judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "match/OfflineGameManager.h"
#include "match/PieceTemplate.h"
#include "mechanics/BoardBody.h"
#include "mechanics/BoardView.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "mechanics/PuckAnimator.h"
#include "mechanics/StrikerMover.h"
#include "mechanics/TouchTarget.h"
#include "platform/anim/AnimSystem.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SilentAudioBackend.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/phone/PhoneServices.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/store/PrefsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"
#include "scenes/SoundRecipes.h"
#include "shell/AudioManager.h"
#include "shell/GameOverAnimator.h"
#include "shell/LevelManager.h"
#include "shell/ShareManager.h"

using namespace eng;
using kel::GoaledPuck;
using kel::OfflineGameManager;
using kel::PuckColor;

namespace {

constexpr float kFrame = 1.f / 60.f;
// At 60 frames a second this is 600 frames, so a test can play through a full time-out quickly.
// The waits in the tests are chosen around this value.
constexpr float kTurnTime = 10;
const Color kLit{0, 1, 0, 1};
const Color kDim{1, 0, 0, 1};

// A piece on the board, or (onBoard false) a picture of one, like the queen's display copy.
GameObject* MakePiece(Engine& e, PuckColor::Color suit, bool onBoard = true) {
  GameObject* o = e.CreateObject("piece");
  o->tag = "Puck";
  o->AddComponent<PuckColor>()->suit = suit;
  // A piece without a BoardBody is only a picture: it has a suit and an animator but takes no part
  // in the board's physics.
  if (onBoard) o->AddComponent<kel::BoardBody>()->kind = kel::sim::Kind::Piece;
  o->AddComponent<SpriteRenderer>();
  o->AddComponent<kel::PuckAnimator>();
  return o;
}

// The smallest match: the board, two whites, two blacks and the queen (win score 2), far apart so
// that nothing moves unless the test moves it; the strikers, handles, labels, rings and panels the
// controller drives; no pockets and no aiming (a shot is what the striker parts report).
class OfflineMatchTest : public ::testing::Test {
 protected:
  // The raw pointers below only observe objects that live in this engine; the fixture never
  // deletes them.
  Engine e;
  AudioSystem* audio = nullptr;
  Input* input = nullptr;
  Camera* cam = nullptr;
  OfflineGameManager* m = nullptr;
  GameObject* bottomStriker = nullptr;
  GameObject* topStriker = nullptr;
  GameObject* downHandle = nullptr;
  GameObject* upHandle = nullptr;
  GameObject* redCopyTemplate = nullptr;
  kel::LevelManager* settings = nullptr;
  std::vector<GameObject*> startPieces;

  // Preferences and phone services are installed through static calls, so each test puts in fresh
  // ones here and starts with no stored values or requests from the test before. Taking the recent
  // log lines discards what earlier tests left behind.
  void SetUp() override {
    input = &e.AddSubsystem<Input>();
    audio = &e.AddSubsystem<AudioSystem>(std::make_unique<SilentAudioBackend>());
    e.AddSubsystem<AnimSystem>();
    e.MakeCurrent();
    Prefs::Install(std::make_unique<MemoryPrefsStore>());
    Phone::Install(std::make_unique<RecordingPhoneServices>());
    Log::TakeRecent();
  }
  // The engine is a member and is destroyed after this call, so its objects outlast the preference
  // store.
  void TearDown() override { Prefs::Install(nullptr); }

  // Builds an inactive object whose make function produces the real piece. The function runs after
  // this call has returned, so it captures suit and onBoard by value.
  GameObject* Template(const std::string& name, PuckColor::Color suit, Vec3 at = {}, bool onBoard = true) {
    GameObject* t = e.CreateObject(name);
    t->transform.localPosition = at;
    t->AddComponent<kel::PieceTemplate>()->make = [suit, onBoard](Engine& en) {
      return MakePiece(en, suit, onBoard);
    };
    t->SetActive(false);
    return t;
  }

  GameObject* Striker(const std::string& name, Vec3 at, bool bottom) {
    GameObject* s = e.CreateObject(name);
    s->tag = "Player";
    s->transform.localPosition = at;
    auto* body = s->AddComponent<kel::BoardBody>();
    body->kind = kel::sim::Kind::Striker;
    body->baselineY = bottom ? -1.741f : 1.741f;
    s->AddComponent<SpriteRenderer>();
    // BallClick has to be the first child created, because Touchable reads GetChild(0). Creating
    // Arrow before it would make those checks look at the wrong object.
    e.CreateObject("BallClick", s)->AddComponent<kel::TouchTarget>(0.355f);
    e.CreateObject("Arrow", s);
    // The dots hang under their own root object, not under the striker, so GetChild on the striker
    // never reaches them. Four are made, matching numberOfDots below.
    GameObject* dots = e.CreateObject(name + " Dots");
    for (int i = 0; i < 4; ++i)
      e.CreateObject("Dot (" + std::to_string(i) + ")", dots)->AddComponent<SpriteRenderer>();
    auto* aim = s->AddComponent<kel::OfflineStriker>();
    aim->trajectoryDots = dots;
    aim->numberOfDots = 4;
    aim->shootingPowerX = 10;
    aim->shootingPowerY = 10;
    s->AddComponent<kel::OfflineStrikerAnimator>()->isMasterPlayer = bottom;
    return s;
  }

  // The sign of y decides the side: 3.17 puts strikerPosition on the upper baseline at 1.741, and
  // -3.17 on the lower one at -1.741. The handle starts at x 0.8, off the midpoint 0 of its range
  // from -1.5 to 1.5, so a return to the middle is a real move.
  GameObject* Handle(const std::string& name, float y) {
    GameObject* h = e.CreateObject(name);
    h->transform.localPosition = {0.8f, y, 0};
    auto* mover = h->AddComponent<kel::StrikerMover>();
    mover->leftEnd = {-1.5f, y, 0};
    mover->rightEnd = {1.5f, y, 0};
    mover->strikerPosition = {0, y > 0 ? 1.741f : -1.741f, 0};
    h->AddComponent<SpriteRenderer>();
    h->AddComponent<kel::TouchTarget>(0.2f);
    return h;
  }

  template <class T>
  T* Ui(const std::string& name) {
    return e.CreateObject(name)->AddComponent<T>();
  }

  // Makes an animator with a single fade-in state, where the state and its trigger share one name.
  // It starts inactive, so a test that later finds it active knows the match code showed it.
  Animator* Notice(const std::string& name, const std::string& trigger) {
    auto* a = Ui<Animator>(name);
    AnimState s;
    s.name = trigger;
    s.trigger = trigger;
    s.tweens.push_back({TweenKind::FadeIn, 0.1f});
    a->AddState(s);
    a->gameObject()->SetActive(false);
    return a;
  }

  // Creates the scene, wires every reference of the manager and runs one frame. The stored striker
  // index is written before any object exists, so it is already there when the components start.
  // The parameters let a test pair a stored index with a list of any length.
  void Build(int storedStriker = 0, int designs = 2) {
    Prefs::SetInt(kel::keys::STRIKER, storedStriker);
    e.BeginBuild();
    e.CreateObject("Board")->AddComponent<kel::BoardView>();
    settings = e.CreateObject("LevelManager")->AddComponent<kel::LevelManager>();
    settings->turnTime = kTurnTime;
    // Each design is a separate Texture, so comparing pointers is enough to tell which one a
    // striker shows.
    for (int i = 0; i < designs; ++i) settings->strikers.push_back(std::make_shared<Texture>());
    kel::MakeAudioManager(e);
    cam = e.CreateObject("Main Camera")->AddComponent<Camera>();
    e.CreateObject("ShareManager")->AddComponent<kel::ShareManager>();
    GameObject* restBottom = e.CreateObject("RestPositionBottom");
    restBottom->transform.localPosition = {2.3f, -3.17f, 0};
    GameObject* restTop = e.CreateObject("RestPositionTop");
    restTop->transform.localPosition = {-2.3f, 3.17f, 0};
    bottomStriker = Striker("playerStriker", {0, -1.741f, 0}, true);
    // Player 2's striker begins at its rest point, not on its baseline, because Player 1 opens the
    // match.
    topStriker = Striker("opponentStriker", restTop->transform.localPosition, false);
    downHandle = Handle("strikerMoverDown", -3.17f);
    upHandle = Handle("strikerMoverUp", 3.17f);

    m = e.CreateObject("OfflineGameManager")->AddComponent<OfflineGameManager>();
    m->playerStriker = bottomStriker;
    m->opponentStriker = topStriker;
    m->strikerMoverDown = downHandle;
    m->strikerMoverUp = upHandle;
    m->strikerStripDownRender = Ui<SpriteRenderer>("strikerStripDownRender");
    m->strikerStripUpRender = Ui<SpriteRenderer>("strikerStripUpRender");
    m->enabledColor = kLit;
    m->disabledColor = kDim;
    m->whiteCoin = std::make_shared<Texture>();
    m->blackCoin = std::make_shared<Texture>();
    m->playerCoin = Ui<Image>("playerCoin");
    m->opponentCoin = Ui<Image>("opponentCoin");
    m->playerCoin->gameObject()->transform.localPosition = {-2, -4, 0};
    m->opponentCoin->gameObject()->transform.localPosition = {2, 4, 0};
    m->leftScoreView = Ui<Text>("leftScoreView");
    m->rightScoreView = Ui<Text>("rightScoreView");
    m->playerNameView = Ui<Text>("playerNameView");
    m->opponentNameView = Ui<Text>("opponentNameView");
    m->foulDetail = Ui<Text>("foulDetail");
    m->foulAnimator = Notice("foulAnimator", "foul");
    m->queenRecoverLeft = Ui<Text>("queenRecoverLeft");
    m->queenRecoverRight = Ui<Text>("queenRecoverRight");
    m->queenPuckAnimator = Notice("queenPuckAnimator", "show");
    m->queenPuckAnimatorRight = Notice("queenPuckAnimatorRight", "show");
    m->redCoinLeft = e.CreateObject("redCoinLeft");
    m->redCoinRight = e.CreateObject("redCoinRight");
    m->playerLoader = Ui<Image>("playerLoader");
    m->opponentLoader = Ui<Image>("opponentLoader");
    m->whitePuck = Template("White", PuckColor::WHITE);
    m->blackPuck = Template("Black", PuckColor::BLACK);
    m->redPuck = Template("Red", PuckColor::RED);
    // This template makes the queen's display copy, with onBoard false and so without a body on
    // the board.
    redCopyTemplate = Template("RedOffline", PuckColor::RED, {}, false);
    m->redPuckOffline = redCopyTemplate;
    // The order is relied on by the tests: index 0 is the queen and index 1 the white at (-1, 0,
    // 0). Neighbours are at least one unit apart. Two pieces of each colour are what make the win
    // score 2.
    const std::vector<std::pair<PuckColor::Color, Vec3>> layout = {{PuckColor::RED, {0, 0, 0}},
                                                                   {PuckColor::WHITE, {-1, 0, 0}},
                                                                   {PuckColor::BLACK, {1, 0, 0}},
                                                                   {PuckColor::WHITE, {0, 1, 0}},
                                                                   {PuckColor::BLACK, {0, -1, 0}}};
    for (size_t i = 0; i < layout.size(); ++i)
      m->puckPositions.push_back({Template("Start " + std::to_string(i), layout[i].first, layout[i].second)});
    m->restPositionBottom = restBottom;
    m->restPositionTop = restTop;
    m->movementPadBottom = e.CreateObject("movementPadBottom");
    m->movementPadBottom->SetActive(false);
    m->gameOverPanel = e.CreateObject("gameOverPanel");
    m->gameOverPanel->SetActive(false);
    m->gameOverPartilce = e.CreateObject("gameOverPartilce");
    m->gameOverPartilce->SetActive(false);
    m->leftAvatar = e.CreateObject("leftAvatar");
    m->leftAvatar->AddComponent<kel::GameOverAnimator>();
    m->rightAvatar = e.CreateObject("rightAvatar");
    m->rightAvatar->AddComponent<kel::GameOverAnimator>();
    m->home = e.CreateObject("home");
    m->home->SetActive(false);
    m->share = e.CreateObject("share");
    m->share->SetActive(false);
    m->quitPanel = e.CreateObject("quitPanel");
    m->quitPanel->SetActive(false);
    // All fields are set by this point, and only then does the first frame run. Wiring added after
    // this line would come too late for anything the manager reads as it starts.
    e.EndBuild();
    Frames(1);
    // Discards the sounds of the start, so that Played counts only what a test itself causes.
    audio->TakePlayedNames();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) e.Frame(kFrame);
  }
  // Rounds to the nearest whole frame, since dividing by 1/60 in floating point can land just
  // under it. For example, 1.2 seconds is 72 frames, where cutting off the fraction might give 71.
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kFrame))); }

  // What the striker parts do: the shot is released, pockets report, everything stops.
  void Shoot() { m->SetPlayerTurn(false); }
  // Reports one piece of the colour as fallen. The loop doesn't stop at the first match, so the
  // last one in the list is taken: from the start layout the first white is Start 3. Pieces
  // already in goaledColors are skipped, so a second white in the same shot is Start 1 and not
  // Start 3 again.
  void Pocket(PuckColor::Color c) {
    GameObject* piece = nullptr;
    for (auto& p : m->pucks)
      if (p->present() && p->puckcolor->suit == c &&
          std::none_of(m->goaledColors.begin(), m->goaledColors.end(),
                       [&](const GoaledPuck& g) { return g.piece.get() == p->piece(); }))
        piece = p->piece();
    // A fatal assertion leaves only this helper, not the test that called it. It still keeps a
    // null piece from being reported to the manager.
    ASSERT_NE(piece, nullptr);
    m->GoaledColor(GoaledPuck(piece, c));
  }
  // Picks the striker of whoever is on turn by comparing playingPlayer with the address of the
  // manager's player member, so it works for both sides.
  void PocketStriker() {
    m->GoaledColor(
        GoaledPuck(m->playingPlayer == &m->player ? bottomStriker : topStriker, PuckColor::STRIKER_COLOR));
  }
  // A whole turn of the player on turn: wait for his striker, shoot, pocket, judge.
  void Turn(const std::vector<PuckColor::Color>& fall, bool strikerFalls = false) {
    // Gives the striker 72 frames to glide in. The turn flag goes up when it has arrived, so
    // shooting sooner would fail the assertion below.
    Seconds(1.2f);
    ASSERT_TRUE(m->GetPlayerTurn());
    Shoot();
    for (auto c : fall) Pocket(c);
    if (strikerFalls) PocketStriker();
    // The round is judged after every fallen piece has been reported, because the verdict depends
    // on the whole shot: a queen and an own piece together count differently from a queen alone.
    // The argument is the pause in seconds before a turn is passed, which is why tests wait 2.2
    // seconds to see the change.
    m->RoundComplete(2);
  }

  // Counts only the manager's own list of pieces, so the queen's display copy held in queenPuck
  // isn't included.
  int OnBoard(PuckColor::Color c) const {
    return static_cast<int>(std::count_if(
        m->pucks.begin(), m->pucks.end(),
        [c](const std::unique_ptr<kel::Puck>& p) { return p->present() && p->puckcolor->suit == c; }));
  }
  // Taking the names empties the record, so each call counts since the previous one. Sounds with
  // other names are dropped as well, so two different sounds from the same stretch can't be
  // checked with two calls.
  int Played(const std::string& sound) {
    auto names = audio->TakePlayedNames();
    return static_cast<int>(std::count(names.begin(), names.end(), sound));
  }
  // A player's gesture on a striker: press on it, pull 1 unit straight back, let go.
  void PullAndRelease(GameObject* striker) {
    // The position is read once, before the press, so the pull is measured from where the striker
    // stood even if it moves meanwhile. A frame runs after each event, which lets press, drag and
    // release be handled one after the other.
    const Vec3 at = striker->transform.position();
    input->InjectPointerDown(cam->WorldToScreenPoint(at));
    Frames(1);
    input->InjectPointerMove(cam->WorldToScreenPoint(at - Vec3{0, 1, 0}));
    Frames(1);
    input->InjectPointerUp(cam->WorldToScreenPoint(at - Vec3{0, 1, 0}));
    Frames(1);
  }
  static float Speed(GameObject* striker) {
    return striker->GetComponent<kel::BoardBody>()->velocity().Length();
  }
  // Relies on BallClick being the striker's first child; its active state decides whether the
  // striker can be grabbed.
  bool Touchable(GameObject* striker) const { return striker->GetChild(0)->activeSelf(); }
};

TEST_F(OfflineMatchTest, StartLaysOutThePiecesAndOpensPlayerOnesTurn) {
  Build();
  EXPECT_EQ(OfflineGameManager::Instance, m);
  EXPECT_EQ(m->winscore, 2);
  // The list follows the order of puckPositions, which is why entry 1 can be checked against Start
  // 1 below.
  ASSERT_EQ(m->pucks.size(), 5u);
  EXPECT_EQ(OnBoard(PuckColor::WHITE), 2);
  EXPECT_EQ(OnBoard(PuckColor::BLACK), 2);
  EXPECT_EQ(OnBoard(PuckColor::RED), 1);
  // Copies stand where their templates do; the templates stay as they were.
  EXPECT_EQ(m->pucks[1]->piece()->transform.position(), (Vec3{-1, 0, 0}));
  EXPECT_EQ(m->pucks[1]->piece()->name, "Start 1");
  EXPECT_TRUE(m->pucks[1]->piece()->activeSelf());
  EXPECT_FALSE(m->puckPositions[1].pieceTemplate->activeSelf());

  EXPECT_EQ(m->playingPlayer, &m->player);
  EXPECT_EQ(m->player.color, PuckColor::WHITE);
  EXPECT_EQ(m->opponentPlayer.color, PuckColor::BLACK);
  EXPECT_EQ(m->currentLoader.get(), m->playerLoader.get());
  EXPECT_EQ(m->playerCoin->sprite, m->whiteCoin);
  EXPECT_EQ(m->opponentCoin->sprite, m->blackCoin);
  EXPECT_EQ(m->playerNameView->text, "Player 1");
  EXPECT_EQ(m->opponentNameView->text, "Player 2");
  EXPECT_TRUE(m->movementPadBottom->activeSelf());
  EXPECT_EQ(downHandle->GetComponent<SpriteRenderer>()->color, kLit);
  EXPECT_EQ(m->strikerStripDownRender->color, kLit);
  EXPECT_TRUE(downHandle->GetComponent<kel::TouchTarget>()->enabled());
  // The waiting side can neither slide nor aim.
  EXPECT_EQ(upHandle->GetComponent<SpriteRenderer>()->color, kDim);
  EXPECT_FALSE(upHandle->GetComponent<kel::TouchTarget>()->enabled());
  EXPECT_TRUE(Touchable(bottomStriker));
  EXPECT_FALSE(Touchable(topStriker));
  EXPECT_TRUE(bottomStriker->GetComponent<kel::OfflineStrikerAnimator>()->animateStrikerIn);
}

// A stored design index comes from outside: anything not in the list shows design 0.
class StrikerDesignTest : public OfflineMatchTest,
                          public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(StrikerDesignTest, BothStrikersShowTheCheckedDesign) {
  const auto [stored, shown] = GetParam();
  // Two designs make 0 and 1 the valid indices.
  Build(stored, 2);
  for (GameObject* s : {bottomStriker, topStriker})
    EXPECT_EQ(s->GetComponent<SpriteRenderer>()->sprite, settings->strikers[static_cast<size_t>(shown)]);
  EXPECT_EQ(m->downStrikerMover->striker.get(), bottomStriker);
  EXPECT_EQ(m->upStrikerMover->striker.get(), topStriker);
}

// Each pair is the stored index and the design expected on screen. The value 2 is the first one
// past the end of a two-entry list, -1 lies just below it and 7 far beyond; these three fall back
// to 0.
INSTANTIATE_TEST_SUITE_P(Indices, StrikerDesignTest,
                         ::testing::Values(std::pair{1, 1}, std::pair{0, 0}, std::pair{-1, 0},
                                           std::pair{2, 0}, std::pair{7, 0}));

TEST_F(OfflineMatchTest, RingRunsDownAndStopsWhenTheShotIsReleased) {
  Build();
  // Four of ten seconds bring the ring near 0.6. The bounds leave 0.15 on either side, so the test
  // doesn't depend on the exact frame in which the clock starts.
  Seconds(4);
  const float running = m->playerLoader->fillAmount;
  EXPECT_LT(running, 0.75f);
  EXPECT_GT(running, 0.45f);
  Shoot();
  Seconds(kTurnTime + 2);  // pieces still rolling long after the turn time
  EXPECT_FALSE(m->timesUp);
  EXPECT_FLOAT_EQ(m->playerLoader->fillAmount, running);
  EXPECT_EQ(m->playingPlayer, &m->player);

  // The judged shot passes the turn; the next turn's timer starts afresh on the other ring.
  m->RoundComplete(2);
  // The pass comes 2 seconds after the judgement, so Player 2 has been on turn for about 0.2
  // seconds here. Player 1's ring, frozen until now, is full again.
  Seconds(2.2f);
  EXPECT_EQ(m->playingPlayer, &m->opponentPlayer);
  EXPECT_FLOAT_EQ(m->playerLoader->fillAmount, 1);
  EXPECT_EQ(m->currentLoader.get(), m->opponentLoader.get());
  Seconds(3);
  EXPECT_LT(m->opponentLoader->fillAmount, 0.85f);
  EXPECT_GT(m->opponentLoader->fillAmount, 0.55f);
}

TEST_F(OfflineMatchTest, TimeOutPassesAtOnceAndTakesTheStrikerAway) {
  Build();
  // At 8.5 seconds the turn is still open. The next 1.6 bring the total to 10.1, just past the
  // limit, so the checks see the state shortly after the time-out.
  Seconds(kTurnTime - 1.5f);
  EXPECT_FALSE(m->timesUp);
  EXPECT_TRUE(m->GetPlayerTurn());
  Seconds(1.6f);
  // Judged with an empty record: Player 2 is on turn at once, Player 1's striker off to its rest.
  EXPECT_EQ(m->playingPlayer, &m->opponentPlayer);
  // Player 2 is on turn, but the flag stays down while his striker is still gliding in. It goes up
  // only after the wait at the end of this test.
  EXPECT_FALSE(m->isPlayerTurn);
  EXPECT_TRUE(bottomStriker->GetComponent<kel::OfflineStrikerAnimator>()->animateStrikerOut);
  EXPECT_TRUE(topStriker->GetComponent<kel::OfflineStrikerAnimator>()->animateStrikerIn);
  EXPECT_FALSE(Touchable(bottomStriker));
  EXPECT_TRUE(Touchable(topStriker));
  EXPECT_EQ(upHandle->GetComponent<SpriteRenderer>()->color, kLit);
  EXPECT_EQ(downHandle->GetComponent<SpriteRenderer>()->color, kDim);
  EXPECT_TRUE(m->downStrikerMover->animateStriker);  // back to the middle
  // The new striker arrives and may be used.
  Seconds(1.2f);
  EXPECT_TRUE(m->GetPlayerTurn());
}

TEST_F(OfflineMatchTest, TimeOutWhileHoldingTheQueenReturnsItAndWaits) {
  Build();
  // The queen alone is not yet won: Player 1 holds her and must cover her with an own piece in a
  // following shot.
  Turn({PuckColor::RED});
  ASSERT_TRUE(m->player.playerPutQueen);
  EXPECT_EQ(OnBoard(PuckColor::RED), 0);
  ASSERT_TRUE(m->queenPuck);
  Seconds(1.2f);  // the striker glides back: Player 1 shoots again
  ASSERT_TRUE(m->GetPlayerTurn());
  // Steps one frame at a time, so the loop ends in the very frame where time runs out and the
  // pause can be measured from there. The guard of 2000 frames, about 33 seconds, stops the loop
  // if the time-out never comes.
  for (int guard = 0; !m->timesUp && guard < 2000; ++guard) Frames(1);
  ASSERT_TRUE(m->timesUp);
  EXPECT_FALSE(m->player.playerPutQueen);
  EXPECT_EQ(OnBoard(PuckColor::RED), 1);
  EXPECT_FALSE(m->queenPuck);
  EXPECT_EQ(m->queenRecoverLeft->text, "Red not recovered");
  // During the pause nothing raises the turn flag again and the ring keeps what it showed.
  const float kept = m->playerLoader->fillAmount;
  EXPECT_GE(kept, 0);
  // Imitates a striker part reporting that it is ready during the pause. The manager has to
  // refuse, or Player 1 could shoot after his time is up.
  m->SetPlayerTurn(true);
  EXPECT_FALSE(m->GetPlayerTurn());
  Seconds(1.5f);
  EXPECT_EQ(m->playingPlayer, &m->player);
  EXPECT_FLOAT_EQ(m->playerLoader->fillAmount, kept);
  // Together with the 1.5 seconds above this makes 2.1, so the check brackets a pause of about two
  // seconds: still Player 1 before, Player 2 after.
  Seconds(0.6f);
  EXPECT_EQ(m->playingPlayer, &m->opponentPlayer);
}

TEST_F(OfflineMatchTest, FoulShowsTheReasonAndTakesAPieceBack) {
  Build();
  Turn({PuckColor::WHITE});  // Player 1 scores and shoots again
  EXPECT_EQ(m->player.score, 1);
  EXPECT_EQ(m->leftScoreView->text, "1");
  EXPECT_EQ(OnBoard(PuckColor::WHITE), 1);
  EXPECT_EQ(Played(kel::AudioManager::PLAY_POINT_SCORED), 1);
  Seconds(1.2f);
  ASSERT_TRUE(m->GetPlayerTurn());
  Shoot();
  PocketStriker();
  m->RoundComplete(2);
  EXPECT_EQ(m->foulDetail->text, "You cannot put the Striker");
  EXPECT_EQ(Played(kel::AudioManager::PLAY_FOUL), 1);
  // The foul costs the one point scored in the first turn, and the white returned to the board
  // brings the count from 1 back to 2.
  EXPECT_EQ(m->player.score, 0);
  EXPECT_EQ(m->leftScoreView->text, "0");
  // The penalty piece starts at Player 1's handle and glides to the centre.
  EXPECT_EQ(OnBoard(PuckColor::WHITE), 2);
  // The returned piece is appended to the list, so it is the last entry.
  GameObject* penalty = m->pucks.back()->piece();
  EXPECT_EQ(penalty->GetComponent<PuckColor>()->suit, PuckColor::WHITE);
  EXPECT_TRUE(penalty->GetComponent<kel::PuckAnimator>()->animateStriker);
  EXPECT_TRUE(m->goaledColors.empty());
  Seconds(2.2f);
  EXPECT_EQ(m->playingPlayer, &m->opponentPlayer);
  // The next clean shot clears the reason.
  Turn({});
  EXPECT_EQ(m->foulDetail->text, "");
}

TEST_F(OfflineMatchTest, TakenPiecesFlyToTheBadgeOfTheirColour) {
  Build();
  m->playerCoin->gameObject()->transform.localPosition = {-2, -4, 0};
  m->opponentCoin->gameObject()->transform.localPosition = {2, 4, 0};
  // Set after the first frame, so the flight target must be read when the round is judged and not
  // remembered from the start.
  m->redCoinLeft->transform.localPosition = {-1, -4, 0};
  Seconds(1.2f);
  Shoot();
  Pocket(PuckColor::BLACK);
  Pocket(PuckColor::WHITE);
  Pocket(PuckColor::RED);
  // The order of the Pocket calls gives these indices. The pointers are taken before judging,
  // because the record is emptied once the round is settled.
  GameObject* black = m->goaledColors[0].piece.get();
  GameObject* white = m->goaledColors[1].piece.get();
  GameObject* queen = m->goaledColors[2].piece.get();
  m->RoundComplete(2);
  // Five pieces less the three that fell.
  EXPECT_EQ(m->pucks.size(), 2u);
  EXPECT_EQ(black->GetComponent<kel::PuckAnimator>()->end, (Vec3{2, 4, 0}));
  EXPECT_EQ(white->GetComponent<kel::PuckAnimator>()->end, (Vec3{-2, -4, 0}));
  ASSERT_TRUE(m->queenPuck);
  EXPECT_EQ(m->queenPuck->GetComponent<kel::PuckAnimator>()->queenend, (Vec3{-1, -4, 0}));
  // Own piece and queen in one shot: covered at once, Player 1 goes on.
  EXPECT_TRUE(m->queenAcquired);
  EXPECT_EQ(m->playingPlayer, &m->player);
  // A pocketed piece scores for the owner of its colour, not for the shooter, so the black gives
  // Player 2 a point from Player 1's shot.
  EXPECT_EQ(m->leftScoreView->text, "1");
  EXPECT_EQ(m->rightScoreView->text, "1");
  // The pieces are destroyed when their flight ends, which would leave the raw pointers dangling.
  // A Ref turns false once its object is gone, so the check after the wait is valid.
  Ref<GameObject> gone[] = {black, white, queen};
  Seconds(1.2f);
  for (auto& g : gone) EXPECT_FALSE(g);
}

TEST_F(OfflineMatchTest, QueenCoveredByTheNextOwnPiece) {
  Build();
  Turn({PuckColor::RED});
  // Turn asserts that the flag is up again, so this also shows that pocketing the queen gives
  // Player 1 another shot.
  Turn({PuckColor::WHITE});
  EXPECT_TRUE(m->queenAcquired);
  EXPECT_FALSE(m->player.playerPutQueen);
  EXPECT_EQ(m->queenRecoverLeft->text, "Red recovered");
  EXPECT_TRUE(m->queenPuckAnimator->gameObject()->activeSelf());
  EXPECT_EQ(m->playingPlayer, &m->player);  // shoots again
  EXPECT_TRUE(bottomStriker->GetComponent<kel::OfflineStrikerAnimator>()->animateStriker);
}

TEST_F(OfflineMatchTest, GameOverActsOnceAndCancelsThePendingTurn) {
  Build();
  // One point short of the win score of 2, so a single black ends the match in Player 2's favour,
  // although Player 1 shot it.
  m->opponentPlayer.score = 1;
  // Player 1 pockets Player 2's last-but-one: the pass is scheduled, then the match ends for Player 2.
  Turn({PuckColor::BLACK});
  EXPECT_TRUE(m->isGameOver);
  EXPECT_EQ(Played(kel::AudioManager::GAME_OVER), 1);
  EXPECT_TRUE(m->gameOverPanel->activeSelf());
  EXPECT_TRUE(m->gameOverPartilce->activeSelf());
  // With no current ring the clock has nothing left to run down, and both rings stay full through
  // the long wait below.
  EXPECT_FALSE(m->currentLoader);
  EXPECT_FLOAT_EQ(m->playerLoader->fillAmount, 1);
  EXPECT_TRUE(m->rightAvatar->GetComponent<kel::GameOverAnimator>()->animateWinner);
  EXPECT_TRUE(m->leftAvatar->GetComponent<kel::GameOverAnimator>()->animateLooser);
  EXPECT_FALSE(m->IsInvoking("NextPlayerTurn"));
  // A second call naming the other winner must change nothing: no new sound, and no winner's
  // animation for Player 1.
  m->GameOver(m->player);
  EXPECT_EQ(Played(kel::AudioManager::GAME_OVER), 0);
  EXPECT_FALSE(m->leftAvatar->GetComponent<kel::GameOverAnimator>()->animateWinner);

  // Thirteen seconds is longer than a full turn plus the pause, so a pass or a clock that survived
  // the end of the match would show up here.
  Seconds(kTurnTime + 3);
  EXPECT_EQ(m->playingPlayer, &m->player);
  EXPECT_FALSE(bottomStriker->GetComponent<kel::OfflineStrikerAnimator>()->animateStrikerOut);
  EXPECT_FALSE(m->timesUp);
  EXPECT_FLOAT_EQ(m->playerLoader->fillAmount, 1);
  EXPECT_FLOAT_EQ(m->opponentLoader->fillAmount, 1);
  // Called directly, without the scheduled pause, to show that the pass itself is refused after
  // the end.
  m->NextPlayerTurn();
  EXPECT_EQ(m->playingPlayer, &m->player);

  m->CurtainClosed();
  EXPECT_TRUE(m->home->activeSelf());
  EXPECT_TRUE(m->share->activeSelf());
}

TEST_F(OfflineMatchTest, WinningShotLeavesNoStrikerToAim) {
  Build();
  // The white pocketed next brings Player 1 from 1 to 2, the win score.
  m->player.score = 1;
  Turn({PuckColor::WHITE});  // the continue path runs, then the match ends
  EXPECT_TRUE(m->isGameOver);
  EXPECT_EQ(m->rightScoreView->text, "");
  Seconds(1.5f);  // the striker's glide back has ended
  EXPECT_FALSE(m->GetPlayerTurn());
  // A late report from a striker part must not reopen the turn once the match is over.
  m->SetPlayerTurn(true);
  EXPECT_FALSE(m->GetPlayerTurn());
  // A judging call after the end changes nothing.
  m->RoundComplete(0.f);
  EXPECT_EQ(m->player.score, 2);
  EXPECT_EQ(m->playingPlayer, &m->player);
}

TEST_F(OfflineMatchTest, OnlyTheStrikerOnTurnShootsAndItsShotStopsTheClock) {
  Build();
  Seconds(1.2f);
  // Kept so the check can tell that the pull neither shot the striker nor dragged it away.
  const Vec3 resting = topStriker->transform.position();
  PullAndRelease(topStriker);  // Player 2's striker waits at its rest point
  EXPECT_EQ(Speed(topStriker), 0);
  EXPECT_EQ(topStriker->transform.position(), resting);
  EXPECT_TRUE(m->GetPlayerTurn());
  EXPECT_FALSE(m->timerStopped);

  PullAndRelease(bottomStriker);
  // Read right after the frame of the release, while the striker is still moving.
  EXPECT_GT(Speed(bottomStriker), 0);
  EXPECT_FALSE(m->isPlayerTurn);
  EXPECT_TRUE(m->timerStopped);
}

TEST_F(OfflineMatchTest, NoStrikerShootsAfterTheMatch) {
  Build();
  Seconds(1.2f);
  // Ends the match directly while Player 1's striker stands ready on its baseline, so nothing but
  // the end of the match keeps it from being shot.
  m->GameOver(m->player);
  PullAndRelease(bottomStriker);
  EXPECT_EQ(Speed(bottomStriker), 0);
  EXPECT_EQ(bottomStriker->transform.position(), (Vec3{0, -1.741f, 0}));
}

TEST_F(OfflineMatchTest, ButtonsAndShare) {
  Build();
  m->OnQuitClicked();
  EXPECT_TRUE(m->quitPanel->activeSelf());
  m->OnCancelQuitClicked();
  EXPECT_FALSE(m->quitPanel->activeSelf());
  // One click for each of the two buttons, counted since Build discarded the earlier sounds.
  EXPECT_EQ(Played(kel::AudioManager::PLAY_CLICK), 2);

  // Empties the recorded requests, so the single one expected below can only come from ShareScore.
  Phone::Get().TakeRequests();
  m->ShareScore();
  Frames(2);
  auto asked = Phone::Get().TakeRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "share");
  EXPECT_EQ(asked[0].text, "I'm playing Kelvara.\nDownload today and join me!\n" + Deployment().SHARE_URL);
  EXPECT_EQ(asked[0].subject, "Subject text");

  m->LeaveAndGoHome();
  // The scene change is only queued. No frame runs after this, so the test checks the request and
  // not the load.
  EXPECT_TRUE(e.sceneLoadPending());
}

}  // namespace
