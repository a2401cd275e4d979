/*
 * Runs the shared statements through SQLite's C API on a single connection. The constructor opens
 * the file, creates the tables and prepares every statement; after that each call binds, steps and
 * resets those same statements. They hold state between steps, so the lease's mutex must cover a
 * whole call, and every way out of a run has to reset its statement.
 */
#include "backend/SqliteStorage.h"

#include <sqlite3.h>

namespace backend {

namespace {

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    throw StorageError(std::string("sqlite: cannot prepare: ") + sqlite3_errmsg(db));
  return s;
}

void Step(sqlite3* db, sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  // Reset on failure too, so the statement can run again; the connection's error message still
  // describes the failed step.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db));
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) {
  // NOMUTEX turns off SQLite's own locking of the connection, which leaves mutex_ to keep threads
  // apart.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // Copied before the close, since the message belongs to the handle.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("sqlite: cannot open " + path + ": " + msg);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    // In WAL mode this syncs at checkpoints, not at each commit: a power cut may lose the latest
    // commits but does not corrupt the file.
    Exec("PRAGMA synchronous=NORMAL");
    SqlText sql(SqlDialect::Sqlite);
    // The tables must exist first, because preparing a statement looks up their names.
    for (const std::string& s : sql.schema) Exec(s.c_str());
    for (const std::string& s : Statements(sql)) stmts_.push_back(Prepare(db_, s));
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway through a save.
    begin_ = Prepare(db_, "BEGIN IMMEDIATE");
    commit_ = Prepare(db_, "COMMIT");
    rollback_ = Prepare(db_, "ROLLBACK");
  } catch (...) {
    // The destructor does not run when a constructor throws. Finalizing a null statement does
    // nothing.
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_finalize(begin_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_close(db_);
    throw;
  }
}

SqliteStorage::~SqliteStorage() {
  // Statements go first: sqlite3_close refuses to close a connection that still has some.
  for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  sqlite3_finalize(rollback_);
  sqlite3_close(db_);
}

void SqliteStorage::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw StorageError(std::string("sqlite: ") + msg);
  }
}

void SqliteStorage::Fail(const std::string& what) {
  throw StorageError("sqlite: " + what + ": " + sqlite3_errmsg(db_));
}

void SqliteStorage::Each(Conn&, int stmt, const std::vector<Param>& params,
                         const std::function<void(Row&)>& f) {
  sqlite3_stmt* s = stmts_.at(stmt);
  // A reset keeps the old bindings, so without this a parameter left unbound would reuse the last
  // call's value.
  sqlite3_clear_bindings(s);
  for (size_t i = 0; i < params.size(); ++i) {
    const int idx = static_cast<int>(i) + 1;
    int rc = params[i].isInt ? sqlite3_bind_int64(s, idx, params[i].i)
                             : sqlite3_bind_text(s, idx, params[i].s.data(),
                                                 static_cast<int>(params[i].s.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
      sqlite3_reset(s);
      Fail("bind");
    }
  }
  Row row;
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      sqlite3_reset(s);
      Fail("step");
    }
    const int n = sqlite3_column_count(s);
    row.resize(size_t(n));  // the callback may have moved the last one out
    for (int c = 0; c < n; ++c) {
      // Text is asked for before its length, as the call may convert the value: the integer 42
      // becomes "42", two bytes.
      const unsigned char* t = sqlite3_column_text(s, c);
      row[size_t(c)].assign(t ? reinterpret_cast<const char*>(t) : "", t ? sqlite3_column_bytes(s, c) : 0);
    }
    try {
      f(row);
    } catch (...) {
      sqlite3_reset(s);  // the statement must not stay half stepped
      throw;
    }
  }
  sqlite3_reset(s);
}

void SqliteStorage::Begin(Conn&) { Step(db_, begin_); }
void SqliteStorage::Commit(Conn&) { Step(db_, commit_); }
void SqliteStorage::Rollback(Conn&) noexcept {
  // SQLite ends the transaction by itself on some errors, and then there is nothing left to roll
  // back.
  if (!sqlite3_get_autocommit(db_)) {
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
  }
}

}  // namespace backend
