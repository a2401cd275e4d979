// The real "CarromOffline" scene, headless: the board's feel (how far a full-power shot runs,
// nothing escaping the frame, pieces dropping over the pockets).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/Game.h"
#include "match/OfflineGameManager.h"
#include "match/PieceTemplate.h"
#include "mechanics/BoardBody.h"
#include "mechanics/OfflineStriker.h"
#include "mechanics/OfflineStrikerAnimator.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"
#include "scenes/board/CarromOfflineScene.h"
#include "scenes/board/StrikerDesigns.h"
#include "shell/LevelManager.h"
#include "sim/BoardTunables.h"
#include "support/HeadlessGame.h"

namespace {

constexpr float kFrame = 1 / 60.f;

// Scenes with other start layouts, for tests only.
void RegisterTestBoards() {
  eng::SceneRegistry::Register("CarromOfflineEmpty",
                               [](eng::Engine& e) { kel::BuildCarromOfflineScene(e, {}); });
}

class MatchSceneTest : public kel::testing::HeadlessGame {
 protected:
  void Open(const std::string& scene) {
    RegisterTestBoards();
    ASSERT_NO_FATAL_FAILURE(StartGame(Headless(7, scene)));
    game->Frame(kFrame);
  }
  eng::Engine& engine() { return game->engine(); }
  eng::GameObject* Named(const std::string& n) { return engine().FindNamed(n, true); }

  // Everything that slides: pieces and strikers.
  std::vector<kel::BoardBody*> Sliders() {
    std::vector<kel::BoardBody*> out;
    for (const char* tag : {"Puck", "Player"})
      for (auto* o : engine().FindAllWithTag(tag))
        if (auto* body = o->GetComponent<kel::BoardBody>()) out.push_back(body);
    return out;
  }
  bool AllStill() {
    for (auto* rb : Sliders())
      if (rb->velocity().Length() > 0) return false;
    return true;
  }
  // Shoots a striker as a release would: from `at` on its baseline, at this velocity.
  void Shoot(eng::GameObject* striker, eng::Vec2 at, eng::Vec2 velocity) {
    auto* body = striker->GetComponent<kel::BoardBody>();
    body->SetPosition({at.x, at.y, 0});
    body->Shoot(velocity);
  }
  float FullPower(eng::GameObject* striker) {
    return striker->GetComponent<kel::OfflineStriker>()->shootingPowerY * kel::OfflineStriker::kMaxPull;
  }

  // The player's hands: the pointer in world units, as the window would deliver it.
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      game->Frame(kFrame);
      Collect();
    }
  }
  // Slides a handle along its track to x.
  void Slide(const std::string& handle, float x) {
    SlideHandle(Named(handle), x, [&](float t) { Run(t); });
  }
  // Presses the striker, pulls back `pull` away from `target` and lets go.
  void Aim(const std::string& striker, eng::Vec2 target, float pull) {
    PullAndRelease(Named(striker), target, pull, [&](float t) { Run(t); });
  }
  // Runs until the side on turn may shoot again (striker on its baseline, turn flag up).
  void UntilReady(float maxSeconds = 15) {
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
      game->Frame(kFrame);
      Collect();
      auto* gm = kel::OfflineGameManager::Instance;
      if (!gm || gm->isGameOver) return;
      auto* striker = (gm->bottomOnTurn() ? gm->playerStriker : gm->opponentStriker).get();
      auto* anim = striker->GetComponent<kel::OfflineStrikerAnimator>();
      if (gm->isPlayerTurn && !anim->isMoving && !anim->animateStriker && !anim->animateStrikerIn &&
          !anim->animateStrikerOut)
        return;
    }
    FAIL() << "the turn never came back";
  }
  std::string Label(const std::string& name) { return game->LabelText(name).value_or("<none>"); }
  int Count(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<int>(std::count(v.begin(), v.end(), what));
  }
  void Collect() {
    for (auto& s : game->TakeSounds()) sounds.push_back(s);
    for (auto& l : eng::Log::TakeRecent()) log.push_back(l);
  }

  std::vector<std::string> sounds, log;
};

// The tournament test of a board: a full-force striker makes three and a half runs of the board,
// and then stands still within a few seconds.
TEST_F(MatchSceneTest, FullPowerShotRunsThreeAndAHalfBoardLengthsThenRests) {
  Open("CarromOfflineEmpty");
  auto* striker = Named("playerStriker");
  ASSERT_NE(striker, nullptr);
  const float power = FullPower(striker);
  ASSERT_LE(power, 100.f);  // Box2D moves nothing faster than 2 units a step
  Shoot(striker, {0, -kel::board::kBaselineY}, {0, power});
  // The run is measured on the board's own steps, not on the poses drawn between them.
  auto* body = striker->GetComponent<kel::BoardBody>();
  float travelled = 0;
  eng::Vec2 last = body->position().xy();
  int frames = 0;
  while (frames < 60 * 20) {
    game->Frame(kFrame);
    ++frames;
    eng::Vec2 now = body->position().xy();
    travelled += eng::Vec2::Distance(now, last);
    last = now;
    if (body->velocity().Length() == 0) break;
  }
  const float boardLength = 2 * kel::board::kHalfWidth;
  RecordProperty("board_lengths", std::to_string(travelled / boardLength));
  RecordProperty("seconds_to_rest", std::to_string(frames / 60.f));
  EXPECT_GE(travelled, 3.5f * boardLength) << "ran " << travelled / boardLength << " board lengths";
  EXPECT_LE(frames, 60 * 6) << "took " << frames / 60.f << " s to stop";
  EXPECT_LE(std::fabs(last.y), kel::board::kHalfWidth);
}

// Full power in every direction from all along the baseline, into the full layout: everything
// ends inside the frame (or in a pocket), whatever it hit on the way.
TEST_F(MatchSceneTest, NothingLeavesTheBoardAtFullPowerOrAtTheSpeedCap) {
  Open("CarromOffline");
  auto* striker = Named("playerStriker");
  ASSERT_NE(striker, nullptr);
  const float lim = kel::board::kHalfWidth + 1e-3f;
  auto inside = [&](eng::Vec2 p) { return std::fabs(p.x) <= lim && std::fabs(p.y) <= lim; };
  struct Case {
    float x, angleDeg, speed;
  };
  const Case cases[] = {{0, 90, 0},      {-1.5f, 60, 0}, {1.5f, 120, 0}, {0.7f, 15, 0},
                        {-0.3f, 165, 0}, {1.2f, -45, 0}, {0, -90, 100},  {-1.5f, 45, 100}};
  // In play: on the board and solid (a caught piece is off the board, a striker being placed or
  // parked is not solid).
  auto inPlay = [](kel::BoardBody* body) {
    return body->inPlay() && body->solid() && body->gameObject()->activeInHierarchy();
  };
  for (const auto& c : cases) {
    float speed = c.speed > 0 ? c.speed : FullPower(striker);
    float a = c.angleDeg * eng::kDeg2Rad;
    Shoot(striker, {c.x, -kel::board::kBaselineY}, {std::cos(a) * speed, std::sin(a) * speed});
    for (int f = 0; f < 60 * 12; ++f) {
      game->Frame(kFrame);
      for (auto* body : Sliders())
        if (inPlay(body)) {
          const eng::Vec2 p = body->position().xy();
          ASSERT_TRUE(inside(p)) << body->gameObject()->name << " at " << p.x << ", " << p.y << " (case x "
                                 << c.x << ", angle " << c.angleDeg << ", speed " << speed << ")";
        }
      if (AllStill()) break;
    }
  }
}

// The designs are told apart at a glance: each has its own average colour. The match shows the
// stored one on both strikers and their handles, and design 0 for an index it does not hold.
TEST_F(MatchSceneTest, StrikersShowTheStoredDesign) {
  const auto& designs = kel::StrikerDesigns();
  ASSERT_GE(designs.size(), 8u);
  ASSERT_EQ(kel::StrikerDesignNames().size(), designs.size());
  auto mean = [](const eng::Texture& t) {
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        if (const uint8_t* p = t.at(x, y); p[3] > 250) r += p[0], g += p[1], b += p[2], ++n;
    return std::array<double, 3>{r / n, g / n, b / n};
  };
  for (size_t i = 0; i < designs.size(); ++i)
    for (size_t j = i + 1; j < designs.size(); ++j) {
      auto a = mean(*designs[i]), b = mean(*designs[j]);
      double d = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
      EXPECT_GT(d, 40) << kel::StrikerDesignNames()[i] << " and " << kel::StrikerDesignNames()[j]
                       << " look alike";
    }

  Open("CarromOfflineQuick");
  ASSERT_EQ(kel::LevelManager::instance->strikers.size(), designs.size());
  struct Case {
    int stored, shown;
  };
  for (Case c : {Case{3, 3}, Case{static_cast<int>(designs.size()) - 1, static_cast<int>(designs.size()) - 1},
                 Case{-1, 0}, Case{static_cast<int>(designs.size()), 0}}) {
    eng::Prefs::SetInt("striker", c.stored);
    engine().LoadScene("CarromOfflineQuick");
    game->Frame(kFrame);
    game->Frame(kFrame);
    for (const char* o : {"playerStriker", "opponentStriker", "strikerMoverDown", "strikerMoverUp"})
      EXPECT_EQ(Named(o)->GetComponent<eng::SpriteRenderer>()->sprite, designs[static_cast<size_t>(c.shown)])
          << o << " with stored index " << c.stored;
  }
}

// A piece drops as soon as its centre passes over a hole, however fast it goes (up to Box2D's cap),
// and one whose centre stays off the hole rolls on.
TEST_F(MatchSceneTest, APieceDropsWhenItsCentrePassesOverAPocket) {
  Open("CarromOfflineEmpty");
  const float c = kel::board::kPocketCentre;
  struct Case {
    float angleDeg;       // heading: 45 down the diagonal, 0 along the top cushion
    float offset, speed;  // closest approach of the centre to the hole's centre; units/s
    bool drops;
  };
  const Case cases[] = {{45, 0, 4, true},      {45, 0, 30, true},   {45, 0, 100, true},
                        {0, 0.043f, 5, true},  {0, 0.1f, 25, true}, {0, 0.14f, 40, true},
                        {0, 0.14f, 100, true}, {0, 0.2f, 5, false}, {0, 0.2f, 100, false}};
  for (const auto& k : cases) {
    // From a point inside the board towards the top-right hole, passing it `offset` to the side
    // away from the cushions.
    float a = k.angleDeg * eng::kDeg2Rad;
    eng::Vec2 dir{std::cos(a), std::sin(a)}, side{dir.y, -dir.x};
    eng::Vec2 target = eng::Vec2{c, c} + side * k.offset;
    eng::Vec2 start = target - dir * 1.1f;
    eng::GameObject* piece = kel::CopyTemplate(Named("whitePuck"), {start.x, start.y, 0});
    ASSERT_NE(piece, nullptr);
    auto* body = piece->GetComponent<kel::BoardBody>();
    body->SetVelocity(dir * k.speed);
    float nearest = 1e9f;
    for (int f = 0; f < 120 && body->inPlay(); ++f) {
      game->Frame(kFrame);
      nearest = std::min(nearest, eng::Vec2::Distance(piece->transform.position().xy(), {c, c}));
    }
    EXPECT_EQ(!body->inPlay(), k.drops)
        << "offset " << k.offset << " speed " << k.speed << ", nearest " << nearest;
    if (k.drops) {
      EXPECT_LT(eng::Vec2::Distance(piece->transform.position().xy(), {c, c}), 1e-3f)
          << "offset " << k.offset << " speed " << k.speed << " at " << piece->transform.position().x << ", "
          << piece->transform.position().y;
    }
    engine().Destroy(piece);
    game->Frame(kFrame);
  }
}

// A whole match on the short board, through the pointer alone: the queen pocketed and covered, a
// foul with its penalty, then the other player clears his colour and wins. Every shot is judged
// exactly once, and nothing moves after the end.
TEST_F(MatchSceneTest, AWholeMatchPlaysToTheGameOverScreen) {
  Open("CarromOfflineQuick");
  auto* gm = kel::OfflineGameManager::Instance;
  ASSERT_NE(gm, nullptr);
  ASSERT_EQ(gm->winscore, 2);
  auto pieceAt = [&](int suit, float sx, float sy) -> eng::Vec2 {
    for (auto* o : engine().FindAllWithTag("Puck")) {
      eng::Vec2 p = o->transform.position().xy();
      if (o->GetComponent<kel::PuckColor>()->suit == suit && p.x * sx > 0 && p.y * sy > 0) return p;
    }
    ADD_FAILURE() << "no piece of suit " << suit << " in that quarter";
    return {};
  };
  UntilReady();
  Collect();
  log.clear();
  sounds.clear();

  // 1. Player 1 pockets the queen: he keeps the turn to cover her.
  Slide("strikerMoverDown", 1.f);
  Aim("playerStriker", pieceAt(2, 1, 1), 0.5f);
  UntilReady();
  EXPECT_TRUE(gm->bottomOnTurn());
  EXPECT_TRUE(gm->player.playerPutQueen);
  EXPECT_EQ(Label("leftScoreView"), "0");

  // 2. ...and covers her with a white.
  Slide("strikerMoverDown", -1.f);
  Aim("playerStriker", pieceAt(1, -1, 1), 0.5f);
  UntilReady();
  EXPECT_TRUE(gm->bottomOnTurn());
  EXPECT_TRUE(gm->queenAcquired);
  EXPECT_EQ(Label("queenRecoverLeft"), "Red recovered");
  EXPECT_EQ(Label("leftScoreView"), "1");

  // 3. The striker straight into the bottom-right pocket: a foul; his white comes back.
  Slide("strikerMoverDown", 1.51f);
  Aim("playerStriker", {kel::board::kPocketCentre, -kel::board::kPocketCentre}, 0.6f);
  UntilReady();
  EXPECT_FALSE(gm->bottomOnTurn());
  EXPECT_EQ(Label("foulDetail"), "You cannot put the Striker");
  EXPECT_EQ(Label("leftScoreView"), "0");
  EXPECT_EQ(Count(log, "Ball stopped inside hole"), 1);

  // 4. and 5. Player 2 pockets both blacks from the top and wins.
  Slide("strikerMoverUp", -1.f);
  Aim("opponentStriker", pieceAt(0, -1, -1), 0.5f);
  UntilReady();
  EXPECT_FALSE(gm->bottomOnTurn());
  EXPECT_EQ(Label("rightScoreView"), "1");
  Slide("strikerMoverUp", 1.f);
  Aim("opponentStriker", pieceAt(0, 1, -1), 0.5f);
  UntilReady();
  Run(3);

  ASSERT_TRUE(gm->isGameOver);
  EXPECT_EQ(gm->player.score, 0);
  EXPECT_EQ(gm->opponentPlayer.score, 2);
  EXPECT_EQ(Label("rightScoreView"), "2");
  EXPECT_TRUE(Named("gameOverPanel")->activeInHierarchy());
  EXPECT_TRUE(Named("home")->activeInHierarchy());  // the curtain has closed
  EXPECT_TRUE(Named("share")->activeInHierarchy());
  // Player 2's card carries the crown, Player 1's does not.
  EXPECT_TRUE(Named("rightAvatar")->FindChild("winnerTag")->activeSelf());
  EXPECT_FALSE(Named("leftAvatar")->FindChild("winnerTag")->activeSelf());
  // Judged once each: five shots, one foul, three own pieces credited, one game over.
  EXPECT_EQ(Count(log, "Ball stopped") + Count(log, "Ball stopped inside hole"), 5);
  EXPECT_EQ(Count(sounds, "foul"), 1);
  EXPECT_EQ(Count(sounds, "point_scored"), 3);
  EXPECT_EQ(Count(sounds, "gameover"), 1);

  // Nothing plays on: the turn does not pass, no striker can be aimed.
  eng::Vec3 top = Named("opponentStriker")->transform.position();
  Run(3);
  EXPECT_TRUE(gm->isGameOver);
  Aim("opponentStriker", {0, 0}, 1.f);
  Run(2);
  EXPECT_EQ(Named("opponentStriker")->transform.position(), top);

  // Home leads back to the menu.
  std::string why;
  ASSERT_TRUE(game->Tap("LeaveAndGoHome", &why)) << why;
  Run(0.1f);
  EXPECT_EQ(engine().sceneName(), "menu");
}

}  // namespace
