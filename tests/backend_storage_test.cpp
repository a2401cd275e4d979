// The storage contract of kelvara-backend, run on SQLite and on a PostgreSQL server started in a
// temporary folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "backend/IndexedStorage.h"
#include "backend/Leaderboard.h"
#include "backend/PostgresStorage.h"
#include "backend/RedisBoards.h"
#include "backend/SqliteStorage.h"
#include "support/FreePort.h"
#include "support/PostgresServer.h"
#include "support/RedisServer.h"
#include "support/TempDir.h"

using namespace backend;
namespace fs = std::filesystem;
using kel::testing::MakeTempDir;

namespace {

constexpr int64_t kDay = Leaderboard::kDayMs;
constexpr int64_t kMidnight = 20000 * kDay;  // some UTC midnight

using kel::testing::Postgres;

kel::testing::RedisServer& SharedRedis() {
  static kel::testing::RedisServer server;
  return server;
}

// Runs one statement of the test's own on the store's database, outside the storage class.
bool RawSql(const std::string& kind, const std::string& where, const std::string& sql) {
  if (kind == "sqlite") {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(where.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  PGconn* c = PQconnectdb(where.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

ScoreRecord Rec(const std::string& id, int64_t points, Fields fields = Fields::object()) {
  ScoreRecord r;
  r.table = "highscores";
  r.source = "kelvara";
  r.playerid = id;
  r.playername = "name of " + id;
  r.points = points;
  r.fields = std::move(fields);
  return r;
}

ListQuery Query(Mode mode = Mode::AllTime, int64_t page = 1, int64_t perpage = 20, bool highest = true) {
  ListQuery q;
  q.table = "highscores";
  q.source = "kelvara";
  q.mode = mode;
  q.page = page;
  q.perpage = perpage;
  q.highest = highest;
  return q;
}

std::vector<std::string> Ids(const ListResult& r) {
  std::vector<std::string> out;
  for (const ScoreRecord& s : r.records) out.push_back(s.playerid);
  return out;
}

class StorageContract : public ::testing::TestWithParam<std::string> {
 protected:
  bool OnPostgres() const {
    return GetParam() == "postgres" || GetParam() == "indexed_postgres" || GetParam() == "redis_postgres";
  }
  bool OnRedis() const { return GetParam().rfind("redis", 0) == 0; }
  void SetUp() override {
    if (OnRedis()) {
      if (!SharedRedis().ready()) GTEST_SKIP() << "no Redis server for this test: " << SharedRedis().why();
      // Boards of its own: what an earlier test left goes.
      svc::RedisConnection c(SharedRedis().address());
      ASSERT_EQ(c.Command({"FLUSHALL"}).text, "OK");
      redis_ = std::make_unique<RedisPool>(SharedRedis().address());
    }
    if (OnPostgres()) {
      if (Postgres().conninfo().empty())
        GTEST_SKIP() << "no PostgreSQL server for this test: " << Postgres().why();
      // A database of its own, so the tests of one process do not see each other's records.
      static int next = 0;
      const std::string db = "contract" + std::to_string(++next);
      ASSERT_TRUE(RawSql("postgres", Postgres().conninfo(), "CREATE DATABASE " + db));
      where_ = Postgres().conninfo() + " dbname=" + db;
    } else {
      dir_ = MakeTempDir("kelvara-backend-store");
      ASSERT_FALSE(dir_.empty());
      where_ = dir_ + "/board.sqlite";
    }
    Open();
  }
  void TearDown() override {
    board_.reset();
    index_.reset();
    boards_.reset();
    storage_.reset();
    redis_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  void Open(int dayOffsetMinutes = 0) {
    board_.reset();
    index_.reset();
    boards_.reset();
    storage_.reset();
    if (OnPostgres())
      storage_ = std::make_unique<PostgresStorage>(where_);
    else
      storage_ = std::make_unique<SqliteStorage>(where_);
    Storage* used = storage_.get();
    if (GetParam() == "indexed" || GetParam() == "indexed_postgres") {
      // Rebuilt from what the file holds, as at a start of the service.
      const int64_t today = Leaderboard(*storage_, clock_, dayOffsetMinutes).DayOf(clock_.NowMs());
      index_ = std::make_unique<IndexedStorage>(*storage_, today);
      used = index_.get();
    }
    if (OnRedis()) {
      // Loaded from the store only when Redis holds no boards yet, as at a start of the service.
      boards_ = std::make_unique<RedisBoards>(*storage_, *redis_, clock_, dayOffsetMinutes);
      used = boards_.get();
    }
    front_ = used == storage_.get() ? nullptr : used;
    board_ = std::make_unique<Leaderboard>(*used, clock_, dayOffsetMinutes);
  }
  void SaveAt(int64_t ms, const ScoreRecord& r, int64_t delta = 0) {
    clock_.Set(ms);
    board_->Save(r, delta);
  }

  ManualClock clock_{kMidnight + 12 * 3600000};
  std::string dir_, where_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<IndexedStorage> index_;
  std::unique_ptr<RedisPool> redis_;
  std::unique_ptr<RedisBoards> boards_;
  Storage* front_ = nullptr;  // the index or the Redis boards in front of the store
  std::unique_ptr<Leaderboard> board_;
};

TEST_P(StorageContract, SaveReplacesNameFieldsAndPointsUnderTableSourceAndId) {
  Fields f = Fields::object();
  f["coins"] = "5000";
  f["avatar"] = "2";
  f["strikers"] = nullptr;
  f["gems"] = 7;
  board_->Save(Rec("p1", 40, f), 0);
  ScoreRecord other = Rec("p1", 999);
  other.source = "elsewhere";
  board_->Save(other, 0);

  Fields g = Fields::object();
  g["levels"] = "3";
  g["coins"] = "12";
  ScoreRecord again = Rec("p1", 55, g);
  again.playername = "Ånne \"the\" 'striker' 🎯";
  board_->Save(again, 0);

  ListQuery q = Query();
  q.playerid = "p1";
  ListResult r = board_->List(q);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.total, 1);
  EXPECT_EQ(r.records[0].playername, again.playername);
  EXPECT_EQ(r.records[0].points, 55);
  EXPECT_EQ(r.records[0].rank, 1);
  EXPECT_EQ(r.records[0].fields.dump(), g.dump());  // replaced, not merged; order kept

  // The first save's fields survive a round trip with their order and types.
  board_->Save(Rec("p1", 55, f), 0);
  EXPECT_EQ(board_->List(q).records.at(0).fields.dump(), f.dump());

  q.source = "elsewhere";
  EXPECT_EQ(board_->List(q).records.at(0).points, 999);
  q.playerid = "nobody";
  EXPECT_TRUE(board_->List(q).records.empty());
  EXPECT_EQ(board_->List(q).total, 0);
}

TEST_P(StorageContract, OrdersByPointsThenByWhoReachedThemFirst) {
  int64_t t = kMidnight + 3600000;
  SaveAt(t += 1000, Rec("late", 100));
  SaveAt(t += 1000, Rec("early", 50));
  SaveAt(t += 1000, Rec("early", 100));  // reaches 100 after "late"
  SaveAt(t += 1000, Rec("low", 10));
  SaveAt(t += 1000, Rec("top", 500));
  EXPECT_EQ(Ids(board_->List(Query())), (std::vector<std::string>{"top", "late", "early", "low"}));

  // A save with the same points (a coin save) does not move the time they last changed.
  SaveAt(t += 1000, Rec("late", 100, Fields{{"coins", "1"}}));
  EXPECT_EQ(Ids(board_->List(Query())), (std::vector<std::string>{"top", "late", "early", "low"}));
  // Dropping and regaining them does.
  SaveAt(t += 1000, Rec("late", 90));
  SaveAt(t += 1000, Rec("late", 100));
  ListResult r = board_->List(Query());
  EXPECT_EQ(Ids(r), (std::vector<std::string>{"top", "early", "late", "low"}));
  for (size_t i = 0; i < r.records.size(); ++i) EXPECT_EQ(r.records[i].rank, int64_t(i) + 1);
  EXPECT_EQ(r.total, 4);

  // Lowest first keeps the earlier one ahead among equals.
  EXPECT_EQ(Ids(board_->List(Query(Mode::AllTime, 1, 20, false))),
            (std::vector<std::string>{"low", "early", "late", "top"}));

  struct Case {
    std::string id;
    bool highest;
    int64_t ahead;
  };
  for (const Case& c :
       {Case{"top", true, 0}, Case{"early", true, 1}, Case{"late", true, 2}, Case{"low", true, 3},
        Case{"low", false, 0}, Case{"late", false, 2}, Case{"stranger", true, 4}}) {
    ListQuery q = Query(Mode::AllTime, 1, 20, c.highest);
    q.playerid = c.id;
    ScoreRecord s = board_->Rank(q);
    EXPECT_EQ(s.rank, c.ahead) << c.id << " highest=" << c.highest;
    EXPECT_EQ(s.playerid, c.id);
    if (c.id != "stranger") {
      // The list's own number for him is the rank plus one.
      ListResult own = board_->List(q);
      ASSERT_EQ(own.records.size(), 1u);
      EXPECT_EQ(own.records[0].rank, c.ahead + 1);
      EXPECT_EQ(own.records[0].points, s.points);
    } else {
      EXPECT_EQ(s.points, 0);
    }
  }
}

TEST_P(StorageContract, PagesAreOneBasedAndCountTheWholeBoard) {
  for (int i = 0; i < 7; ++i) SaveAt(kMidnight + i * 1000, Rec("p" + std::to_string(i), 100 - i));
  struct Case {
    int64_t page, perpage;
    std::vector<std::string> ids;
    int64_t firstRank;
  };
  for (const Case& c : {Case{1, 3, {"p0", "p1", "p2"}, 1}, Case{2, 3, {"p3", "p4", "p5"}, 4},
                        Case{3, 3, {"p6"}, 7}, Case{4, 3, {}, 0},
                        Case{1, 100, {"p0", "p1", "p2", "p3", "p4", "p5", "p6"}, 1}, Case{7, 1, {"p6"}, 7}}) {
    ListResult r = board_->List(Query(Mode::AllTime, c.page, c.perpage));
    EXPECT_EQ(Ids(r), c.ids) << "page " << c.page << " of " << c.perpage;
    EXPECT_EQ(r.total, 7);
    if (!r.records.empty()) {
      EXPECT_EQ(r.records[0].rank, c.firstRank);
    }
  }
}

TEST_P(StorageContract, PeriodsSumDayTotalsAcrossDayBoundaries) {
  const int64_t today = kMidnight + 10 * kDay;
  SaveAt(today - 7 * kDay + 5000, Rec("old", 300), 300);  // eight days ago: outside both periods
  SaveAt(today - 6 * kDay, Rec("week", 40), 40);          // first millisecond of the week
  SaveAt(today - 1, Rec("week", 70), 30);                 // last millisecond of yesterday
  SaveAt(today - 1, Rec("both", 20), 20);
  SaveAt(today, Rec("both", 45), 25);                             // first millisecond of today
  SaveAt(today + 1000, Rec("both", 45, Fields{{"coins", "9"}}));  // no delta: adds nothing
  SaveAt(today + 2000, Rec("fresh", 1000), 0);                    // points but nothing earned in a period
  SaveAt(today + 3000, Rec("tiny", 5), 5);
  clock_.Set(today + kDay - 1);  // still today

  ListResult t = board_->List(Query(Mode::Today));
  EXPECT_EQ(Ids(t), (std::vector<std::string>{"both", "tiny"}));
  EXPECT_EQ(t.records.at(0).points, 25);
  EXPECT_EQ(t.records.at(0).fields.dump(), Fields({{"coins", "9"}}).dump());  // name and fields of the record
  EXPECT_EQ(t.total, 2);

  ListResult w = board_->List(Query(Mode::Last7Days));
  EXPECT_EQ(Ids(w), (std::vector<std::string>{"week", "both", "tiny"}));
  EXPECT_EQ(w.records.at(0).points, 70);
  EXPECT_EQ(w.records.at(1).points, 45);
  EXPECT_EQ(w.total, 3);

  ListResult a = board_->List(Query(Mode::AllTime));
  EXPECT_EQ(Ids(a), (std::vector<std::string>{"fresh", "old", "week", "both", "tiny"}));

  // Not earned in the period: not listed, ranked behind everyone listed.
  struct Case {
    std::string id;
    Mode mode;
    int64_t rank, points;
  };
  for (const Case& c : {Case{"old", Mode::Today, 2, 0}, Case{"old", Mode::Last7Days, 3, 0},
                        Case{"week", Mode::Today, 2, 0}, Case{"week", Mode::Last7Days, 0, 70},
                        Case{"tiny", Mode::Today, 1, 5}, Case{"fresh", Mode::Last7Days, 3, 0}}) {
    ListQuery q = Query(c.mode);
    q.playerid = c.id;
    ScoreRecord r = board_->Rank(q);
    EXPECT_EQ(r.rank, c.rank) << c.id;
    EXPECT_EQ(r.points, c.points) << c.id;
    EXPECT_EQ(r.playername, "name of " + c.id);
    ListResult own = board_->List(q);
    EXPECT_EQ(own.records.size(), c.points > 0 ? 1u : 0u) << c.id;
  }

  // A day later "today" starts empty and the oldest day of the week drops out.
  clock_.Set(today + kDay);
  EXPECT_TRUE(board_->List(Query(Mode::Today)).records.empty());
  ListResult w2 = board_->List(Query(Mode::Last7Days));
  EXPECT_EQ(Ids(w2), (std::vector<std::string>{"both", "week", "tiny"}));
  EXPECT_EQ(w2.records.at(1).points, 30);
}

TEST_P(StorageContract, DayBoundaryFollowsTheConfiguredOffset) {
  Open(120);  // days start at 22:00 UTC
  const int64_t t = kMidnight + 22 * 3600000;
  SaveAt(t - 1, Rec("before", 10), 10);
  SaveAt(t, Rec("after", 10), 10);
  clock_.Set(t + 3600000);
  EXPECT_EQ(Ids(board_->List(Query(Mode::Today))), (std::vector<std::string>{"after"}));
  clock_.Set(t - 2);
  EXPECT_EQ(Ids(board_->List(Query(Mode::Today))), (std::vector<std::string>{"before"}));
}

TEST_P(StorageContract, DeltasAddUpWithinADayAndSaturate) {
  SaveAt(kMidnight + 1000, Rec("p", 10), 10);
  SaveAt(kMidnight + 2000, Rec("p", 15), 5);
  SaveAt(kMidnight + 3000, Rec("q", 15), 15);
  ListResult r = board_->List(Query(Mode::Today));
  EXPECT_EQ(Ids(r), (std::vector<std::string>{"p", "q"}));  // p reached 15 first
  EXPECT_EQ(r.records.at(0).points, 15);
  SaveAt(kMidnight + 4000, Rec("q", 15), kMaxPoints);
  SaveAt(kMidnight + 5000, Rec("q", 15), kMaxPoints);
  EXPECT_EQ(board_->List(Query(Mode::Today)).records.at(0).points, kMaxPoints);
}

TEST_P(StorageContract, SurvivesReopening) {
  board_->Save(Rec("p", 33), 33);
  Open();
  ListQuery q = Query(Mode::Today);
  q.playerid = "p";
  ASSERT_EQ(board_->List(q).records.size(), 1u);
  EXPECT_EQ(board_->List(q).records[0].points, 33);
}

TEST_P(StorageContract, AFailedSaveLeavesNoPartialWrite) {
  board_->Save(Rec("p", 10, Fields{{"coins", "1"}}), 10);
  // The day total write fails after the record's upsert has run.
  const bool sqlite = !OnPostgres();
  ASSERT_TRUE(
      RawSql(sqlite ? "sqlite" : "postgres", where_,
             sqlite ? "CREATE TRIGGER fail_days BEFORE UPDATE ON day_totals BEGIN SELECT RAISE(ABORT, "
                      "'disk full'); END"
                    : "CREATE FUNCTION fail_days() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'disk full'; "
                      "END $$ LANGUAGE plpgsql; CREATE TRIGGER fail_days BEFORE UPDATE ON day_totals FOR "
                      "EACH ROW EXECUTE FUNCTION fail_days()"));
  EXPECT_THROW(board_->Save(Rec("p", 99, Fields{{"coins", "2"}}), 89), StorageError);
  ListQuery q = Query();
  q.playerid = "p";
  ListResult r = board_->List(q);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].points, 10);
  EXPECT_EQ(r.records[0].fields.dump(), Fields({{"coins", "1"}}).dump());
  // The store goes on working afterwards.
  board_->Save(Rec("p", 12), 0);
  EXPECT_EQ(board_->List(q).records.at(0).points, 12);
}

TEST_P(StorageContract, AnswersCarryTheLatestNameAndFieldsAndSurviveARestart) {
  const int64_t t = kMidnight + 3600000;
  SaveAt(t, Rec("p1", 40, Fields{{"coins", "1"}}), 5);
  SaveAt(t + 1000, Rec("p2", 30, Fields{{"coins", "2"}}), 7);
  // Same points and no delta: no board moves, but what the answers show changes.
  ScoreRecord again = Rec("p1", 40, Fields{{"avatar", "4"}, {"gems", 1.5}, {"strikers", nullptr}});
  again.playername = "Ånne \"the\" \\ striker 🎯";
  SaveAt(t + 2000, again, 0);

  std::vector<std::string> answers;
  for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
    std::string list, rank;
    EXPECT_EQ(board_->AppendList(Query(m), list), 2);
    ListQuery q = Query(m);
    q.playerid = "p1";
    board_->AppendRank(q, rank);
    const Fields records = Fields::parse(list), one = Fields::parse(rank);
    ASSERT_EQ(records.size(), 2u) << list;
    const Fields& p1 = records[m == Mode::AllTime ? 0 : 1];
    // The rank answer is the listed record, numbered from 0.
    Fields listed = p1, ranked = one;
    EXPECT_EQ(ranked["rank"].get<int64_t>() + 1, listed["rank"].get<int64_t>());
    listed.erase("rank");
    ranked.erase("rank");
    EXPECT_EQ(listed.dump(), ranked.dump());
    EXPECT_EQ(p1["playername"], again.playername);
    EXPECT_EQ(p1["fields"].dump(), again.fields.dump());
    EXPECT_EQ(p1["points"], m == Mode::AllTime ? 40 : 5);
    EXPECT_EQ(p1["table"], "highscores");
    EXPECT_EQ(p1["source"], "kelvara");
    // Members in the answers' order.
    std::vector<std::string> keys;
    for (auto it = p1.begin(); it != p1.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"table", "source", "playerid", "playername", "points", "fields",
                                              "rank"}));
    answers.push_back(list + rank);
    if (front_) {
      // The index's (or Redis's) text is the store's own.
      Leaderboard store(*storage_, clock_);
      std::string storeList, storeRank;
      store.AppendList(Query(m), storeList);
      store.AppendRank(q, storeRank);
      EXPECT_EQ(list, storeList);
      EXPECT_EQ(rank, storeRank);
    }
  }
  Open();  // a restart; the index is rebuilt from the store
  std::vector<std::string> reopened;
  for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
    std::string list, rank;
    board_->AppendList(Query(m), list);
    ListQuery q = Query(m);
    q.playerid = "p1";
    board_->AppendRank(q, rank);
    reopened.push_back(list + rank);
  }
  EXPECT_EQ(reopened, answers);
}

TEST_P(StorageContract, SavesFromManyThreadsAllLandAndTheIndexAgreesWithTheStore) {
  // Eight clients at once, the same few players from several of them: every delta counts once, and
  // an index in front ends exactly as the store does (one player's saves reach both in one order).
  constexpr int kThreads = 8, kSaves = 40, kPlayers = 6;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSaves; ++i) {
        const std::string id = "p" + std::to_string((t + i) % kPlayers);
        try {
          // Points that rise and fall, so the change time moves with some saves and not others.
          board_->Save(Rec(id, (t * 7 + i * 3) % 5, Fields{{"by", std::to_string(t)}}), 1 + (i % 2));
        } catch (const StorageError&) {
          ++failures;
        }
        clock_.Advance(1);
      }
    });
  for (std::thread& th : threads) th.join();
  ASSERT_EQ(failures.load(), 0);
  int64_t sum = 0;
  ListResult today = board_->List(Query(Mode::Today));
  for (const ScoreRecord& r : today.records) sum += r.points;
  EXPECT_EQ(today.total, kPlayers);
  EXPECT_EQ(sum, kThreads * kSaves / 2 * 3);  // deltas 1 and 2 by turns
  if (front_) {
    Leaderboard store(*storage_, clock_);
    for (Mode m : {Mode::AllTime, Mode::Today, Mode::Last7Days}) {
      std::string a, b;
      board_->AppendList(Query(m), a);
      store.AppendList(Query(m), b);
      EXPECT_EQ(a, b) << int(m);
    }
  }
}

// The PostgreSQL store's pool of connections.
class PostgresPool : public StorageContract {};

TEST_P(PostgresPool, AConnectionTheServerDroppedIsReplaced) {
  board_->Save(Rec("p", 10), 10);
  ListQuery q = Query();
  q.playerid = "p";
  ASSERT_EQ(board_->List(q).records.size(), 1u);
  // The server ends every connection of this database (as a restart or an administrator would).
  const std::string ofThisDb =
      " FROM pg_stat_activity WHERE datname = '" + where_.substr(where_.rfind('=') + 1) + "'";
  ASSERT_TRUE(RawSql("postgres", Postgres().conninfo(), "SELECT pg_terminate_backend(pid)" + ofThisDb));
  // Gone once the server says so; a call meanwhile could still find one closing.
  PGconn* admin = PQconnectdb(Postgres().conninfo().c_str());
  for (int i = 0; i < 500; ++i) {
    PGresult* r = PQexec(admin, ("SELECT COUNT(*)" + ofThisDb).c_str());
    const bool gone = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "0";
    PQclear(r);
    if (gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PQfinish(admin);
  // Each call takes a connection; none fails for the ones that went.
  for (int i = 0; i < 3; ++i) {
    board_->Save(Rec("p", 20 + i), 1);
    EXPECT_EQ(board_->List(q).records.at(0).points, 20 + i);
  }
  EXPECT_EQ(board_->List(Query(Mode::Today)).records.at(0).points, 13);
}

TEST_P(PostgresPool, ASaveWaitingOnALockDoesNotHoldUpAnotherPlayers) {
  board_->Save(Rec("held", 1), 0);
  board_->Save(Rec("free", 1), 0);
  // Another client of the database holds the row of "held" inside a transaction.
  PGconn* other = PQconnectdb(where_.c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN"));
  PGresult* r = PQexec(other, "SELECT * FROM records WHERE playerid = 'held' FOR UPDATE");
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  auto held = std::async(std::launch::async, [&] { board_->Save(Rec("held", 2), 0); });
  auto free = std::async(std::launch::async, [&] { board_->Save(Rec("free", 2), 0); });
  // Generous: a store on one connection would wait here until the lock goes, and fail.
  const bool freeDone = free.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  const bool heldDone = held.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  PQclear(PQexec(other, "COMMIT"));
  PQfinish(other);
  held.get();
  free.get();
  EXPECT_TRUE(freeDone);
  EXPECT_FALSE(heldDone);
  ListQuery q = Query();
  q.playerid = "held";
  EXPECT_EQ(board_->List(q).records.at(0).points, 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, PostgresPool, ::testing::Values("postgres", "indexed_postgres"),
                         [](const auto& info) { return info.param; });

// "indexed": ranks and pages from the in-memory index over an SQLite file; "indexed_postgres" over
// PostgreSQL.
// "redis": the boards in Redis in front of SQLite; "redis_postgres" in front of PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Stores, StorageContract,
                         ::testing::Values("sqlite", "postgres", "indexed", "indexed_postgres", "redis",
                                           "redis_postgres"),
                         [](const auto& info) { return info.param; });

TEST(SqliteStorageFile, UsesWriteAheadLogging) {
  std::string dir = MakeTempDir("kelvara-backend-wal");
  ASSERT_FALSE(dir.empty());
  {
    SqliteStorage s(dir + "/b.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/b.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  EXPECT_THROW(SqliteStorage(dir + "/missing/dir/b.sqlite"), StorageError);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
