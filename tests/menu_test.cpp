// The menu controller: the coin text, the strike challenge's readiness, and the menu scene driven
// through its buttons (stakes, toggles, level-up bonus, rewards, links, private rooms).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Game.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "scenes/menu/LoginPanels.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"
#include "support/HeadlessGame.h"

using kel::MenuManager;

namespace {

// The first numbers pin down each rule of the compact text. Below 10000, negative numbers
// included, the digits stand as they are, so -20000 is not shortened. From 10000 a whole number of
// thousands or millions has no decimals, and anything else gets two, rounded half up.
TEST(MenuCoinText, FollowsTheCompactRules) {
  struct Case {
    long long coins;
    const char* text;
  };
  // The unit is picked before rounding: 999999 is still counted in thousands, so 999.999 becomes
  // 1000.00K and not 1M. 10001 is not a whole thousand and keeps its decimals as 10.00K, while
  // 10005 is 10.005 and rounds up to 10.01K. The last value is the largest 32-bit balance.
  const Case cases[] = {
      {0, "0"},          {-250, "-250"},           {-20000, "-20000"}, {9999, "9999"},     {10000, "10K"},
      {10001, "10.00K"}, {10500, "10.50K"},        {12345, "12.35K"},  {10005, "10.01K"},  {25000, "25K"},
      {999000, "999K"},  {999999, "1000.00K"},     {1000000, "1M"},    {1234567, "1.23M"}, {1005000, "1.01M"},
      {2000000, "2M"},   {2147483647, "2147.48M"},
  };
  for (const auto& c : cases) EXPECT_EQ(MenuManager::getRepresentationcoins(c.coins), c.text) << c.coins;
}

// Sets up a profile for which the strike challenge depends on the clock alone: a name, a played
// tutorial and a known start. Each test then moves the clock with At, or spoils one of the three
// conditions.
class MasterStrikeReady : public ::testing::Test {
 protected:
  static constexpr int64_t kStart = 639000000000000000;  // some day in 2025
  void SetUp() override {
    eng::Prefs::Install(nullptr);
    eng::Prefs::SetString(kel::keys::NAME, "Ann");
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
    // The start is stored as text because a tick count of this size does not fit a 32-bit setting.
    eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, eng::ToTicksText(kStart));
  }
  // The clock and the settings are shared by the whole test program, so both are put back here; a
  // clock left fixed would carry over into the tests that run later.
  void TearDown() override {
    eng::LocalClock::UseSystem();
    eng::Prefs::Install(nullptr);
  }
  static void At(int64_t ticks) { eng::LocalClock::SetFixed(ticks); }
};

// The elapsed time is cut to whole milliseconds and must be greater than 86,400,000. One tick
// short of a further millisecond still counts as 86,400,000 and fails; the full millisecond gives
// 86,400,001 and passes. A start one tick in the future must not pass either.
TEST_F(MasterStrikeReady, OnlyAfterMoreThanADay) {
  const int64_t day = 86'400'000 * eng::kTicksPerMillisecond;
  At(kStart + day - 1);
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
  At(kStart + day);
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
  At(kStart + day + eng::kTicksPerMillisecond - 1);  // truncated to whole milliseconds
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
  At(kStart + day + eng::kTicksPerMillisecond);
  EXPECT_TRUE(MenuManager::IsMasterStrikeReady());
  At(kStart - 1);  // a start in the future
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
}

// Ten days after the start the time condition holds throughout, so a refusal can come only from
// the setting just changed. The tutorial flag goes back to 0 before the name is blanked, or the
// last check would pass for the wrong reason.
TEST_F(MasterStrikeReady, NeedsAProfileAndThePlayedTutorial) {
  At(kStart + 10 * eng::kTicksPerDay);
  EXPECT_TRUE(MenuManager::IsMasterStrikeReady());
  eng::Prefs::SetInt(kel::keys::SHOW_HELP, 1);
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
  eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
  eng::Prefs::SetString(kel::keys::NAME, "");
  EXPECT_FALSE(MenuManager::IsMasterStrikeReady());
}

// The bad texts include a trailing letter, a minus sign, a leading blank and more digits than 64
// bits can hold. The start then falls back to the default, and a log line names the setting.
TEST_F(MasterStrikeReady, AStoredTimeThatIsNoTickCountReadsAsMissing) {
  // The default is itself stored as text and is dereferenced here without a check, so it has to
  // stay a valid tick count.
  const int64_t defaultStart = *eng::ParseTicks(kel::keys::DEFAULT_MASTER_STRIKE_TIME);
  for (const char* bad : {"", "12x", "-5", " 639000000000000000", "99999999999999999999999"}) {
    eng::Prefs::SetString(kel::keys::MASTER_STRIKE_TIME, bad);
    // Empties the log so that the search below sees the lines of this pass and not those of the
    // previous bad value.
    eng::Log::TakeRecent();
    At(defaultStart + eng::kTicksPerDay);  // exactly a day after the default: not yet
    EXPECT_FALSE(MenuManager::IsMasterStrikeReady()) << bad;
    // Two days after the default the challenge is ready, which shows that the default start is
    // really used and that a bad value does not simply block the challenge.
    At(defaultStart + 2 * eng::kTicksPerDay);
    EXPECT_TRUE(MenuManager::IsMasterStrikeReady()) << bad;
    auto lines = eng::Log::TakeRecent();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("master_strike_time") != std::string::npos;
    })) << bad;
  }
}

// The menu scene as the program runs it, on a fresh profile file.
class MenuScene : public kel::testing::HeadlessGame {
 protected:
  // Starts the game; `before` writes stored settings first, as an earlier run would have.
  void Start(const std::function<void()>& before = {}) {
    // The earlier settings are written before the game starts, because the menu reads them as it
    // comes up. The ASSERT_NO_FATAL_FAILURE wrappers are needed since a fatal failure inside a
    // helper returns from that helper alone and would let Start go on.
    const kel::Options o = Headless(1);
    ASSERT_NO_FATAL_FAILURE(EarlierRun(o, before));
    ASSERT_NO_FATAL_FAILURE(StartGame(o));
    Frames(2);
    // This is a plain pointer to the current scene's controller. A test that leaves the menu and
    // comes back has to fetch it again, as the old object goes with its scene.
    menu = MenuManager::instance;
    ASSERT_NE(menu, nullptr);
    // Whatever the start itself played or asked of the phone is thrown away, so that tests count
    // their own effects. The start's log is kept instead, for the wiring test.
    game->TakeSounds();
    game->TakePhoneRequests();
    startLog = eng::Log::TakeRecent();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->Frame(1 / 60.f);
  }
  // Presses a control by its name. A failure is reported with the game's reason, but it ends this
  // helper and not the test that called it.
  void Tap(const std::string& name) {
    std::string why;
    ASSERT_TRUE(game->Tap(name, &why)) << why;
  }
  // An object that is not found counts as inactive, so a false result does not prove that the name
  // exists. A panel switched on under a hidden parent is inactive too.
  bool Active(const std::string& name) {
    auto* o = game->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
  // Counts the clicks since the sounds were last taken, and takes them. A bare call therefore
  // resets the count before the step under test; other sounds waiting at that moment are dropped
  // with it.
  int Clicks() {
    auto s = game->TakeSounds();
    return static_cast<int>(std::count(s.begin(), s.end(), "click"));
  }
  // The least a returning guest has stored. The balance and the tutorial flag are left out on
  // purpose for the tests of their defaults: with no flag stored the tutorial counts as not
  // played.
  static void Guest() {
    eng::Prefs::SetString(kel::keys::NAME, "Guest1234");
    eng::Prefs::SetInt(kel::keys::EXISTING_PLAYER, 0);
  }
  // Swipes the arenas' strip by `dx` screen pixels and lets it snap.
  void SwipeArenas(float dx) {
    // The strip's place is measured on every call, and the drag runs through its middle. The six
    // moves are all reckoned from the starting point, so rounding does not add up, and the release
    // is at the place of the last move. The 40 frames are two thirds of a second, enough for the
    // snap to finish.
    const eng::RectF area =
        game->engine().FindNamed("cities")->GetComponent<eng::RectTransform>()->ScreenRect();
    const eng::Vec2 mid{area.x + area.w * 0.5f, area.y + area.h * 0.5f};
    game->Pointer("down", mid);
    Frames(1);
    for (int k = 1; k <= 6; ++k) {
      game->Pointer("move", {mid.x + dx * k / 6, mid.y});
      Frames(1);
    }
    game->Pointer("up", {mid.x + dx, mid.y});
    Frames(40);
  }
  float ArenasWidth() {
    return game->engine().FindNamed("cities")->GetComponent<eng::RectTransform>()->ScreenRect().w;
  }
  MenuManager* menu = nullptr;
  std::vector<std::string> startLog;
};

// Every panel, label and switch the controller works on is in the scene and found.
TEST_F(MenuScene, EveryPartOfTheMenuIsWired) {
  Start(Guest);
  // A part the controller cannot find is reported in the log at start, so this loop covers parts
  // that the pointer checks below do not list.
  for (const auto& line : startLog)
    EXPECT_EQ(line.find("MenuManager: the scene has no"), std::string::npos) << line;
  for (eng::Text* t :
       {menu->coinsText, menu->screenTitle, menu->noCoinsDetail, menu->rewardMessage, menu->watchAddMessage,
        menu->watchApXp, menu->facebookXp, menu->inviteXp, menu->levelNumber, menu->forceUpdateText})
    EXPECT_NE(t, nullptr);
  for (eng::Image* i : {menu->audioToggle, menu->vibrationToggle, menu->messageToggle}) EXPECT_NE(i, nullptr);
  EXPECT_NE(menu->roomNameField, nullptr);
  EXPECT_NE(menu->dropDown, nullptr);
  EXPECT_NE(menu->anim, nullptr);
  ASSERT_NE(menu->masterStrikerAnimator, nullptr);
  EXPECT_FALSE(menu->masterStrikerAnimator->enabled());  // a new player has not played the tutorial
}

TEST_F(MenuScene, TheDailyStrikeGlowsWhenReady) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);  // the tutorial was played; the stored start is long ago
  });
  // This has to be an ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(menu->masterStrikerAnimator, nullptr);
  EXPECT_TRUE(menu->masterStrikerAnimator->enabled());
  EXPECT_TRUE(menu->masterStrikeIcon->GetChild(0)->activeSelf());
  EXPECT_FLOAT_EQ(game->engine().FindNamed("waitRing")->GetComponent<eng::Image>()->fillAmount, 1);
}

// With nothing stored the menu shows 10K but the stake test counts 5000.
TEST_F(MenuScene, TheStakeTestPerCityWithTheDefaultBalance) {
  Start(Guest);
  EXPECT_EQ(*game->LabelText("MenuManager.coinsText"), "10K");
  struct Case {
    int city;
    int stake;
    bool plays;
  };
  // Thailand's stake equals the 5000 that the test counts, so it plays; Sydney is the first city
  // out of reach.
  const Case cases[] = {{kel::DELHI, 250, true},     {kel::DUBAI, 500, true},
                        {kel::LONDON, 2500, true},   {kel::THAILAND, 5000, true},
                        {kel::SYDNEY, 10000, false}, {kel::NEWYORK, 50000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.city);
    // Every pass begins on the home screen, which is why both branches below end by going back to
    // it.
    Tap("OnMultiplyerClicked");
    Frames(1);
    ASSERT_TRUE(Active("MenuManager.betPanel"));
    Tap("OnPlayGameClicked:" + std::to_string(c.city));
    // The stake and the city are recorded even when the player cannot pay, so they do not tell
    // whether a match starts; the pending scene load does.
    EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->gameBet), c.stake);
    EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->city), c.city);
    EXPECT_EQ(game->engine().sceneLoadPending(), c.plays);
    EXPECT_EQ(Active("MenuManager.noCoinsPanel"), !c.plays);
    if (c.plays) {
      EXPECT_EQ(kel::LevelManager::instance->gameMode, kel::MULTIPLAYER);
      // Loading a scene is only requested by the tap and happens in the frames that follow.
      Frames(2);
      EXPECT_EQ(game->engine().sceneName(), "CarromOnline");
      // Back to the menu for the next city.
      game->engine().LoadScene("menu");
      Frames(2);
      ASSERT_EQ(game->engine().sceneName(), "menu");
      menu = MenuManager::instance;
    } else {
      // The shortfall is the stake less 5000: 5000 more coins for Sydney and 45000 for New York.
      EXPECT_EQ(*game->LabelText("MenuManager.noCoinsDetail"),
                "You need " + std::to_string(c.stake - 5000) + " more coins.");
      Tap("closeNoCoinsAlert");
      EXPECT_FALSE(Active("MenuManager.noCoinsPanel"));
      Tap("GoBackToMenu");
      Frames(1);
    }
  }
  EXPECT_FALSE(eng::Prefs::HasKey(kel::keys::COINS));  // the menu takes no stake itself
}

// City 2 is London with its stake of 2500, so a balance of 2499 is short by exactly 1.
TEST_F(MenuScene, ABalanceEqualToTheStakePlaysAndOneLessDoesNot) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::COINS, 2499);
  });
  Tap("OnMultiplyerClicked");
  Tap("OnPlayGameClicked:2");
  EXPECT_FALSE(game->engine().sceneLoadPending());
  EXPECT_EQ(*game->LabelText("MenuManager.noCoinsDetail"), "You need 1 more coins.");
  // The balance is changed in the store while the menu is running. The second tap succeeds, so the
  // test of the balance reads the store at each tap and not a copy made at start.
  eng::Prefs::SetInt(kel::keys::COINS, 2500);
  Tap("closeNoCoinsAlert");
  Tap("OnPlayGameClicked:2");
  EXPECT_TRUE(game->engine().sceneLoadPending());
}

TEST_F(MenuScene, TheMultiplayerScreenAndBackToTheHomeScreen) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
  });
  // A played tutorial selects the ordinary home panel in place of the help variant; the two are
  // not shown together.
  EXPECT_TRUE(Active("MenuManager.menuPanel"));
  EXPECT_FALSE(Active("MenuManager.menuPanelHelp"));
  Tap("OnMultiplyerClicked");
  EXPECT_EQ(*game->LabelText("MenuManager.screenTitle"), "MULTIPLAYER");
  for (const char* hidden :
       {"menuPanel", "gameTitle", "rewardContainer", "settingsButton", "leaderBoardButton", "helpButton",
        "shopIcon", "masterStrikeIcon", "masterStrikeLable", "createRoomButton"})
    EXPECT_FALSE(Active(std::string("MenuManager.") + hidden)) << hidden;
  EXPECT_TRUE(Active("MenuManager.playButton"));
  // The stake highlights: one at a time, a click only on a change.
  EXPECT_TRUE(Active("MenuManager.bet250Selected"));
  // Drops the sounds of opening the screen, so that the next count belongs to the highlight alone.
  Clicks();
  Tap("bet250Coins");
  EXPECT_EQ(Clicks(), 0);
  // Despite its name, this control lights the 2500 highlight. Choosing a highlight does not alter
  // the stake of the match, which is still 250 below; the stake comes from the city that is
  // played.
  Tap("bet1500Coins");
  EXPECT_EQ(Clicks(), 1);
  EXPECT_TRUE(Active("MenuManager.bet2500Selected"));
  EXPECT_FALSE(Active("MenuManager.bet250Selected"));
  EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->gameBet), 250);

  Tap("GoBackToMenu");
  for (const char* shown : {"menuPanel", "gameTitle", "rewardContainer", "settingsButton",
                            "leaderBoardButton", "helpButton", "shopIcon", "masterStrikeIcon"})
    EXPECT_TRUE(Active(std::string("MenuManager.") + shown)) << shown;
  EXPECT_FALSE(Active("MenuManager.betPanel"));
}

// The arenas sit on a strip: a swipe brings the next city to the middle without playing one, a
// small one snaps back, and a tap, by the pointer or the script, still plays a card.
TEST_F(MenuScene, ASwipeOnTheArenasSnapsToTheNextCity) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
  });
  Tap("OnMultiplyerClicked");
  Frames(30);
  eng::GameObject* strip = game->engine().FindNamed("cities");
  ASSERT_NE(strip, nullptr);
  const eng::RectF area = strip->GetComponent<eng::RectTransform>()->ScreenRect();
  const eng::Vec2 mid{area.x + area.w * 0.5f, area.y + area.h * 0.5f};
  // Looks the card up and measures it on each call, since the cards move with the strip while the
  // strip's own middle stays put.
  auto centreX = [&](int city) {
    auto* card = game->engine().FindNamed("OnPlayGameClicked:" + std::to_string(city));
    eng::RectF r = card->GetComponent<eng::RectTransform>()->ScreenRect();
    return r.x + r.w * 0.5f;
  };
  auto drag = [&](float dx) {
    game->Pointer("down", mid);
    Frames(1);
    for (int k = 1; k <= 6; ++k) {
      game->Pointer("move", {mid.x + dx * k / 6, mid.y});
      Frames(1);
    }
    game->Pointer("up", {mid.x + dx, mid.y});
    Frames(40);  // the snap takes a third of a second
  };
  EXPECT_NEAR(centreX(kel::DELHI), mid.x, 1);
  struct Step {
    float dx;  // screen pixels
    int centred;
  };
  // Each step starts from the card the previous one left in the middle, so the order matters:
  // Delhi, Dubai, London, Dubai, Dubai, Delhi, Delhi, Dubai. A drag to the left, with a negative
  // dx, brings the next city. The list ends on Dubai so that the final tap gives a city other than
  // Delhi, the value held until then.
  const Step steps[] = {
      {-area.w * 0.25f, kel::DUBAI}, {-area.w * 0.25f, kel::LONDON},
      {area.w * 0.25f, kel::DUBAI},  {20, kel::DUBAI},  // a drag, but short of a swipe: back to the same card
      {area.w * 0.25f, kel::DELHI},  {area.w * 0.25f, kel::DELHI},  // never past the first
      {-area.w * 0.25f, kel::DUBAI},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dx);
    drag(s.dx);
    EXPECT_NEAR(centreX(s.centred), mid.x, 1);
    // The dots are numbered like the cities, so the comparison with the centred city also proves
    // that the other five are unlit.
    for (int i = 0; i < 6; ++i) {  // the dot of the card in the middle is lit
      auto* dot = game->engine().FindNamed("cityDot:" + std::to_string(i))->GetComponent<eng::Image>();
      EXPECT_EQ(dot->color == kel::panel_ui::kGold, i == s.centred) << i;
    }
    // The press on a card was no click.
    EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->city), kel::DELHI);
    EXPECT_TRUE(Active("MenuManager.betPanel"));
  }
  // A tap on the middle card plays that city.
  game->Pointer("down", mid);
  Frames(1);
  game->Pointer("up", mid);
  Frames(1);
  EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->city), kel::DUBAI);
  EXPECT_EQ(kel::LevelManager::instance->gameMode, kel::MULTIPLAYER);
}

// A panel over the strip keeps the swipe: the arenas stay where they were.
TEST_F(MenuScene, TheArenasIgnoreASwipeOnAPanelAboveThem) {
  // With 100 coins even Delhi's 250 is too much, which is what brings up the panel that covers the
  // strip.
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
    eng::Prefs::SetInt(kel::keys::COINS, 100);
  });
  Tap("OnMultiplyerClicked");
  Tap("OnPlayGameClicked:" + std::to_string(kel::DELHI));  // too poor: the no-coins panel opens
  Frames(30);
  ASSERT_TRUE(Active("MenuManager.noCoinsPanel"));
  const eng::RectF area =
      game->engine().FindNamed("cities")->GetComponent<eng::RectTransform>()->ScreenRect();
  // The drag covers half of the strip's width, from 80% to 30%. That is twice the length that
  // changes the card in the swipe test, so if Delhi stays in the middle the panel took the drag,
  // and not because it was too short.
  const eng::Vec2 from{area.x + area.w * 0.8f, area.y + area.h * 0.5f};
  game->Pointer("down", from);
  Frames(1);
  game->Pointer("move", {from.x - area.w * 0.5f, from.y});
  Frames(1);
  game->Pointer("up", {from.x - area.w * 0.5f, from.y});
  Frames(40);
  auto* delhi = game->engine().FindNamed("OnPlayGameClicked:" + std::to_string(kel::DELHI));
  eng::RectF r = delhi->GetComponent<eng::RectTransform>()->ScreenRect();
  EXPECT_NEAR(r.x + r.w * 0.5f, area.x + area.w * 0.5f, 1);
  EXPECT_TRUE(Active("MenuManager.noCoinsPanel"));
}

// Quick Play plays the arena on the card in the middle, with the card's balance test: the city
// shown is the one whose entry the player is asked for.
TEST_F(MenuScene, QuickPlayPlaysTheArenaShown) {
  struct Case {
    int swipes;  // cards to the left
    int city;
    bool plays;
  };
  // The balance of 6200 lies between Thailand's 5000 and Sydney's 10000. Sydney is therefore short
  // by 3800 and New York by 43800.
  const Case cases[] = {
      {0, kel::DELHI, true}, {1, kel::DUBAI, true}, {4, kel::SYDNEY, false}, {5, kel::NEWYORK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    // The game is started anew for every case, so the strip begins at Delhi and the number of
    // swipes equals the number of the city. FreshDevice at the end of the pass separates one case
    // from the next.
    Start([] {
      Guest();
      eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
      eng::Prefs::SetInt(kel::keys::COINS, 6200);
    });
    Tap("OnMultiplyerClicked");
    Frames(30);
    for (int i = 0; i < c.swipes; ++i) SwipeArenas(-ArenasWidth() * 0.25f);
    Tap("playButton");
    EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->city), c.city);
    EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->gameBet),
              static_cast<int>(kel::GetBetFromCity(c.city)));
    EXPECT_EQ(game->engine().sceneLoadPending(), c.plays);
    EXPECT_EQ(Active("MenuManager.noCoinsPanel"), !c.plays);
    if (!c.plays) {
      EXPECT_EQ(*game->LabelText("MenuManager.noCoinsDetail"),
                "You need " + std::to_string(static_cast<int>(kel::GetBetFromCity(c.city)) - 6200) +
                    " more coins.");
    }
    FreshDevice();
  }
}

// A tap from a script goes by the control's name and not by a point on the screen, so it reaches a
// card that no pointer could press without a swipe first.
TEST_F(MenuScene, TheScriptTapsAnArenaOffTheScreen) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::SHOW_HELP, 0);
  });
  Tap("OnMultiplyerClicked");
  Frames(30);
  Tap("OnPlayGameClicked:" + std::to_string(kel::THAILAND));  // three cards to the right of the middle
  EXPECT_TRUE(game->engine().sceneLoadPending());
  EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->city), kel::THAILAND);
}

TEST_F(MenuScene, TogglesStoreTheirValuesAndShowTheirPictures) {
  Start(Guest);
  // One pair of pictures, named after the audio switch, serves all three switches. The check that
  // the two differ comes first, since otherwise every comparison here would be meaningless.
  auto picture = [&](eng::Image* toggle) { return toggle->sprite == menu->enabledAudio; };
  ASSERT_NE(menu->enabledAudio, menu->diabledAudio);
  EXPECT_TRUE(picture(menu->audioToggle));
  EXPECT_TRUE(picture(menu->vibrationToggle));
  EXPECT_FALSE(picture(menu->messageToggle));

  Tap("ShowSettings");
  ASSERT_TRUE(Active("MenuManager.settingsPanel"));
  EXPECT_FALSE(Active("MenuManager.playerPanel"));
  Clicks();
  Tap("ToggleAudio");  // on to off: silent
  // The fallback of -1 tells a stored 0 from a setting that was never written.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::AUDIO, -1), 0);
  EXPECT_FALSE(picture(menu->audioToggle));
  EXPECT_EQ(Clicks(), 0);
  Tap("ToggleAudio");  // off to on: one click
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::AUDIO, -1), 1);
  EXPECT_TRUE(picture(menu->audioToggle));
  EXPECT_EQ(Clicks(), 1);

  // Switching vibration off does click, unlike switching audio off, because the sound was turned
  // on again just before.
  Tap("ToggleVibration");
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::VIBRATE, -1), 0);
  EXPECT_FALSE(picture(menu->vibrationToggle));
  EXPECT_EQ(Clicks(), 1);

  Tap("ToggleCustomMessage");
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::ENABLED_CUSTOM_MESSAGE, -1), 1);
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::SHOW_CUSTOM_MESSAGE, -1), 1);
  EXPECT_TRUE(picture(menu->messageToggle));
  Tap("ToggleCustomMessage");
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::SHOW_CUSTOM_MESSAGE, -1), 0);
  EXPECT_FALSE(picture(menu->messageToggle));

  Tap("CloseSettings");
  EXPECT_FALSE(Active("MenuManager.settingsPanel"));
  EXPECT_TRUE(Active("MenuManager.playerPanel"));
}

// Untouched, the custom-message switch looks as the scene says; once touched it follows the store.
TEST_F(MenuScene, TheCustomMessageSwitchFollowsTheSceneUntilFirstTouched) {
  Start(Guest);
  // Set on the running controller in place of the scene's own value; opening the settings draws
  // the switch again from it.
  menu->showCustomMessages = true;
  Tap("ShowSettings");
  EXPECT_EQ(menu->messageToggle->sprite, menu->enabledAudio);
  // Two taps end at off although the picture began at on. The switch thus works from the stored
  // value, where nothing stored counts as off, and not from the picture.
  Tap("ToggleCustomMessage");
  Tap("ToggleCustomMessage");  // now stored off
  Tap("CloseSettings");
  Tap("ShowSettings");
  EXPECT_EQ(menu->messageToggle->sprite, menu->diabledAudio);
}

TEST_F(MenuScene, StoredSwitchesShowAtStart) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::AUDIO, 0);
    eng::Prefs::SetInt(kel::keys::VIBRATE, 0);
    eng::Prefs::SetInt(kel::keys::SHOW_CUSTOM_MESSAGE, 2);  // anything but 0 is on
  });
  // The settings panel has not been opened at this point, so the pictures must already be set when
  // the menu starts.
  EXPECT_EQ(menu->audioToggle->sprite, menu->diabledAudio);
  EXPECT_EQ(menu->vibrationToggle->sprite, menu->diabledAudio);
  EXPECT_EQ(menu->messageToggle->sprite, menu->enabledAudio);
}

TEST_F(MenuScene, TheLevelUpPanelShowsOnceAndPaysItsBonus) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::COINS, 10500);
  });
  Frames(70);  // the level table is worked out a second after the start
  auto* lb = kel::LeaderBoardManager::getInstance();
  ASSERT_NE(lb, nullptr);
  // The test reads the first threshold and expects level 2, so it needs the table to exist with
  // more than one entry.
  ASSERT_TRUE(lb->levels && lb->levels->size() > 1);
  EXPECT_FALSE(Active("MenuManager.levelUpPanel"));
  // An award that crosses the first threshold owes the panel; the level's worked out and shown.
  eng::Prefs::SetInt(kel::keys::XP, (*lb->levels)[0] - 10);
  // The experience was set 10 below the threshold, so an award of 20 ends 10 above it.
  lb->UpdatePlayerPoints(20);
  ASSERT_TRUE(Active("MenuManager.levelUpPanel"));
  EXPECT_EQ(*game->LabelText("MenuManager.levelNumber"), "2");
  // The debt is cleared when the panel is shown and not when the bonus is collected, which keeps
  // the panel from coming up twice.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::LEVEL_UP, -1), 0);
  auto sounds = game->TakeSounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "win"), sounds.end());

  Tap("CollectLevelUpCoins");
  EXPECT_FALSE(Active("MenuManager.levelUpPanel"));
  // The bonus is 1000 coins: 10500 becomes 11500.
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, 0), 11500);
  EXPECT_EQ(*game->LabelText("MenuManager.coinsText"), "11.50K");
  sounds = game->TakeSounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "coin_collect"), sounds.end());

  // Owed once: asking again shows nothing.
  menu->CanShowLevelUp();
  EXPECT_FALSE(Active("MenuManager.levelUpPanel"));
}

TEST_F(MenuScene, TheLevelUpBonusNeverWrapsTheBalance) {
  Start([] {
    Guest();
    eng::Prefs::SetInt(kel::keys::COINS, 2147483000);
  });
  // 2147483000 plus 1000 would pass the largest 32-bit value by 353, so the balance stops at that
  // value. The method is called directly, without the panel being open.
  menu->CollectLevelUpCoins();
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, 0), 2147483647);
}

// Every label that shows the balance or the gems shows what is stored, whatever changed it: a new
// guest's first balance, a video's payout, a striker bought with coins or gems.
TEST_F(MenuScene, EveryBalanceLabelShowsTheStoredBalance) {
  Start();
  const char* coinLabels[] = {"MenuManager.coinsText", "FacebookLogin.playerCoins", "StoreManager.coinsText"};
  const char* gemLabels[] = {"FacebookLogin.playerGems", "StoreManager.gemText"};
  // Coin labels use the compact text and gem labels the plain number. The amounts in this test
  // stay below 10000, so the coins also read as plain digits.
  auto agree = [&](int coins, int gems) {
    for (const char* l : coinLabels)
      EXPECT_EQ(*game->LabelText(l), MenuManager::getRepresentationcoins(coins)) << l;
    for (const char* l : gemLabels) EXPECT_EQ(*game->LabelText(l), std::to_string(gems)) << l;
  };
  Tap("PlayAsGuest");
  Frames(70);  // the video loads meanwhile
  {
    SCOPED_TRACE("a new guest");
    EXPECT_EQ(eng::Prefs::GetInt(kel::keys::COINS, -1), 5000);
    EXPECT_EQ(*game->LabelText("MenuManager.coinsText"), "5000");
    EXPECT_EQ(*game->LabelText("FacebookLogin.playerCoins"), "5000");
  }
  {
    SCOPED_TRACE("a video watched");
    Tap("watchAdClicked");
    Tap("WatchVideoClicked");
    // Six seconds of game time for the video to play through and pay its 200 coins.
    Frames(360);
    ASSERT_EQ(eng::Prefs::GetInt(kel::keys::COINS, -1), 5200);
    Tap("rewardedDialogOkClicked");
    Tap("ShowStrore");
    agree(5200, 15);
  }
  {
    SCOPED_TRACE("a striker bought with coins");
    // This striker costs 1500 coins, taking 5200 to 3700 and leaving the 15 gems alone.
    Tap("StoreManager.BoughtStriker:1");
    Tap("StoreManager.BuyStriker");
    agree(3700, 15);
  }
  {
    SCOPED_TRACE("a striker bought with gems");
    // This one costs 10 gems, taking 15 to 5, and the coins must not move.
    Tap("StoreManager.BoughtStriker:2");
    Tap("StoreManager.BuyStriker");
    agree(3700, 5);
  }
}

TEST_F(MenuScene, ACoinRewardShowsTheStoredBalance) {
  Start(Guest);
  // The panel announces the 200 coins but does not add them: the label shows the stored 12345,
  // rounded to 12.35K.
  eng::Prefs::SetInt(kel::keys::COINS, 12345);
  menu->showCoinRewardPanel(200, 20);
  EXPECT_TRUE(Active("MenuManager.adRewardedPanel"));
  EXPECT_FALSE(Active("MenuManager.watchAdPanel"));
  EXPECT_EQ(*game->LabelText("MenuManager.rewardMessage"), "You have received 200 coins.");
  EXPECT_EQ(*game->LabelText("MenuManager.coinsText"), "12.35K");
  auto sounds = game->TakeSounds();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "coin_collect"), sounds.end());
}

TEST_F(MenuScene, PrivateRoomsNeedACodeToJoin) {
  Start(Guest);
  Tap("OnPlayWithFriendsClicked");
  ASSERT_TRUE(Active("MenuManager.privateGamePanel"));
  Tap("OnJoinRoomClicked");
  ASSERT_TRUE(Active("MenuManager.roomIdPanel"));
  // Clears the clicks of the two taps that opened the panels, so that the 1 below belongs to the
  // empty attempt.
  Clicks();
  Tap("OnJoinUserEnteredRoom");  // nothing typed: only the click
  EXPECT_EQ(Clicks(), 1);
  EXPECT_FALSE(game->engine().sceneLoadPending());
  std::string why;
  ASSERT_TRUE(game->TypeText("roomNameField", "4821", &why)) << why;
  Tap("OnJoinUserEnteredRoom");
  EXPECT_TRUE(game->engine().sceneLoadPending());
  EXPECT_EQ(kel::LevelManager::instance->gameMode, kel::JOIN_ROOM);
  EXPECT_EQ(kel::LevelManager::instance->roomName, "4821");
  EXPECT_EQ(static_cast<int>(kel::LevelManager::instance->gameBet), 250);  // private rooms keep the stake
}

TEST_F(MenuScene, AnInvitationOpensTheRoomCodeFilledIn) {
  Start(Guest);
  // One call opens both panels, which takes two taps by hand, and puts the code in the field.
  menu->OpenGameRoom("7310");
  EXPECT_TRUE(Active("MenuManager.privateGamePanel"));
  EXPECT_TRUE(Active("MenuManager.roomIdPanel"));
  EXPECT_EQ(menu->roomNameField->text(), "7310");
}

TEST_F(MenuScene, TheSameDeviceMatchStartsFromTheMenu) {
  Start(Guest);
  Tap("OnOfflineClicked");
  EXPECT_EQ(kel::LevelManager::instance->gameMode, kel::OFFLINE_MODE);
  Frames(1);
  EXPECT_EQ(game->engine().sceneName(), "CarromOffline");
  // The controller clears its shared pointer when its scene goes. The fixture's own copy is not
  // updated and must not be used from here on.
  EXPECT_EQ(MenuManager::instance, nullptr);
}

TEST_F(MenuScene, TheBackKeyAsksBeforeQuitting) {
  Start(Guest);
  game->Back();
  // The back key is acted on in the next frame, so the panel cannot be checked before one has run.
  Frames(1);
  EXPECT_TRUE(Active("MenuManager.quitPanel"));
  EXPECT_EQ(Clicks(), 1);
  Tap("CancelQuit");
  EXPECT_FALSE(Active("MenuManager.quitPanel"));
  EXPECT_FALSE(game->QuitRequested());
  game->Back();
  Frames(1);
  Tap("QuitGame");
  EXPECT_TRUE(game->QuitRequested());
}

TEST_F(MenuScene, AnOutdatedVersionGetsTheUpdatePanel) {
  Start(Guest);
  EXPECT_FALSE(Active("MenuManager.forceUpdatePanel"));
  // The newer version arrives after the start, and the panel still opens one frame later, so the
  // comparison is not limited to the start of the scene.
  menu->MarketAndroidVersion = menu->AppVersion + 0.5f;
  menu->forceUpdateMessage = "Please update";
  Frames(1);
  EXPECT_TRUE(Active("MenuManager.forceUpdatePanel"));
  EXPECT_EQ(*game->LabelText("MenuManager.forceUpdateText"), "Please update");
  Tap("UpdateApp");
  auto asked = game->TakePhoneRequests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "link");
  EXPECT_EQ(asked[0].text, eng::Deployment().StoreLink());
}

TEST_F(MenuScene, RatingSharingAndLinks) {
  Start(Guest);
  menu->rateUsPanel->SetActive(true);
  Tap("RateUsClicked");
  EXPECT_EQ(eng::Prefs::GetInt(kel::keys::CAN_SHOW_RATE_US, -1), 0);
  EXPECT_FALSE(Active("MenuManager.rateUsPanel"));
  Tap("ShowSettings");
  Tap("ShareApp");
  Tap("LikeUs");
  Tap("FollowUs");
  Tap("OpenPrivacyPolicy");
  Frames(1);  // the share goes once the frame is over
  auto asked = game->TakePhoneRequests();
  const auto& d = eng::Deployment();
  // The requests do not come in the order of the taps. The rating link is first and the three page
  // links follow, while the share, tapped before them, waits for the end of the frame and comes
  // last.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0].text, d.StoreLink());
  EXPECT_EQ(asked[1].text, d.likeUsUrl);
  EXPECT_EQ(asked[2].text, d.followUsUrl);
  EXPECT_EQ(asked[3].text, d.privacyPolicyUrl);
  EXPECT_EQ(asked[4].kind, "share");
  EXPECT_EQ(asked[4].text, std::string(MenuManager::SHARE_TEXT) + d.SHARE_URL);
}

TEST_F(MenuScene, ThePlayerCountPickerOnlyWhenTheSceneAsks) {
  Start(Guest);
  Tap("OnMultiplyerClicked");
  EXPECT_FALSE(Active("MenuManager.dropDown"));
  EXPECT_EQ(kel::LevelManager::instance->maxPlayer, 2);
  Tap("GoBackToMenu");

  // The two flags are set on the running controller and take effect when the multiplayer screen is
  // opened again, which is why the test goes back to the menu first.
  menu->showPlayersDropDown = true;
  menu->canHaveFivePlayer = true;
  Tap("OnMultiplyerClicked");
  ASSERT_TRUE(Active("MenuManager.dropDown"));
  EXPECT_EQ(menu->dropDown->options, (std::vector<std::string>{"3 Players", "4 Players", "5 Players"}));
  Clicks();
  // Index 2 is the third choice. The choices start at 3 players, so it stands for 2 + 3 = 5, and
  // setting it clicks once.
  menu->dropDown->SetValue(2);
  EXPECT_EQ(kel::LevelManager::instance->maxPlayer, 5);
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(MenuScene, TheOffersNameTheirRewards) {
  Start(Guest);
  Tap("watchAdClicked");
  EXPECT_TRUE(Active("MenuManager.watchAdPanel"));
  EXPECT_EQ(*game->LabelText("MenuManager.watchAddMessage"), "Watch a video to get 200 coins.");
  EXPECT_EQ(*game->LabelText("MenuManager.watchApXp"), "20 XP");
  Tap("watchAdCloseClicked");
  EXPECT_FALSE(Active("MenuManager.watchAdPanel"));

  Tap("FacebooInviteClicked");
  EXPECT_TRUE(Active("MenuManager.invitePanel"));
  EXPECT_EQ(*game->LabelText("MenuManager.facebookXp"), "30 XP");
  EXPECT_EQ(*game->LabelText("MenuManager.inviteXp"), "30 XP");
  Tap("FacebookInviteCloseClicked");
  EXPECT_FALSE(Active("MenuManager.invitePanel"));

  // The two panels for a video that cannot be had are opened by direct calls, as no control in the
  // menu is used here to bring them up.
  menu->showRewardedNotAvailable();
  EXPECT_TRUE(Active("MenuManager.adRewardedNotAvailablePanel"));
  Tap("CloseRewardNotAvailable");
  EXPECT_FALSE(Active("MenuManager.adRewardedNotAvailablePanel"));
  menu->showRewardedReTryPanel();
  EXPECT_TRUE(Active("MenuManager.adRewardedRetryPanel"));
}

}  // namespace
