#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace social {

// A storage failure: the request that met it is answered 5xx and has written nothing.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct User {
  std::string id;
  std::string name;
};

struct AppRequest {
  std::string id;  // the request's own id; a recipient's copy is "<id>_<recipient id>"
  User from;
  User to;
  std::string message, data, title;
  int64_t createdTime = 0;  // seconds since 1970
};

// Users, their tokens, app requests and shared links, in one SQLite file. Every call is one
// transaction; calls from the server's threads take turns.
class SocialStore {
 public:
  // Opens or creates the file (mode 0600: it holds live tokens). Null and `error` on failure.
  static std::unique_ptr<SocialStore> Open(const std::string& path, std::string& error);
  ~SocialStore();

  // Signs in by name: the user of that name (letter case aside), or a new one. The token is
  // the caller's fresh random one.
  User SignIn(const std::string& name, const std::string& token);
  std::optional<User> UserOfToken(const std::string& token);
  bool RevokeToken(const std::string& token);
  std::optional<User> FindUser(const std::string& id);
  // Everyone but `exceptId`, by name.
  std::vector<User> Users(const std::string& exceptId, int limit, int offset);
  int64_t UserCount();

  // Recipients must be distinct known users; false (nothing stored) if the id is taken.
  bool CreateRequest(const std::string& id, const std::string& fromId, const std::vector<std::string>& toIds,
                     const std::string& message, const std::string& data, const std::string& title);
  // A recipient's copy that has not been deleted.
  std::optional<AppRequest> FindRequest(const std::string& id, const std::string& toId);
  bool DeleteRequest(const std::string& id, const std::string& toId);
  std::vector<AppRequest> IncomingRequests(const std::string& toId);
  int64_t RequestCount();

  bool CreatePost(const std::string& id, const std::string& userId, const std::string& link,
                  const std::string& title, const std::string& description, const std::string& picture);
  int64_t PostCount();

 private:
  explicit SocialStore(sqlite3* db) : db_(db) {}
  class Statement;
  class Transaction;
  int64_t Count(const char* table);
  std::optional<AppRequest> ReadRequest(Statement& s);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace social
