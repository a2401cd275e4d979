#include "backend/PostgresStorage.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>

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

void Command(pg_conn* c, const char* sql) {
  Result r(PQexec(c, sql));
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw StorageError(ErrorOf(c));
}

// An idle connection has nothing to read: what the server sends one unasked is its last words
// before it closes it (a restart, a terminated backend) or the end of the stream. Anything else
// (a setting it reports changed) costs no more than a new connection.
bool Alive(pg_conn* c) {
  if (!c || PQstatus(c) != CONNECTION_OK) return false;
  pollfd p{PQsocket(c), POLLIN, 0};
  return p.fd >= 0 && poll(&p, 1, 0) == 0;
}

}  // namespace

struct PostgresStorage::PgConn : Conn {
  ~PgConn() override { PQfinish(pg); }
  pg_conn* pg = nullptr;
  std::vector<bool> prepared;
  bool inTransaction = false;
};

PostgresStorage::PostgresStorage(const std::string& conninfo, int connections)
    : conninfo_(conninfo), size_(size_t(std::max(1, connections))) {
  SqlText sql(SqlDialect::Postgres);
  statements_ = Statements(sql);
  saveStmt_ = static_cast<int>(statements_.size());
  statements_.push_back(sql.saveWithDayTotal);
  auto first = std::make_unique<PgConn>();
  Connect(*first);
  for (const std::string& s : sql.schema) Command(first->pg, s.c_str());
  idle_.push_back(first.get());
  pool_.push_back(std::move(first));
}

PostgresStorage::~PostgresStorage() = default;

void PostgresStorage::Connect(PgConn& c) {
  PQfinish(c.pg);
  c.pg = PQconnectdb(conninfo_.c_str());
  c.prepared.assign(statements_.size(), false);  // prepared on first use: the schema may not exist yet
  c.inTransaction = false;
  if (!c.pg || PQstatus(c.pg) != CONNECTION_OK) {
    std::string e = ErrorOf(c.pg);
    PQfinish(c.pg);
    c.pg = nullptr;
    throw StorageError(e);
  }
  // "relation already exists, skipping" and the like are not for our log.
  PQsetNoticeProcessor(c.pg, NoNotices, nullptr);
}

SqlStorage::Conn& PostgresStorage::Acquire() {
  PgConn* c = nullptr;
  bool fresh = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || pool_.size() < size_; });
    if (!idle_.empty()) {
      c = idle_.back();
      idle_.pop_back();
    } else {
      pool_.push_back(std::make_unique<PgConn>());
      c = pool_.back().get();
      fresh = true;
    }
  }
  // Opened outside the lock, so that a slow server holds up only this call.
  try {
    if (fresh || !Alive(c->pg)) Connect(*c);
  } catch (...) {
    Release(*c);
    throw;
  }
  return *c;
}

void PostgresStorage::Release(Conn& conn) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(static_cast<PgConn*>(&conn));
  }
  freed_.notify_one();
}

void PostgresStorage::Each(Conn& conn, int stmt, const std::vector<Param>& params,
                           const std::function<void(Row&)>& f) {
  PgConn& c = static_cast<PgConn&>(conn);
  if (!c.pg) throw StorageError("postgres: no connection");
  std::string name = "k";  // appended: see P() in SqlText.cpp
  name += std::to_string(stmt);
  if (!c.prepared.at(size_t(stmt))) {
    Result p(PQprepare(c.pg, name.c_str(), statements_.at(size_t(stmt)).c_str(), 0, nullptr));
    if (PQresultStatus(p.r) != PGRES_COMMAND_OK) throw StorageError(ErrorOf(c.pg));
    c.prepared[size_t(stmt)] = true;
  }
  std::vector<std::string> text;
  text.reserve(params.size());
  for (const Param& p : params) text.push_back(p.isInt ? std::to_string(p.i) : p.s);
  std::vector<const char*> values;
  for (const std::string& t : text) values.push_back(t.c_str());
  Result r(PQexecPrepared(c.pg, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0));
  const ExecStatusType st = PQresultStatus(r.r);
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) throw StorageError(ErrorOf(c.pg));
  const int n = PQntuples(r.r), cols = PQnfields(r.r);
  Row row;
  for (int i = 0; i < n; ++i) {
    row.resize(static_cast<size_t>(cols));  // the callback may have moved the last one out
    for (int col = 0; col < cols; ++col)
      row[size_t(col)].assign(PQgetvalue(r.r, i, col), size_t(PQgetlength(r.r, i, col)));
    f(row);
  }
}

void PostgresStorage::Begin(Conn& conn) {
  PgConn& c = static_cast<PgConn&>(conn);
  Command(c.pg, "BEGIN");
  c.inTransaction = true;
}

void PostgresStorage::Commit(Conn& conn) {
  PgConn& c = static_cast<PgConn&>(conn);
  c.inTransaction = false;
  Command(c.pg, "COMMIT");
}

void PostgresStorage::Rollback(Conn& conn) noexcept {
  PgConn& c = static_cast<PgConn&>(conn);
  c.inTransaction = false;
  if (c.pg && PQstatus(c.pg) == CONNECTION_OK) PQclear(PQexec(c.pg, "ROLLBACK"));
}

// One statement is one transaction and one round trip: both writes or neither.
void PostgresStorage::SaveOn(Conn& c, const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs,
                             int64_t day) {
  Run(c, saveStmt_,
      {Param(record.table), Param(record.source), Param(record.playerid), Param(record.playername),
       Param(record.points), Param(record.fields.dump()), Param(nowMs), Param(day), Param(pointsDelta)});
}

}  // namespace backend
