// Sign-in, sign-out and the token check the backend asks.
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
                ctx.store.RevokeToken(TokenOf(req));
                Answer(res, {{"success", true}});
              }));

  // Whose token is this: {"user_id": ...}, or 401.
  server.Get("/token", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
               const User user = Authenticate(ctx, req);
               Answer(res, {{"user_id", user.id}});
             }));
}

}  // namespace social
