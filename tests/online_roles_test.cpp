// The two roles of the online match, played by two real game processes through a real room service:
// either side may be drawn to move first, the joiner sees the board turned towards him with the
// screen's labels still upright, each striker wears its own player's design on both screens, and
// players from different cities meet, each paying his own city's stake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scenes/board/StrikerDesigns.h"
#include "shell/LevelManager.h"
#include "support/OnlineMatchHelpers.h"
#include "support/TwoDevices.h"

namespace kel {
namespace {

using nlohmann::json;
using testing::Device;
using testing::DeviceOptions;
using testing::LogBook;
using testing::OnlineMatchPair;
using testing::TwoDevices;

// The first line, read or not, that holds `what`, and where it is; -1 and empty when none does.
std::pair<int, std::string> FirstLine(const LogBook& log, const std::string& what) {
  const std::vector<std::string>& lines = log.lines();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(what) != std::string::npos) return {static_cast<int>(i), lines[i]};
  return {-1, {}};
}

// "... the match begins, 19 of 19 pieces are this player's": the two numbers.
std::pair<int, int> OwnedPieces(const std::string& line) {
  int mine = -1, all = -1;
  const size_t at = line.find("begins, ");
  if (at != std::string::npos) std::sscanf(line.c_str() + at, "begins, %d of %d", &mine, &all);
  return {mine, all};
}

// A random match of two devices in the match scene: the master waits in its room, the joiner
// finds it. The master's seed decides the draw of the first mover.
struct Match {
  TwoDevices rooms;
  OnlineMatchPair pair{rooms};

  ::testing::AssertionResult Start(uint32_t masterSeed, json masterPrefs = json::object(),
                                   json joinerPrefs = json::object()) {
    if (!rooms.ready()) return ::testing::AssertionFailure() << rooms.error();
    return pair.MeetInRandomRoom(DeviceOptions{masterSeed, "CarromOnline", "", std::move(masterPrefs)},
                                 DeviceOptions{masterSeed + 1000, "CarromOnline", "", std::move(joinerPrefs)});
  }
};

// ---- who moves first ----

struct FirstMoverCase {
  const char* what;
  uint32_t masterSeed;  // the master's draw with this seed gives the first mover below
  bool joinerStarts;
};

class OnlineRolesFirstMover : public ::testing::TestWithParam<FirstMoverCase> {};

// The drawn first mover holds every piece when the match begins on his device, plays white, takes
// the first turn and judges his own shot, with both boards agreeing on where it began and ended.
TEST_P(OnlineRolesFirstMover, TheFirstMoverOwnsThePiecesPlaysWhiteAndJudgesTheFirstShot) {
  const FirstMoverCase& c = GetParam();
  Match m;
  ASSERT_TRUE(m.Start(c.masterSeed));
  OnlineMatchPair& p = m.pair;
  Device* first = c.joinerStarts ? p.joiner : p.master;
  Device* second = p.Other(first);
  p.RunBoth(0.1);

  // Ownership reaches each device before its "BeginGame" is handled: the count taken there is final.
  for (Device* d : {first, second}) {
    const auto [begins, line] = FirstLine(p.LogOf(d), "CarromGameManager: the match begins");
    ASSERT_GE(begins, 0) << d->name << " never began the match\n" << m.rooms.Tails();
    const auto [mine, all] = OwnedPieces(line);
    EXPECT_GT(all, 0) << line;
    EXPECT_EQ(mine, d == first ? all : 0) << d->name << ": " << line;
    const int turn = FirstLine(p.LogOf(d), testing::kTurnBegins).first;
    if (turn >= 0) {
      EXPECT_LT(begins, turn) << d->name << ": a turn before the match began";
    }
  }

  // The first mover plays white; the badges show the same two colours the other way round.
  const json f = first->Dump({"text:playerPuckMessage", "image:playerCoin", "image:opponentCoin"});
  const json s = second->Dump({"text:playerPuckMessage", "image:playerCoin", "image:opponentCoin"});
  EXPECT_NE(f["text:playerPuckMessage"].get<std::string>().find("WHITE"), std::string::npos) << f.dump();
  EXPECT_NE(s["text:playerPuckMessage"].get<std::string>().find("BLACK"), std::string::npos) << s.dump();
  EXPECT_EQ(f["image:playerCoin"], s["image:opponentCoin"]);
  EXPECT_EQ(f["image:opponentCoin"], s["image:playerCoin"]);
  EXPECT_NE(f["image:playerCoin"], f["image:opponentCoin"]);

  ASSERT_EQ(p.WhoseTurn(20), first) << "the first turn went elsewhere\n" << m.rooms.Tails();
  ASSERT_TRUE(p.Shoot(first, 0.3f)) << first->name << " could not shoot\n" << m.rooms.Tails();
  ASSERT_TRUE(p.AwaitJudgement(first, 30)) << "the first shot was never judged\n" << m.rooms.Tails();
  EXPECT_EQ(p.LogOf(second).Count("board hash judged"), 0) << "the watching device judged the shot";
  EXPECT_TRUE(p.BoardsAgree(first));
}

INSTANTIATE_TEST_SUITE_P(OnlineRoles, OnlineRolesFirstMover,
                         ::testing::Values(FirstMoverCase{"MasterStarts", 1, false},
                                           FirstMoverCase{"JoinerStarts", 3, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- what each screen shows ----

// The items of a "shown:" dump, one per object of that name.
struct Shown {
  float wx, wy, sx, sy, turn;
  json sprite;
};
std::vector<Shown> ShownOf(Device& d, const std::string& name) {
  const json j = d.Dump({"shown:" + name});
  std::vector<Shown> out;
  for (const auto& e : j.value("shown:" + name, json::array()))
    out.push_back({e["world"][0], e["world"][1], e["screen"][0], e["screen"][1], e["turn"], e["sprite"]});
  return out;
}

// The two strikers on one device: the master's plays on the bottom half of the board, the
// joiner's on the top half, in world terms on both devices.
struct Strikers {
  std::optional<Shown> master, joiner;
};
Strikers StrikersOn(Device& d) {
  Strikers s;
  for (const Shown& b : ShownOf(d, "Ball")) (b.wy < 0 ? s.master : s.joiner) = b;
  return s;
}

float TurnApart(float a, float b) {
  const float d = std::fabs(std::fmod(a - b + 540.f, 360.f) - 180.f);
  return d;
}

// The joiner sits at the other end of the table: his screen shows the board turned half round, so
// his own striker, his slider and the board's shadow lie at the bottom as on the master's screen,
// the master's striker at the top, and the screen's labels read upright where they read on the master's.
TEST(OnlineRoles, TheJoinerSeesTheBoardTurnedWithHisStrikerAtTheBottomAndTheLabelsUpright) {
  Match m;
  ASSERT_TRUE(m.Start(1));
  OnlineMatchPair& p = m.pair;
  p.RunBoth(0.5);

  for (Device* d : {p.master, p.joiner}) {
    const bool isMaster = d == p.master;
    const std::vector<Shown> cam = ShownOf(*d, "Main Camera");
    ASSERT_EQ(cam.size(), 1u) << d->name;
    const float middle = cam[0].sy;  // the camera looks at the middle of the screen
    const Strikers s = StrikersOn(*d);
    ASSERT_TRUE(s.master && s.joiner) << d->name << ": " << d->Dump({"shown:Ball"}).dump();
    const Shown& own = isMaster ? *s.master : *s.joiner;
    const Shown& theirs = isMaster ? *s.joiner : *s.master;
    EXPECT_GT(own.sy, middle) << d->name << ": his own striker is not on the bottom half of his screen";
    EXPECT_LT(theirs.sy, middle) << d->name << ": the opponent's striker is not on the top half";
    EXPECT_LT(TurnApart(own.turn, 0), 1) << d->name << ": his own striker is shown turned by " << own.turn;
    EXPECT_LT(TurnApart(theirs.turn, 180), 1) << d->name << ": the opponent's striker is shown turned by "
                                              << theirs.turn;
    // His slider lies below his striker's baseline on his screen.
    const std::vector<Shown> slider = ShownOf(*d, isMaster ? "strikerMoverDown" : "strikerMoverUp");
    ASSERT_EQ(slider.size(), 1u) << d->name;
    EXPECT_GT(slider[0].sy, middle) << d->name;
    EXPECT_EQ(slider[0].wy < 0, isMaster) << d->name;
    // The shadow falls below the board on both screens.
    const std::vector<Shown> shadow = ShownOf(*d, "boardShadow");
    ASSERT_EQ(shadow.size(), 1u) << d->name;
    EXPECT_GT(shadow[0].sy, middle) << d->name << ": the board's shadow is not below the board";
  }
  // The background is turned with the camera: both screens show it the same way up.
  const std::vector<Shown> masterBack = ShownOf(*p.master, "background");
  const std::vector<Shown> joinerBack = ShownOf(*p.joiner, "background");
  ASSERT_EQ(masterBack.size(), 1u);
  ASSERT_EQ(joinerBack.size(), 1u);
  EXPECT_LT(TurnApart(masterBack[0].turn, joinerBack[0].turn), 1);

  // The screen's labels are not part of the board: same place, upright, on both screens.
  for (const char* label : {"Canvas", "playerNameView", "opponentNameView", "leftScoreView", "rightScoreView",
                            "chatButton", "OnQuitClicked"}) {
    const std::vector<Shown> a = ShownOf(*p.master, label);
    const std::vector<Shown> b = ShownOf(*p.joiner, label);
    ASSERT_FALSE(a.empty()) << label << " is not shown on the master";
    ASSERT_EQ(a.size(), b.size()) << label;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_LT(TurnApart(a[i].turn, 0), 1) << label << " on the master is turned by " << a[i].turn;
      EXPECT_LT(TurnApart(b[i].turn, 0), 1) << label << " on the joiner is turned by " << b[i].turn;
      EXPECT_NEAR(a[i].sx, b[i].sx, 0.5f) << label;
      EXPECT_NEAR(a[i].sy, b[i].sy, 0.5f) << label;
    }
  }
}

// Each player has equipped a different striker: both screens show the master's striker in the
// master's design and the joiner's in the joiner's, and each slider handle in its own player's.
TEST(OnlineRoles, EachStrikerWearsItsOwnPlayersDesignOnBothScreens) {
  const std::vector<eng::TextureRef>& designs = StrikerDesigns();
  ASSERT_GE(designs.size(), 5u);
  constexpr int kMasterDesign = 3, kJoinerDesign = 4;
  Match m;
  ASSERT_TRUE(m.Start(1, {{"striker", kMasterDesign}}, {{"striker", kJoinerDesign}}));
  OnlineMatchPair& p = m.pair;
  p.RunBoth(0.5);
  const json masterName = designs[kMasterDesign]->name, joinerName = designs[kJoinerDesign]->name;
  for (Device* d : {p.master, p.joiner}) {
    const Strikers s = StrikersOn(*d);
    ASSERT_TRUE(s.master && s.joiner) << d->name << ": " << d->Dump({"shown:Ball"}).dump();
    EXPECT_EQ(s.master->sprite, masterName) << d->name << ": the master's striker";
    EXPECT_EQ(s.joiner->sprite, joinerName) << d->name << ": the joiner's striker";
  }
  const std::vector<Shown> down = ShownOf(*p.master, "strikerMoverDown");
  const std::vector<Shown> up = ShownOf(*p.joiner, "strikerMoverUp");
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(down[0].sprite, masterName) << "the master's slider handle";
  EXPECT_EQ(up[0].sprite, joinerName) << "the joiner's slider handle";
}

// ---- cities and stakes ----

struct CityCase {
  const char* what;
  int firstCity, secondCity;
};

class OnlineRolesCities : public ::testing::TestWithParam<CityCase> {};

// The city fixes a player's stake, not whom he meets: two searchers from different cities play
// each other, and each pays the stake of his own city.
TEST_P(OnlineRolesCities, PlayersFromDifferentCitiesMeetAndEachPaysHisOwnStake) {
  const CityCase& c = GetParam();
  constexpr int kCoins = 80000;
  ASSERT_NE(GetBetFromCity(c.firstCity), GetBetFromCity(c.secondCity));
  TwoDevices net;
  ASSERT_TRUE(net.ready()) << net.error();
  const json prefs = {{"name", "Ann"}, {"coins", kCoins}, {"show_help", 0}};
  Device* a = net.Add(DeviceOptions{.seed = 81, .scene = "", .roomsVersion = "", .prefs = prefs});
  ASSERT_TRUE(a) << net.error();
  json bPrefs = prefs;
  bPrefs["name"] = "Bo";
  Device* b = net.Add(DeviceOptions{.seed = 82, .scene = "", .roomsVersion = "", .prefs = bPrefs});
  ASSERT_TRUE(b) << net.error();
  for (Device* d : {a, b}) d->Send(json{{"realtime", true}});

  // The player's way to a random match: the home screen (up after the menu's first frames), the
  // multiplayer screen, a city's card.
  auto play = [](Device& d, int city) {
    d.Send(R"({"frames": 5})");
    d.Send(R"({"tap": "OnMultiplyerClicked"})");
    d.Send(json{{"tap", "OnPlayGameClicked:" + std::to_string(city)}});
  };
  play(*a, c.firstCity);
  // The first waits in his own room, the second keeps running meanwhile.
  a->Send(json{{"until", {{"scene", "CarromOnline"}, {"active:playOffline", true}}}, {"seconds", 15}});
  b->Send(json{{"seconds", 0.1}});
  const std::optional<json> waiting = a->ReadLine(30);
  ASSERT_TRUE(waiting && waiting->value("until", false)) << (waiting ? waiting->dump() : "") << net.Tails();
  play(*b, c.secondCity);
  for (Device* d : {a, b}) d->Send(json{{"until", {{"text:playerPuckMessage", "*"}}}, {"seconds", 20}});
  for (Device* d : {a, b}) {
    const std::optional<json> met = d->ReadLine(35);
    ASSERT_TRUE(met && met->value("until", false)) << d->name << " never began a match\n" << net.Tails();
  }
  const json seenA = a->Dump({"pref:coins", "text:opponentNameView"});
  const json seenB = b->Dump({"pref:coins", "text:opponentNameView"});
  EXPECT_EQ(seenA["text:opponentNameView"], "Bo");
  EXPECT_EQ(seenB["text:opponentNameView"], "Ann");
  EXPECT_EQ(seenA["pref:coins"], kCoins - static_cast<int>(GetBetFromCity(c.firstCity)));
  EXPECT_EQ(seenB["pref:coins"], kCoins - static_cast<int>(GetBetFromCity(c.secondCity)));
}

INSTANTIATE_TEST_SUITE_P(OnlineRoles, OnlineRolesCities,
                         ::testing::Values(CityCase{"DearerCityWaits", LONDON, DUBAI},
                                           CityCase{"CheaperCityWaits", DELHI, THAILAND}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kel
