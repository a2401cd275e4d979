// The in-memory rank index of kelvara-backend against the SQL store it stands in front of.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "backend/IndexedStorage.h"
#include "backend/Leaderboard.h"
#include "backend/RedisBoards.h"
#include "backend/SqliteStorage.h"
#include "support/RedisServer.h"

#include <sqlite3.h>

using namespace backend;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kDay = Leaderboard::kDayMs;

// Counts what reaches the store behind the index.
class CountingStorage : public Storage {
 public:
  explicit CountingStorage(Storage& s) : s_(s) {}
  void Save(const ScoreRecord& r, int64_t d, int64_t now, int64_t day) override { s_.Save(r, d, now, day); }
  ListResult List(const ListQuery& q, const Period& p) override {
    ++ranked;
    return s_.List(q, p);
  }
  ScoreRecord Rank(const ListQuery& q, const Period& p) override {
    ++ranked;
    return s_.Rank(q, p);
  }
  void ForEachRecord(const std::function<void(const Standing&)>& f) override { s_.ForEachRecord(f); }
  void ForEachDayTotal(int64_t first, const std::function<void(const Standing&)>& f) override {
    s_.ForEachDayTotal(first, f);
  }
  std::optional<ScoreRecord> Find(const std::string& t, const std::string& s,
                                  const std::string& id) override {
    return s_.Find(t, s, id);
  }
  int ranked = 0;

 private:
  Storage& s_;
};

class RankIndexAgainstStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kelvara-backend-index-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    sql_ = std::make_unique<SqliteStorage>(dir_ + "/b.sqlite");
  }
  void TearDown() override {
    sql_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 public:
  static ListQuery Query(Mode m, const std::string& id = "", int64_t page = 1, int64_t perpage = 100) {
    return ListQuery{"highscores", "kelvara", id, m, page, perpage, true};
  }
  void ExpectSame(Leaderboard& indexed, Leaderboard& plain, int players, const std::string& when) {
    for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
      for (int64_t page : {1, 2, 3}) {
        ListResult a = indexed.List(Query(m, "", page, 40)), b = plain.List(Query(m, "", page, 40));
        ASSERT_EQ(a.total, b.total) << when;
        ASSERT_EQ(a.records.size(), b.records.size()) << when;
        for (size_t i = 0; i < a.records.size(); ++i) {
          EXPECT_EQ(a.records[i].playerid, b.records[i].playerid) << when << " mode " << int(m) << " #" << i;
          EXPECT_EQ(a.records[i].points, b.records[i].points);
          EXPECT_EQ(a.records[i].rank, b.records[i].rank);
          EXPECT_EQ(a.records[i].playername, b.records[i].playername);
          EXPECT_EQ(a.records[i].fields.dump(), b.records[i].fields.dump());
        }
      }
      for (int p = 0; p < players; p += 7) {
        const std::string id = "p" + std::to_string(p);
        ScoreRecord a = indexed.Rank(Query(m, id)), b = plain.Rank(Query(m, id));
        EXPECT_EQ(a.rank, b.rank) << when << " " << id;
        EXPECT_EQ(a.points, b.points) << when << " " << id << " mode " << int(m);
        EXPECT_EQ(a.playername, b.playername);
        ListResult la = indexed.List(Query(m, id)), lb = plain.List(Query(m, id));
        ASSERT_EQ(la.records.size(), lb.records.size()) << when << " " << id;
        if (!la.records.empty()) {
          EXPECT_EQ(la.records[0].rank, lb.records[0].rank);
        }
        // The answers' text, from the rendered copies, is the store's to the byte.
        std::string ra, rb;
        indexed.AppendRank(Query(m, id), ra);
        plain.AppendRank(Query(m, id), rb);
        EXPECT_EQ(ra, rb) << when << " " << id;
      }
      for (int64_t page : {1, 2, 4}) {
        std::string a, b;
        EXPECT_EQ(indexed.AppendList(Query(m, "", page, 40), a), plain.AppendList(Query(m, "", page, 40), b));
        EXPECT_EQ(a, b) << when << " mode " << int(m) << " page " << page;
      }
    }
  }
  std::string dir_;
  std::unique_ptr<SqliteStorage> sql_;
};

// What stands in front of the store: made at start and again at a restart.
using MakeFront = std::function<std::unique_ptr<Storage>(Storage& inner, const Clock& clock, int64_t today)>;

void RandomSavesAcrossTwoWeeks(RankIndexAgainstStore& self, Storage& sql, const MakeFront& make) {
  ManualClock clock(19000 * kDay);
  CountingStorage counted(sql);
  auto index = make(counted, clock, 19000);
  auto indexed = std::make_unique<Leaderboard>(*index, clock);
  Leaderboard plain(sql, clock);
  std::mt19937 rng(7);
  const int players = 150;
  std::vector<int64_t> xp(players, 0);
  for (int day = 0; day < 14; ++day) {
    for (int i = 0; i < 120; ++i) {
      clock.Set(19000 * kDay + day * kDay + i * 700000);
      const int p = static_cast<int>(rng() % players);
      // Few distinct values, so ties are common.
      const int64_t delta = rng() % 3 == 0 ? 0 : int64_t(rng() % 4) * 5;
      xp[p] += delta;
      ScoreRecord r;
      r.table = "highscores";
      r.source = "kelvara";
      r.playerid = "p" + std::to_string(p);
      r.playername = "n" + std::to_string(rng() % 5);
      r.points = xp[p];
      r.fields = Fields{{"coins", std::to_string(rng() % 100)}};
      indexed->Save(r, delta);
    }
    const int before = counted.ranked;
    self.ExpectSame(*indexed, plain, players, "day " + std::to_string(day));
    EXPECT_EQ(counted.ranked, before) << "the index sent a current board to the store";
    if (day == 9) {
      // A restart rebuilds the same index from the file.
      indexed.reset();
      index.reset();
      index = make(counted, clock, plain.DayOf(clock.NowMs()));
      indexed = std::make_unique<Leaderboard>(*index, clock);
      self.ExpectSame(*indexed, plain, players, "after a restart");
    }
  }
  // A day with no saves: the reads roll the period boards on.
  clock.Advance(3 * kDay);
  self.ExpectSame(*indexed, plain, players, "three quiet days later");
  // Lowest first and a clock set back are the store's.
  const int before = counted.ranked;
  indexed->List(ListQuery{"highscores", "kelvara", "", Mode::AllTime, 1, 10, false});
  EXPECT_EQ(counted.ranked, before + 1);
  clock.Advance(-5 * kDay);
  self.ExpectSame(*indexed, plain, players, "clock set back");
}

TEST_F(RankIndexAgainstStore, AgreesOverRandomSavesAcrossTwoWeeks) {
  RandomSavesAcrossTwoWeeks(*this, *sql_, [](Storage& inner, const Clock&, int64_t today) {
    return std::make_unique<IndexedStorage>(inner, today);
  });
}

// The boards in Redis answer as the in-memory index does, ties and weeks included; the restart
// finds Redis emptied and loads the boards from the store.
TEST_F(RankIndexAgainstStore, RedisBoardsAgreeOverRandomSavesAcrossTwoWeeks) {
  kel::testing::RedisServer redis;
  if (!redis.ready()) GTEST_SKIP() << "no Redis server: " << redis.why();
  RedisPool pool(redis.address());
  int starts = 0;
  RandomSavesAcrossTwoWeeks(*this, *sql_, [&](Storage& inner, const Clock& clock, int64_t) {
    if (starts++) {
      svc::RedisConnection c(redis.address());
      EXPECT_EQ(c.Command({"FLUSHALL"}).text, "OK");
    }
    auto boards = std::make_unique<RedisBoards>(inner, pool, clock, 0);
    EXPECT_TRUE(boards->loaded());
    return boards;
  });
}

ScoreRecord Rec(const std::string& id, const std::string& name, int64_t points, Fields fields) {
  return ScoreRecord{"highscores", "kelvara", id, name, points, std::move(fields), 0};
}

// The seven-day board of a new day is built by whatever uses the day first, on either of two
// instances on one Redis: a save, a read of the week, two reads at once, the first save after a
// day nobody used, the same at a size where the week is built in steps (a save and a read at once
// on the two instances, each taking the build further); and an instance whose clock is still on the
// day before keeps saving into the week the other one built already.
TEST_F(RankIndexAgainstStore, RedisWeeksRollOnAtTheFirstUseOfADayOnEitherInstance) {
  kel::testing::RedisServer redis;
  if (!redis.ready()) GTEST_SKIP() << "no Redis server: " << redis.why();
  RedisPool pool(redis.address());
  ManualClock clockA(19000 * kDay + 1000), clockB(19000 * kDay + 1000);
  RedisBoards a(*sql_, pool, clockA, 0), b(*sql_, pool, clockB, 0);
  Leaderboard onA(a, clockA), onB(b, clockB), plainA(*sql_, clockA), plainB(*sql_, clockB);
  svc::RedisConnection direct(redis.address());
  auto built = [&] {
    return direct.Command({"GET", RedisBoards::BoardKey("highscores", "kelvara") + ":wl"}).text;
  };

  const int players = 60;
  std::vector<int64_t> xp(players, 0);
  std::mt19937 rng(11);
  auto save = [&](Leaderboard& on, int p, int64_t delta) {
    xp[p] += delta;
    on.Save(Rec("p" + std::to_string(p), "n" + std::to_string(p % 4), xp[p], Fields{{"coins", "1"}}), delta);
  };
  auto someSaves = [&](int n) {
    for (int i = 0; i < n; ++i) {
      clockA.Advance(60000);
      clockB.Advance(60000);
      save(i % 2 ? onA : onB, int(rng() % players), int64_t(rng() % 3) * 5);
    }
  };
  int64_t day = 19000;
  for (; day < 19007; ++day) {
    clockA.Set(day * kDay + 1000);
    clockB.Set(day * kDay + 1000);
    someSaves(40);
  }
  auto scriptRuns = [&] {
    const std::string info = direct.Command({"INFO", "commandstats"}).text;
    const size_t at = info.find("cmdstat_evalsha:calls=");
    return at == std::string::npos ? 0 : std::stoll(info.substr(at + 22));
  };
  enum class First {
    SaveOnA,
    WeekReadOnB,
    TwoReadsAtOnce,
    SaveAfterAQuietDay,
    OneInstanceADayBehind,
    SaveAndReadAfterAQuietDayInSteps,
    SavesWhileTheDayThatLeftIsCountedOutInSteps
  };
  for (First first : {First::SaveOnA, First::WeekReadOnB, First::TwoReadsAtOnce, First::SaveAfterAQuietDay,
                      First::OneInstanceADayBehind, First::SaveAndReadAfterAQuietDayInSteps,
                      First::SavesWhileTheDayThatLeftIsCountedOutInSteps}) {
    const std::string when = "case " + std::to_string(int(first)) + " day " + std::to_string(day);
    if (first == First::SaveAfterAQuietDay || first == First::SaveAndReadAfterAQuietDayInSteps) ++day;
    ASSERT_NE(built(), std::to_string(day)) << when;
    clockA.Set(day * kDay + 1000);
    if (first != First::OneInstanceADayBehind) clockB.Set(day * kDay + 1000);
    switch (first) {
      case First::SaveOnA:
      case First::SaveAfterAQuietDay:
        save(onA, 3, 10);
        break;
      case First::WeekReadOnB:
        onB.Rank(Query(Mode::Last7Days, "p3"));
        break;
      case First::TwoReadsAtOnce: {
        std::thread other([&] { onB.List(Query(Mode::Last7Days)); });
        onA.List(Query(Mode::Last7Days));
        other.join();
        break;
      }
      case First::OneInstanceADayBehind:
        onA.List(Query(Mode::Last7Days));
        for (int p = 0; p < players; p += 5) save(onB, p, 5);  // counted on B's day, in A's week too
        ExpectSame(onA, plainA, players, when + " with B behind");
        ExpectSame(onB, plainB, players, when + " on B behind");
        clockB.Set(day * kDay + 2000);
        break;
      case First::SaveAndReadAfterAQuietDayInSteps: {
        a.SetRollChunk(7);
        b.SetRollChunk(7);
        ASSERT_EQ(direct.Command({"CONFIG", "RESETSTAT"}).text, "OK");
        // A save and a read at once: neither waits for the build, each takes it a step further.
        std::thread other([&] { onB.Rank(Query(Mode::Last7Days, "p5")); });
        save(onA, 3, 10);
        other.join();
        EXPECT_NE(built(), std::to_string(day)) << when << ": the week was built in one step";
        // While it is built, the day's saves go on and every answer is the store's.
        for (int p = 0; p < players; p += 9) save(p % 2 ? onA : onB, p, 5);
        ExpectSame(onA, plainA, players, when + " while the week is built");
        // The uses of the board take it on to the end.
        for (int i = 0; i < 200 && built() != std::to_string(day); ++i) onB.Rank(Query(Mode::Last7Days, "p1"));
        EXPECT_GT(scriptRuns(), 4) << when;
        break;
      }
      case First::SavesWhileTheDayThatLeftIsCountedOutInSteps: {
        // A week moved on from the day before counts the day that left out a few players at a
        // time, while the day's saves go on. One of them earned on that day only: his entry in the
        // week is still his week of the day before, and his save drops that day from his days, so
        // the save itself must take the old entry out.
        a.SetRollChunk(1000);
        b.SetRollChunk(1000);
        const int lonely = players;
        xp.push_back(0);
        someSaves(10);
        save(onA, lonely, 1);  // the day's least: the last of it counted out
        for (int k = 1; k <= 7; ++k) {
          ++day;
          clockA.Set(day * kDay + 1000);
          clockB.Set(day * kDay + 1000);
          if (k < 7) someSaves(10);
        }
        a.SetRollChunk(1);
        b.SetRollChunk(1);
        const std::string inProgress = RedisBoards::BoardKey("highscores", "kelvara") + ":wb";
        std::thread other([&] { onB.Rank(Query(Mode::Last7Days, "p5")); });
        save(onA, lonely, 5);
        other.join();
        EXPECT_FALSE(direct.Command({"GET", inProgress}).nil()) << when << ": counted out in one step";
        for (int p = 0; p < players; p += 3) save(p % 2 ? onA : onB, p, 5);
        ExpectSame(onA, plainA, players + 1, when + " while the day that left is counted out");
        for (int i = 0; i < 400 && !direct.Command({"GET", inProgress}).nil(); ++i)
          onB.Rank(Query(Mode::Last7Days, "p1"));
        EXPECT_TRUE(direct.Command({"GET", inProgress}).nil()) << when;
        break;
      }
    }
    EXPECT_EQ(built(), std::to_string(day)) << when;
    ExpectSame(onA, plainA, players, when);
    someSaves(30);
    ExpectSame(onA, plainA, players, when + " then saves");
    ExpectSame(onB, plainB, players, when + " then saves, on B");
    ++day;
  }
}

TEST_F(RankIndexAgainstStore, ASaveShowsItsNameAndFieldsOnTheNextAnswer) {
  ManualClock clock(19000 * kDay + 1000);
  IndexedStorage index(*sql_, 19000);
  Leaderboard indexed(index, clock), plain(*sql_, clock);
  indexed.Save(Rec("a", "Ann", 10, Fields{{"coins", "1"}}), 10);
  indexed.Save(Rec("b", "Bob", 20, Fields::object()), 20);
  std::string before;
  indexed.AppendList(Query(Mode::AllTime), before);

  // Same points, so nothing moves on any board, yet the name and the fields are new.
  const std::string name = "Å \"quoted\" back\\slash \x01 tab\t 🎯";
  Fields f = Fields::object();
  f["avatar"] = "3";
  f["gems"] = 2.5;
  f["strikers"] = nullptr;
  f["coins"] = "9000";
  clock.Advance(1000);
  indexed.Save(Rec("a", name, 10, f), 0);
  for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
    std::string list, rank, storeList, storeRank;
    EXPECT_EQ(indexed.AppendList(Query(m), list), 2);
    plain.AppendList(Query(m), storeList);
    indexed.AppendRank(Query(m, "a"), rank);
    plain.AppendRank(Query(m, "a"), storeRank);
    EXPECT_EQ(list, storeList) << int(m);
    EXPECT_EQ(rank, storeRank) << int(m);
    const Fields records = Fields::parse(list);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["playerid"], "a");
    EXPECT_EQ(records[1]["playername"], name);
    EXPECT_EQ(records[1]["fields"].dump(), f.dump());
    EXPECT_EQ(records[1]["rank"], 2);
    EXPECT_EQ(records[1]["points"], 10);
    const Fields one = Fields::parse(rank);
    EXPECT_EQ(one["playername"], name);
    EXPECT_EQ(one["rank"], 1);
  }
  std::string after;
  indexed.AppendList(Query(Mode::AllTime), after);
  EXPECT_NE(before, after);

  // A player with no record: behind everyone, and no name.
  std::string stranger, storeStranger;
  indexed.AppendRank(Query(Mode::AllTime, "nobody"), stranger);
  plain.AppendRank(Query(Mode::AllTime, "nobody"), storeStranger);
  EXPECT_EQ(stranger, storeStranger);
}

TEST_F(RankIndexAgainstStore, UnreadableStoredFieldsFailOnlyTheAnswersThatShowThem) {
  ManualClock clock(19000 * kDay + 1000);
  {
    Leaderboard plain(*sql_, clock);
    plain.Save(Rec("good", "G", 50, Fields{{"coins", "1"}}), 0);
    plain.Save(Rec("bad", "B", 10, Fields::object()), 0);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/b.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "UPDATE records SET fields = '[1,' WHERE playerid = 'bad'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  // The rebuild keeps going; the record stays unreadable, as it is in the store.
  IndexedStorage index(*sql_, 19000);
  Leaderboard indexed(index, clock), plain(*sql_, clock);
  for (Leaderboard* b : {&indexed, &plain}) {
    std::string out;
    EXPECT_THROW(b->AppendList(Query(Mode::AllTime), out), StorageError);
    EXPECT_THROW(b->AppendRank(Query(Mode::AllTime, "bad"), out), StorageError);
    EXPECT_THROW(b->List(Query(Mode::AllTime)), StorageError);
    out.clear();
    EXPECT_EQ(b->AppendList(Query(Mode::AllTime, "", 1, 1), out), 2);
    EXPECT_NE(out.find("\"good\""), std::string::npos);
    out.clear();
    b->AppendRank(Query(Mode::AllTime, "good"), out);
    EXPECT_EQ(Fields::parse(out)["rank"], 0);
  }
  // A new save makes it readable again.
  indexed.Save(Rec("bad", "B", 11, Fields{{"coins", "2"}}), 0);
  std::string a, b;
  indexed.AppendList(Query(Mode::AllTime), a);
  plain.AppendList(Query(Mode::AllTime), b);
  EXPECT_EQ(a, b);
}

// A store written by hand and by older versions: odd ids and names, fields stored in every shape.
// The index loads it in bulk, then takes saves; its answers stay the store's to the byte.
TEST_F(RankIndexAgainstStore, BulkLoadOfOddRecordsThenSavesAnswersAsTheStore) {
  struct Stored {
    std::string id, name, fields;
    int64_t points, changed;
  };
  const std::vector<Stored> rows = {
      {"plain", "Plain", R"({"coins":"5000","levels":"3"})", 50, 1},
      {"quo\"te", "back\\slash", R"({"a":1,"b":null,"c":true,"d":false})", 50, 1},  // ties settle by id
      {"sp ace", "tab\tname", R"({ "spaced" : "x" })", 50, 1},
      {"ünïcode-🎯", "Ånne", R"({"x":"\u00e9","y":"é"})", 50, 1},
      {"ctl\x01id", "", R"({"f":1.50,"g":-0,"h":01})", 40, 2},  // not JSON: "01"
      {"dup", "D", R"({"k":"first","k":"second"})", 40, 2},
      {"big", "B", R"({"n":12345678901234567890123,"m":1e3})", 30, 3},
      {"nested", "N", R"({"o":{"p":[1,2]}})", 30, 4},
      {"bad", "Bad", "[1,", 20, 5},
      {"A", "upper", "{}", 50, 1},
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/b.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records VALUES ('highscores', 'kelvara', ?1, ?2, ?3, ?4, ?5)",
                               -1, &st, nullptr),
            SQLITE_OK);
  for (const Stored& r : rows) {
    sqlite3_bind_text(st, 1, r.id.data(), int(r.id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, r.name.data(), int(r.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, r.points);
    sqlite3_bind_text(st, 4, r.fields.data(), int(r.fields.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 5, r.changed);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO day_totals VALUES ('highscores', 'kelvara', 'plain', 19000, 7, 9)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  // The memory index, and then the boards in Redis (loaded from the store as it is by then).
  kel::testing::RedisServer redis;
  std::unique_ptr<RedisPool> pool;
  if (redis.ready()) pool = std::make_unique<RedisPool>(redis.address());
  for (const std::string front : {"memory", "redis"}) {
    if (front == "redis" && !pool) {
      ADD_FAILURE() << "no Redis server: " << redis.why();
      break;
    }
    ManualClock clock(19000 * kDay + 1000 + (front == "redis" ? 10000 : 0));
    // Made at start and at the restart: a restart of the Redis boards finds Redis emptied.
    auto make = [&]() -> std::unique_ptr<Storage> {
      if (front == "memory") return std::make_unique<IndexedStorage>(*sql_, 19000);
      svc::RedisConnection c(redis.address());
      EXPECT_EQ(c.Command({"FLUSHALL"}).text, "OK");
      return std::make_unique<RedisBoards>(*sql_, *pool, clock, 0);
    };
    std::unique_ptr<Storage> index = make();
    Leaderboard indexed(*index, clock), plain(*sql_, clock);
    auto expectSame = [&](Leaderboard& indexed, const std::string& when) {
      for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
        for (int64_t perpage : {1, 3, 100})
          for (int64_t page : {1, 2}) {
            std::string a, b;
            bool aThrew = false, bThrew = false;
            int64_t ta = 0, tb = 0;
            try {
              ta = indexed.AppendList(Query(m, "", page, perpage), a);
            } catch (const StorageError&) {
              aThrew = true;
            }
            try {
              tb = plain.AppendList(Query(m, "", page, perpage), b);
            } catch (const StorageError&) {
              bThrew = true;
            }
            EXPECT_EQ(aThrew, bThrew) << when << " mode " << int(m) << " perpage " << perpage;
            if (!aThrew && !bThrew) {
              EXPECT_EQ(ta, tb);
              EXPECT_EQ(a, b) << when << " mode " << int(m) << " perpage " << perpage;
            }
          }
        std::vector<std::string> ids = {"nobody", "0new"};
        for (const Stored& r : rows) ids.push_back(r.id);
        for (const std::string& id : ids) {
          std::string a, b;
          bool aThrew = false, bThrew = false;
          try {
            indexed.AppendRank(Query(m, id), a);
          } catch (const StorageError&) {
            aThrew = true;
          }
          try {
            plain.AppendRank(Query(m, id), b);
          } catch (const StorageError&) {
            bThrew = true;
          }
          EXPECT_EQ(aThrew, bThrew) << when << " " << id;
          EXPECT_EQ(a, b) << when << " mode " << int(m) << " " << id;
        }
      }
    };
    expectSame(indexed, "after the load (" + front + ")");
    // Saves through the index: new points, same points with new fields, a new player whose id ties,
    // the unreadable one made readable.
    clock.Advance(1000);
    indexed.Save(Rec("quo\"te", "new \"name\"", 60, Fields{{"z", 1}}), 10);
    indexed.Save(Rec("sp ace", "tab\tname", 50, Fields{{"coins", "1"}}), 0);
    indexed.Save(Rec("ünïcode-🎯", "Ånne", 50, Fields::object()), 3);
    indexed.Save(Rec("bad", "Bad", 20, Fields{{"ok", true}}), 0);
    indexed.Save(Rec("plain", "Plain", 1, Fields::object()), 2);
    clock.Advance(1000);
    indexed.Save(Rec("0new", "tied", 60, Fields::object()), 10);
    expectSame(indexed, "after the saves (" + front + ")");
    // Also after a restart from the file.
    std::unique_ptr<Storage> again = make();
    Leaderboard reloaded(*again, clock);
    expectSame(reloaded, "after a restart (" + front + ")");
  }
}

TEST(StoredFields, TheQuickCheckNeverPassesTextTheAnswersWouldShowOtherwise) {
  // What the service writes passes (the quick load); everything else is left to the parser.
  for (const Fields& f :
       {Fields::object(), Fields{{"coins", "5000"}, {"levels", "3"}},
        Fields{{"a", 1}, {"b", nullptr}, {"c", -42}, {"d", true}, {"e", false}, {"f", "x y"}}}) {
    EXPECT_TRUE(ShownAsStored(f.dump())) << f.dump();
  }
  for (const std::string text : {"{}",
                                 "{\"a\":1}",
                                 "{\"a\":-0}",
                                 "{\"a\":01}",
                                 "{\"a\":1.0}",
                                 "{\"a\":1e2}",
                                 "{\"a\":1,\"a\":2}",
                                 "{ \"a\":1}",
                                 "{\"a\" :1}",
                                 "{\"a\":\"\\u0041\"}",
                                 "{\"a\":\"é\"}",
                                 "{\"a\":123456789012345678}",
                                 "{\"a\":1234567890123456789012}",
                                 "{\"a\":[1]}",
                                 "{\"a\":{}}",
                                 "{\"a\":1}x",
                                 "{\"a\":1,}",
                                 "[1]",
                                 "",
                                 "{",
                                 "{\"a\":nul}",
                                 "{\"a\":truex}",
                                 "{\"a\":\"x\\\"y\"}"}) {
    if (!ShownAsStored(text)) continue;
    // Passed: then the parser shows it exactly as stored.
    std::string shown;
    ASSERT_NO_THROW(shown = ShownFields(text)) << text;
    EXPECT_EQ(shown, text);
  }
  EXPECT_FALSE(ShownAsStored("{\"a\":-0}"));
  EXPECT_FALSE(ShownAsStored("{\"a\":1,\"a\":2}"));
  EXPECT_FALSE(ShownAsStored("{\"a\":1234567890123456789012}"));
}

// Ids by slot, as a board's table of players holds them.
struct Ids {
  std::vector<std::string> ids;
  RankIndex::IdOf Of() const {
    return [this](uint32_t s) { return std::string_view(ids.at(s)); };
  }
};

std::vector<std::string> Order(const RankIndex& idx, const Ids& ids, int64_t offset = 0,
                               int64_t limit = 1 << 30) {
  std::vector<std::string> out;
  idx.ForPage(offset, limit, [&](const RankIndex::Key& k) { out.push_back(ids.ids.at(k.slot)); });
  return out;
}

TEST(RankIndexOrder, KeepsTheStoresOrderAndCounts) {
  Ids ids{{"b", "a", "c", "d", "e"}};
  RankIndex idx(ids.Of());
  idx.Insert({10, 5, 0});  // b
  idx.Insert({10, 5, 1});  // a: same points, same time: the id decides
  idx.Insert({10, 4, 2});  // c reached 10 first
  idx.Insert({20, 9, 3});  // d
  idx.Insert({1, 1, 4});   // e
  EXPECT_TRUE(idx.Erase({1, 1, 4}));
  idx.Insert({30, 10, 4});  // e moves
  EXPECT_EQ(Order(idx, ids), (std::vector<std::string>{"e", "d", "c", "a", "b"}));
  EXPECT_EQ(idx.Ahead({10, 5, 1}), 3);
  EXPECT_EQ(idx.Page(4, 10).size(), 1u);
  EXPECT_TRUE(idx.Page(5, 10).empty());
  EXPECT_TRUE(idx.Erase({20, 9, 3}));
  EXPECT_FALSE(idx.Erase({20, 9, 3}));  // gone already
  EXPECT_FALSE(idx.Erase({10, 6, 0}));  // not b's key
  EXPECT_EQ(idx.Size(), 4);
  EXPECT_EQ(idx.Ahead({10, 4, 2}), 1);
  // Someone not on the board is placed where his key would go.
  EXPECT_EQ(idx.Ahead({15, 0, 3}), 1);
  EXPECT_EQ(idx.Ahead({0, 0, 3}), 4);
}

// Thousands of moves over a plain sorted set: blocks split, empty and go, and every rank and page
// stays the set's. Ids tie often, so the id's byte order is exercised too.
TEST(RankIndexOrder, AgreesWithASortedSetThroughBulkLoadAndMoves) {
  Ids ids;
  const int players = 3000;
  for (int i = 0; i < players; ++i)
    ids.ids.push_back(std::string(1, char('a' + i % 26)) + std::to_string(i * 7919 % players));
  RankIndex idx(ids.Of());
  auto before = [&](const RankIndex::Key& a, const RankIndex::Key& b) { return idx.Before(a, b); };
  std::set<RankIndex::Key, decltype(before)> ref(before);
  std::vector<std::optional<RankIndex::Key>> keyOf(players);
  std::mt19937 rng(3);
  std::vector<RankIndex::Key> load;
  for (uint32_t s = 0; s < players; s += 2) {
    RankIndex::Key k{int64_t(rng() % 40), int64_t(rng() % 3), s};
    load.push_back(k);
    keyOf[s] = k;
    ref.insert(k);
  }
  idx.Build(load);
  auto expectSame = [&](const std::string& when) {
    ASSERT_EQ(idx.Size(), int64_t(ref.size())) << when;
    std::vector<std::string> want;
    for (const auto& k : ref) want.push_back(ids.ids[k.slot]);
    ASSERT_EQ(Order(idx, ids), want) << when;
    ASSERT_EQ(Order(idx, ids, 129, 300),
              std::vector<std::string>(want.begin() + std::min<size_t>(129, want.size()),
                                       want.begin() + std::min<size_t>(429, want.size())))
        << when;
    for (uint32_t s = 0; s < players; s += 37) {
      RankIndex::Key k = keyOf[s].value_or(RankIndex::Key{int64_t(s % 40), 1, s});
      ASSERT_EQ(idx.Ahead(k), std::distance(ref.begin(), ref.lower_bound(k))) << when << " slot " << s;
    }
  };
  expectSame("after the bulk load");
  for (int step = 0; step < 20000; ++step) {
    const uint32_t s = rng() % players;
    if (keyOf[s]) {
      ASSERT_TRUE(idx.Erase(*keyOf[s]));
      ref.erase(*keyOf[s]);
      keyOf[s].reset();
    }
    // Mostly back on the board with new points; sometimes off it, and towards the end mostly off.
    if (rng() % 10 < (step < 15000 ? 8u : 1u)) {
      RankIndex::Key k{int64_t(rng() % 40), int64_t(rng() % 3), s};
      idx.Insert(k);
      ref.insert(k);
      keyOf[s] = k;
    }
    if (step % 2500 == 0) expectSame("step " + std::to_string(step));
  }
  expectSame("at the end");
  while (!ref.empty()) {
    const RankIndex::Key k = *ref.begin();
    ASSERT_TRUE(idx.Erase(k));
    ref.erase(ref.begin());
  }
  EXPECT_EQ(idx.Size(), 0);
  EXPECT_TRUE(idx.Page(0, 10).empty());
  idx.Insert({5, 5, 1});
  EXPECT_EQ(Order(idx, ids), std::vector<std::string>{ids.ids[1]});
}

}  // namespace
