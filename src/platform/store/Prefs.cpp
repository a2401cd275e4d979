#include "platform/store/Prefs.h"

namespace eng {
namespace {
std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store = std::make_unique<MemoryPrefsStore>();
  return store;
}
}  // namespace

int Prefs::GetInt(const std::string& key, int def) { return Store().GetInt(key, def); }
void Prefs::SetInt(const std::string& key, int value) { Store().SetInt(key, value); }

std::optional<std::string> Prefs::GetString(const std::string& key, std::optional<std::string> def) {
  return Store().GetString(key, std::move(def));
}

std::string Prefs::GetStringOr(const std::string& key, std::string def) {
  auto v = Store().GetString(key, std::nullopt);
  return v ? std::move(*v) : std::move(def);
}

void Prefs::SetString(const std::string& key, const std::optional<std::string>& value) {
  Store().SetString(key, value);
}

void Prefs::DeleteAll() { Store().DeleteAll(); }
bool Prefs::HasKey(const std::string& key) { return Store().HasKey(key); }

void Prefs::Install(std::unique_ptr<PrefsStore> store) {
  Current() = store ? std::move(store) : std::make_unique<MemoryPrefsStore>();
}

PrefsStore& Prefs::Store() { return *Current(); }

}  // namespace eng
