// The match against the computer, headless on the real "CarromOffline" scenes: the computer plays
// its shot through the slider and the striker's own aim and release, no finger can take its side
// over, its time never runs out, it shows as "Computer (<level>)", and the player's record against
// its level is kept when a match ends. And the command line's --computers, up to a whole match of
// two computers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/ShotSearch.h"
#include "app/Options.h"
#include "match/ComputerPlayer.h"
#include "match/OfflineGameManager.h"
#include "mechanics/BoardBody.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"
#include "support/ScriptedRun.h"

namespace {

using kel::ComputerPlayer;
using kel::OfflineGameManager;
using Phase = kel::ComputerPlayer::Phase;

constexpr float kFrame = 1 / 60.f;

class ComputerMatchTest : public kel::testing::HeadlessGame {
 public:  // the table of cases below plays through these
  // The scene with the computers of --computers (levels as ComputerLevel numbers).
  void Open(const std::string& scene, std::vector<int> computers) {
    kel::Options o = Headless(7, scene);
    o.computers = std::move(computers);
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    game->Frame(kFrame);
    gm = OfflineGameManager::Instance;
    ASSERT_NE(gm, nullptr);
  }
  eng::Engine& engine() { return game->engine(); }
  bool Tap(const std::string& name) {
    std::string why;
    const bool ok = game->Tap(name, &why);
    EXPECT_TRUE(ok) << why;
    return ok;
  }
  eng::GameObject* Named(const std::string& n) { return engine().FindNamed(n, true); }
  std::string Label(const std::string& name) { return game->LabelText(name).value_or("<none>"); }

  void Frame() {
    game->Frame(kFrame);
    for (auto& s : game->TakeSounds()) sounds.push_back(s);
  }
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) Frame();
  }
  // Frames until `done` holds; false when it did not within the time.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds) {
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }

  // The player lets the clock run out on every turn: the computer's turns come without his shots.
  void PlayerNeverShoots() { kel::LevelManager::instance->turnTime = 1; }
  // Until the computer at the top has taken the board and begun to think.
  void UntilTheComputerThinks() {
    ASSERT_TRUE(RunUntil([&] { return gm->topComputer && gm->topComputer->phase() == Phase::Thinking; }, 20))
        << "the computer's turn never came";
  }

  // The player's hands, as the window delivers them: a handle slid to x; the striker pressed,
  // pulled back `pull` away from `target` and let go.
  void Slide(const std::string& handle, float x) {
    SlideHandle(Named(handle), x, [&](float t) { Run(t); });
  }
  void Aim(const std::string& striker, eng::Vec2 target, float pull) {
    PullAndRelease(Named(striker), target, pull, [&](float t) { Run(t); });
  }
  // Until Player 1 may shoot (his striker on the baseline, the turn flag up), or the match is over.
  void UntilPlayerReady() {
    Frame();  // a release just made takes effect
    ASSERT_TRUE(RunUntil(
        [&] {
          auto* anim = gm->playerStriker->GetComponent<kel::OfflineStrikerAnimator>();
          return gm->isGameOver || (gm->bottomOnTurn() && gm->isPlayerTurn && !anim->isMoving &&
                                    !anim->animateStriker && !anim->animateStrikerIn);
        },
        20));
  }
  eng::Vec2 PieceAt(int suit, float sx, float sy) {
    for (auto* o : engine().FindAllWithTag("Puck")) {
      eng::Vec2 p = o->transform.position().xy();
      if (o->GetComponent<kel::PuckColor>()->suit == suit && p.x * sx > 0 && p.y * sy > 0) return p;
    }
    ADD_FAILURE() << "no piece of suit " << suit << " in that quarter";
    return {};
  }
  // The short board, won by Player 1 in three shots of his own (the queen, her cover, the last
  // white), so that the computer never gets the turn.
  void PlayerWinsTheShortBoard() {
    UntilPlayerReady();
    Slide("strikerMoverDown", 1.f);
    Aim("playerStriker", PieceAt(2, 1, 1), 0.5f);
    UntilPlayerReady();
    Slide("strikerMoverDown", -1.f);
    Aim("playerStriker", PieceAt(1, -1, 1), 0.5f);
    UntilPlayerReady();
    // The last white, into the top-left pocket.
    eng::Vec2 white{};
    for (auto* o : engine().FindAllWithTag("Puck"))
      if (o->GetComponent<kel::PuckColor>()->suit == 1 && o->transform.position().y < 0)
        white = o->transform.position().xy();
    const eng::Vec2 pocket{-kel::board::kPocketCentre, kel::board::kPocketCentre};
    const eng::Vec2 u = (pocket - white).Normalized();
    const eng::Vec2 ghost = white - u * (kel::board::kPieceRadius + kel::board::kStrikerRadius);
    // A thin cut from a little right of it, or the striker follows the white into the pocket.
    Slide("strikerMoverDown", 0.45f);
    Aim("playerStriker", ghost, 1.f);
    Run(8);
  }
  int Stored(const char* key) { return eng::Prefs::GetInt(key, 0); }

  OfflineGameManager* gm = nullptr;
  std::vector<std::string> sounds;
};

// The computer's turn as the player sees it: a pause, the handle sliding to the chosen place,
// the marker and the dotted line while it pulls back, a beat, the release; two to three seconds
// in all. The shot leaves with exactly the velocity of the chosen direction and power, from the
// chosen x, and the clock never judges the computer, though its turn outlasts the turn time here.
TEST_F(ComputerMatchTest, TheComputersShotGoesThroughTheStrikersAimAndRelease) {
  Open("CarromOffline", {kel::COMPUTER_HARD});
  PlayerNeverShoots();
  ASSERT_NO_FATAL_FAILURE(UntilTheComputerThinks());
  ComputerPlayer* computer = gm->topComputer.get();
  auto* aim = gm->opponentStriker->GetComponent<kel::OfflineStriker>();
  auto* body = gm->opponentStriker->GetComponent<kel::BoardBody>();
  eng::GameObject* handle = Named("strikerMoverUp");
  const double thinking = engine().time();
  const float handleFrom = handle->transform.position().x;
  sounds.clear();

  std::optional<kel::ai::AiShot> plan;
  std::vector<float> slid;
  bool markerShown = false, dotsShown = false, shownBeforePull = false;
  float markerScale = 0;
  while (computer->releases() == 0 && engine().time() - thinking < 10) {
    Frame();
    EXPECT_FALSE(gm->timesUp) << "the computer timed out";
    const Phase phase = computer->phase();
    if (phase == Phase::Sliding) slid.push_back(handle->transform.position().x);
    if (phase == Phase::Thinking || phase == Phase::Sliding)
      shownBeforePull = shownBeforePull || aim->dotsShowing() || aim->arrow->activeSelf();
    if (phase == Phase::Pulling || phase == Phase::Holding) {
      plan = computer->plan();
      markerShown = markerShown || aim->arrow->activeSelf();
      dotsShown = dotsShown || aim->dotsShowing();
      markerScale = aim->arrow->transform.localScale.x;
      EXPECT_EQ(body->velocity(), (eng::Vec2{0, 0})) << "moving before the release";
    }
  }
  ASSERT_EQ(computer->releases(), 1);
  ASSERT_TRUE(plan);
  const double took = engine().time() - thinking;
  EXPECT_GE(took, 2.0);
  EXPECT_LE(took, 3.0);

  // The handle went there step by step, and the striker with it.
  ASSERT_GE(slid.size(), 20u);
  EXPECT_NEAR(slid.front(), handleFrom, std::fabs(plan->x - handleFrom) * 0.2f + 1e-4f);
  EXPECT_NEAR(handle->transform.position().x, plan->x, 1e-4f);
  EXPECT_NEAR(body->position().x, plan->x, 1e-4f);
  if (std::fabs(plan->x - handleFrom) > 0.05f) {
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "slide"), sounds.end());
  }
  // Only the pull showed the aim; the marker grew with it (2 * pull + 1).
  EXPECT_FALSE(shownBeforePull);
  EXPECT_TRUE(markerShown);
  EXPECT_TRUE(dotsShown);
  EXPECT_NEAR(markerScale, std::min(2 * plan->pull + 1, 7.f), 1e-3f);
  // The release: the striker's aim turned the pull into this velocity, and the marker went.
  const float speed = plan->pull * kel::board::kShootingPower;
  EXPECT_NEAR(body->velocity().x, std::cos(plan->angle) * speed, 1e-3f);
  EXPECT_NEAR(body->velocity().y, std::sin(plan->angle) * speed, 1e-3f);
  EXPECT_FALSE(aim->arrow->activeSelf());
  EXPECT_FALSE(gm->GetPlayerTurn());
  EXPECT_FALSE(gm->timesUp);
}

// A window never waits on the search: the frames go on while it thinks (its answer is polled),
// and the shot comes all the same.
TEST_F(ComputerMatchTest, AWindowKeepsRunningFramesWhileTheComputerThinks) {
  Open("CarromOffline", {kel::COMPUTER_HARD});
  engine().Get<kel::ComputerSeats>()->waitForAnswer = false;
  PlayerNeverShoots();
  ASSERT_NO_FATAL_FAILURE(UntilTheComputerThinks());
  ComputerPlayer* computer = gm->topComputer.get();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int thinkingFrames = 0;
  while (computer->releases() == 0 && std::chrono::steady_clock::now() < deadline) {
    Frame();
    if (computer->phase() == Phase::Thinking) ++thinkingFrames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(computer->releases(), 1);
  EXPECT_GE(thinkingFrames, static_cast<int>(ComputerPlayer::kThinkSeconds * 60) - 1);
}

// During the computer's turn the player's finger on its handle or striker moves nothing and
// shoots nothing, and letting go while the computer pulls does not release its shot early.
TEST_F(ComputerMatchTest, ThePlayersFingerCannotMoveTheComputersHandleOrStriker) {
  Open("CarromOffline", {kel::COMPUTER_EASY});
  PlayerNeverShoots();
  ASSERT_NO_FATAL_FAILURE(UntilTheComputerThinks());
  ComputerPlayer* computer = gm->topComputer.get();
  auto* aim = gm->opponentStriker->GetComponent<kel::OfflineStriker>();
  auto* body = gm->opponentStriker->GetComponent<kel::BoardBody>();
  eng::GameObject* handle = Named("strikerMoverUp");
  const eng::Vec3 handleAt = handle->transform.position();
  const eng::Vec3 strikerAt = body->position();

  // A drag of the handle to the far end.
  Slide("strikerMoverUp", handleAt.x > 0 ? -1.4f : 1.4f);
  EXPECT_EQ(handle->transform.position(), handleAt);
  EXPECT_EQ(body->position(), strikerAt);
  // A pull on the striker, held and let go.
  Pointer("down", strikerAt.xy());
  Run(2 / 60.f);
  Pointer("move", strikerAt.xy() + eng::Vec2{0, 1.f});
  Run(3 / 60.f);
  EXPECT_FALSE(aim->arrow->activeSelf());
  EXPECT_FALSE(aim->dotsShowing());
  Pointer("up", strikerAt.xy() + eng::Vec2{0, 1.f});
  Run(2 / 60.f);
  EXPECT_EQ(body->velocity(), (eng::Vec2{0, 0}));
  EXPECT_EQ(computer->releases(), 0);
  EXPECT_TRUE(gm->GetPlayerTurn());
  ASSERT_EQ(computer->phase(), Phase::Thinking) << "the test's finger took longer than the computer's pause";

  // While the computer holds its pull, a finger that goes up does not let its striker go.
  ASSERT_TRUE(RunUntil([&] { return computer->phase() == Phase::Holding; }, 5));
  Pointer("down", {0, 0});
  Run(2 / 60.f);
  Pointer("up", {0, 0});
  Run(2 / 60.f);
  EXPECT_EQ(computer->releases(), 0);
  EXPECT_EQ(body->velocity(), (eng::Vec2{0, 0}));
  EXPECT_TRUE(aim->dotsShowing());
  ASSERT_TRUE(RunUntil([&] { return computer->releases() == 1; }, 3));
  EXPECT_GT(body->velocity().Length(), 0);
}

// Who sits where is shown by name on the corner label and on the game-over card, and a computer
// with its own picture in both places.
TEST_F(ComputerMatchTest, EachSideShowsWhoPlaysIt) {
  struct Case {
    std::vector<int> computers;
    const char* bottom;
    const char* top;
  };
  const Case cases[] = {
      {{}, "Player 1", "Player 2"},
      {{kel::COMPUTER_HARD}, "Player 1", "Computer (Hard)"},
      {{kel::COMPUTER_EASY}, "Player 1", "Computer (Easy)"},
      {{kel::COMPUTER_HARD, kel::COMPUTER_MEDIUM}, "Computer (Hard)", "Computer (Medium)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    ASSERT_NO_FATAL_FAILURE(Open("CarromOffline", c.computers));
    EXPECT_EQ(Label("playerNameView"), c.bottom);
    EXPECT_EQ(Label("opponentNameView"), c.top);
    EXPECT_EQ(Named("leftAvatar")->FindChild("cardName")->GetComponent<eng::Text>()->text, c.bottom);
    EXPECT_EQ(Named("rightAvatar")->FindChild("cardName")->GetComponent<eng::Text>()->text, c.top);
    const bool bottomComputer = c.computers.size() == 2, topComputer = !c.computers.empty();
    EXPECT_EQ(gm->bottomComputer.get() != nullptr, bottomComputer);
    EXPECT_EQ(gm->topComputer.get() != nullptr, topComputer);
    for (const char* picture : {"playerAvatar", "leftAvatar/cardPicture"}) {
      const std::string name(picture);
      eng::GameObject* o =
          name.find('/') == std::string::npos
              ? Named(name)
              : Named(name.substr(0, name.find('/')))->FindChild(name.substr(name.find('/') + 1));
      EXPECT_EQ(o->GetComponent<eng::Image>()->sprite == kel::ComputerAvatar(), bottomComputer) << picture;
    }
    for (const char* picture : {"opponentAvatar", "rightAvatar/cardPicture"}) {
      const std::string name(picture);
      eng::GameObject* o =
          name.find('/') == std::string::npos
              ? Named(name)
              : Named(name.substr(0, name.find('/')))->FindChild(name.substr(name.find('/') + 1));
      EXPECT_EQ(o->GetComponent<eng::Image>()->sprite == kel::ComputerAvatar(), topComputer) << picture;
    }
  }
}

// A won match adds one win at the computer's level, once, whatever follows it; nothing else is
// paid (no coins, gems or experience).
TEST_F(ComputerMatchTest, AWonMatchIsRecordedOnceAndPaysNothing) {
  Open("CarromOfflineQuick", {kel::COMPUTER_HARD});
  const int coins = Stored(kel::keys::COINS), gems = Stored(kel::keys::GEMS), xp = Stored(kel::keys::XP);
  ASSERT_NO_FATAL_FAILURE(PlayerWinsTheShortBoard());
  ASSERT_TRUE(gm->isGameOver);
  EXPECT_EQ(gm->player.score, 2);
  EXPECT_EQ(gm->topComputer->searches(), 0) << "the computer should not have had a turn";
  Run(3);
  std::string why;
  ASSERT_TRUE(game->Tap("LeaveAndGoHome", &why)) << why;
  Run(0.5f);
  EXPECT_EQ(engine().sceneName(), "menu");
  EXPECT_EQ(Stored(kel::keys::COMPUTER_HARD_WINS), 1);
  EXPECT_EQ(Stored(kel::keys::COMPUTER_HARD_LOSSES), 0);
  EXPECT_EQ(Stored(kel::keys::COINS), coins);
  EXPECT_EQ(Stored(kel::keys::GEMS), gems);
  EXPECT_EQ(Stored(kel::keys::XP), xp);
}

// The ways a match can end for the record: lost to the computer, given up through the quit dialog
// (a loss), left without an end (the scene changed under it: nothing), and a match of two
// computers (nobody's record).
TEST_F(ComputerMatchTest, TheRecordHoldsOnlyMatchesThePlayerFinishedOrGaveUp) {
  struct Case {
    const char* what;
    std::vector<int> computers;
    std::function<void(ComputerMatchTest&)> play;
    int losses;
  };
  const Case cases[] = {
      {"lost",
       {kel::COMPUTER_MEDIUM},
       [](ComputerMatchTest& t) {
         t.PlayerNeverShoots();
         ASSERT_TRUE(t.RunUntil([&] { return t.gm->isGameOver; }, 300)) << "the computer never won";
         EXPECT_EQ(t.gm->opponentPlayer.score, t.gm->winscore);
         t.Run(3);
       },
       1},
      {"quit",
       {kel::COMPUTER_MEDIUM},
       [](ComputerMatchTest& t) {
         t.Run(1);
         ASSERT_TRUE(t.Tap("OnQuitClicked"));
         ASSERT_TRUE(t.Tap("LeaveAndGoHome"));
         t.Run(0.5f);
         EXPECT_EQ(t.engine().sceneName(), "menu");
       },
       1},
      {"left",
       {kel::COMPUTER_MEDIUM},
       [](ComputerMatchTest& t) {
         t.Run(1);
         t.engine().LoadScene("menu");
         t.Run(0.5f);
       },
       0},
      {"two computers",
       {kel::COMPUTER_MEDIUM, kel::COMPUTER_MEDIUM},
       [](ComputerMatchTest& t) {
         ASSERT_TRUE(t.RunUntil([&] { return t.gm->isGameOver; }, 300));
         t.Run(3);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDevice();
    ASSERT_NO_FATAL_FAILURE(Open("CarromOfflineQuick", c.computers));
    ASSERT_NO_FATAL_FAILURE(c.play(*this));
    EXPECT_EQ(Stored(kel::keys::COMPUTER_MEDIUM_LOSSES), c.losses);
    EXPECT_EQ(Stored(kel::keys::COMPUTER_MEDIUM_WINS), 0);
  }
}

// The program itself, headless: computer against computer on the full board, to the end, and the
// same seed replays the same match shot for shot.
class ComputerMatchScript : public kel::testing::ScriptedRun {
 protected:
  std::vector<std::string> PlayHardAgainstEasy(nlohmann::json* end) {
    auto out = Run(R"({"seconds": 1200})"
                   "\n"
                   R"({"dump": ["active:OfflineGameManager.gameOverPanel", "text:playerNameView",)"
                   R"( "text:opponentNameView", "log"]})"
                   "\n",
                   {"--scene", "CarromOffline", "--computers", "hard,easy"});
    EXPECT_EQ(out.size(), 1u);
    if (out.empty()) return {};
    *end = out[0];
    std::vector<std::string> lines;
    for (const auto& l : out[0]["log"]) {
      const std::string s = l.get<std::string>();
      if (s.rfind("computer shot: ", 0) == 0 || s.rfind("OfflineGameManager: game over", 0) == 0)
        lines.push_back(s);
    }
    return lines;
  }
};

TEST_F(ComputerMatchScript, TwoComputersPlayAWholeMatchAndReplayIt) {
  nlohmann::json end;
  const std::vector<std::string> lines = PlayHardAgainstEasy(&end);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(end["active:OfflineGameManager.gameOverPanel"], true);
  EXPECT_EQ(end["text:playerNameView"], "Computer (Hard)");
  EXPECT_EQ(end["text:opponentNameView"], "Computer (Easy)");
  // One game over, the last line, after shots of both sides.
  const auto over = std::count_if(lines.begin(), lines.end(), [](const std::string& s) {
    return s.rfind("OfflineGameManager: game over", 0) == 0;
  });
  EXPECT_EQ(over, 1);
  EXPECT_EQ(lines.back().rfind("OfflineGameManager: game over, Player ", 0), 0u) << lines.back();
  auto shots = [&](const std::string& who) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& s) { return s.rfind(who, 0) == 0; });
  };
  EXPECT_GT(shots("computer shot: Player 1 (Hard) pocketed "), 0);
  EXPECT_GT(shots("computer shot: Player 2 (Easy) pocketed "), 0);
  // Nothing of the search's threads reaches the match: the same seed, the same shots.
  nlohmann::json again;
  EXPECT_EQ(PlayHardAgainstEasy(&again), lines);
}

TEST(ComputerOptions, ReadsOneOrTwoLevels) {
  struct Case {
    std::vector<const char*> args;
    std::vector<int> levels;  // empty: refused
  };
  const Case cases[] = {
      {{"--computers", "hard"}, {kel::COMPUTER_HARD}},
      {{"--computers=medium"}, {kel::COMPUTER_MEDIUM}},
      {{"--computers", "hard,easy"}, {kel::COMPUTER_HARD, kel::COMPUTER_EASY}},
      {{"--computers", "easy,easy"}, {kel::COMPUTER_EASY, kel::COMPUTER_EASY}},
      {{"--computers"}, {}},
      {{"--computers", ""}, {}},
      {{"--computers", "expert"}, {}},
      {{"--computers", "Hard"}, {}},
      {{"--computers", "hard,"}, {}},
      {{"--computers", ",easy"}, {}},
      {{"--computers", "hard,easy,medium"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"kelvara"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const kel::ParseResult r = kel::ParseOptions(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    if (c.levels.empty()) {
      EXPECT_FALSE(r.options);
      EXPECT_NE(r.error.find("--computers"), std::string::npos) << r.error;
    } else {
      ASSERT_TRUE(r.options) << r.error;
      EXPECT_EQ(r.options->computers, c.levels);
    }
  }
  EXPECT_NE(std::string(kel::UsageText()).find("--computers LEVEL[,LEVEL]"), std::string::npos);
}

}  // namespace
