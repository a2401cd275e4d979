#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "backend/SqlStorage.h"

struct pg_conn;

namespace backend {

// The store for a deployment that outgrows one machine: a PostgreSQL database over libpq, on a pool
// of connections so that saves and reads run side by side. Connections open as calls need them, up
// to the pool's size; one found dropped when a call takes it is replaced first.
class PostgresStorage : public SqlStorage {
 public:
  static constexpr int kDefaultConnections = 8;
  // conninfo is a libpq connection string; it may hold a password, so it is never logged.
  // Throws StorageError when the server cannot be reached or the schema cannot be made.
  explicit PostgresStorage(const std::string& conninfo, int connections = kDefaultConnections);
  ~PostgresStorage() override;

 protected:
  Conn& Acquire() override;
  void Release(Conn& c) noexcept override;
  void Each(Conn& c, int stmt, const std::vector<Param>& params, const std::function<void(Row&)>& f) override;
  void Begin(Conn& c) override;
  void Commit(Conn& c) override;
  void Rollback(Conn& c) noexcept override;
  void SaveOn(Conn& c, const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) override;

 private:
  struct PgConn;
  void Connect(PgConn& c);
  std::string conninfo_;
  std::vector<std::string> statements_;
  int saveStmt_ = 0;  // the upsert and the day total as one statement
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PgConn>> pool_;
  std::vector<PgConn*> idle_;
  size_t size_;
};

}  // namespace backend
