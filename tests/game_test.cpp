// The game assembled as the program runs it, in process: first scene, run-long objects, the
// offscreen picture, and a profile file that is busy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "app/Game.h"
#include "platform/phone/Toast.h"
#include "platform/render/Camera.h"
#include "platform/render/OffscreenTarget.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/RectTransform.h"
#include "shell/AudioManager.h"
#include "shell/LevelManager.h"
#include "support/HeadlessGame.h"

namespace fs = std::filesystem;

namespace {

class GameTest : public kel::testing::HeadlessGame {
 protected:
  void SetUp() override {
    HeadlessGame::SetUp();
    eng::Toast::Clear();
  }
  void TearDown() override {
    eng::Toast::Clear();
    HeadlessGame::TearDown();
  }
  kel::Options Headless(const std::string& scene = "") const { return HeadlessGame::Headless(1, scene); }
};

struct Rgba {
  int r, g, b, a;
};
Rgba PixelAt(const eng::Texture& t, int x, int y) {
  const uint8_t* p = t.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(GameTest, OpensOnTheMenuWithTheRunLongObjects) {
  kel::Game game(Headless());
  std::string error;
  ASSERT_TRUE(game.Start(&error)) << error;
  game.Frame(1 / 60.f);
  EXPECT_EQ(game.engine().sceneName(), "menu");
  ASSERT_NE(kel::LevelManager::instance, nullptr);
  ASSERT_NE(kel::AudioManager::instance, nullptr);

  // Loading the menu again brings new copies, which destroy themselves.
  auto* level = kel::LevelManager::instance;
  auto* audio = kel::AudioManager::instance;
  game.engine().LoadScene("menu");
  game.Frame(1 / 60.f);
  game.Frame(1 / 60.f);
  EXPECT_EQ(kel::LevelManager::instance, level);
  EXPECT_EQ(kel::AudioManager::instance, audio);
  EXPECT_EQ(game.engine().FindObjectsOfType<kel::LevelManager>().size(), 1u);
  EXPECT_EQ(game.engine().FindObjectsOfType<kel::AudioManager>().size(), 1u);
}

TEST_F(GameTest, AnUnknownFirstSceneIsAnError) {
  kel::Game game(Headless("NoSuchScene"));
  std::string error;
  EXPECT_FALSE(game.Start(&error));
  EXPECT_NE(error.find("NoSuchScene"), std::string::npos);
}

// The home screen has text, pictures and a filled image; the offscreen frame must show all three.
TEST_F(GameTest, OffscreenFrameShowsTextSpritesAndTheFilledRing) {
  const int64_t now = 639000000000000000;
  ASSERT_NO_FATAL_FAILURE(EarlierRun(Headless(), [&] {
    eng::Prefs::SetString("name", "Ann");
    eng::Prefs::SetInt("existing_player_v1.5", 0);
    // The daily strike was played a quarter of a day ago: its ring is a quarter full.
    eng::Prefs::SetString("master_strike_time", std::to_string(now - 216000000000));
  }));
  auto options = Headless();
  options.nowTicks = now;
  kel::Game game(options);
  std::string error;
  ASSERT_TRUE(game.Start(&error)) << error;
  for (int i = 0; i < 30; ++i) game.Frame(1 / 60.f);
  eng::OffscreenTarget target(540, 960);
  ASSERT_TRUE(target.ok()) << target.error();
  game.Render(target.graphics());
  eng::Texture frame = target.ReadPixels();

  auto rectOf = [&](const std::string& name) {
    auto* o = game.engine().FindNamed(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<eng::RectTransform>()->ScreenRect() : eng::RectF{};
  };
  auto countIn = [&](eng::RectF r, auto pred) {
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
      for (int x = int(r.x); x < int(r.x + r.w); ++x) n += pred(PixelAt(frame, x, y)) ? 1 : 0;
    return n;
  };
  auto gold = [](Rgba p) { return p.r > 200 && p.g > 160 && p.b < 120; };
  // The title, in gold.
  EXPECT_GT(countIn(rectOf("titleText"), gold), 500);
  // The coin picture beside the balance: a gold disc.
  eng::RectF coin = rectOf("MenuManager.coinsText");
  coin.x -= coin.h;
  coin.w = coin.h;
  EXPECT_GT(countIn(coin, gold), 200);
  // The ring fills clockwise from the top: gold at its right (a quarter round), only the faint
  // track at its bottom and left.
  eng::RectF box = rectOf("waitRing");
  int cx = int(box.x + box.w / 2), cy = int(box.y + box.h / 2), r = int(box.w * 0.46f);
  EXPECT_TRUE(gold(PixelAt(frame, cx + r * 7 / 10, cy - r * 7 / 10)));
  EXPECT_FALSE(gold(PixelAt(frame, cx - r, cy)));
  EXPECT_FALSE(gold(PixelAt(frame, cx, cy + r)));
  // And it was saved as a picture.
  ASSERT_TRUE(game.Screenshot((dir / "menu.png").string(), &error)) << error;
  EXPECT_GT(fs::file_size(dir / "menu.png"), 2000u);
  eng::LocalClock::UseSystem();
}

// A profile another program has locked is left alone: the run goes on in memory and says so.
TEST_F(GameTest, ABusyProfileRunsInMemoryWithANoteOnScreen) {
  std::string path = (dir / "prefs.db").string();
  {
    kel::Game first(Headless());
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    eng::Prefs::SetInt("coins", 4321);
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
      SQLITE_OK);
  {
    kel::Game game(Headless());
    std::string error;
    ASSERT_TRUE(game.Start(&error)) << error;
    EXPECT_FALSE(eng::Prefs::Store().IsPersistent());
    EXPECT_FALSE(eng::Toast::Current().empty());
    eng::Prefs::SetInt("coins", 1);  // kept in memory only
    game.Frame(1 / 60.f);
  }
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  kel::Game later(Headless());
  std::string error;
  ASSERT_TRUE(later.Start(&error)) << error;
  EXPECT_EQ(eng::Prefs::GetInt("coins", 0), 4321);
}

}  // namespace
