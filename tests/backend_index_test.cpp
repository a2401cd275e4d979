// The in-memory rank index of kelvara-backend against the SQL store it stands in front of.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "backend/IndexedStorage.h"
#include "backend/Leaderboard.h"
#include "backend/SqliteStorage.h"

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
