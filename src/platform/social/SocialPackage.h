#pragma once
#include <functional>
#include <map>
#include <memory>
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

enum class GraphMethod { GET, DELETE };

// The game's view of the social network: sign-in, graph queries, app requests, link shares and the
// app link that opened the game. Every answer comes back on the main loop.
//
// This build has no social network behind it: the installed package is OfflineSocialPackage, which
// never becomes initialised, never signs anyone in and answers every request with an error. It
// stands in until the social client is written; that client installs itself with Install().
class SocialPackage {
 public:
  virtual ~SocialPackage() = default;

  virtual bool IsInitialized() const = 0;
  // Runs `onInitComplete` once initialisation has ended, whether or not it worked.
  virtual void Init(std::function<void()> onInitComplete) = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual std::string UserId() const = 0;
  virtual void LogInWithReadPermissions(SocialCallback cb) = 0;
  virtual void LogOut() = 0;
  virtual void API(const std::string& query, GraphMethod method, SocialCallback cb) = 0;
  virtual void AppRequest(const std::string& message, const std::vector<std::string>& to, int maxRecipients,
                          const std::string& data, const std::string& title, SocialCallback cb) = 0;
  virtual void ShareLink(const std::string& link, const std::string& title, const std::string& description,
                         const std::string& pictureLink, SocialCallback cb) = 0;
  virtual void GetAppLink(SocialCallback cb) = 0;

  static SocialPackage& Get();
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
  void LogInWithReadPermissions(SocialCallback cb) override { Fail(cb); }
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
