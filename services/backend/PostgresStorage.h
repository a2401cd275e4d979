#pragma once
#include <string>

#include "backend/SqlStorage.h"

struct pg_conn;

namespace backend {

// The store for a deployment that outgrows one machine: a PostgreSQL database over libpq.
class PostgresStorage : public SqlStorage {
 public:
  // conninfo is a libpq connection string; it may hold a password, so it is never logged.
  // Throws StorageError when the server cannot be reached or the schema cannot be made.
  explicit PostgresStorage(const std::string& conninfo);
  ~PostgresStorage() override;

 protected:
  void Each(int stmt, const std::vector<Param>& params, const std::function<void(Row&)>& f) override;
  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;

 private:
  void Connect();
  void Reconnect();
  void Command(const char* sql);
  pg_conn* conn_ = nullptr;
  std::string conninfo_;
  std::vector<std::string> statements_;
  std::vector<bool> prepared_;
  bool inTransaction_ = false;
};

}  // namespace backend
