/*
 * Opens a settings database through a chain of checks, then serves reads and writes from it, or
 * falls back to an in-memory store when the file can't be used. OpenPrefsStore calls TryOpen,
 * which probes, creates and test-writes the file; a damaged file is moved aside and TryOpen runs
 * once more. In the store, setters put a change in pending_ and Persist carries it to the file, at
 * once or when the outermost batch ends. Reads consult pending_, then cleared_, then the file, so
 * a change whose write failed stays visible.
 */
#include "platform/store/SqlitePrefsStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "platform/engine/Log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

using Status = PrefsOpenStatus;

constexpr int kSchemaVersion = 1;

// A default-constructed Failure means success, which is why TryOpen can end with an empty return.
struct Failure {
  Status status = Status::Opened;  // Opened: no failure; RecoveredCorrupt: the file is damaged
  std::string detail;              // for the log
};

// A used-up quota and a file size limit count as a full disk too, since in all three cases the
// file can't grow.
bool IsDiskFullErrno(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

Status FromErrno(int e) {
  if (e == EACCES || e == EPERM || e == EISDIR) return Status::Unreadable;
  if (e == EROFS) return Status::ReadOnly;
  if (IsDiskFullErrno(e)) return Status::DiskFull;
  return Status::Failed;
}

// The low byte is the primary result code; the bits above it carry the extended detail switched on
// in TryOpen. SQLITE_IOERR_READ, for example, is 266, and 266 & 0xff gives 10, SQLITE_IOERR.
Status Classify(int rc, int sysErrno) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Status::RecoveredCorrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::Busy;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Status::Unreadable;
    case SQLITE_READONLY:
      return Status::ReadOnly;
    case SQLITE_FULL:
      return Status::DiskFull;
    // These two codes only say that a system call failed, so the errno decides. With an errno of 0
    // the result is Failed.
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
      return FromErrno(sysErrno);
    default:
      return Status::Failed;
  }
}

// Call this straight after the failing step: the message and errno belong to the connection's
// latest error, and another call on it can replace them. db may be null, as when SQLite could not
// allocate a connection; the text then comes from rc alone.
Failure Fail(sqlite3* db, int rc, const char* step) {
  const int sysErrno = db ? sqlite3_system_errno(db) : 0;
  std::string detail = std::string(step) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  if (sysErrno != 0) detail += std::string(" (") + std::strerror(sysErrno) + ")";
  return {Classify(rc, sysErrno), detail};
}

// Runs a statement to the end; the first column of the first row goes to *firstText.
int RunSql(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
  // Only the first statement in sql is compiled and run. When there is no row, *firstText keeps
  // its old content; a NULL column gives an empty string.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool first = true;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && firstText) {
      // The text belongs to the statement and is valid only until the next step, so it is copied
      // here.
      const unsigned char* t = sqlite3_column_text(stmt, 0);
      *firstText = t ? reinterpret_cast<const char*>(t) : "";
    }
    first = false;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Closes a connection to a file we decided not to use. No checkpoint on close: the file and its
// journal stay exactly as we found them.
void CloseUntouched(sqlite3* db) {
  if (!db) return;
  // Autocommit is off only while a transaction is open, so this rolls back just when there is
  // something to undo.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  // By default the last connection to close copies the WAL into the database and deletes it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
}

// Turns one column into a value by its stored type, without conversion. NULL, a real, a blob or an
// integer beyond 32 bits such as 2147483648 reads as missing, so callers use their default instead
// of a truncated number.
std::optional<PrefsValue> ColumnValue(sqlite3_stmt* stmt, int col, const char* key) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
      if (v < INT32_MIN || v > INT32_MAX) {
        Log::Warn("prefs: \"", key, "\" holds an integer outside 32 bits; read as missing");
        return std::nullopt;
      }
      return PrefsValue(static_cast<int>(v));
    }
    case SQLITE_TEXT: {
      const unsigned char* t = sqlite3_column_text(stmt, col);
      // The length is asked for after the text, because fetching the text may convert it. Building
      // the string with that length keeps embedded zero bytes.
      const int n = sqlite3_column_bytes(stmt, col);
      return PrefsValue(std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)));
    }
    case SQLITE_NULL:
      return std::nullopt;
    default:
      Log::Warn("prefs: \"", key,
                "\" holds a value that is neither an integer nor a string; read as missing");
      return std::nullopt;
  }
}

// Every row of a statement that selects (key, value).
std::map<std::string, PrefsValue> Rows(sqlite3_stmt* stmt, int* lastRc) {
  std::map<std::string, PrefsValue> out;
  int rc;
  // The loop ends on SQLITE_DONE or on an error, and the rows read so far are returned in both
  // cases. lastRc is how a caller tells the two apart.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(stmt, 0);
    if (!k) continue;
    const char* key = reinterpret_cast<const char*>(k);
    if (auto v = ColumnValue(stmt, 1, key)) out.emplace(key, std::move(*v));
  }
  if (lastRc) *lastRc = rc;
  return out;
}

// Best effort, for seeding the in-memory store: a prepare error gives an empty map and a step
// error gives the rows read before it.
std::map<std::string, PrefsValue> ReadAllRows(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) != SQLITE_OK) return {};
  auto out = Rows(stmt, nullptr);
  sqlite3_finalize(stmt);
  return out;
}

std::string LocalStamp() {
  const time_t now = time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Looks at the link itself, so a dangling symlink counts as present and its name is not reused. An
// error while looking counts as absent.
bool Exists(const std::string& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

const char* UserMessage(Status s) {
  switch (s) {
    case Status::Opened:
      return "";
    case Status::RecoveredCorrupt:
      return "Your saved progress was damaged and could not be read. The game starts afresh; "
             "the damaged file was kept.";
    case Status::Busy:
      return "Your saved progress is in use by another program (is the game open twice?). "
             "Nothing you do in this session will be saved.";
    case Status::Unreadable:
      return "Your saved progress can't be opened (no permission to read it). "
             "Nothing you do in this session will be saved.";
    case Status::ReadOnly:
      return "Your saved progress can't be written to. Nothing you do in this session will be saved.";
    case Status::DiskFull:
      return "The disk is full, so your progress can't be saved. Nothing you do in this session will be "
             "saved; free some space and restart the game.";
    case Status::Incompatible:
      return "Your saved progress was written by a different version of the game and can't be used. "
             "Nothing you do in this session will be saved.";
    // Failed shares the closing text with values outside the enum.
    case Status::Failed:
      break;
  }
  return "Your saved progress can't be opened right now. Nothing you do in this session will be saved.";
}

}  // namespace

// Short names for the log; the texts for the player come from UserMessage.
const char* ToString(PrefsOpenStatus s) {
  switch (s) {
    case Status::Opened:
      return "opened";
    case Status::RecoveredCorrupt:
      return "recovered-corrupt";
    case Status::Busy:
      return "busy";
    case Status::Unreadable:
      return "unreadable";
    case Status::ReadOnly:
      return "read-only";
    case Status::DiskFull:
      return "disk-full";
    case Status::Incompatible:
      return "incompatible";
    case Status::Failed:
      return "failed";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// Opening

struct SqlitePrefsOpener {
  // Opens and checks the file; on success *out holds a ready store. On failure the connection (when
  // one was opened) is handed back in *failedDb so the caller can still read from it.
  static Failure TryOpen(const std::string& path, const PrefsOpenOptions& opt,
                         std::unique_ptr<SqlitePrefsStore>* out, sqlite3** failedDb) {
    *failedDb = nullptr;
    {
      std::error_code ec;
      // A missing file passes, since SQLite creates it below, and so does a path whose status
      // can't be read, which leaves the error to SQLite. A folder or a device stops here.
      const fs::file_status st = fs::status(path, ec);
      if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        return {Status::Unreadable, "the path is not a regular file"};
      }
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      Failure f = Fail(db, rc, "open");
      // SQLite usually hands out a connection even when opening fails, and it must be closed.
      // *failedDb stays null, so the caller has nothing to read values from.
      sqlite3_close(db);
      return f;
    }
    sqlite3_extended_result_codes(db, 1);
    // Set before the first read so that the checks below also wait for another program's lock
    // instead of failing at once.
    sqlite3_busy_timeout(db, opt.busyTimeoutMs);

    // Ends a half-done transaction and passes the connection to the caller, who must close it. The
    // Failure argument is built before the ROLLBACK runs, so it still holds the message of the
    // step that failed.
    auto keep = [&](Failure f) {
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      *failedDb = db;
      return f;
    };

    // Reading the schema reads the header: garbage shows here as SQLITE_NOTADB.
    std::string text;
    if ((rc = RunSql(db, "SELECT count(*) FROM sqlite_master", &text)) != SQLITE_OK) {
      return keep(Fail(db, rc, "read"));
    }
    // A file that was just created has no schema entries, so the count is "0".
    const bool hasObjects = text != "0";
    // A sound file gives the single row "ok"; otherwise the rows describe problems, and the first
    // one goes to the log.
    if ((rc = RunSql(db, "PRAGMA quick_check", &text)) != SQLITE_OK) return keep(Fail(db, rc, "quick_check"));
    if (text != "ok") return keep({Status::RecoveredCorrupt, "quick_check: " + text});

    if ((rc = RunSql(db, "PRAGMA user_version", &text)) != SQLITE_OK) return keep(Fail(db, rc, "read"));
    const int version = std::atoi(text.c_str());
    // SQLite starts user_version at 0. So 0 with no objects is a fresh file, 0 with objects
    // belongs to something else, 1 is this format, and 2 or more is refused.
    if (version > kSchemaVersion) {
      return keep({Status::Incompatible, "format version " + text + " is newer than this game's"});
    }
    if (version == 0 && hasObjects) return keep({Status::Incompatible, "a database of another program"});

    if ((rc = RunSql(db, "PRAGMA journal_mode=WAL", &text)) != SQLITE_OK) {
      return keep(Fail(db, rc, "journal_mode"));
    }
    if (text != "wal") Log::Warn("prefs: ", path, " could not use the WAL journal (", text, ")");
    // This setting belongs to the connection and is not stored in the file, so each open sets it
    // again.
    if ((rc = RunSql(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return keep(Fail(db, rc, "synchronous"));

    // Setting the version always writes a page: a file that is locked, read-only or on a full disk
    // shows now, at open, rather than mid-game.
    if ((rc = RunSql(db, "BEGIN IMMEDIATE")) != SQLITE_OK) return keep(Fail(db, rc, "begin"));
    // The value column has no declared type on purpose: SQLite then stores integers and text as
    // they are bound. With a TEXT column a saved 5 would come back as "5", and GetInt would return
    // its default.
    if ((rc = RunSql(
             db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID")) !=
        SQLITE_OK) {
      return keep(Fail(db, rc, "create table"));
    }
    // The version commits together with the table. A table left behind with version 0 would be
    // refused as another program's database at the next open.
    if ((rc = RunSql(db, "PRAGMA user_version=1")) != SQLITE_OK) return keep(Fail(db, rc, "write"));
    if ((rc = RunSql(db, "COMMIT")) != SQLITE_OK) return keep(Fail(db, rc, "commit"));

    // The constructor is private and open to this struct as a friend, so std::make_unique can't
    // call it. From here on the store owns db.
    std::unique_ptr<SqlitePrefsStore> store(new SqlitePrefsStore(db, path));
    if (!store->Prepare()) {
      // Our version number but not our table: leave it alone.
      Failure f = {Status::Incompatible, std::string("prepare: ") + sqlite3_errmsg(db)};
      // Statements that did compile are finalized when the local store is destroyed on return.
      // That has to happen before the caller closes db, because sqlite3_close refuses while
      // statements remain.
      store->db_ = nullptr;  // hand the connection back instead of closing it
      *failedDb = db;
      return f;
    }
    *out = std::move(store);
    return {};
  }

  // Renames the damaged file and its journal files to "<path>.corrupt-<stamp>[-n]".
  static bool MoveAside(const std::string& path, std::string* aside, std::string* error) {
    const std::string base = path + ".corrupt-" + LocalStamp();
    std::string target = base;
    // rename silently replaces an existing file, so a taken name must be skipped. A second damaged
    // file within the same second gets "-2", the next "-3".
    for (int n = 2; Exists(target) || Exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), target.c_str()) != 0) {
      *error = std::string("rename: ") + std::strerror(errno);
      return false;
    }
    *aside = target;
    // The journal files belong to the damaged file: a new file must not pick them up.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      // SQLite finds a journal by the database's name plus the suffix, so the moved ones get the
      // new name with the same suffix and stay paired with the damaged file.
      const std::string from = path + suffix;
      if (!Exists(from)) continue;
      if (std::rename(from.c_str(), (target + suffix).c_str()) != 0) {
        *error = "rename " + from + ": " + std::strerror(errno);
        return false;
      }
    }
    return true;
  }
};

PrefsOpenResult OpenPrefsStore(const std::string& path, const PrefsOpenOptions& options) {
  PrefsOpenResult result;
  result.path = path;

  // Fills in the shared result and moves it out, so a call to this must be the last use of result.
  // The explicit move is needed because result is captured by reference and its unique_ptr can't
  // be copied.
  auto fallback = [&](Status status, const std::string& detail, std::map<std::string, PrefsValue> seed) {
    result.status = status;
    result.message = UserMessage(status);
    // Counted before the move below empties seed.
    const size_t n = seed.size();
    result.store = std::make_unique<MemoryPrefsStore>(std::move(seed));
    Log::Warn("prefs: can't use ", path, " (", ToString(status), ": ", detail,
              "); left it untouched; this run uses an in-memory store", n ? " holding its " : "",
              n ? std::to_string(n) + " values" : std::string(), " and nothing will be saved");
    return std::move(result);
  };

  const fs::path parent = fs::path(path).parent_path();
  // A bare file name such as "kelvara-prefs.db" has no parent, and there is no folder to create.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
      return fallback(FromErrno(ec.value()), "create folder " + parent.string() + ": " + ec.message(), {});
  }

  std::unique_ptr<SqlitePrefsStore> store;
  sqlite3* failedDb = nullptr;
  Failure f = SqlitePrefsOpener::TryOpen(path, options, &store, &failedDb);

  if (f.status == Status::RecoveredCorrupt) {
    // The connection is closed before the rename so that it no longer holds the files being moved.
    CloseUntouched(failedDb);
    std::string aside, error;
    if (!SqlitePrefsOpener::MoveAside(path, &aside, &error)) {
      return fallback(Status::Failed, f.detail + "; could not move it aside: " + error, {});
    }
    Log::Warn("prefs: ", path, " is damaged or not a database (", f.detail, "); moved it aside to ", aside,
              " (kept) and started on an empty store");
    // Set before the second try, so a fallback result also tells where the damaged file went.
    result.movedAsideTo = aside;
    // The path is free now, so this creates a new database. TryOpen sets failedDb to null first,
    // so the closed connection is not used again.
    Failure again = SqlitePrefsOpener::TryOpen(path, options, &store, &failedDb);
    if (again.status != Status::Opened) {
      CloseUntouched(failedDb);
      // RecoveredCorrupt makes Persistent() true, which would be wrong for an in-memory store, so
      // a second corruption is reported as Failed.
      return fallback(again.status == Status::RecoveredCorrupt ? Status::Failed : again.status, again.detail,
                      {});
    }
    result.status = Status::RecoveredCorrupt;
    result.message = UserMessage(Status::RecoveredCorrupt);
    result.store = std::move(store);
    return result;
  }

  if (f.status != Status::Opened) {
    // Values that can still be read keep the session faithful to the profile.
    std::map<std::string, PrefsValue> seed;
    // In these two states the file got far enough to be readable and only writing failed. The
    // values must be read before the connection is closed.
    if (failedDb && (f.status == Status::ReadOnly || f.status == Status::DiskFull))
      seed = ReadAllRows(failedDb);
    CloseUntouched(failedDb);
    return fallback(f.status, f.detail, std::move(seed));
  }

  Log::Info("prefs: using ", path);
  result.status = Status::Opened;
  result.store = std::move(store);
  return result;
}

// Tries XDG_DATA_HOME, then HOME, then the home folder in the user database, and at last a file in
// the current folder. With XDG_DATA_HOME=/data the result is "/data/kelvara/prefs.db".
std::string DefaultPrefsPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is to be ignored.
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "kelvara" / "prefs.db").string();
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0]) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  if (home.empty()) return "kelvara-prefs.db";
  return (fs::path(home) / ".local" / "share" / "kelvara" / "prefs.db").string();
}

// ---------------------------------------------------------------------------------------------
// The store

namespace {
// Resets a cached statement however the step ended.
struct StmtReset {
  // Must be a prepared statement that outlives this guard. Resetting also ends the read
  // transaction an unfinished SELECT holds.
  sqlite3_stmt* s;
  ~StmtReset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// SQLITE_STATIC means SQLite keeps the pointer and does not copy the text. The key must stay alive
// and unchanged until the bindings are cleared, which StmtReset or Step does.
void BindKey(sqlite3_stmt* s, const std::string& key) {
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}
}  // namespace

SqlitePrefsStore::SqlitePrefsStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqlitePrefsStore::~SqlitePrefsStore() {
  // Finalizing a null statement does nothing, so this also works after Prepare stopped halfway.
  // Statements go first because sqlite3_close fails while one is left.
  for (sqlite3_stmt* s : {select_, upsert_, deleteAll_, selectAll_, begin_, commit_, rollback_}) {
    sqlite3_finalize(s);
  }
  if (db_) sqlite3_close(db_);
}

// The prefs table must exist already, since compiling checks table and column names. It stops at
// the first failure and leaves the later statements null.
bool SqlitePrefsStore::Prepare() {
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } const all[] = {
      {&select_, "SELECT value FROM prefs WHERE key = ?1"},
      {&upsert_,
       "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
       "excluded.value"},
      {&deleteAll_, "DELETE FROM prefs"},
      {&selectAll_, "SELECT key, value FROM prefs ORDER BY key"},
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
  };
  for (const auto& p : all) {
    // The flag tells SQLite that these statements will be kept and reused for a long time.
    if (sqlite3_prepare_v3(db_, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.stmt, nullptr) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

bool SqlitePrefsStore::ExecForTest(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<PrefsValue> SqlitePrefsStore::ReadFile(const std::string& key) {
  StmtReset reset{select_};
  BindKey(select_, key);
  const int rc = sqlite3_step(select_);
  // The value is copied out before the guard resets the statement, which would invalidate the
  // column's text.
  if (rc == SQLITE_ROW) return ColumnValue(select_, 0, key.c_str());
  if (rc != SQLITE_DONE) {
    Log::Error("prefs: could not read \"", key, "\" from ", path_, ": ", sqlite3_errmsg(db_),
               "; using the default");
  }
  return std::nullopt;
}

// The order matters: after DeleteAll and SetInt("a", 1) with a failing disk, "a" gives 1 and an
// old "b" is missing, although the file still has it.
std::optional<PrefsValue> SqlitePrefsStore::Peek(const std::string& key) {
  if (auto it = pending_.find(key); it != pending_.end()) return it->second;
  if (cleared_) return std::nullopt;
  return ReadFile(key);
}

// A value of the other type gives def; the string "5" is not converted to 5.
int SqlitePrefsStore::GetInt(const std::string& key, int def) {
  const auto v = Peek(key);
  const int* i = v ? std::get_if<int>(&*v) : nullptr;
  return i ? *i : def;
}

std::optional<std::string> SqlitePrefsStore::GetString(const std::string& key,
                                                       std::optional<std::string> def) {
  auto v = Peek(key);
  std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s ? std::optional<std::string>(std::move(*s)) : def;
}

bool SqlitePrefsStore::HasKey(const std::string& key) { return Peek(key).has_value(); }

std::map<std::string, PrefsValue> SqlitePrefsStore::All() {
  std::map<std::string, PrefsValue> out;
  if (!cleared_) {
    StmtReset reset{selectAll_};
    int rc = SQLITE_DONE;
    out = Rows(selectAll_, &rc);
    if (rc != SQLITE_DONE) Log::Error("prefs: could not list ", path_, ": ", sqlite3_errmsg(db_));
  }
  // Pending values go on top of the file's rows and replace those with the same key.
  for (const auto& [k, v] : pending_) out[k] = v;
  return out;
}

// The value goes into pending_ first, since Persist writes only from there and a failed write then
// loses nothing.
void SqlitePrefsStore::SetInt(const std::string& key, int value) {
  pending_[key] = value;
  if (batchDepth_ == 0) Persist("\"" + key + "\"");
}

void SqlitePrefsStore::SetString(const std::string& key, const std::optional<std::string>& value) {
  // No value is stored as an empty string, so HasKey is true for this key afterwards.
  pending_[key] = value.value_or(std::string());
  if (batchDepth_ == 0) Persist("\"" + key + "\"");
}

void SqlitePrefsStore::DeleteAll() {
  // Earlier pending writes are older than the reset and vanish with it. Values set later collect
  // in pending_ again, and Persist writes them after the delete.
  pending_.clear();
  cleared_ = true;
  if (batchDepth_ == 0) Persist("the reset");
}

void SqlitePrefsStore::EndBatch() {
  // Only the outermost end writes: with two nested batches the first EndBatch takes the depth from
  // 2 to 1 and returns. A call without an open batch is ignored.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  if (cleared_ || !pending_.empty()) Persist("a batch of " + std::to_string(pending_.size()) + " value(s)");
}

bool SqlitePrefsStore::Step(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  // Copied before later calls on the connection can change the message. Success does not clear it
  // here; Persist does that once the whole write is through.
  if (!ok) lastWriteError_ = sqlite3_errmsg(db_);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

bool SqlitePrefsStore::Upsert(const std::string& key, const PrefsValue& value) {
  BindKey(upsert_, key);
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(upsert_, 2, *i);
  } else {
    // Anything that is not an int is taken to be a string; std::get throws if the value holds
    // another type.
    const std::string& s = std::get<std::string>(value);
    sqlite3_bind_text(upsert_, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
  return Step(upsert_);
}

// Example: SetInt("a", 1) fails and stays pending, then SetInt("b", 2) makes two entries, so both
// are written in one transaction.
void SqlitePrefsStore::Persist(const std::string& what) {
  const bool hadFailed = !lastWriteError_.empty();
  bool ok;
  if (!cleared_ && pending_.size() == 1) {
    ok = Upsert(pending_.begin()->first, pending_.begin()->second);  // the common case: autocommitted
  } else {
    // The write lock is taken at the start, so a lock held by another program shows before
    // anything is changed.
    ok = Step(begin_);
    if (ok && cleared_) ok = Step(deleteAll_);
    for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) ok = Upsert(it->first, it->second);
    if (ok) ok = Step(commit_);
    // Some errors, a full disk among them, can make SQLite roll back by itself, and a second
    // ROLLBACK would fail. If the transaction is still open it must end here, or the next BEGIN
    // would be refused.
    if (!ok && !sqlite3_get_autocommit(db_)) {
      // A failing rollback would overwrite the message, and the log needs the first cause.
      const std::string why = lastWriteError_;
      Step(rollback_);
      lastWriteError_ = why;
    }
  }
  if (ok) {
    if (hadFailed) Log::Info("prefs: saved the values kept in memory to ", path_);
    // Dropped only now that the file has the changes. After a failure both pending_ and cleared_
    // stay whole, and repeating the delete and upserts gives the same result.
    pending_.clear();
    cleared_ = false;
    lastWriteError_.clear();
    return;
  }
  Log::Error("prefs: could not save ", what, " to ", path_, " (", lastWriteError_, "); keeping ",
             pending_.size(), " value(s)", cleared_ ? " and the reset" : "", " in memory for this session");
}

}  // namespace eng
