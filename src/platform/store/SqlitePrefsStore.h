#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/store/PrefsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// The stored settings on SQLite: one file, WAL journal, synchronous=FULL, so a value is on disk when
// the write returns (inside a batch, when the batch ends). If a write fails at run time (disk full, file
// locked), the value is kept in memory so the session goes on, and it is written together with the next write
// that succeeds. Built by OpenPrefsStore().
class SqlitePrefsStore : public PrefsStore {
 public:
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  int GetInt(const std::string& key, int def) override;
  void SetInt(const std::string& key, int value) override;
  std::optional<std::string> GetString(const std::string& key, std::optional<std::string> def) override;
  void SetString(const std::string& key, const std::optional<std::string>& value) override;
  void DeleteAll() override;
  bool HasKey(const std::string& key) override;
  std::optional<PrefsValue> Peek(const std::string& key) override;
  std::map<std::string, PrefsValue> All() override;
  bool IsPersistent() const override { return true; }
  void BeginBatch() override { ++batchDepth_; }
  void EndBatch() override;

  const std::string& Path() const { return path_; }
  // True while some written values live only in memory because the file refused them.
  bool HasUnsavedChanges() const { return cleared_ || !pending_.empty(); }
  // The last write error (empty once a write succeeds again).
  const std::string& LastWriteError() const { return lastWriteError_; }

  // Runs raw SQL on this store's connection (tests: e.g. "PRAGMA max_page_count" to fake a full disk).
  bool ExecForTest(const std::string& sql);

 private:
  friend struct SqlitePrefsOpener;
  SqlitePrefsStore(sqlite3* db, std::string path);
  bool Prepare();

  std::optional<PrefsValue> ReadFile(const std::string& key);
  bool Step(sqlite3_stmt* stmt);
  bool Upsert(const std::string& key, const PrefsValue& value);
  // Writes what is pending (a reset, then values) in one go; what fails stays pending.
  void Persist(const std::string& what);

  sqlite3* db_ = nullptr;
  std::string path_;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;

  // Changes not yet in the file. cleared_: a reset not yet in the file, so the file's keys are hidden.
  std::map<std::string, PrefsValue> pending_;
  bool cleared_ = false;
  int batchDepth_ = 0;  // while above 0, writes wait in pending_ for the batch's end
  std::string lastWriteError_;
};

enum class PrefsOpenStatus {
  Opened,            // the file is in use (new or existing)
  RecoveredCorrupt,  // damaged or not a database: moved aside and kept; a new empty file is in use
  Busy,              // in memory, empty: another program holds the file locked
  Unreadable,        // in memory, empty: no permission to read, or the path is not a regular file
  ReadOnly,          // in memory, seeded with the file's values: the file can be read but not written
  DiskFull,          // in memory, seeded when readable: no room to write
  Incompatible,      // in memory, empty: a newer version of the game or another program wrote the file
  Failed,            // in memory, empty: another error
};
const char* ToString(PrefsOpenStatus status);

struct PrefsOpenResult {
  std::unique_ptr<PrefsStore> store;  // never null
  PrefsOpenStatus status = PrefsOpenStatus::Failed;
  // For the player, to show on screen; empty when the file opened normally.
  std::string message;
  std::string path;
  std::string movedAsideTo;  // RecoveredCorrupt: where the damaged file now is
  bool Persistent() const {
    return status == PrefsOpenStatus::Opened || status == PrefsOpenStatus::RecoveredCorrupt;
  }
};

struct PrefsOpenOptions {
  // How long to wait for another program's lock before giving up (at open and on each write).
  int busyTimeoutMs = 1000;
};

// Opens (creating folders and the file as needed) the stored settings at path. Never fails: when the
// file can't be used the result carries an in-memory store, a status and a message, and the file is
// left as it was. A damaged file is renamed to "<path>.corrupt-<YYYYMMDD-HHMMSS>", never deleted.
PrefsOpenResult OpenPrefsStore(const std::string& path, const PrefsOpenOptions& options = {});

// $XDG_DATA_HOME/kelvara/prefs.db, else ~/.local/share/kelvara/prefs.db.
std::string DefaultPrefsPath();

}  // namespace eng
