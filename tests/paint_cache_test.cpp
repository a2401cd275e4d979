// The picture cache: a picture read back is the picture painted, and a file that is damaged, of
// another recipe or of another size costs a repaint, never a wrong picture or a failed start.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/PaintCache.h"
#include "platform/render/TexturePainter.h"
#include "support/TestFolder.h"

namespace fs = std::filesystem;
namespace pc = eng::paint_cache;
using eng::Color;
using eng::Paint;

namespace {

// Something with every kind of pixel in it: grain, soft edges, see-through parts.
void PaintSample(eng::Texture& t, uint32_t seed) {
  eng::TexturePainter p(t);
  p.WoodGrain({0, 0, float(t.width), float(t.height)}, Color::Hex(0xf1dcb0), Color::Hex(0x6a3d22), 2.f, seed);
  p.FillCircle({t.width * 0.5f, t.height * 0.5f}, t.width * 0.3f,
               Paint::Radial({t.width * 0.4f, t.height * 0.4f}, t.width * 0.4f, Color(1, 0, 0, 0.7f),
                             Color(0, 0, 1, 0.2f)));
  p.Line({2, 2}, {float(t.width) - 3, float(t.height) - 3}, 3.5f, Color(0, 0, 0, 0.5f));
  // The cast keeps the low eight bits, so alpha climbs in sevens and wraps: x = 36 gives 252 and x
  // = 37 gives 259 - 256 = 3. At x = 0 the pixel is fully transparent, and its colour bytes must
  // still come back from the file.
  for (int x = 0; x < t.width; ++x) t.at(x, 0)[3] = static_cast<uint8_t>(x * 7);  // a see-through row
}

eng::Texture Fresh(int w, int h, uint32_t seed) {
  eng::Texture t("fresh", w, h);
  PaintSample(t, seed);
  return t;
}

std::vector<char> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters when there are fewer bytes than before: a file that is cut short must not
// keep its old tail.
void Store(const fs::path& p, const std::vector<char>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class PaintCacheTest : public kel::testing::TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    // The folder is one setting for the whole process, not part of the fixture, so TearDown has to
    // clear it or the next test would start with this one's folder.
    pc::SetFolder((dir / "cache").string());
  }
  void TearDown() override {
    pc::SetFolder("");
    TestFolder::TearDown();
  }

  int paints = 0;
  // The sample through the cache, counting the paints it costs.
  eng::TextureRef Get(const std::string& name, int w, int h, const std::string& recipe = "sample",
                      uint32_t seed = 3) {
    // The cache is told the recipe but not the seed, so a test that wants other pixels must change
    // the recipe, the name or the size along with the seed. The tests read paints right after Get,
    // so the callback has to have run by then.
    return pc::Painted(name, w, h, recipe, [&, seed](eng::Texture& t) {
      ++paints;
      PaintSample(t, seed);
    });
  }
};

TEST_F(PaintCacheTest, AHitGivesThePixelsOfAFreshPaint) {
  auto first = Get("grain", 96, 64);
  EXPECT_EQ(paints, 1);
  ASSERT_TRUE(fs::exists(pc::FileFor("grain", 96, 64)));
  auto again = Get("grain", 96, 64);
  EXPECT_EQ(paints, 1) << "read back, not painted";
  eng::Texture fresh = Fresh(96, 64, 3);
  EXPECT_EQ(first->rgba, fresh.rgba);
  EXPECT_EQ(again->rgba, fresh.rgba);
  EXPECT_EQ(again->name, "grain");
  EXPECT_EQ(again->width, 96);
  EXPECT_EQ(again->height, 64);
  EXPECT_NE(again.get(), first.get()) << "each caller gets its own picture";
}

TEST_F(PaintCacheTest, ADamagedFileIsRepaintedAndReplaced) {
  Get("grain", 96, 64);
  const fs::path file = pc::FileFor("grain", 96, 64);
  const std::vector<char> good = Bytes(file);
  // A header of 32 bytes and four bytes for each pixel: 32 + 24576 = 24608. The offsets used below
  // rest on this layout, so the test stops here if the size is different.
  ASSERT_EQ(good.size(), 32u + 96 * 64 * 4);
  struct Damage {
    const char* what;
    std::function<void(std::vector<char>&)> apply;
  };
  // Going by the labels, the mark starts at byte 0, the width at 8, the key at 16, the checksum at
  // 24 and the pixels at 32. The changed pixel is byte 32 + 4000 + 1 = 4033, the second byte of
  // pixel 1000. Flipping a bit, unlike storing a fixed value, is certain to change the byte
  // whatever it held.
  const Damage damages[] = {
      {"empty", [](std::vector<char>& b) { b.clear(); }},
      {"header only", [](std::vector<char>& b) { b.resize(32); }},
      {"cut short", [](std::vector<char>& b) { b.resize(b.size() - 1); }},
      {"longer", [](std::vector<char>& b) { b.push_back(0); }},
      {"a pixel changed", [](std::vector<char>& b) { b[32 + 4 * 1000 + 1] ^= 0x10; }},
      {"the last byte changed", [](std::vector<char>& b) { b.back() ^= 0x01; }},
      {"another mark", [](std::vector<char>& b) { b[0] = 'X'; }},
      {"another width", [](std::vector<char>& b) { b[8] ^= 0x01; }},
      {"another key", [](std::vector<char>& b) { b[16] ^= 0x01; }},
      {"another checksum", [](std::vector<char>& b) { b[24] ^= 0x01; }},
      {"not a picture at all", [](std::vector<char>& b) { b.assign(5000, 'z'); }},
  };
  const eng::Texture fresh = Fresh(96, 64, 3);
  for (const Damage& d : damages) {
    std::vector<char> bad = good;
    d.apply(bad);
    Store(file, bad);
    paints = 0;
    auto t = Get("grain", 96, 64);
    EXPECT_EQ(paints, 1) << d.what;
    EXPECT_EQ(t->rgba, fresh.rgba) << d.what;
    // Comparing whole files requires that the same picture and recipe are written the same way
    // each time; a time stamp in the header would break this.
    EXPECT_EQ(Bytes(file), good) << d.what << ": the file is replaced by a good one";
    Get("grain", 96, 64);
    EXPECT_EQ(paints, 1) << d.what << ": and read back the next time";
  }
  // A folder in the file's place is no picture either; the paint still comes through.
  fs::remove(file);
  fs::create_directories(file);
  paints = 0;
  EXPECT_EQ(Get("grain", 96, 64)->rgba, fresh.rgba);
  EXPECT_EQ(paints, 1);
}

TEST_F(PaintCacheTest, AnotherRecipeRepaintsAndReplacesAndAnotherSizeIsItsOwnFile) {
  Get("grain", 96, 64, "sample", 3);
  auto other = Get("grain", 96, 64, "sample with other grain", 9);
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(other->rgba, Fresh(96, 64, 9).rgba) << "a stale file is never shown";
  EXPECT_EQ(Get("grain", 96, 64, "sample with other grain", 9)->rgba, Fresh(96, 64, 9).rgba);
  EXPECT_EQ(paints, 2) << "the file now holds the new recipe";
  // One name and size share one file, so going back to the first recipe finds the second one's
  // picture there and costs a third paint.
  EXPECT_EQ(Get("grain", 96, 64, "sample", 3)->rgba, Fresh(96, 64, 3).rgba);
  EXPECT_EQ(paints, 3);

  auto big = Get("grain", 128, 64);
  EXPECT_EQ(paints, 4);
  EXPECT_EQ(big->rgba, Fresh(128, 64, 3).rgba);
  Get("grain", 96, 64);
  Get("grain", 128, 64);
  EXPECT_EQ(paints, 4) << "both sizes kept";
  // Another picture of the same size and recipe does not take this one's pixels.
  auto renamed = Get("other", 96, 64, "sample", 9);
  // Seed 9 under the recipe "sample" tells the two apart: pixels taken from the grain file would
  // be those of seed 3.
  EXPECT_EQ(renamed->rgba, Fresh(96, 64, 9).rgba);
}

TEST_F(PaintCacheTest, AFolderThatCannotBeWrittenStillGivesThePicture) {
  // A plain file in the middle of the path makes creating the folder fail even for root, which
  // taking away write permission would not.
  std::ofstream(dir / "plain-file") << "x";
  pc::SetFolder((dir / "plain-file" / "cache").string());
  const eng::Texture fresh = Fresh(40, 30, 3);
  EXPECT_EQ(Get("grain", 40, 30)->rgba, fresh.rgba);
  EXPECT_EQ(Get("grain", 40, 30)->rgba, fresh.rgba);
  EXPECT_EQ(paints, 2);
}

// Sets an environment variable for the scope of a case, then puts back what was there.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The pointer from getenv may go stale once the environment changes, so the old value is
    // copied first. The optional keeps a variable that was not set apart from one that was set but
    // empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(PaintCacheTest, TheFolderFollowsTheSettingThenTheEnvironment) {
  struct Case {
    const char *own, *xdg, *home;
    std::string expected;
  };
  // The first usable entry wins: the own folder as it stands, then XDG_CACHE_HOME, then HOME,
  // these two with a subfolder added. An empty own value counts as not set, a relative XDG path is
  // passed over, and with none of the three the answer is an empty string.
  const Case cases[] = {
      {"/tmp/own-cache", "/x/cache", "/home/p", "/tmp/own-cache"},
      {nullptr, "/x/cache", "/home/p", "/x/cache/kelvara"},
      {"", "/x/cache", "/home/p", "/x/cache/kelvara"},
      {nullptr, "relative/cache", "/home/p", "/home/p/.cache/kelvara"},
      {nullptr, nullptr, "/home/p", "/home/p/.cache/kelvara"},
      {nullptr, nullptr, nullptr, ""},
  };
  pc::SetFolder("");
  for (const Case& c : cases) {
    EnvVar own("KELVARA_CACHE_DIR", c.own), xdg("XDG_CACHE_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(pc::Folder(), c.expected) << (c.own ? c.own : "-") << " " << (c.xdg ? c.xdg : "-");
  }
  {
    EnvVar own("KELVARA_CACHE_DIR", "/tmp/own-cache");
    pc::SetFolder("/set/here");
    EXPECT_EQ(pc::Folder(), "/set/here");
    EXPECT_EQ(pc::FileFor("board", 1024, 512), "/set/here/board-1024x512.pic");
  }
  // No folder at all: painted every time, nothing written anywhere.
  {
    EnvVar own("KELVARA_CACHE_DIR", nullptr), xdg("XDG_CACHE_HOME", nullptr), home("HOME", nullptr);
    pc::SetFolder("");
    EXPECT_EQ(Get("grain", 16, 16)->rgba, Fresh(16, 16, 3).rgba);
    EXPECT_EQ(Get("grain", 16, 16)->rgba, Fresh(16, 16, 3).rgba);
    EXPECT_EQ(paints, 2);
  }
}

// The game's own pictures end to end: a match drawn from a cold cache, from the warm cache and from
// a cache whose board file was damaged is the same picture, and the damaged file is mended.
class PaintCacheGame : public kel::testing::TestFolder {
 protected:
  bool Shot(const fs::path& png) {
    fs::path script = dir / "script.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the game starts.
    std::ofstream(script) << "{\"frames\": 3}\n{\"screenshot\": \"" << png.string() << "\"}\n";
    std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KELVARA_CACHE_DIR='" + (dir / "cache").string() +
                      "' '" + KELVARA_BINARY + "' --headless --scene CarromOffline --seed 1 --prefs '" +
                      (dir / "prefs.db").string() + "' --script '" + script.string() + "' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(png);
  }
  // Renaming a new file over the old one changes the inode even when the bytes are equal, which
  // comparing contents cannot show. A result of 0 means that stat failed.
  static ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(PaintCacheGame, TheMatchLooksTheSameFromAColdAWarmAndADamagedCache) {
  ASSERT_TRUE(Shot(dir / "cold.png"));
  const fs::path board = dir / "cache" / "board-1024x1024.pic";
  ASSERT_TRUE(fs::exists(board));
  ASSERT_TRUE(fs::exists(dir / "cache" / "striker_Classic-160x160.pic"));
  const std::vector<char> good = Bytes(board);
  const ino_t painted = Inode(board);

  ASSERT_TRUE(Shot(dir / "warm.png"));
  EXPECT_EQ(Inode(board), painted) << "read back, not written again";
  EXPECT_EQ(Bytes(dir / "warm.png"), Bytes(dir / "cold.png"));

  std::vector<char> bad = good;
  // A row is 1024 * 4 = 4096 bytes, so this clears rows 512 to 519, or 32768 bytes. The file's
  // size and header stay as they were, so the pixels themselves have to give the damage away.
  for (size_t i = 32 + 512 * 1024 * 4; i < 32 + 520 * 1024 * 4; ++i) bad[i] = 0;  // eight blank rows
  Store(board, bad);
  ASSERT_TRUE(Shot(dir / "mended.png"));
  EXPECT_EQ(Bytes(dir / "mended.png"), Bytes(dir / "cold.png"));
  EXPECT_EQ(Bytes(board), good);
}

}  // namespace
