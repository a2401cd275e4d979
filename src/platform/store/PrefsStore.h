#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace eng {

// One stored value: a signed 32-bit integer or a string. A key holds one kind at a time; a write of
// the other kind replaces it.
using PrefsValue = std::variant<int, std::string>;

// The persistent key-value store of the stored settings. Every read names its own default; a value
// stored under the key as the other kind reads as that default. Main thread only.
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;

  virtual int GetInt(const std::string& key, int def) = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  // A missing key (or one holding an integer) yields def, which may itself be absent.
  virtual std::optional<std::string> GetString(const std::string& key, std::optional<std::string> def) = 0;
  // An absent value is stored as the empty string.
  virtual void SetString(const std::string& key, const std::optional<std::string>& value) = 0;
  virtual void DeleteAll() = 0;
  virtual bool HasKey(const std::string& key) = 0;

  // The stored value of either kind, or nullopt when missing (the script's dump, diagnostics).
  virtual std::optional<PrefsValue> Peek(const std::string& key) = 0;
  // Every key with its value, sorted by key.
  virtual std::map<std::string, PrefsValue> All() = 0;
  // False for the in-memory stores: nothing written survives the process.
  virtual bool IsPersistent() const = 0;

  // Writes between the two (reads see them at once) reach the file in one transaction at the
  // outermost EndBatch, so a process killed meanwhile leaves all of them or none. Use PrefsBatch.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

// Keeps everything in memory: tests, and the fallback when the profile file can't be used.
class MemoryPrefsStore : public PrefsStore {
 public:
  MemoryPrefsStore() = default;
  explicit MemoryPrefsStore(std::map<std::string, PrefsValue> initial) : values_(std::move(initial)) {}

  int GetInt(const std::string& key, int def) override;
  void SetInt(const std::string& key, int value) override;
  std::optional<std::string> GetString(const std::string& key, std::optional<std::string> def) override;
  void SetString(const std::string& key, const std::optional<std::string>& value) override;
  void DeleteAll() override;
  bool HasKey(const std::string& key) override;
  std::optional<PrefsValue> Peek(const std::string& key) override;
  std::map<std::string, PrefsValue> All() override;
  bool IsPersistent() const override { return false; }

 private:
  std::map<std::string, PrefsValue> values_;
};

}  // namespace eng
