#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "backend/SqlText.h"
#include "backend/Storage.h"

namespace backend {

// The contract of Storage over any SQL store that can run SqlText's statements: the SQLite and
// PostgreSQL stores supply only their connections, the running of one prepared statement and the
// transaction. Every call runs on one connection it holds to itself until it returns; a store with
// several connections runs as many calls at once.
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

  // One connection of the store, with its prepared statements.
  struct Conn {
    virtual ~Conn() = default;
  };
  // Waits for a free connection; Release() hands it back.
  virtual Conn& Acquire() = 0;
  virtual void Release(Conn& c) noexcept = 0;
  class Lease {
   public:
    explicit Lease(SqlStorage& s) : s_(s), c_(s.Acquire()) {}
    ~Lease() { s_.Release(c_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Conn& operator*() const { return c_; }

   private:
    SqlStorage& s_;
    Conn& c_;
  };

  // Statement ids index this list, in the order of Statements().
  enum Stmt { kUpsertRecord, kAddDayTotal, kFindRecord, kAllRecords, kDayTotalsFrom, kFirstBoard };
  static std::vector<std::string> Statements(const SqlText& sql);

  // On a held connection; throw StorageError on failure. Each() hands over one row at a time, so
  // that a rebuild from a large table does not hold it all as text at once.
  virtual void Each(Conn& c, int stmt, const std::vector<Param>& params,
                    const std::function<void(Row&)>& f) = 0;
  std::vector<Row> Run(Conn& c, int stmt, const std::vector<Param>& params);
  virtual void Begin(Conn& c) = 0;
  virtual void Commit(Conn& c) = 0;
  virtual void Rollback(Conn& c) noexcept = 0;
  // The upsert and the day total in one transaction; a store may do it in fewer round trips.
  virtual void SaveOn(Conn& c, const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day);

 private:
  static int BoardStmt(const Period& p, bool highest, int which);
  static std::vector<Param> BoardParams(const ListQuery& q, const Period& p);
  static ScoreRecord FromRow(const ListQuery& q, const Row& row);
  // The player's row of the board, rank = the number of players ahead of him;
  // none when he is not on it. `params` are the board's, and are so again on return.
  std::optional<ScoreRecord> Placed(Conn& c, const ListQuery& q, const Period& p, std::vector<Param>& params);
};

int64_t ParseStoredInt(const std::string& s);
Fields ParseFields(const std::string& text);

}  // namespace backend
