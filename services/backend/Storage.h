#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "backend/Record.h"

namespace backend {

// A failure of the store itself (disk, connection); the request is answered 5xx.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where records and day totals live. Input is already checked; every call is safe from any thread.
class Storage {
 public:
  virtual ~Storage() = default;
  // Replaces name, points and fields of (table, source, playerid) and adds pointsDelta (>= 0) to
  // that player's total of `day`, in one transaction. The time points last changed moves to nowMs
  // only when they change.
  virtual void Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) = 0;
  // Ranks are 1-based. With a playerid: that player's record alone (or none), total 0 or 1.
  virtual ListResult List(const ListQuery& query, const Period& period) = 0;
  // rank = the number of players ahead; a player not on the board gets the board's size and 0 points.
  virtual ScoreRecord Rank(const ListQuery& query, const Period& period) = 0;

  // List() and Rank() as the answers carry them: appends the "records" array (returning the total)
  // or the "record" object to `out`. A store that keeps its records rendered answers without
  // building them.
  virtual int64_t AppendList(const ListQuery& query, const Period& period, std::string& out);
  virtual void AppendRank(const ListQuery& query, const Period& period, std::string& out);

  // What an in-memory rank index is rebuilt from at start.
  struct Standing {
    std::string table, source, playerid;
    int64_t points = 0;  // a day row: that day's total
    int64_t changedMs = 0;
    int64_t day = 0;                 // day rows only
    std::string playername, fields;  // record rows only; fields as the stored JSON text
  };
  virtual void ForEachRecord(const std::function<void(const Standing&)>& f) = 0;
  virtual void ForEachDayTotal(int64_t firstDay, const std::function<void(const Standing&)>& f) = 0;
  // One record's name, points and fields, without its rank.
  virtual std::optional<ScoreRecord> Find(const std::string& table, const std::string& source,
                                          const std::string& playerid) = 0;
};

}  // namespace backend
