#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "backend/SqlStorage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

// The default store: one SQLite file in WAL mode, on one connection that calls take in turn.
class SqliteStorage : public SqlStorage {
 public:
  // Throws StorageError when the file cannot be opened or prepared.
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;

 protected:
  Conn& Acquire() override {
    mutex_.lock();
    return conn_;
  }
  void Release(Conn&) noexcept override { mutex_.unlock(); }
  void Each(Conn& c, int stmt, const std::vector<Param>& params, const std::function<void(Row&)>& f) override;
  void Begin(Conn& c) override;
  void Commit(Conn& c) override;
  void Rollback(Conn& c) noexcept override;

 private:
  void Exec(const char* sql);
  [[noreturn]] void Fail(const std::string& what);
  std::mutex mutex_;
  Conn conn_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> stmts_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace backend
