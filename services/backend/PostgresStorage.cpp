#include "backend/PostgresStorage.h"

#include <libpq-fe.h>

namespace backend {

namespace {

struct Result {
  explicit Result(PGresult* r) : r(r) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* r;
};

std::string ErrorOf(pg_conn* c) {
  std::string m = c ? PQerrorMessage(c) : "out of memory";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return "postgres: " + m;
}

void NoNotices(void*, const char*) {}

}  // namespace

PostgresStorage::PostgresStorage(const std::string& conninfo) : conninfo_(conninfo) {
  SqlText sql(SqlDialect::Postgres);
  statements_ = Statements(sql);
  Connect();
  try {
    for (const std::string& s : sql.schema) Command(s.c_str());
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
}

PostgresStorage::~PostgresStorage() { PQfinish(conn_); }

void PostgresStorage::Connect() {
  PQfinish(conn_);
  conn_ = PQconnectdb(conninfo_.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string e = ErrorOf(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw StorageError(e);
  }
  // "relation already exists, skipping" and the like are not for our log.
  PQsetNoticeProcessor(conn_, NoNotices, nullptr);
  // Prepared on first use: the schema may not exist yet.
}

void PostgresStorage::Reconnect() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
  if (inTransaction_) throw StorageError("postgres: connection lost inside a transaction");
  Connect();
  prepared_.assign(statements_.size(), false);
}

void PostgresStorage::Command(const char* sql) {
  Result r(PQexec(conn_, sql));
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw StorageError(ErrorOf(conn_));
}

void PostgresStorage::Each(int stmt, const std::vector<Param>& params, const std::function<void(Row&)>& f) {
  Reconnect();
  if (prepared_.size() != statements_.size()) prepared_.assign(statements_.size(), false);
  std::string name = "k";  // appended: see P() in SqlText.cpp
  name += std::to_string(stmt);
  if (!prepared_[stmt]) {
    Result p(PQprepare(conn_, name.c_str(), statements_.at(stmt).c_str(), 0, nullptr));
    if (PQresultStatus(p.r) != PGRES_COMMAND_OK) throw StorageError(ErrorOf(conn_));
    prepared_[stmt] = true;
  }
  std::vector<std::string> text;
  text.reserve(params.size());
  for (const Param& p : params) text.push_back(p.isInt ? std::to_string(p.i) : p.s);
  std::vector<const char*> values;
  for (const std::string& t : text) values.push_back(t.c_str());
  Result r(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0));
  const ExecStatusType st = PQresultStatus(r.r);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) throw StorageError(ErrorOf(conn_));
  const int n = PQntuples(r.r), cols = PQnfields(r.r);
  Row row;
  for (int i = 0; i < n; ++i) {
    row.resize(static_cast<size_t>(cols));  // the callback may have moved the last one out
    for (int c = 0; c < cols; ++c) row[size_t(c)].assign(PQgetvalue(r.r, i, c), PQgetlength(r.r, i, c));
    f(row);
  }
}

void PostgresStorage::Begin() {
  Reconnect();
  Command("BEGIN");
  inTransaction_ = true;
}

void PostgresStorage::Commit() {
  inTransaction_ = false;
  Command("COMMIT");
}

void PostgresStorage::Rollback() noexcept {
  inTransaction_ = false;
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
}

}  // namespace backend
