#pragma once
#include <map>
#include <mutex>

#include "backend/RankIndex.h"
#include "backend/RecordJson.h"
#include "backend/Storage.h"

namespace backend {

// Ranks and pages from memory: an index per board for all time, today and the last seven days,
// and every record's rendered JSON, rebuilt from the store at start and kept up to date by the
// saves that pass through it. A page is then copies of text, with no read of the store. Reads of
// other periods (a clock set back) and lowest-first lists go to the store. Only for a store that
// no other process writes to.
class IndexedStorage : public Storage {
 public:
  // `today` is the day the period indexes start on; they roll forward with the saves and reads.
  IndexedStorage(Storage& inner, int64_t today);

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

 private:
  struct DayTotal {
    int64_t day, total, changedMs;
  };
  struct Board {
    RankIndex all, today, week;
    // Day totals from six days before day_ on; later days only when the clock was set back.
    std::unordered_map<std::string, std::vector<DayTotal>> days;
    // Name and fields as the answers show them, for every record of the board.
    std::unordered_map<std::string, RenderedRecord> shown;
    std::string prefix;  // BoardPrefix of the board's table and source
  };
  Board& BoardOf(const std::string& table, const std::string& source);
  const RankIndex* IndexFor(const ListQuery& q, const Period& p);  // null: ask the store
  void Refresh(Board& b, const std::string& id);
  void RollTo(int64_t day);
  const Board* BoardFor(const ListQuery& q) const;  // null: nothing saved on it yet
  // The typed record, read back from the rendered one, so that List() and Rank() show what the
  // answers show.
  ScoreRecord Describe(const ListQuery& q, const std::string& id, int64_t points, int64_t rank) const;
  void AppendShown(std::string& out, const ListQuery& q, const Board* b, const std::string& id,
                   int64_t points, int64_t rank) const;

  Storage& inner_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Board> boards_;
  int64_t day_;
};

}  // namespace backend
