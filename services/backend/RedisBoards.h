#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "backend/Clock.h"
#include "backend/Leaderboard.h"
#include "backend/RedisPool.h"
#include "backend/Storage.h"

namespace backend {

// A save that reached the store but not the boards in Redis: the record is kept, the boards show it
// after the next start that rebuilds them.
struct BoardsBehindError : StorageError {
  using StorageError::StorageError;
};

// The leaderboards in Redis, in front of the store that keeps the records: every instance on the
// same Redis answers the same ranks and pages at once. Per board (table and source), B being
// "kelvara:lb:" + the table's length + ":" + table + ":" + source:
//   B:all      sorted set of the records, score -points, member STAMP + id
//   B:rec      hash id -> "points,STAMP,nameLength,name" + the fields as the answers show them
//   B:d:DAY    sorted set of that day's totals, score -total, member STAMP + id
//   B:w:DAY    sorted set of the seven days ending on DAY, score -sum, member STAMP + id
//   B:wl       the latest DAY whose B:w:DAY has been rolled
//   B:wb       "DAY,day set,offset,ttl,KIND": the steps of B:w:DAY's roll under way, where they stand
//              (KIND 'r': the day that left counted out of the week moved on; empty: a build from
//              the day sets)
//   B:days     hash id -> "day,total,changedMs,STAMP;" per day of his from six days before his last
//              save with points on
//   B:v        the version of the board's top: moved on by every save that changes what its first
//              hundred places show (a place, points, a name or fields), on any of its boards
//   B:p:MODE:DAY:PERPAGE  "VERSION\n" + a first page as the answers show it, kept for the next
//              reads while the version stands (a day's or week's only away from midnight)
// STAMP is the time the points last changed (for a week, the latest of its days) as 16 hex digits
// that sort as the times do, so that equal points are ordered as the stores order them: the earlier
// change first, then the id in byte order, which is the member's own order under equal scores (the
// score is minus the points, so ascending ranks are best first). A save with points updates its day
// and the week ending on it; each save is one script, atomic in Redis. A day's week is rolled once,
// by the first script that uses the day (a save or a read of the week): the day before's week moves
// on to it and the players of the day that left the window are counted out (after a day nobody
// used, it is built from the day sets instead), a thousand members per script that uses the board
// (B:wb holds where that stands; meanwhile the day's saves go on and the store answers the reads
// of that week), so that a save touches one week, not the seven that hold its day. A day's set
// expires a day after its last week, a week's a day after it ends. Lowest-first lists, periods
// other than the current ones and weeks older than the latest built (an instance whose clock is
// behind) go to the store.
//
// At start, boards are loaded from the store unless Redis holds them already: one instance loads
// (a marker set with NX), the others wait for it. Saves through other instances while a load runs
// (only after Redis lost its data under them) may be overwritten by the load: after such a loss,
// restart them all.
class RedisBoards : public Storage {
 public:
  RedisBoards(Storage& inner, RedisPool& redis, const Clock& clock, int dayOffsetMinutes);
  // Whether this instance loaded the boards from the store at start.
  bool loaded() const { return loaded_; }
  // The members one script takes into a week built from the day sets (after a day nobody used the
  // board): the build takes a script per that many, so that none holds Redis long.
  void SetRollChunk(int members) { rollChunk_ = std::max(members, 1); }

  void Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) override;
  ListResult List(const ListQuery& query, const Period& period) override;
  ScoreRecord Rank(const ListQuery& query, const Period& period) override;
  int64_t AppendList(const ListQuery& query, const Period& period, std::string& out) override;
  void AppendRank(const ListQuery& query, const Period& period, std::string& out) override;
  void ForEachRecord(const std::function<void(const Standing&)>& f) override { inner_.ForEachRecord(f); }
  void ForEachDayTotal(int64_t firstDay, const std::function<void(const Standing&)>& f) override {
    inner_.ForEachDayTotal(firstDay, f);
  }
  std::optional<ScoreRecord> Find(const std::string& table, const std::string& source,
                                  const std::string& playerid) override {
    return inner_.Find(table, source, playerid);
  }

  // The key prefix of a board; the length of the table keeps two boards' keys apart.
  static std::string BoardKey(const std::string& table, const std::string& source);
  // A time as the 16 hex digits that sort as the times do.
  static std::string Stamp(int64_t ms);
  static constexpr const char* kLoadedKey = "kelvara:lb:loaded";
  static constexpr const char* kLoadingKey = "kelvara:lb:loading";

 private:
  struct Script {
    std::string text;
    std::string sha;
  };
  // 'a' all time, 'd' today, 'w' the last seven days; 0: the store answers.
  char ModeOf(const ListQuery& q, const Period& p) const;
  // The key a first page of `perpage` is kept under for the next reads; empty when it is not kept.
  std::string PageKey(const std::string& board, char mode, int64_t day, int64_t perpage) const;
  // The time to live of the week ending on `day` (ms from now): a day after it ends.
  std::string WeekTtl(int64_t day) const { return WeekTtl(day, clock_.NowMs()); }
  std::string WeekTtl(int64_t day, int64_t nowMs) const;
  // `untilBuilt`: run again while the week it needs is being built (a save of another day).
  svc::RedisReply Run(svc::RedisConnection& c, Script& s, std::vector<std::string> args,
                      bool untilBuilt = false);
  std::vector<std::string> EvalArgs(const Script& s, std::vector<std::string> args) const;
  void Load();
  void LoadBoards();
  // Whether a script found the boards missing from Redis; then the store answers.
  bool NotLoaded(const svc::RedisReply& r);
  // Whether a script found the week it needs being built from the day sets.
  static bool Building(const svc::RedisReply& r);
  // Whether a read's week is being built, or is older than the latest built; then the store answers.
  static bool StoreAnswers(const svc::RedisReply& r);

  Storage& inner_;
  RedisPool& redis_;
  const Clock& clock_;
  Leaderboard days_;  // DayOf() only
  int64_t offsetMs_;
  std::array<std::mutex, 64> saving_;  // one player's saves reach Redis in the store's order
  Script save_, rank_, list_, keepPage_;
  int rollChunk_ = 1000;
  bool loaded_ = false;
  std::atomic<bool> warnedNotLoaded_{false};
};

}  // namespace backend
