/*
 * Passes the game's reads and writes to the one installed store and tells the watches about
 * writes. A write reaches the store first and the listeners second, so a listener that reads the
 * key back sees the new value. The store and the watcher list are process-wide and unlocked; a
 * PrefsWatch handle holds only the id of its entry in that list.
 */
#include "platform/store/Prefs.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng {
namespace {
std::unique_ptr<PrefsStore>& Current() {
  // Made on first use, so even a call during static initialisation finds a store.
  static std::unique_ptr<PrefsStore> store = std::make_unique<MemoryPrefsStore>();
  return store;
}

struct Watcher {
  int id;
  PrefsWatch::Listener listener;
};

std::vector<Watcher>& Watchers() {
  static std::vector<Watcher> watchers;
  return watchers;
}
}  // namespace

int Prefs::GetInt(const std::string& key, int def) { return Store().GetInt(key, def); }
void Prefs::SetInt(const std::string& key, int value) {
  Store().SetInt(key, value);
  PrefsWatch::Notify(key);
}

std::optional<std::string> Prefs::GetString(const std::string& key, std::optional<std::string> def) {
  return Store().GetString(key, std::move(def));
}

std::string Prefs::GetStringOr(const std::string& key, std::string def) {
  auto v = Store().GetString(key, std::nullopt);
  return v ? std::move(*v) : std::move(def);
}

void Prefs::SetString(const std::string& key, const std::optional<std::string>& value) {
  Store().SetString(key, value);
  PrefsWatch::Notify(key);
}

void Prefs::DeleteAll() {
  Store().DeleteAll();
  PrefsWatch::Notify("");
}
bool Prefs::HasKey(const std::string& key) { return Store().HasKey(key); }

void Prefs::Install(std::unique_ptr<PrefsStore> store) {
  // The old store is destroyed here, so a reference from Store(), such as the one a PrefsBatch
  // holds, must not outlive this call. Watches are kept and not notified.
  Current() = store ? std::move(store) : std::make_unique<MemoryPrefsStore>();
}

PrefsStore& Prefs::Store() { return *Current(); }

PrefsWatch::PrefsWatch(Listener listener) {
  // Ids start at 1 and are not reused, which leaves 0 free to mean an empty handle.
  static int lastId = 0;
  id_ = ++lastId;
  Watchers().push_back({id_, std::move(listener)});
}

PrefsWatch::~PrefsWatch() { Stop(); }

// Only the id moves; the list entry stays put, and the zeroed source's destructor then stops
// nothing.
PrefsWatch::PrefsWatch(PrefsWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

PrefsWatch& PrefsWatch::operator=(PrefsWatch&& other) noexcept {
  if (this != &other) {
    // Ends the watch this handle had, since nothing else would know its id afterwards.
    Stop();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PrefsWatch::Stop() {
  if (!id_) return;
  auto& w = Watchers();
  w.erase(std::remove_if(w.begin(), w.end(), [this](const Watcher& x) { return x.id == id_; }), w.end());
  id_ = 0;
}

// A listener may write, or start or stop watches: each one is looked up again before it is told,
// and one that was stopped meanwhile is not.
void PrefsWatch::Notify(const std::string& key) {
  // Ids are copied first because a listener that starts or stops a watch changes the vector under
  // the loop. A watch started during the round is not told of this write.
  std::vector<int> ids;
  for (const Watcher& w : Watchers()) ids.push_back(w.id);
  for (int id : ids) {
    auto& w = Watchers();
    auto it = std::find_if(w.begin(), w.end(), [id](const Watcher& x) { return x.id == id; });
    if (it == w.end()) continue;
    Listener copy = it->listener;  // the listener may stop its own watch
    copy(key);
  }
}

}  // namespace eng
