#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace eng {

// What every backend call answers besides its data.
struct BackendResponse {
  bool success = false;
  int errorcode = 0;
  std::string message;
};

// A score record ("table", "playername", "playerid", "points", "source", "fields", and "rank" in
// answers) and the options of a list or rank query. Members keep the order they were added in.
using BackendRecord = nlohmann::ordered_json;
using BackendOptions = nlohmann::ordered_json;

using BackendSaveCallback = std::function<void(const BackendResponse&)>;
using BackendListCallback =
    std::function<void(const std::vector<BackendRecord>& records, long long total, const BackendResponse&)>;
using BackendRankCallback = std::function<void(const BackendRecord& record, const BackendResponse&)>;

// The game's view of the game backend: score records saved, listed and ranked. Calls go out one
// at a time in the order they were made, and answers come back on the main loop. The HTTP client
// of kelvara-backend (HttpGameBackend) answers in a later frame, never from inside the call that
// asked; until the game installs it with Install(), the installed backend is OfflineGameBackend,
// which answers every call at once with a failure.
class GameBackend {
 public:
  virtual ~GameBackend() = default;

  virtual void Initialise(const std::string& publicKey, const std::string& privateKey,
                          const std::string& endpoint) = 0;
  virtual bool Initialised() const = 0;
  // `accessToken` is the signed-in player's social token: the backend takes a save only for the
  // player it belongs to. Never log it.
  virtual void Save(const BackendRecord& record, const std::string& accessToken, BackendSaveCallback cb) = 0;
  virtual void List(const BackendOptions& options, BackendListCallback cb) = 0;
  virtual void Rank(const BackendOptions& options, BackendRankCallback cb) = 0;

  static GameBackend& Get();
  // Replaces the backend (null puts the offline one back).
  static void Install(std::unique_ptr<GameBackend> backend);

 private:
  static std::unique_ptr<GameBackend>& Slot();
};

// No game backend: every call fails at once.
class OfflineGameBackend : public GameBackend {
 public:
  static constexpr const char* kUnavailable = "the game backend is not available in this build";

  void Initialise(const std::string&, const std::string&, const std::string&) override {}
  bool Initialised() const override { return false; }
  void Save(const BackendRecord&, const std::string&, BackendSaveCallback cb) override {
    if (cb) cb(Failure());
  }
  void List(const BackendOptions&, BackendListCallback cb) override {
    if (cb) cb({}, 0, Failure());
  }
  void Rank(const BackendOptions&, BackendRankCallback cb) override {
    if (cb) cb(BackendRecord::object(), Failure());
  }

 private:
  static BackendResponse Failure() { return BackendResponse{false, 0, kUnavailable}; }
};

inline std::unique_ptr<GameBackend>& GameBackend::Slot() {
  static std::unique_ptr<GameBackend> backend = std::make_unique<OfflineGameBackend>();
  return backend;
}

inline GameBackend& GameBackend::Get() { return *Slot(); }

inline void GameBackend::Install(std::unique_ptr<GameBackend> backend) {
  Slot() = backend ? std::move(backend) : std::make_unique<OfflineGameBackend>();
}

}  // namespace eng
