// The graph: the signed-in user, other users and their pictures, friends, and app requests as
// their recipients see them.
#include <ctime>
#include <sstream>

#include "social/Picture.h"
#include "social/RouteKit.h"

namespace social {

namespace {

// getline yields no empty part after a final separator, so one is added by hand: "me/" gives "me"
// and "", two parts, and is not taken for "me". An empty string gives no parts at all.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

// Builds the JSON from a comma-separated field list, with id and name when the list is empty. An
// unknown name fails the whole call, and so does the empty one left by a trailing comma, as in
// "id,".
json Profile(const User& u, const std::string& fields) {
  json out = json::object();
  for (const std::string& f : Split(fields.empty() ? "id,name" : fields, ',')) {
    if (f == "id") {
      out["id"] = u.id;
    } else if (f == "name") {
      out["name"] = u.name;
    } else if (f == "first_name") {
      out["first_name"] = FirstName(u.name);
    } else {
      throw BadRequest("unknown field \"" + f + "\"");
    }
  }
  // The id is present whatever was asked for: "fields=name" returns both.
  if (!out.contains("id")) out["id"] = u.id;
  return out;
}

// A size parameter: absent gives `fallback`.
int Side(const httplib::Request& req, const char* key, int fallback) {
  if (!req.has_param(key)) return fallback;
  const std::string v = req.get_param_value(key);
  // The length test comes before stoi, so at most four characters are converted and the result
  // cannot overflow an int.
  if (!IsId(v) || v.size() > 4 || std::stoi(v) < 1 || std::stoi(v) > kMaxPictureSide)
    throw BadRequest(std::string("\"") + key + "\" must be a whole number from 1 to " +
                     std::to_string(kMaxPictureSide));
  return std::stoi(v);
}

// "type" only sets the default side, and explicit sizes win over it. A width given alone also sets
// the height: type=large&width=80 is 80 by 80, while type=large&height=80 is 200 by 80.
void PictureOf(Context& ctx, const User& u, const httplib::Request& req, httplib::Response& res) {
  int side = 50;
  const std::string type = req.get_param_value("type");
  if (type == "normal")
    side = 100;
  else if (type == "large")
    side = 200;
  else if (!type.empty() && type != "square" && type != "small")
    throw BadRequest("\"type\" must be square, small, normal or large");
  const int width = Side(req, "width", side);
  const int height = Side(req, "height", req.has_param("width") ? width : side);
  // The address points at the /pictures route below and spells out both sizes, so that route needs
  // to know nothing of "type".
  const std::string url = ctx.publicUrl + "/pictures/" + u.id + ".png?width=" + std::to_string(width) +
                          "&height=" + std::to_string(height);
  const std::string redirect = req.get_param_value("redirect");
  if (redirect == "false" || redirect == "0") {
    Answer(res, {{"data", {{"url", url}, {"width", width}, {"height", height}, {"is_silhouette", false}}}});
    return;
  }
  res.set_redirect(url);
}

// Takes seconds since the Unix epoch and writes them in UTC, which is why the offset can be a
// fixed +0000: 0 becomes 1970-01-01T00:00:00+0000. gmtime_r fills a local struct, so concurrent
// requests share no buffer.
std::string IsoTime(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+0000", &tm);
  return buf;
}

// The id joins request and recipient, as in "12_34", so one request sent to several users has a
// different id for each. RequestFor takes the same form apart again.
json RequestJson(Context& ctx, const AppRequest& r) {
  json out = {{"id", r.id + "_" + r.to.id},
              {"from", {{"id", r.from.id}, {"name", r.from.name}}},
              {"to", {{"id", r.to.id}, {"name", r.to.name}}},
              {"message", r.message},
              {"created_time", IsoTime(r.createdTime)},
              {"app_link", ctx.publicUrl + "/applink?request_ids=" + r.id + "&ref=notif"}};
  // A request without data carries none, so nobody mistakes "" for a room code.
  if (!r.data.empty()) out["data"] = r.data;
  if (!r.title.empty()) out["title"] = r.title;
  return out;
}

// "<request>_<recipient>", both ids; only the sender and that recipient may see it.
AppRequest RequestFor(Context& ctx, const std::string& node, const User& viewer) {
  const size_t cut = node.find('_');
  const std::string id = node.substr(0, cut), to = cut == std::string::npos ? "" : node.substr(cut + 1);
  if (!IsId(id) || !IsId(to)) throw BadRequest("a request is addressed as <request id>_<user id>");
  auto r = ctx.store.FindRequest(id, to);
  // A request that exists but belongs to others gets the same answer as a missing one, so the
  // caller cannot tell the two apart.
  if (!r || (viewer.id != r->to.id && viewer.id != r->from.id)) throw NotFound("no such request");
  return *r;
}

// Unlike Side, this accepts 0. A value above hi is refused, not cut down: limit=101 is an error
// where the maximum is 100.
int Paging(const httplib::Request& req, const char* key, int fallback, int hi) {
  if (!req.has_param(key)) return fallback;
  const std::string v = req.get_param_value(key);
  if (!IsId(v) || v.size() > 6 || std::stoi(v) > hi)
    throw BadRequest(std::string("\"") + key + "\" must be a whole number up to " + std::to_string(hi));
  return std::stoi(v);
}

// Chooses the answer by the number of path parts and their text. The "me" forms are tested first,
// since "me" would otherwise reach the user branch and be refused as an id that is not digits.
void GraphGet(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::vector<std::string> path = Split(req.matches[1].str(), '/');
  const std::string fields = req.get_param_value("fields");
  if (path.size() == 1 && path[0] == "me") return Answer(res, Profile(Authenticate(ctx, req), fields));
  if (path.size() == 2 && path[0] == "me" && path[1] == "picture")
    return PictureOf(ctx, Authenticate(ctx, req), req, res);
  if (path.size() == 2 && path[0] == "me" && path[1] == "friends") {
    const User me = Authenticate(ctx, req);
    json data = json::array();
    for (const User& u :
         ctx.store.Users(me.id, Paging(req, "limit", 100, 100), Paging(req, "offset", 0, 1000000)))
      data.push_back({{"id", u.id}, {"name", u.name}});
    return Answer(res, {{"data", data}});
  }
  if (path.size() == 2 && path[0] == "me" && path[1] == "apprequests") {
    const User me = Authenticate(ctx, req);
    json data = json::array();
    for (const AppRequest& r : ctx.store.IncomingRequests(me.id)) data.push_back(RequestJson(ctx, r));
    return Answer(res, {{"data", data}});
  }
  // Has to precede the user branch, which also takes single parts. Authenticate runs before the
  // lookup, so a caller who is not signed in learns nothing about the request.
  if (path.size() == 1 && path[0].find('_') != std::string::npos)
    return Answer(res, RequestJson(ctx, RequestFor(ctx, path[0], Authenticate(ctx, req))));
  // Only "<id>" and "<id>/picture" get in; something like "12/friends" falls through to the 404 at
  // the end.
  if (!path.empty() && path.size() <= 2 && (path.size() == 1 || path[1] == "picture")) {
    if (!IsId(path[0])) throw BadRequest("a user id is a string of digits");
    auto user = ctx.store.FindUser(path[0]);
    if (!user) throw NotFound("no such user");
    // Profiles and pictures are public, as leaderboard rows show other players'.
    if (path.size() == 1) return Answer(res, Profile(*user, fields));
    return PictureOf(ctx, *user, req, res);
  }
  throw NotFound("unknown graph path");
}

void GraphDelete(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string node = req.matches[1].str();
  // Anything with a slash or without an underscore cannot name a request and gets 405, before any
  // sign-in check.
  if (node.find('/') != std::string::npos || node.find('_') == std::string::npos)
    throw HttpError{405, "invalid_request", "only app requests can be deleted"};
  // RequestFor admits both sides, so the sender can withdraw a request as well as the recipient
  // remove it.
  const AppRequest r = RequestFor(ctx, node, Authenticate(ctx, req));
  // The lookup and the deletion are separate store calls, so the result is checked again here in
  // case the request went away in between.
  if (!ctx.store.DeleteRequest(r.id, r.to.id)) throw NotFound("no such request");
  Answer(res, {{"success", true}});
}

}  // namespace

// The handlers keep a reference to ctx, so it must outlive the server's use of them.
void AddGraphRoutes(httplib::Server& server, Context& ctx) {
  server.Get(R"(/graph/(.*))", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
               GraphGet(ctx, req, res);
             }));
  server.Delete(R"(/graph/(.*))", Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
                  GraphDelete(ctx, req, res);
                }));
  // Needs no sign-in, like the profiles above. The pattern admits ids of 1 to 20 digits, and a
  // width given alone makes a square.
  server.Get(R"(/pictures/([0-9]{1,20})\.png)",
             Guarded([&ctx](const httplib::Request& req, httplib::Response& res) {
               if (!ctx.store.FindUser(req.matches[1].str())) throw NotFound("no such user");
               const int width = Side(req, "width", 50), height = Side(req, "height", width);
               res.set_content(PaintProfilePicture(req.matches[1].str(), width, height), "image/png");
             }));
  // Where a recipient's notification points; a phone hands the address to the game.
  server.Get("/applink", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("Open this link with Kelvara to answer the request.\n", "text/plain");
  });
}

}  // namespace social
