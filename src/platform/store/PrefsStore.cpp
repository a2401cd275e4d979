/*
 * Holds the settings in one map from key to a variant of integer or string, gone when the object
 * is. A write assigns the whole variant, so the kind may change with it; a typed read that finds
 * the other kind gives the caller's default.
 */
#include "platform/store/PrefsStore.h"

namespace eng {

int MemoryPrefsStore::GetInt(const std::string& key, int def) {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  // get_if gives null for the other kind instead of throwing as std::get would.
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

void MemoryPrefsStore::SetInt(const std::string& key, int value) { values_[key] = value; }

std::optional<std::string> MemoryPrefsStore::GetString(const std::string& key,
                                                       std::optional<std::string> def) {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? std::optional<std::string>(*v) : def;
}

void MemoryPrefsStore::SetString(const std::string& key, const std::optional<std::string>& value) {
  // The key exists afterwards even when the value was absent, so HasKey turns true.
  values_[key] = value.value_or(std::string());
}

void MemoryPrefsStore::DeleteAll() { values_.clear(); }

bool MemoryPrefsStore::HasKey(const std::string& key) { return values_.count(key) != 0; }

std::optional<PrefsValue> MemoryPrefsStore::Peek(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Returns a copy, which later writes do not change.
std::map<std::string, PrefsValue> MemoryPrefsStore::All() { return values_; }

}  // namespace eng
