// Sign-in, sign-out and the token check the backend asks.
#include "platform/engine/Log.h"
#include "social/RandomIds.h"
#include "social/RouteKit.h"

namespace social {

namespace {

constexpr size_t kMaxNameBytes = 64;

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// One hook told that a token has ended. A hook that cannot be told does not stop the sign-out: the
// token is revoked here all the same, and what the hook keeps of it expires on its own.
void TellTokenEnded(const std::string& hook, const std::string& token) {
  const size_t slash = hook.find('/', hook.find("://") + 3);
  httplib::Client client(hook.substr(0, slash));
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(3, 0);
  const std::string path = slash == std::string::npos ? "/" : hook.substr(slash);
  const httplib::Result r = client.Post(path.c_str(), json{{"access_token", token}}.dump(), "application/json");
  if (!r)
    eng::Log::Warn("social: could not tell ", hook, " of a sign-out: ", httplib::to_string(r.error()));
  else if (r->status != 200)
    eng::Log::Warn("social: ", hook, " answered ", r->status, " to a sign-out");
}

}  // namespace

void AddAccountRoutes(httplib::Server& server, Context& ctx) {
  // The in-game dialog's name signs in: the same name (letter case aside) is the same user.
  server.Post("/login", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
                const json body = BodyObject(req);
                const std::string name = Trimmed(TextMember(body, "name", 1024, false, true));
                if (name.empty()) throw BadRequest("\"name\" must not be empty");
                if (!IsCleanText(name, kMaxNameBytes, false))
                  throw BadRequest("\"name\" must be at most " + std::to_string(kMaxNameBytes) + " bytes");
                const std::string token = RandomHex(32);
                const User user = ctx.store.SignIn(name, token);
                Answer(res, {{"user_id", user.id},
                             {"access_token", token},
                             {"name", user.name},
                             {"first_name", FirstName(user.name)}});
              }));

  server.Post("/logout", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
                Authenticate(ctx, req);
                const std::string token = TokenOf(req);
                ctx.store.RevokeToken(token);
                // Before the answer, so that no call after the sign-out finds the token still kept.
                for (const std::string& hook : ctx.config.tokenEndedHooks) TellTokenEnded(hook, token);
                Answer(res, {{"success", true}});
              }));

  // Whose token is this: {"user_id": ...}, or 401.
  server.Get("/token", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
               const User user = Authenticate(ctx, req);
               Answer(res, {{"user_id", user.id}});
             }));
}

}  // namespace social
