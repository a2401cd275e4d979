#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/PrefsStore.h"

namespace eng {

// The process-wide stored settings: every reader and writer of the game goes through here.
// Until a store is installed it is an in-memory one. Main thread only.
class Prefs {
 public:
  static int GetInt(const std::string& key, int def);
  static void SetInt(const std::string& key, int value);
  static std::optional<std::string> GetString(const std::string& key, std::optional<std::string> def);
  // GetString with a present default: never absent.
  static std::string GetStringOr(const std::string& key, std::string def);
  static void SetString(const std::string& key, const std::optional<std::string>& value);
  static void DeleteAll();
  static bool HasKey(const std::string& key);

  // Replaces the current store (null installs a fresh in-memory store).
  static void Install(std::unique_ptr<PrefsStore> store);
  static PrefsStore& Store();
};

// Hears of every write through Prefs, after it is made, with its key ("" for DeleteAll), for as
// long as the handle lives: whoever shows or copies a stored value learns that it changed, whoever
// wrote it. Moving the handle moves the watch; an empty one watches nothing.
class PrefsWatch {
 public:
  using Listener = std::function<void(const std::string& key)>;
  PrefsWatch() = default;
  explicit PrefsWatch(Listener listener);
  ~PrefsWatch();
  PrefsWatch(PrefsWatch&& other) noexcept;
  PrefsWatch& operator=(PrefsWatch&& other) noexcept;
  PrefsWatch(const PrefsWatch&) = delete;
  PrefsWatch& operator=(const PrefsWatch&) = delete;

  // Called by Prefs after each write.
  static void Notify(const std::string& key);

 private:
  void Stop();
  int id_ = 0;
};

// Keys that belong together (a purchase's balance, owned list and equipped striker; a restore) are
// written while one of these lives: they reach the file in one transaction when it ends, so a kill
// leaves all of them or none. Batches may nest; the outermost one writes.
class PrefsBatch {
 public:
  PrefsBatch() : store_(Prefs::Store()) { store_.BeginBatch(); }
  ~PrefsBatch() { store_.EndBatch(); }
  PrefsBatch(const PrefsBatch&) = delete;
  PrefsBatch& operator=(const PrefsBatch&) = delete;

 private:
  PrefsStore& store_;
};

}  // namespace eng
