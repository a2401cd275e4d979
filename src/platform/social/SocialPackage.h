#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// What a social-network call answers: an error text (empty when none), a cancelled flag, the raw
// answer and its top-level values as text.
struct SocialResult {
  std::string error;
  bool cancelled = false;
  std::string rawResult;
  std::map<std::string, std::string> resultDictionary;
};

using SocialCallback = std::function<void(const SocialResult&)>;

// Someone the player can send an app request to.
struct SocialFriend {
  std::string id;
  std::string name;
};
using FriendsCallback = std::function<void(const SocialResult&, const std::vector<SocialFriend>&)>;
// A downloaded picture: an error text (empty when none) and the file's bytes.
using PictureCallback = std::function<void(const std::string& error, const std::string& bytes)>;

// The screens the package shows the player, which the game draws: a provider's own SDK would
// bring its own. Each answers through its callback, on the main loop; an empty hook means the
// game has none, and the call that needs it fails with an error.
struct SocialDialogs {
  // The sign-in dialog: the name typed, or nullopt when cancelled.
  std::function<void(std::function<void(std::optional<std::string>)> done)> askName;
  // The friend picker: at most `maxRecipients` of `friends`, or nullopt when cancelled.
  std::function<void(const std::vector<SocialFriend>& friends, int maxRecipients,
                     std::function<void(std::optional<std::vector<std::string>>)> done)>
      pickFriends;
  // Shown before a link share is posted: true posts it. Without it a share posts at once.
  std::function<void(const std::string& link, std::function<void(bool)> done)> confirmShare;
};

enum class GraphMethod { GET, DELETE };

// The game's view of the social network: sign-in, graph queries, app requests, link shares and the
// app link that opened the game. Every answer comes back on the main loop.
//
// Until the game installs the HTTP client of kelvara-social (HttpSocialPackage) or a real
// provider's package with Install(), the installed package is OfflineSocialPackage, which never
// becomes initialised, never signs anyone in and answers every request with an error.
class SocialPackage {
 public:
  virtual ~SocialPackage() = default;

  virtual bool IsInitialized() const = 0;
  // Runs `onInitComplete` once initialisation has ended, whether or not it worked.
  virtual void Init(std::function<void()> onInitComplete) = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual std::string UserId() const = 0;
  // The signed-in player's access token (empty when signed out), for the backend's player check.
  // Never log it.
  virtual std::string AccessToken() const = 0;
  // Signs in with the name of the sign-in dialog (SocialDialogs::askName).
  virtual void LogInWithReadPermissions(SocialCallback cb) = 0;
  // Signs in with a name the game already has.
  virtual void LogIn(const std::string& name, SocialCallback cb) = 0;
  virtual void LogOut() = 0;
  virtual void API(const std::string& query, GraphMethod method, SocialCallback cb) = 0;
  virtual void AppRequest(const std::string& message, const std::vector<std::string>& to, int maxRecipients,
                          const std::string& data, const std::string& title, SocialCallback cb) = 0;
  virtual void ShareLink(const std::string& link, const std::string& title, const std::string& description,
                         const std::string& pictureLink, SocialCallback cb) = 0;
  virtual void GetAppLink(SocialCallback cb) = 0;

  static SocialPackage& Get();
  // The people an app request can go to (the picker's list).
  virtual void Friends(FriendsCallback cb) = 0;
  // Downloads a picture from a graph answer's "data" "url".
  virtual void FetchPicture(const std::string& url, PictureCallback cb) = 0;
  // The address the application was opened with (a phone hands it over; `kelvara --app-link`).
  virtual void SetAppLink(const std::string& url) = 0;
  virtual void SetDialogs(SocialDialogs dialogs) = 0;

  // Replaces the package (null puts the offline one back).
  static void Install(std::unique_ptr<SocialPackage> package);

 private:
  static std::unique_ptr<SocialPackage>& Slot();
};

// No social network: not initialised, nobody signed in, every request fails at once.
class OfflineSocialPackage : public SocialPackage {
 public:
  static constexpr const char* kUnavailable = "the social network is not available in this build";

  bool IsInitialized() const override { return false; }
  void Init(std::function<void()> onInitComplete) override {
    if (onInitComplete) onInitComplete();
  }
  bool IsLoggedIn() const override { return false; }
  std::string UserId() const override { return {}; }
  std::string AccessToken() const override { return {}; }
  void LogInWithReadPermissions(SocialCallback cb) override { Fail(cb); }
  void LogIn(const std::string&, SocialCallback cb) override { Fail(cb); }
  void LogOut() override {}
  void API(const std::string&, GraphMethod, SocialCallback cb) override { Fail(cb); }
  void AppRequest(const std::string&, const std::vector<std::string>&, int, const std::string&,
                  const std::string&, SocialCallback cb) override {
    Fail(cb);
  }
  void ShareLink(const std::string&, const std::string&, const std::string&, const std::string&,
                 SocialCallback cb) override {
    Fail(cb);
  }
  void GetAppLink(SocialCallback cb) override { Fail(cb); }
  void Friends(FriendsCallback cb) override {
    if (!cb) return;
    SocialResult r;
    r.error = kUnavailable;
    cb(r, {});
  }
  void FetchPicture(const std::string&, PictureCallback cb) override {
    if (cb) cb(kUnavailable, {});
  }
  void SetAppLink(const std::string&) override {}
  void SetDialogs(SocialDialogs) override {}

 private:
  static void Fail(const SocialCallback& cb) {
    if (!cb) return;
    SocialResult r;
    r.error = kUnavailable;
    cb(r);
  }
};

inline std::unique_ptr<SocialPackage>& SocialPackage::Slot() {
  static std::unique_ptr<SocialPackage> package = std::make_unique<OfflineSocialPackage>();
  return package;
}

inline SocialPackage& SocialPackage::Get() { return *Slot(); }

inline void SocialPackage::Install(std::unique_ptr<SocialPackage> package) {
  Slot() = package ? std::move(package) : std::make_unique<OfflineSocialPackage>();
}

}  // namespace eng
