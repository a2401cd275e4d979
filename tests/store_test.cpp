#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "platform/store/PrefsStore.h"
#include "platform/store/SqlitePrefsStore.h"
#include "profile/StrikerList.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool LogHas(const std::string& needle) {
  for (const std::string& line : Log::TakeRecent())
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

// A fresh folder per test, holding the profile file.
class PrefsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kelvara-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/prefs.db";
    Log::TakeRecent();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::directory_iterator(dir_, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  PrefsOpenResult Open(int busyTimeoutMs = 1000) {
    PrefsOpenOptions o;
    o.busyTimeoutMs = busyTimeoutMs;
    return OpenPrefsStore(path_, o);
  }

  // A good profile on disk, closed cleanly.
  void WriteGoodProfile() {
    auto r = Open();
    ASSERT_EQ(r.status, PrefsOpenStatus::Opened);
    r.store->SetInt("coins", 4500);
    r.store->SetString("name", "Ann");
  }

  void ExpectGoodProfile() {
    auto r = Open();
    ASSERT_EQ(r.status, PrefsOpenStatus::Opened) << r.message;
    EXPECT_EQ(r.store->GetInt("coins", 0), 4500);
    EXPECT_EQ(r.store->GetString("name", std::nullopt), "Ann");
  }

  std::string dir_;
  std::string path_;
};

// ---- The five operations, on both kinds of store ----

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<PrefsStore>(const std::string& path)> make;
};

const StoreKind kKinds[] = {
    {"Memory", [](const std::string&) { return std::make_unique<MemoryPrefsStore>(); }},
    {"Sqlite", [](const std::string& path) { return OpenPrefsStore(path).store; }},
};

class PrefsOperations : public PrefsFileTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override {
    PrefsFileTest::SetUp();
    store_ = GetParam().make(path_);
    ASSERT_NE(store_, nullptr);
  }
  std::unique_ptr<PrefsStore> store_;
};

TEST_P(PrefsOperations, ReadsWritesAndDefaults) {
  PrefsStore& s = *store_;
  // Missing keys give the reader's default, which may be absent for strings.
  EXPECT_EQ(s.GetInt("coins", 5000), 5000);
  EXPECT_EQ(s.GetInt("coins", 10000), 10000);
  EXPECT_EQ(s.GetString("name", "Guest"), "Guest");
  EXPECT_EQ(s.GetString("name", std::nullopt), std::nullopt);
  EXPECT_FALSE(s.HasKey("coins"));

  struct IntCase {
    const char* key;
    int value;
  };
  for (const IntCase& c : {IntCase{"coins", 4500}, IntCase{"avatar", -1}, IntCase{"xp", INT32_MAX},
                           IntCase{"gems", INT32_MIN}, IntCase{"level", 0}}) {
    s.SetInt(c.key, c.value);
    EXPECT_EQ(s.GetInt(c.key, 77), c.value) << c.key;
  }
  s.SetInt("coins", 4000);  // overwrite
  EXPECT_EQ(s.GetInt("coins", 0), 4000);

  for (const char* text : {"Ann", "", "0:2:5", "Zoë \"quoted\" ; DROP TABLE prefs; --"}) {
    s.SetString("name", text);
    EXPECT_EQ(s.GetString("name", "Guest"), text);
  }
  // The empty string is a stored value, not a missing one.
  s.SetString("strikers", "");
  EXPECT_EQ(s.GetString("strikers", "0"), "");
  EXPECT_TRUE(s.HasKey("strikers"));

  // An absent value is stored as the empty string.
  s.SetString("name", std::nullopt);
  EXPECT_EQ(s.GetString("name", "Guest"), "");
  EXPECT_EQ(s.Peek("name"), PrefsValue(std::string()));
}

TEST_P(PrefsOperations, OtherKindReadsAsTheReadersDefault) {
  PrefsStore& s = *store_;
  s.SetString("coins", "4500");
  s.SetInt("name", 7);
  EXPECT_EQ(s.GetInt("coins", 5000), 5000);
  EXPECT_EQ(s.GetString("name", "Guest"), "Guest");
  EXPECT_EQ(s.GetString("name", std::nullopt), std::nullopt);
  // A write of the other kind replaces the value.
  s.SetInt("coins", 12);
  EXPECT_EQ(s.GetInt("coins", 5000), 12);
  EXPECT_EQ(s.GetString("coins", "x"), "x");
}

TEST_P(PrefsOperations, DeleteAllForgetsEveryKey) {
  PrefsStore& s = *store_;
  s.SetInt("coins", 1);
  s.SetString("name", "Ann");
  s.SetInt("show_help", 0);
  ASSERT_EQ(s.All().size(), 3u);
  s.DeleteAll();
  EXPECT_TRUE(s.All().empty());
  EXPECT_FALSE(s.HasKey("name"));
  EXPECT_EQ(s.GetInt("show_help", 1), 1);
  EXPECT_EQ(s.GetString("name", std::nullopt), std::nullopt);
  // The store works on after a reset.
  s.SetInt("coins", 2);
  EXPECT_EQ(s.GetInt("coins", 0), 2);
}

TEST_P(PrefsOperations, AllListsBothKindsSortedByKey) {
  PrefsStore& s = *store_;
  s.SetString("name", "Ann");
  s.SetInt("coins", 4500);
  const auto all = s.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.begin()->first, "coins");
  EXPECT_EQ(all.at("coins"), PrefsValue(4500));
  EXPECT_EQ(all.at("name"), PrefsValue(std::string("Ann")));
}

// Inside a batch every read sees the batch's writes at once, nested batches included.
TEST_P(PrefsOperations, ABatchReadsItsOwnWrites) {
  PrefsStore& s = *store_;
  s.SetInt("coins", 10);
  s.BeginBatch();
  s.SetInt("coins", 4);
  s.BeginBatch();
  s.SetString("strikers", "0:3");
  s.EndBatch();
  EXPECT_EQ(s.GetInt("coins", 0), 4);
  EXPECT_EQ(s.GetString("strikers", std::nullopt), "0:3");
  s.SetInt("striker", 3);
  s.EndBatch();
  EXPECT_EQ(s.All(), (std::map<std::string, PrefsValue>{{"coins", 4}, {"striker", 3}, {"strikers", "0:3"}}));
}

INSTANTIATE_TEST_SUITE_P(BothStores, PrefsOperations, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsFacade, GoesThroughTheInstalledStore) {
  auto mem = std::make_unique<MemoryPrefsStore>();
  PrefsStore* raw = mem.get();
  Prefs::Install(std::move(mem));
  Prefs::SetInt("coins", 3);
  Prefs::SetString("name", std::nullopt);
  EXPECT_EQ(raw->GetInt("coins", 0), 3);
  EXPECT_EQ(Prefs::GetStringOr("name", "Guest"), "");
  EXPECT_EQ(Prefs::GetStringOr("missing", "Guest"), "Guest");
  Prefs::Install(nullptr);  // a fresh, empty memory store
  EXPECT_FALSE(Prefs::HasKey("coins"));
}

// A watch hears every write after it is made, for as long as its handle lives; a listener may
// stop a watch, its own or another's, while it is told.
TEST(PrefsFacade, AWatchHearsEveryWriteWhileItLives) {
  Prefs::Install(nullptr);
  std::vector<std::string> heard, seen;
  auto first = std::make_unique<PrefsWatch>(
      [&](const std::string& key) { heard.push_back(key + "=" + std::to_string(Prefs::GetInt(key, -1))); });
  PrefsWatch second([&](const std::string& key) {
    seen.push_back(key);
    if (key == "stop") first.reset();
  });
  Prefs::SetInt("coins", 7);
  Prefs::SetString("strikers", "0:2");
  Prefs::DeleteAll();
  EXPECT_EQ(heard, (std::vector<std::string>{"coins=7", "strikers=-1", "=-1"}));

  PrefsWatch moved = std::move(second);  // the watch goes with the handle
  second = PrefsWatch();
  Prefs::SetInt("stop", 1);  // told first, `first` is then stopped by `moved`
  Prefs::SetInt("gems", 2);
  EXPECT_EQ(heard.back(), "stop=1");
  EXPECT_EQ(seen, (std::vector<std::string>{"coins", "strikers", "", "stop", "gems"}));
  moved = PrefsWatch();
  Prefs::SetInt("gems", 3);
  EXPECT_EQ(seen.size(), 5u);
  Prefs::Install(nullptr);
}

// ---- The file ----

TEST_F(PrefsFileTest, ValuesSurviveAReopenAndTheFileUsesWal) {
  WriteGoodProfile();
  ExpectGoodProfile();
  // Byte 18 of the header is 2 for a WAL file.
  const std::string bytes = ReadBytes(path_);
  ASSERT_GT(bytes.size(), 19u);
  EXPECT_EQ(bytes[18], 2);
  EXPECT_EQ(bytes[19], 2);
}

// The child writes and dies without closing anything; what it wrote must be in the file.
TEST_F(PrefsFileTest, AWriteIsDurableWhenTheProcessIsKilled) {
  struct Way {
    const char* name;
    bool kill;
  };
  for (const Way& way : {Way{"SIGKILL", true}, Way{"_exit", false}}) {
    SCOPED_TRACE(way.name);
    const std::string path = dir_ + "/" + way.name + ".db";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto r = OpenPrefsStore(path);
      r.store->SetInt("coins", 4321);
      r.store->SetString("name", "Killed");
      if (way.kill) raise(SIGKILL);
      _exit(r.status == PrefsOpenStatus::Opened ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (way.kill) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    // Nobody checkpointed: the values live in the journal next to the file.
    EXPECT_TRUE(fs::exists(path + "-wal"));
    auto r = OpenPrefsStore(path);
    ASSERT_EQ(r.status, PrefsOpenStatus::Opened) << r.message;
    EXPECT_EQ(r.store->GetInt("coins", 0), 4321);
    EXPECT_EQ(r.store->GetString("name", std::nullopt), "Killed");
  }
}

// A batch reaches the file whole at its outermost end: a process killed inside it leaves none of the
// batch's writes, one killed right after leaves all of them.
TEST_F(PrefsFileTest, AKilledBatchLeavesAllOfItOrNone) {
  struct Case {
    const char* when;
    bool ended;
  };
  for (const Case& c : {Case{"inside the batch", false}, Case{"after the batch", true}}) {
    SCOPED_TRACE(c.when);
    const std::string path = dir_ + "/" + (c.ended ? "after" : "inside") + ".db";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Prefs::Install(OpenPrefsStore(path).store);
      Prefs::SetString("name", "Ann");  // outside any batch: on disk at once
      {
        PrefsBatch purchase;
        Prefs::SetInt("coins", 500);
        {
          PrefsBatch inner;  // ends here, but only the outer batch writes
          Prefs::SetString("strikers", "0:1");
        }
        Prefs::SetInt("striker", 1);
        if (!c.ended) raise(SIGKILL);
      }
      raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto r = OpenPrefsStore(path);
    ASSERT_EQ(r.status, PrefsOpenStatus::Opened) << r.message;
    EXPECT_EQ(r.store->GetString("name", std::nullopt), "Ann");
    const std::map<std::string, PrefsValue> batch = {{"coins", 500}, {"striker", 1}, {"strikers", "0:1"}};
    std::map<std::string, PrefsValue> found;
    for (const auto& [key, value] : batch)
      if (auto v = r.store->Peek(key)) found.emplace(key, *v);
    const std::map<std::string, PrefsValue> none;
    EXPECT_EQ(found, c.ended ? batch : none);
  }
}

// Garbage and a truncated real profile are moved aside byte for byte; the game opens empty.
TEST_F(PrefsFileTest, ADamagedFileIsMovedAsideAndKept) {
  struct Damage {
    const char* name;
    std::function<std::string(const std::string& good)> make;  // the bytes to put at the path
  };
  const Damage cases[] = {
      {"garbage", [](const std::string&) { return std::string(3000, '\x5a') + "not a database"; }},
      {"header only", [](const std::string& good) { return good.substr(0, 100); }},
      {"cut in a page", [](const std::string& good) { return good.substr(0, good.size() - 2000); }},
  };
  WriteGoodProfile();
  const std::string good = ReadBytes(path_);
  ASSERT_GT(good.size(), 4096u + 2000u);

  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix);
    const std::string bad = d.make(good);
    WriteBytes(path_, bad);

    auto r = Open();
    EXPECT_EQ(r.status, PrefsOpenStatus::RecoveredCorrupt);
    EXPECT_TRUE(r.Persistent());
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(r.store->All().empty());
    ASSERT_FALSE(r.movedAsideTo.empty());
    EXPECT_NE(r.movedAsideTo, path_);
    EXPECT_EQ(ReadBytes(r.movedAsideTo), bad);
    EXPECT_TRUE(LogHas("moved it aside"));

    // The new file is a working profile.
    r.store->SetInt("coins", 9);
    r.store.reset();
    auto again = Open();
    EXPECT_EQ(again.status, PrefsOpenStatus::Opened);
    EXPECT_EQ(again.store->GetInt("coins", 0), 9);
  }
  // Each damaged file was kept under its own name.
  int kept = 0;
  for (auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
        e.path().filename().string().find("-wal") == std::string::npos &&
        e.path().filename().string().find("-shm") == std::string::npos)
      ++kept;
  EXPECT_EQ(kept, 3);
}

TEST_F(PrefsFileTest, ABusyFileIsLeftAloneAndTheRunGoesOnInMemory) {
  WriteGoodProfile();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string before = ReadBytes(path_);
  const std::string walBefore = ReadBytes(path_ + "-wal");

  {
    auto r = Open(/*busyTimeoutMs=*/0);
    EXPECT_EQ(r.status, PrefsOpenStatus::Busy);
    EXPECT_FALSE(r.Persistent());
    EXPECT_FALSE(r.store->IsPersistent());
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(LogHas("in-memory"));
    // The session goes on: writes land in memory.
    r.store->SetInt("coins", 1);
    EXPECT_EQ(r.store->GetInt("coins", 0), 1);
  }
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_EQ(ReadBytes(path_ + "-wal"), walBefore);

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ExpectGoodProfile();
}

TEST_F(PrefsFileTest, AFileThatCantBeOpenedIsLeftAlone) {
  struct Case {
    const char* name;
    bool needsNonRoot;  // root reads whatever the permissions say
    std::function<void(const std::string& path)> spoil;
    std::function<void(const std::string& path)> mend;
  };
  const Case cases[] = {
      {"no permission", true, [](const std::string& p) { fs::permissions(p, fs::perms::none); },
       [](const std::string& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); }},
      {"a folder at the path", false,
       [](const std::string& p) {
         fs::rename(p, p + ".keep");
         fs::create_directory(p);
       },
       [](const std::string& p) {
         fs::remove(p);
         fs::rename(p + ".keep", p);
       }},
  };
  WriteGoodProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) {
      std::cout << "[  SKIPPED ] " << c.name << ": running as root, which reads anyway\n";
      continue;
    }
    c.spoil(path_);
    {
      auto r = Open();
      EXPECT_EQ(r.status, PrefsOpenStatus::Unreadable);
      EXPECT_FALSE(r.store->IsPersistent());
      EXPECT_FALSE(r.message.empty());
      EXPECT_TRUE(r.movedAsideTo.empty());
    }
    c.mend(path_);
    ExpectGoodProfile();
  }
}

// A real database that isn't ours, or ours from a newer game, is not touched.
TEST_F(PrefsFileTest, AForeignOrNewerDatabaseIsNotTouched) {
  const char* setups[] = {
      "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me');",
      "CREATE TABLE prefs (key TEXT PRIMARY KEY, value); PRAGMA user_version = 2;",
  };
  for (const char* sql : setups) {
    SCOPED_TRACE(sql);
    fs::remove(path_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = ReadBytes(path_);

    auto r = Open();
    EXPECT_EQ(r.status, PrefsOpenStatus::Incompatible);
    EXPECT_FALSE(r.store->IsPersistent());
    r.store->SetInt("coins", 1);
    r.store.reset();
    EXPECT_EQ(ReadBytes(path_), before);
  }
}

// Values another program put in the file that are not a 32-bit integer or a string read as missing.
TEST_F(PrefsFileTest, StrangeStoredValuesReadAsTheDefault) {
  WriteGoodProfile();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO prefs VALUES ('big', 1099511627776), ('real', 1.5), ('blob', x'00ff'),"
                         " ('null', NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto r = Open();
  ASSERT_EQ(r.status, PrefsOpenStatus::Opened);
  for (const char* key : {"big", "real", "blob", "null"}) {
    EXPECT_EQ(r.store->GetInt(key, 5), 5) << key;
    EXPECT_EQ(r.store->GetString(key, "d"), "d") << key;
    EXPECT_FALSE(r.store->HasKey(key)) << key;
  }
  EXPECT_EQ(r.store->GetInt("coins", 0), 4500);
}

// A write the file refuses is kept in memory for the session and reaches the file with the next
// write that succeeds.
TEST_F(PrefsFileTest, ARefusedWriteIsKeptAndSavedLater) {
  WriteGoodProfile();
  const std::string big(20000, 'x');
  {
    auto r = Open(/*busyTimeoutMs=*/0);
    auto* sql = dynamic_cast<SqlitePrefsStore*>(r.store.get());
    ASSERT_NE(sql, nullptr);
    // No room: no page can be added to the file.
    ASSERT_TRUE(sql->ExecForTest("PRAGMA max_page_count = 1"));
    sql->SetString("big", big);
    EXPECT_TRUE(sql->HasUnsavedChanges());
    EXPECT_FALSE(sql->LastWriteError().empty());
    EXPECT_TRUE(LogHas("could not save"));
    EXPECT_EQ(sql->GetString("big", std::nullopt), big);
    EXPECT_EQ(sql->GetInt("coins", 0), 4500);  // the file's values still read
    ASSERT_TRUE(sql->ExecForTest("PRAGMA max_page_count = 100000"));

    // Locked by another program: a reset is refused too, and the old keys stay hidden.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sql->DeleteAll();
    EXPECT_TRUE(sql->HasUnsavedChanges());
    EXPECT_EQ(sql->GetInt("coins", 0), 0);
    EXPECT_FALSE(sql->HasKey("big"));
    sql->SetString("big", big);
    EXPECT_EQ(sql->All().size(), 1u);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    sql->SetInt("gems", 3);
    EXPECT_FALSE(sql->HasUnsavedChanges());
    EXPECT_TRUE(sql->LastWriteError().empty());
  }
  auto r = Open();
  ASSERT_EQ(r.status, PrefsOpenStatus::Opened);
  EXPECT_EQ(r.store->GetInt("gems", 0), 3);
  EXPECT_EQ(r.store->GetString("big", std::nullopt), big);
  EXPECT_FALSE(r.store->HasKey("coins"));  // the reset reached the file
  EXPECT_EQ(r.store->All().size(), 2u);
}

TEST(StrikerList, ParsesAndJoinsTheStoredForm) {
  struct Case {
    const char* text;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"0", {0}},
      {"0:2:5", {0, 2, 5}},
      {"", {}},
      {"12", {12}},
      // Bad pieces are skipped, the rest kept.
      {"0:x:5", {0, 5}},
      {"0::5", {0, 5}},
      {"0:2:", {0, 2}},
      {" 1:2", {2}},
      {"99999999999:3", {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(kel::ParseStrikerList(c.text), c.want) << '"' << c.text << '"';
  EXPECT_EQ(kel::JoinStrikerList({0, 2, 5}), "0:2:5");
  EXPECT_EQ(kel::JoinStrikerList({}), "");
  EXPECT_EQ(kel::ParseStrikerList(kel::JoinStrikerList({7, 0, 3})), (std::vector<int>{7, 0, 3}));
}

}  // namespace
