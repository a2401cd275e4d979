// App requests to chosen users and shared links.
#include <algorithm>

#include "social/RandomIds.h"
#include "social/RouteKit.h"

namespace social {

namespace {

// Must stay within the 20 digits IsId accepts.
constexpr size_t kIdDigits = 16;

// An empty `s` marks the first item, which works because the ids passed in have been through IsId
// and are not empty.
std::string Joined(const std::vector<std::string>& ids) {
  std::string s;
  for (const std::string& id : ids) s += (s.empty() ? "" : ",") + id;
  return s;
}

// The recipients, each once, in the order given; every one a known user other than the sender.
std::vector<std::string> Recipients(Context& ctx, const json& body, const User& from) {
  if (!body.contains("to") || !body["to"].is_array() || body["to"].empty())
    throw BadRequest("\"to\" must be a non-empty list of user ids");
  // The request can lower the configured limit but not raise it.
  int max = ctx.config.maxRecipients;
  if (body.contains("max_recipients")) {
    const json& m = body["max_recipients"];
    // The type test comes first because get() throws on a non-number, and the range is checked as
    // long long so that the later narrowing to int cannot change the value.
    if (!m.is_number_integer() || m.get<long long>() < 1 || m.get<long long>() > ctx.config.maxRecipients)
      throw BadRequest("\"max_recipients\" must be a whole number from 1 to " +
                       std::to_string(ctx.config.maxRecipients));
    max = m.get<int>();
  }
  std::vector<std::string> ids;
  for (const json& v : body["to"]) {
    if (!v.is_string() || !IsId(v.get<std::string>())) throw BadRequest("\"to\" must hold user ids");
    const std::string id = v.get<std::string>();
    // Repeats are dropped before counting, so ["5", "5"] passes with a limit of 1.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  // Counting before the loop below caps the store lookups one request can cause.
  if (static_cast<int>(ids.size()) > max)
    throw BadRequest("at most " + std::to_string(max) + " recipients may be chosen");
  for (const std::string& id : ids) {
    if (id == from.id) throw BadRequest("a request cannot be sent to its sender");
    // CreateRequest reports an unknown or repeated recipient with the same false as a taken id, so
    // both are ruled out here; otherwise the route would retry new ids to no effect.
    if (!ctx.store.FindUser(id)) throw BadRequest("no user " + id);
  }
  return ids;
}

}  // namespace

// The handlers keep a reference to `ctx`, so it must outlive the server. Both routes authenticate
// before they look at the body, and both validate every field before writing.
void AddPublishRoutes(httplib::Server& server, Context& ctx) {
  // {"message", "to": [ids], "max_recipients", "data", "title"} -> {"request", "to": "id,id"}
  server.Post("/apprequests", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
                const User from = Authenticate(ctx, req);
                const json body = BodyObject(req);
                const std::string message = TextMember(body, "message", 1000, true, true);
                // An absent optional member arrives as an empty string, which satisfies the NOT
                // NULL columns.
                const std::string data = TextMember(body, "data", 1000, true, false);
                const std::string title = TextMember(body, "title", 100, false, false);
                const std::vector<std::string> to = Recipients(ctx, body, from);
                // Draws a new id as long as the store says the last one is taken. After eight
                // failures the exception leaves through Guarded as a 500, so a persistent problem
                // cannot loop forever.
                for (int attempt = 0;; ++attempt) {
                  if (attempt == 8) throw std::runtime_error("no free request id");
                  const std::string id = RandomDigits(kIdDigits);
                  if (ctx.store.CreateRequest(id, from.id, to, message, data, title))
                    return Answer(res, {{"request", id}, {"to", Joined(to)}});
                }
              }));

  // {"link", "title", "description", "picture"} -> {"id", "posted": true}
  server.Post("/share", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
                const User user = Authenticate(ctx, req);
                const json body = BodyObject(req);
                const std::string link = TextMember(body, "link", 2048, false, true);
                // TextMember has already bounded the length and refused control characters; this
                // adds the scheme and the printable-ASCII rule.
                if (!IsHttpLink(link)) throw BadRequest("\"link\" must be an http:// or https:// address");
                const std::string title = TextMember(body, "title", 200, false, false);
                const std::string description = TextMember(body, "description", 1000, true, false);
                const std::string picture = TextMember(body, "picture", 2048, false, false);
                // Empty means no picture was given, which is allowed.
                if (!picture.empty() && !IsHttpLink(picture))
                  throw BadRequest("\"picture\" must be an http:// or https:// address");
                for (int attempt = 0;; ++attempt) {
                  if (attempt == 8) throw std::runtime_error("no free post id");
                  const std::string id = RandomDigits(kIdDigits);
                  // The store keeps the bare post id, while the answer prefixes the author: user
                  // 42 and post 1234567890123456 give "42_1234567890123456".
                  if (ctx.store.CreatePost(id, user.id, link, title, description, picture))
                    return Answer(res, {{"id", user.id + "_" + id}, {"posted", true}});
                }
              }));
}

}  // namespace social
