/*
 * Talks to a social service over HTTP for sign-in, graph queries, app requests, shares and
 * pictures. Requests to the service go through Call, which posts them with the shared call queue;
 * SocialResultOf turns most answers into the result a callback gets. Refusals and cancellations
 * found locally pass through Answer, which uses the same queue. The session and its generation
 * counter are the state the methods share: sign-in and sign-out raise the counter, and an answer
 * that comes back under an older number no longer changes the session.
 */
#include "platform/social/HttpSocialPackage.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/web/AnswerJson.h"

namespace eng {

namespace {

using nlohmann::json;

// 4 MiB.
constexpr size_t kMaxPictureBytes = 4 << 20;

SocialResult Failure(const std::string& error) {
  SocialResult r;
  r.error = error;
  return r;
}

// The query goes into the address as it is, without escaping. Spaces, control bytes and non-ASCII
// text are therefore refused, and so is '#', which would start a fragment.
bool IsGraphQuery(const std::string& q) {
  if (q.empty() || q.size() > 2048) return false;
  for (unsigned char c : q)
    if (c <= 0x20 || c >= 0x7f || c == '#') return false;
  return true;
}

// Hands `cb` the social reading of an answer.
std::function<void(const HttpAnswer&)> ResultTo(SocialCallback cb) {
  return [cb = std::move(cb)](const HttpAnswer& a) {
    if (cb) cb(SocialResultOf(a.status, a.body, a.error));
  };
}

// Empty when the key is missing or holds something other than a string. The checks must come
// first: indexing a const json by a missing key is undefined.
std::string Text(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

// Reads an answer in a fixed order: transport error, nesting depth, status, then shape. The first
// that fails sets the error and ends the reading. The raw body is kept in each case.
SocialResult SocialResultOf(int status, const std::string& body, const std::string& transportError) {
  SocialResult r;
  r.rawResult = body;
  if (!transportError.empty()) {
    r.error = transportError;
    return r;
  }
  bool tooDeep = false;
  const json j = ParseAnswerJson<json>(body, &tooDeep);
  if (tooDeep) {
    r.error = "the social service's answer nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
    return r;
  }
  if (status < 200 || status >= 300) {
    // Looks for {"error": {"message": "..."}} and falls back to the status number when there is no
    // such text.
    const bool hasMessage = j.is_object() && j.contains("error") && j["error"].is_object();
    const std::string message = hasMessage ? Text(j["error"], "message") : "";
    r.error = message.empty() ? "the social service answered " + std::to_string(status) : message;
    return r;
  }
  if (!j.is_object()) {
    r.error = "the social service's answer is not a JSON object";
    return r;
  }
  // Strings go in bare and other values as JSON text: {"id": "7", "n": 3} gives "7" and "3", and
  // nested objects stay serialised.
  for (auto it = j.begin(); it != j.end(); ++it)
    r.resultDictionary[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
  return r;
}

// The error stays empty, so a caller has to look at `cancelled` to tell this from a success.
SocialResult CancelledSocialResult() {
  SocialResult r;
  r.cancelled = true;
  r.rawResult = R"({"cancelled":true})";
  r.resultDictionary["cancelled"] = "true";
  return r;
}

// Trailing slashes come off the endpoint because the paths given to Call start with one.
HttpSocialPackage::HttpSocialPackage(HttpSocialOptions options, std::shared_ptr<CallQueue> calls)
    : options_(std::move(options)), calls_(std::move(calls)) {
  while (!options_.endpoint.empty() && options_.endpoint.back() == '/') options_.endpoint.pop_back();
}

HttpSocialPackage::~HttpSocialPackage() = default;

HttpSocialPackage& HttpSocialPackage::InstallInto(Engine& engine, HttpSocialOptions options) {
  // The package posts to this queue and the pump added to the engine works on the same one, hence
  // the shared ownership.
  auto calls = std::make_shared<CallQueue>();
  engine.AddSubsystem<CallQueuePump>(calls);
  auto package = std::make_unique<HttpSocialPackage>(std::move(options), calls);
  // Taken before the move. Only the owning pointer changes hands and the object stays where it is,
  // so the reference remains good while the package is installed.
  HttpSocialPackage& installed = *package;
  SocialPackage::Install(std::move(package));
  return installed;
}

// The request lambda owns copies of the address and options and touches no member of the package.
// The Ref names the package as the owner of the call; handlers that capture a bare `this` rely on
// not being run once it is gone.
void HttpSocialPackage::Call(const std::string& method, const std::string& path, const std::string& jsonBody,
                             const std::string& token, std::function<void(const HttpAnswer&)> done) {
  HttpCallOptions o;
  o.method = method;
  o.bearerToken = token;
  o.jsonBody = jsonBody;
  o.connectTimeoutMs = options_.connectTimeoutMs;
  o.readTimeoutMs = options_.readTimeoutMs;
  PostHttp(
      *calls_, Ref<HttpSocialPackage>(this), [url = options_.endpoint + path, o] { return HttpCall(url, o); },
      std::move(done));
}

// Queues the callback instead of calling it here, so that a refusal reaches the caller later, as a
// real answer would. It is dropped if the package is gone by then.
void HttpSocialPackage::Answer(SocialCallback cb, SocialResult r) {
  Ref<HttpSocialPackage> self(this);
  calls_->Later([self, cb = std::move(cb), r = std::move(r)] {
    if (self && cb) cb(r);
  });
}

// Restores the session kept from an earlier run, after checking it with the service. Calls made
// during the check join its waiters and start no second one; calls after it are simply queued an
// answer.
void HttpSocialPackage::Init(std::function<void()> onInitComplete) {
  Ref<HttpSocialPackage> self(this);
  if (initialized_) {
    calls_->Later([self, onInitComplete] {
      if (self && onInitComplete) onInitComplete();
    });
    return;
  }
  initWaiters_.push_back(std::move(onInitComplete));
  if (initializing_) return;
  initializing_ = true;
  auto finish = [this] {
    // The flags are set and the list is moved out before any waiter runs, so a waiter that calls
    // Init again takes the finished path and does not disturb the loop.
    initialized_ = true;
    initializing_ = false;
    auto waiters = std::move(initWaiters_);
    initWaiters_.clear();
    for (auto& w : waiters)
      if (w) w();
  };
  std::optional<SocialSession> kept = LoadSocialSession(options_.sessionPath);
  if (!kept) {
    calls_->Later([self, finish] {
      if (self) finish();
    });
    return;
  }
  // A sign-in begun during the check raises the counter, and the check's answer then leaves the
  // newer session alone.
  const int generation = sessionGeneration_;
  // A token the service has revoked or forgotten signs the player out; an unreachable service
  // keeps him signed in, as an SDK's cached session does.
  Call("GET", "/token", "", kept->accessToken, [this, kept = *kept, generation, finish](const HttpAnswer& a) {
    if (generation == sessionGeneration_) {
      const json j = ParseAnswerJson<json>(a.body);
      // The token must also belong to the same user: a 200 that names someone else ends in the
      // sign-out branch below.
      if (a.status == 200 && Text(j, "user_id") == kept.userId) {
        session_ = kept;
      } else if (a.status == 0 || a.status >= 500) {
        Log::Warn("social: the service could not check the kept session (", a.error, "); it is kept");
        session_ = kept;
      } else {
        Log::Info("social: the kept session is no longer valid; signed out");
        ClearSocialSession(options_.sessionPath);
      }
    }
    // Runs whatever the check found, since the waiters only want to know that it is over.
    finish();
  });
}

void HttpSocialPackage::LogInWithReadPermissions(SocialCallback cb) {
  if (!dialogs_.askName) return Answer(std::move(cb), Failure("no sign-in dialog"));
  // The dialog may be answered after the package is gone, so its handler holds a Ref and tests it.
  Ref<HttpSocialPackage> self(this);
  dialogs_.askName([self, cb = std::move(cb)](std::optional<std::string> name) {
    if (!self) return;
    if (!name) return self->Answer(cb, CancelledSocialResult());
    self->LogIn(*name, cb);
  });
}

// Signs in by name. A failed attempt leaves the current session as it was, but still overtakes any
// sign-in begun before it.
void HttpSocialPackage::LogIn(const std::string& name, SocialCallback cb) {
  const int generation = ++sessionGeneration_;
  // Invalid UTF-8 in the name is replaced; by default dump would throw on it.
  const std::string body = json{{"name", name}}.dump(-1, ' ', false, json::error_handler_t::replace);
  Call("POST", "/login", body, "", [this, generation, cb = std::move(cb)](const HttpAnswer& a) {
    SocialResult r = SocialResultOf(a.status, a.body, a.error);
    if (!r.error.empty()) {
      // Status 0 means that no answer came, so there is no body to pass on.
      r.rawResult = a.status ? r.rawResult : "";
      if (cb) cb(r);
      return;
    }
    const json j = ParseAnswerJson<json>(a.body);
    SocialSession s{Text(j, "user_id"), Text(j, "access_token"), Text(j, "name")};
    // The user id and token are required; a missing name is accepted and stays empty.
    if (s.userId.empty() || s.accessToken.empty()) {
      if (cb) cb(Failure("the social service's sign-in answer has no session"));
      return;
    }
    // If sign-in 3 is under way and LogOut raises the counter to 4, the answer to 3 lands here.
    // Its fresh token is signed out at the service, as nothing would keep it for later use.
    if (generation != sessionGeneration_) {
      // Signed out or in again meanwhile: this session is not wanted.
      Call("POST", "/logout", "", s.accessToken, nullptr);
      if (cb) cb(Failure("the sign-in was overtaken by a later sign-in or sign-out"));
      return;
    }
    session_ = s;
    std::string error;
    // The session already counts for this run, so a failed save is only logged and the sign-in
    // still succeeds.
    if (!SaveSocialSession(options_.sessionPath, s, error))
      Log::Warn("social: signed in, but the session cannot be kept for the next run: ", error);
    // The token stays out of anything the game may log.
    r.resultDictionary.erase("access_token");
    // The raw text is built anew from chosen fields, because the original body still contains the
    // token.
    json shown = {{"user_id", s.userId}, {"name", s.name}, {"first_name", Text(j, "first_name")}};
    r.rawResult = shown.dump();
    if (cb) cb(r);
  });
}

void HttpSocialPackage::LogOut() {
  // Raised even when nobody is signed in, so that a sign-in still under way is cancelled.
  ++sessionGeneration_;
  if (!IsLoggedIn()) return;
  // Copied before the session is cleared, since the service needs it to end the session. The local
  // sign-out does not wait for that answer.
  const std::string token = session_.accessToken;
  session_ = {};
  ClearSocialSession(options_.sessionPath);
  Call("POST", "/logout", "", token, nullptr);
}

void HttpSocialPackage::API(const std::string& query, GraphMethod method, SocialCallback cb) {
  // Leading slashes are optional: "/me" and "me" both end up as "/graph/me". A query of slashes
  // alone becomes empty and is refused.
  const size_t start = query.find_first_not_of('/');
  const std::string q = start == std::string::npos ? "" : query.substr(start);
  if (!IsGraphQuery(q)) return Answer(std::move(cb), Failure("not a graph query"));
  // Any method other than GET is sent as DELETE.
  Call(method == GraphMethod::GET ? "GET" : "DELETE", "/graph/" + q, "", session_.accessToken,
       ResultTo(std::move(cb)));
}

void HttpSocialPackage::SendAppRequest(const std::string& body, SocialCallback cb) {
  Call("POST", "/apprequests", body, session_.accessToken, ResultTo(std::move(cb)));
}

// Sends a request to the given recipients, or, if there are none, fetches the friend list and lets
// the player pick. maxRecipients goes to the picker and into the body; no list is cut to it here.
void HttpSocialPackage::AppRequest(const std::string& message, const std::vector<std::string>& to,
                                   int maxRecipients, const std::string& data, const std::string& title,
                                   SocialCallback cb) {
  if (!IsLoggedIn()) return Answer(std::move(cb), Failure("nobody is signed in"));
  // Captures by value, because the arguments are references that may be gone by the time the
  // picker answers.
  auto bodyFor = [=](const std::vector<std::string>& ids) {
    return json{{"message", message},
                {"to", ids},
                {"max_recipients", maxRecipients},
                {"data", data},
                {"title", title}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
  };
  if (!to.empty()) return SendAppRequest(bodyFor(to), std::move(cb));
  if (!dialogs_.pickFriends) return Answer(std::move(cb), Failure("no friend picker"));
  Ref<HttpSocialPackage> self(this);
  Friends(
      [self, bodyFor, maxRecipients, cb](const SocialResult& r, const std::vector<SocialFriend>& friends) {
        if (!self) return;
        if (!r.error.empty()) {
          if (cb) cb(r);
          return;
        }
        // Tested again, as the dialogs may have been changed while the friend list was on its way.
        if (!self->dialogs_.pickFriends) {
          if (cb) cb(Failure("no friend picker"));
          return;
        }
        self->dialogs_.pickFriends(friends, maxRecipients,
                                   [self, bodyFor, cb](std::optional<std::vector<std::string>> chosen) {
                                     if (!self) return;
                                     // Confirming with nobody chosen counts as cancelling.
                                     if (!chosen || chosen->empty())
                                       return self->Answer(cb, CancelledSocialResult());
                                     self->SendAppRequest(bodyFor(*chosen), cb);
                                   });
      });
}

void HttpSocialPackage::PostShare(const std::string& body, SocialCallback cb) {
  Call("POST", "/share", body, session_.accessToken, ResultTo(std::move(cb)));
}

// Asks the player before posting if a confirm dialog is set; without one the share goes out
// directly.
void HttpSocialPackage::ShareLink(const std::string& link, const std::string& title,
                                  const std::string& description, const std::string& pictureLink,
                                  SocialCallback cb) {
  if (!IsLoggedIn()) return Answer(std::move(cb), Failure("nobody is signed in"));
  const std::string body =
      json{{"link", link}, {"title", title}, {"description", description}, {"picture", pictureLink}}.dump(
          -1, ' ', false, json::error_handler_t::replace);
  if (!dialogs_.confirmShare) return PostShare(body, std::move(cb));
  Ref<HttpSocialPackage> self(this);
  dialogs_.confirmShare(link, [self, body, cb](bool post) {
    if (!self) return;
    if (!post) return self->Answer(cb, CancelledSocialResult());
    self->PostShare(body, cb);
  });
}

void HttpSocialPackage::GetAppLink(SocialCallback cb) {
  SocialResult r;
  // Having no link is not an error: the result is "{}" with no "url" entry.
  if (appLink_.empty()) {
    r.rawResult = "{}";
  } else {
    r.rawResult = json{{"url", appLink_}}.dump(-1, ' ', false, json::error_handler_t::replace);
    r.resultDictionary["url"] = appLink_;
  }
  Answer(std::move(cb), std::move(r));
}

void HttpSocialPackage::Friends(FriendsCallback cb) {
  if (!IsLoggedIn()) {
    // Wraps the friends callback as a plain social one, so that the refusal can go through Answer
    // with an empty list.
    Answer(
        [cb](const SocialResult& r) {
          if (cb) cb(r, {});
        },
        Failure("nobody is signed in"));
    return;
  }
  Call("GET", "/graph/me/friends", "", session_.accessToken, [cb = std::move(cb)](const HttpAnswer& a) {
    SocialResult r = SocialResultOf(a.status, a.body, a.error);
    std::vector<SocialFriend> friends;
    const json j = ParseAnswerJson<json>(a.body);
    // No error means that the body is a JSON object. A missing "data" array gives an empty list,
    // and entries without an id are skipped, while a missing name is let through as empty.
    if (r.error.empty() && j.contains("data") && j["data"].is_array())
      for (const json& f : j["data"])
        if (!Text(f, "id").empty()) friends.push_back({Text(f, "id"), Text(f, "name")});
    if (cb) cb(r, friends);
  });
}

// Fetches the raw bytes of a picture. It posts directly because Call would put the endpoint in
// front of the address. The split only checks the address; its two parts are not used.
void HttpSocialPackage::FetchPicture(const std::string& url, PictureCallback cb) {
  std::string origin, path;
  if (!SplitHttpAddress(url, origin, path)) {
    Answer(
        [cb](const SocialResult& r) {
          if (cb) cb(r.error, {});
        },
        Failure("not a picture address"));
    return;
  }
  HttpCallOptions o;
  o.maxBytes = kMaxPictureBytes;
  o.connectTimeoutMs = options_.connectTimeoutMs;
  o.readTimeoutMs = options_.readTimeoutMs;
  // No token goes with it: the address may be anyone's.
  PostHttp(
      *calls_, Ref<HttpSocialPackage>(this), [url, o] { return HttpCall(url, o); },
      [cb = std::move(cb)](const HttpAnswer& a) {
        if (!cb) return;
        if (!a.error.empty()) return cb(a.error, {});
        if (a.status != 200) return cb("the picture address answered " + std::to_string(a.status), {});
        // An empty error marks success; the bytes are passed on undecoded.
        cb("", a.body);
      });
}

}  // namespace eng
