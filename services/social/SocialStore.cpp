/*
 * Keeps users, tokens, requests and posts in one SQLite database behind a single connection.
 * Public methods take the mutex, build a short-lived Statement, bind values in placeholder order
 * and copy the rows out. Writes that touch several tables run in a Transaction that rolls back
 * unless committed. The mutex is not recursive, so a method holding it must not call another that
 * locks. A taken key is reported as false, while other database failures throw StoreError.
 */
#include "social/SocialStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "social/RandomIds.h"

namespace social {

namespace {

constexpr size_t kUserIdDigits = 15;

// Whole seconds since the Unix epoch, so rows written in the same second tie.
int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Sign-in matches names without regard to ASCII letter case.
std::string NameKey(const std::string& name) {
  // "Ana" and "ANA" both give "ana". Bytes of non-ASCII letters stay as they are, which keeps
  // UTF-8 intact but leaves accented capitals distinct.
  std::string k = name;
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

// Run at every Open. IF NOT EXISTS leaves an existing table as it is, so adding a column here does
// not change databases already created. Deletion is marked per recipient, not per request. The
// extra index serves lookups by user, because the primary key of request_recipients starts with
// the request id.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  token TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS requests(
  id TEXT PRIMARY KEY, sender TEXT NOT NULL REFERENCES users(id), message TEXT NOT NULL,
  data TEXT NOT NULL, title TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS request_recipients(
  request_id TEXT NOT NULL REFERENCES requests(id), user_id TEXT NOT NULL REFERENCES users(id),
  deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(request_id, user_id));
CREATE INDEX IF NOT EXISTS request_recipients_by_user ON request_recipients(user_id);
CREATE TABLE IF NOT EXISTS posts(
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), link TEXT NOT NULL,
  title TEXT NOT NULL, description TEXT NOT NULL, picture TEXT NOT NULL, created INTEGER NOT NULL);
)";

}  // namespace

// One prepared statement, used once: values are bound left to right, then it is stepped or run.
// The bind position is never reset, so a loop needs a new Statement for each row. Use it only
// while holding the store's mutex.
class SocialStore::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // If this throws, the destructor does not run; nothing leaks, because SQLite leaves stmt_ null
    // on a failed prepare.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement& Bind(const std::string& s) {
    // SQLite numbers placeholders from 1, hence the increment first. SQLITE_TRANSIENT makes it
    // copy the text, so temporaries such as NameKey(name) may be bound.
    Check(sqlite3_bind_text(stmt_, ++index_, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int64_t v) {
    Check(sqlite3_bind_int64(stmt_, ++index_, v));
    return *this;
  }
  // True while there is a row; throws on failure.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("step: ") + sqlite3_errmsg(db_));
  }
  // Runs to the end; false on a constraint violation (a taken key), throws on anything else.
  bool Run() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    // The low byte is the primary code, so extended ones match too: a unique violation is 2067,
    // and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Foreign key violations also land here and return
    // false.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) return false;
    throw StoreError(std::string("step: ") + sqlite3_errmsg(db_));
  }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    // NULL reads as an empty string. The text is copied because SQLite's pointer does not survive
    // the next step, and the byte count is asked for after the text so that it matches that
    // encoding.
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col)) : "";
  }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int index_ = 0;
};

// Rolls back unless committed, so a failed call leaves nothing behind.
class SocialStore::Transaction {
 public:
  // IMMEDIATE takes the write lock at once, so what a method reads inside the transaction cannot
  // be changed by another connection before it writes. If it fails, the constructor throws and no
  // rollback is tried.
  explicit Transaction(sqlite3* db) : db_(db) { Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored because a destructor must not throw.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec("COMMIT");
    // Set only after COMMIT has succeeded; a failed commit is still rolled back.
    done_ = true;
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw StoreError(std::string(sql) + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  bool done_ = false;
};

std::unique_ptr<SocialStore> SocialStore::Open(const std::string& path, std::string& error) {
  // Create it private before SQLite opens it; its journal files take the same mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = path + ": cannot be opened";
    return nullptr;
  }
  struct stat st {};
  // The mode given to open() applies only to a new file. An existing one at 0644 has 044 left
  // under the mask and is tightened to 0600.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::close(fd);
  sqlite3* db = nullptr;
  // There is no create flag because the file exists by now.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
    // SQLite usually hands back a handle even when opening fails, so it has to be closed, after
    // its message has been copied.
    sqlite3_close(db);
    return nullptr;
  }
  // Wait up to five seconds for another connection's lock before failing.
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  // Foreign keys are a per-connection setting, so they have to be switched on at every open for
  // the REFERENCES clauses to be enforced.
  const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;") + kSchema;
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    error = path + ": " + (msg ? msg : "cannot set up the tables");
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<SocialStore>(new SocialStore(db));
}

SocialStore::~SocialStore() { sqlite3_close(db_); }

// Finds the user by folded name or creates one, then adds the token, all in one transaction. A
// returning user gets the stored spelling: signing in as "ANA" after "Ana" returns "Ana". Earlier
// tokens stay valid.
User SocialStore::SignIn(const std::string& name, const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  User user;
  {
    Statement find(db_, "SELECT id, name FROM users WHERE name_key = ?");
    find.Bind(NameKey(name));
    if (find.Step()) user = {find.Text(0), find.Text(1)};
  }
  // Skipped when the name was found. The lookup ran under the write lock, so a false from Run here
  // means the id is taken, not the name, and a new id is worth trying.
  for (int attempt = 0; user.id.empty(); ++attempt) {
    if (attempt == 8) throw StoreError("no free user id");
    const std::string id = RandomDigits(kUserIdDigits);
    Statement add(db_, "INSERT INTO users(id, name, name_key, created) VALUES(?, ?, ?, ?)");
    add.Bind(id).Bind(name).Bind(NameKey(name)).Bind(Now());
    if (add.Run()) user = {id, name};
  }
  Statement add(db_, "INSERT INTO tokens(token, user_id, created) VALUES(?, ?, ?)");
  add.Bind(token).Bind(user.id).Bind(Now());
  // Throwing also undoes a user inserted above, so no account is left without its token.
  if (!add.Run()) throw StoreError("token already issued");
  tx.Commit();
  return user;
}

// No age is checked: a token works until RevokeToken deletes its row.
std::optional<User> SocialStore::UserOfToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "SELECT u.id, u.name FROM tokens t JOIN users u ON u.id = t.user_id WHERE t.token = ?");
  s.Bind(token);
  if (!s.Step()) return std::nullopt;
  return User{s.Text(0), s.Text(1)};
}

bool SocialStore::RevokeToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "DELETE FROM tokens WHERE token = ?");
  s.Bind(token);
  s.Run();
  // Read under the same lock as the DELETE, so the count belongs to it. False means the token was
  // not there.
  return sqlite3_changes(db_) > 0;
}

std::optional<User> SocialStore::FindUser(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement s(db_, "SELECT id, name FROM users WHERE id = ?");
  s.Bind(id);
  if (!s.Step()) return std::nullopt;
  return User{s.Text(0), s.Text(1)};
}

std::vector<User> SocialStore::Users(const std::string& exceptId, int limit, int offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The id breaks ties so that paging has one fixed order: limit 20 with offset 40 gives the third
  // page.
  Statement s(db_, "SELECT id, name FROM users WHERE id != ? ORDER BY name_key, id LIMIT ? OFFSET ?");
  s.Bind(exceptId).Bind(limit).Bind(offset);
  std::vector<User> out;
  while (s.Step()) out.push_back({s.Text(0), s.Text(1)});
  return out;
}

int64_t SocialStore::Count(const char* table) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A table name cannot be a bound parameter, so it is joined into the SQL. Pass only fixed names,
  // as the three callers below do.
  Statement s(db_, (std::string("SELECT COUNT(*) FROM ") + table).c_str());
  return s.Step() ? s.Int(0) : 0;
}

int64_t SocialStore::UserCount() { return Count("users"); }
int64_t SocialStore::RequestCount() { return Count("requests"); }
int64_t SocialStore::PostCount() { return Count("posts"); }

// Stores the request and its recipients together or not at all. False usually means `id` is taken,
// but an unknown sender, an unknown recipient or a repeated one gives the same result.
bool SocialStore::CreateRequest(const std::string& id, const std::string& fromId,
                                const std::vector<std::string>& toIds, const std::string& message,
                                const std::string& data, const std::string& title) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  {
    Statement add(db_,
                  "INSERT INTO requests(id, sender, message, data, title, created) VALUES(?, ?, ?, ?, ?, ?)");
    add.Bind(id).Bind(fromId).Bind(message).Bind(data).Bind(title).Bind(Now());
    if (!add.Run()) return false;
  }
  for (const std::string& to : toIds) {
    Statement add(db_, "INSERT INTO request_recipients(request_id, user_id) VALUES(?, ?)");
    add.Bind(id).Bind(to);
    // Leaving without Commit rolls back the request row and the recipients already added.
    if (!add.Run()) return false;
  }
  tx.Commit();
  return true;
}

// Takes the next row of a statement built on kRequestColumns, or nullopt at the end. It does not
// lock, because its callers already hold the mutex.
std::optional<AppRequest> SocialStore::ReadRequest(Statement& s) {
  if (!s.Step()) return std::nullopt;
  AppRequest r;
  r.id = s.Text(0);
  r.from = {s.Text(1), s.Text(2)};
  r.to = {s.Text(3), s.Text(4)};
  r.message = s.Text(5);
  r.data = s.Text(6);
  r.title = s.Text(7);
  r.createdTime = s.Int(8);
  return r;
}

namespace {
// The column order must match the indexes in ReadRequest. The joins give one row per recipient, so
// a request to three users appears as three rows.
const char* kRequestColumns =
    "SELECT r.id, f.id, f.name, t.id, t.name, r.message, r.data, r.title, r.created "
    "FROM request_recipients rr JOIN requests r ON r.id = rr.request_id "
    "JOIN users f ON f.id = r.sender JOIN users t ON t.id = rr.user_id ";
}

std::optional<AppRequest> SocialStore::FindRequest(const std::string& id, const std::string& toId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Asking for both ids means a user can find only requests addressed to them.
  Statement s(db_,
              (std::string(kRequestColumns) + "WHERE rr.request_id = ? AND rr.user_id = ? AND rr.deleted = 0")
                  .c_str());
  s.Bind(id).Bind(toId);
  return ReadRequest(s);
}

bool SocialStore::DeleteRequest(const std::string& id, const std::string& toId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only this recipient's row is marked; the request stays visible to the others. A second call
  // matches no row, because `deleted` is already 1, and returns false.
  Statement s(
      db_, "UPDATE request_recipients SET deleted = 1 WHERE request_id = ? AND user_id = ? AND deleted = 0");
  s.Bind(id).Bind(toId);
  s.Run();
  return sqlite3_changes(db_) > 0;
}

std::vector<AppRequest> SocialStore::IncomingRequests(const std::string& toId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Oldest first, with the id settling requests made in the same second.
  Statement s(
      db_, (std::string(kRequestColumns) + "WHERE rr.user_id = ? AND rr.deleted = 0 ORDER BY r.created, r.id")
               .c_str());
  s.Bind(toId);
  std::vector<AppRequest> out;
  while (auto r = ReadRequest(s)) out.push_back(*r);
  return out;
}

bool SocialStore::CreatePost(const std::string& id, const std::string& userId, const std::string& link,
                             const std::string& title, const std::string& description,
                             const std::string& picture) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement add(db_,
                "INSERT INTO posts(id, user_id, link, title, description, picture, created) VALUES(?, ?, ?, "
                "?, ?, ?, ?)");
  add.Bind(id).Bind(userId).Bind(link).Bind(title).Bind(description).Bind(picture).Bind(Now());
  // A single INSERT is atomic by itself and needs no Transaction. False means a taken id or an
  // unknown user.
  return add.Run();
}

}  // namespace social
