#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/CallQueue.h"
#include "platform/engine/Ref.h"
#include "platform/social/SocialPackage.h"
#include "platform/social/SocialSession.h"
#include "platform/web/HttpClient.h"

namespace eng {

class Engine;

struct HttpSocialOptions {
  std::string endpoint;     // kelvara-social, e.g. http://127.0.0.1:7712
  std::string sessionPath;  // the 0600 session file
  int connectTimeoutMs = 3000;
  int readTimeoutMs = 10000;
};

// The social package over HTTP to kelvara-social, the game's own stand-in for a social network
// (no real one is reachable from the machines this is built and tested on); a real provider's
// package can take its place behind SocialPackage. Web calls run one at a time on a worker
// thread; every callback comes on the main loop (CallQueuePump), never from inside the call
// that asked. Main thread only.
class HttpSocialPackage : public SocialPackage, public Lifetime {
 public:
  HttpSocialPackage(HttpSocialOptions options, std::shared_ptr<CallQueue> calls);
  ~HttpSocialPackage() override;

  // Adds the pump to the engine and installs a package on `options` as the social package.
  static HttpSocialPackage& InstallInto(Engine& engine, HttpSocialOptions options);

  bool IsInitialized() const override { return initialized_; }
  // Takes the kept session back, if the service still knows its token.
  void Init(std::function<void()> onInitComplete) override;
  bool IsLoggedIn() const override { return !session_.userId.empty(); }
  std::string UserId() const override { return session_.userId; }
  std::string AccessToken() const override { return session_.accessToken; }
  // The player's name as signed in (empty when signed out).
  const std::string& Name() const { return session_.name; }
  void LogInWithReadPermissions(SocialCallback cb) override;
  void LogIn(const std::string& name, SocialCallback cb) override;
  void LogOut() override;
  // `query` is a graph path as the game writes it: "me?fields=first_name", "/123_456".
  void API(const std::string& query, GraphMethod method, SocialCallback cb) override;
  // With no recipients the friend picker chooses them.
  void AppRequest(const std::string& message, const std::vector<std::string>& to, int maxRecipients,
                  const std::string& data, const std::string& title, SocialCallback cb) override;
  void ShareLink(const std::string& link, const std::string& title, const std::string& description,
                 const std::string& pictureLink, SocialCallback cb) override;
  void GetAppLink(SocialCallback cb) override;
  void Friends(FriendsCallback cb) override;
  void FetchPicture(const std::string& url, PictureCallback cb) override;
  void SetAppLink(const std::string& url) override { appLink_ = url; }
  void SetDialogs(SocialDialogs dialogs) override { dialogs_ = std::move(dialogs); }

  const std::shared_ptr<CallQueue>& calls() const { return calls_; }

 private:
  // One call to the service; `done` gets the answer on the main loop unless this package is gone.
  void Call(const std::string& method, const std::string& path, const std::string& jsonBody,
            const std::string& token, std::function<void(const HttpAnswer&)> done);
  void Answer(SocialCallback cb, SocialResult r);
  void SendAppRequest(const std::string& body, SocialCallback cb);
  void PostShare(const std::string& body, SocialCallback cb);

  HttpSocialOptions options_;
  std::shared_ptr<CallQueue> calls_;
  SocialSession session_;
  int sessionGeneration_ = 0;  // a sign-in or sign-out makes older answers stale
  bool initialized_ = false;
  bool initializing_ = false;
  std::vector<std::function<void()>> initWaiters_;
  std::string appLink_;
  SocialDialogs dialogs_;
};

// A social answer from an HTTP one: top-level members as text (strings as they are, anything
// else as JSON), the service's error message, or the transport's failure.
SocialResult SocialResultOf(int status, const std::string& body, const std::string& transportError);
SocialResult CancelledSocialResult();

}  // namespace eng
