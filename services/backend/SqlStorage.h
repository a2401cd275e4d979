#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "backend/SqlText.h"
#include "backend/Storage.h"

namespace backend {

// The contract of Storage over any SQL store that can run SqlText's statements: the SQLite and
// PostgreSQL stores supply only the running of one prepared statement and the transaction.
class SqlStorage : public Storage {
 public:
  void Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) override;
  ListResult List(const ListQuery& query, const Period& period) override;
  ScoreRecord Rank(const ListQuery& query, const Period& period) override;
  void ForEachRecord(const std::function<void(const Standing&)>& f) override;
  void ForEachDayTotal(int64_t firstDay, const std::function<void(const Standing&)>& f) override;
  std::optional<ScoreRecord> Find(const std::string& table, const std::string& source,
                                  const std::string& playerid) override;

 protected:
  SqlStorage() = default;
  SqlStorage(const SqlStorage&) = delete;
  SqlStorage& operator=(const SqlStorage&) = delete;

  struct Param {
    bool isInt = false;
    int64_t i = 0;
    std::string s;
    Param(int64_t v) : isInt(true), i(v) {}
    Param(std::string v) : s(std::move(v)) {}
  };
  using Row = std::vector<std::string>;  // every column as text; NULL is the empty text

  // Statement ids index this list, in the order of Statements().
  enum Stmt { kUpsertRecord, kAddDayTotal, kFindRecord, kAllRecords, kDayTotalsFrom, kFirstBoard };
  static std::vector<std::string> Statements(const SqlText& sql);

  // Called with the lock held; throw StorageError on failure. Each() hands over one row at a time,
  // so that a rebuild from a large table does not hold it all as text at once.
  virtual void Each(int stmt, const std::vector<Param>& params, const std::function<void(Row&)>& f) = 0;
  std::vector<Row> Run(int stmt, const std::vector<Param>& params);
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;

  std::mutex mutex_;

 private:
  static int BoardStmt(const Period& p, bool highest, int which);
  static std::vector<Param> BoardParams(const ListQuery& q, const Period& p);
  static ScoreRecord FromRow(const ListQuery& q, const Row& row);
  // With the lock held. The player's row of the board, rank = the number of players ahead of him;
  // none when he is not on it. `params` are the board's, and are so again on return.
  std::optional<ScoreRecord> Placed(const ListQuery& q, const Period& p, std::vector<Param>& params);
};

int64_t ParseStoredInt(const std::string& s);
Fields ParseFields(const std::string& text);

}  // namespace backend
