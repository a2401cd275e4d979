// The in-memory rank index of kelvara-backend against the SQL store it stands in front of.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "backend/IndexedStorage.h"
#include "backend/Leaderboard.h"
#include "backend/SqliteStorage.h"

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
        EXPECT_EQ(a.points, b.points) << when << " " << id;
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

TEST_F(RankIndexAgainstStore, AgreesOverRandomSavesAcrossTwoWeeks) {
  ManualClock clock(19000 * kDay);
  CountingStorage counted(*sql_);
  auto index = std::make_unique<IndexedStorage>(counted, 19000);
  auto indexed = std::make_unique<Leaderboard>(*index, clock);
  Leaderboard plain(*sql_, clock);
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
    ExpectSame(*indexed, plain, players, "day " + std::to_string(day));
    EXPECT_EQ(counted.ranked, before) << "the index sent a current board to the store";
    if (day == 9) {
      // A restart rebuilds the same index from the file.
      indexed.reset();
      index = std::make_unique<IndexedStorage>(counted, plain.DayOf(clock.NowMs()));
      indexed = std::make_unique<Leaderboard>(*index, clock);
      ExpectSame(*indexed, plain, players, "after a restart");
    }
  }
  // A day with no saves: the reads roll the period boards on.
  clock.Advance(3 * kDay);
  ExpectSame(*indexed, plain, players, "three quiet days later");
  // Lowest first and a clock set back are the store's.
  const int before = counted.ranked;
  indexed->List(ListQuery{"highscores", "kelvara", "", Mode::AllTime, 1, 10, false});
  EXPECT_EQ(counted.ranked, before + 1);
  clock.Advance(-5 * kDay);
  ExpectSame(*indexed, plain, players, "clock set back");
}

ScoreRecord Rec(const std::string& id, const std::string& name, int64_t points, Fields fields) {
  return ScoreRecord{"highscores", "kelvara", id, name, points, std::move(fields), 0};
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

TEST(RankIndexOrder, KeepsTheStoresOrderAndCounts) {
  RankIndex idx;
  idx.Set("b", 10, 5);
  idx.Set("a", 10, 5);  // same points, same time: the id decides
  idx.Set("c", 10, 4);  // reached 10 first
  idx.Set("d", 20, 9);
  idx.Set("e", 1, 1);
  idx.Set("e", 30, 10);  // moves
  auto page = idx.Page(0, 10);
  std::vector<std::string> ids;
  for (auto& [id, pts] : page) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"e", "d", "c", "a", "b"}));
  EXPECT_EQ(idx.Ahead("a", *idx.Get("a")), 3);
  EXPECT_EQ(idx.Page(4, 10).size(), 1u);
  EXPECT_TRUE(idx.Page(5, 10).empty());
  idx.Remove("d");
  EXPECT_EQ(idx.Size(), 4);
  EXPECT_EQ(idx.Ahead("c", *idx.Get("c")), 1);
  EXPECT_EQ(idx.Get("d"), nullptr);
}

}  // namespace
