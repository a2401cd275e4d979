// A purchase is stored whole or not at all: the real program buys every striker of the store headless
// and is killed (SIGKILL) at many moments, each right after it has written to its profile file; the
// file it leaves must hold some number of whole purchases and nothing of the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/store/SqlitePrefsStore.h"
#include "profile/StoredKeys.h"
#include "profile/StrikerList.h"
#include "support/TestFolder.h"

extern char** environ;

namespace kel {
namespace {

namespace fs = std::filesystem;

// The store's offers after the free striker 0, bought in this order.
struct Offer {
  int coins, gems;
};
constexpr Offer kOffers[] = {{1500, 0}, {0, 10}, {2000, 0}, {0, 20}, {5000, 0}, {0, 35}, {12000, 0}};
constexpr int kStartCoins = 50000, kStartGems = 200;

class PurchaseKill : public testing::TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    // A profile on the home screen, with enough to buy everything.
    {
      auto r = eng::OpenPrefsStore((dir / "template.db").string());
      ASSERT_EQ(r.status, eng::PrefsOpenStatus::Opened) << r.message;
      r.store->SetString(keys::NAME, "Ann");
      r.store->SetInt(keys::EXISTING_PLAYER, 0);
      r.store->SetInt(keys::SHOW_HELP, 0);
      r.store->SetInt(keys::COINS, kStartCoins);
      r.store->SetInt(keys::GEMS, kStartGems);
      r.store->SetString(keys::STRIKERS, "0");
      r.store->SetInt(keys::STRIKER, 0);
    }
    std::ofstream script(dir / "buy.jsonl");
    script << R"({"tap": "ShowStrore"})"
           << "\n";
    for (size_t i = 1; i <= std::size(kOffers); ++i)
      script << nlohmann::json{{"tap", "StoreManager.BoughtStriker:" + std::to_string(i)}}.dump() << "\n"
             << R"({"tap": "StoreManager.BuyStriker"})"
             << "\n";
    std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(in, nullptr, false);
    ASSERT_TRUE(config.is_object());
    config["backendEndpoint"] = "";
    config["socialEndpoint"] = "";
    std::ofstream(dir / "config.json") << config.dump(2) << "\n";
  }

  // Plays the script on a fresh copy of the profile and kills the program once its journal has
  // grown `writes` times (0: lets it finish). Returns how often the journal grew.
  int RunAndKillAfter(int writes) {
    const fs::path db = dir / "prefs.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
    fs::copy_file(dir / "template.db", db);
    const std::string wal = db.string() + "-wal";
    std::vector<std::string> args = {KELVARA_BINARY, "--headless",
                                     "--seed",       "7",
                                     "--now",        "2026-12-22T10:00:00",
                                     "--prefs",      db.string(),
                                     "--script",     (dir / "buy.jsonl").string(),
                                     "--config",     (dir / "config.json").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("SDL_", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KELVARA_BINARY, &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return 0;
    int grew = 0, status = 0;
    off_t size = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      struct stat st {};
      if (::stat(wal.c_str(), &st) == 0 && st.st_size > size) {
        size = st.st_size;
        if (++grew == writes) {
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          break;
        }
      }
      sched_yield();  // a core to spare for the program on a small machine
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not finish";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
    }
    if (writes == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return grew;
  }

  // The purchases the profile holds; fails the test when it holds part of one.
  int WholePurchases() {
    auto r = eng::OpenPrefsStore((dir / "prefs.db").string());
    EXPECT_EQ(r.status, eng::PrefsOpenStatus::Opened) << r.message;
    const std::string owned = r.store->GetString(keys::STRIKERS, "").value_or("");
    const int n = static_cast<int>(ParseStrikerList(owned).size()) - 1;
    int coins = kStartCoins, gems = kStartGems;
    for (int i = 0; i < n && i < static_cast<int>(std::size(kOffers)); ++i) {
      coins -= kOffers[i].coins;
      gems -= kOffers[i].gems;
    }
    const std::string seen = "coins " + std::to_string(r.store->GetInt(keys::COINS, -1)) + ", gems " +
                             std::to_string(r.store->GetInt(keys::GEMS, -1)) + ", owned \"" + owned +
                             "\", equipped " + std::to_string(r.store->GetInt(keys::STRIKER, -1));
    std::string expected =
        "coins " + std::to_string(coins) + ", gems " + std::to_string(gems) + ", owned \"0";
    for (int i = 1; i <= n; ++i) expected += ":" + std::to_string(i);
    expected += "\", equipped " + std::to_string(n);
    EXPECT_EQ(seen, expected);
    return n;
  }
};

TEST_F(PurchaseKill, AKilledPurchaseLeavesAllOfItOrNone) {
  // A whole run first: how often it writes, and that it buys everything.
  const int writes = RunAndKillAfter(0);
  ASSERT_EQ(WholePurchases(), static_cast<int>(std::size(kOffers)));
  ASSERT_GT(writes, 0);
  // Then a kill after each of those writes in turn (bounded: a run takes about a tenth of a second).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<int> seen;
  for (int w = 1; w <= writes && w <= 200 && std::chrono::steady_clock::now() < deadline; ++w) {
    SCOPED_TRACE("killed after write " + std::to_string(w) + " of " + std::to_string(writes));
    RunAndKillAfter(w);
    seen.push_back(WholePurchases());
    if (HasFailure()) break;
  }
  // The kills fell before, between and after the purchases.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_GT(seen.back(), 0);
}

}  // namespace
}  // namespace kel
