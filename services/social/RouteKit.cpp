/*
 * Shared plumbing for the routes: finding the user behind a token, checking input, and shaping
 * JSON answers. The checks signal a refusal by throwing HttpError, and Guarded, wrapped around a
 * handler, turns that into the response. Handlers can therefore run their checks in sequence and
 * need no error paths of their own.
 */
#include "social/RouteKit.h"

namespace social {

void Answer(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

json ErrorBody(const HttpError& e) { return {{"error", {{"type", e.type}, {"message", e.message}}}}; }

std::string TokenOf(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  // A Bearer header wins over the parameter, even when its token is empty. Another scheme falls
  // through to the parameter.
  if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
  return req.get_param_value("access_token");
}

User Authenticate(Context& ctx, const httplib::Request& req) {
  const std::string token = TokenOf(req);
  if (token.empty()) throw HttpError{401, "invalid_token", "an access token is required"};
  // An overlong token is refused without a lookup and gets the same answer as an unknown one.
  auto user = token.size() <= 128 ? ctx.store.UserOfToken(token) : std::nullopt;
  if (!user) throw HttpError{401, "invalid_token", "the access token is not valid"};
  return *user;
}

bool IsId(const std::string& s) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Walks the text one UTF-8 sequence at a time: the lead byte gives the number of following bytes
// `n` and the first bits of the code point, and each following byte adds six more. For e2 82 ac,
// cp goes 0x2, 0x82, 0x20ac.
bool IsCleanText(const std::string& s, size_t maxBytes, bool multiLine) {
  if (s.size() > maxBytes) return false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      if ((c < 0x20 && !(multiLine && (c == '\n' || c == '\t'))) || c == 0x7f) return false;
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      n = 1, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // cut short
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char cc = s[i + k];
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp >= 0x80 && cp <= 0x9f) return false;  // C1 controls
    i += n + 1;
  }
  return true;
}

bool IsHttpLink(const std::string& s) {
  const bool scheme =
      (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
  if (!scheme || s.size() > 2048) return false;
  // Spaces and non-ASCII bytes are refused, so such characters must arrive percent-encoded.
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

json BodyObject(const httplib::Request& req) {
  // Parsing with exceptions off yields a discarded value on bad JSON, so the client gets a 400 and
  // not the 500 Guarded gives other exceptions.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw BadRequest("the body must be a JSON object");
  return body;
}

std::string TextMember(const json& body, const char* key, size_t maxBytes, bool multiLine, bool required) {
  // A null counts as absent. The contains() test must come first, since operator[] on a const
  // object needs the key to exist.
  if (!body.contains(key) || body[key].is_null()) {
    if (required) throw BadRequest(std::string("\"") + key + "\" is required");
    return {};
  }
  if (!body[key].is_string()) throw BadRequest(std::string("\"") + key + "\" must be a string");
  const std::string s = body[key].get<std::string>();
  if (required && s.empty()) throw BadRequest(std::string("\"") + key + "\" must not be empty");
  if (!IsCleanText(s, maxBytes, multiLine))
    throw BadRequest(std::string("\"") + key + "\" must be text of at most " + std::to_string(maxBytes) +
                     " bytes without control characters");
  return s;
}

// Without a space find() gives npos, and substr then returns the whole name.
std::string FirstName(const std::string& name) { return name.substr(0, name.find(' ')); }

}  // namespace social

#include "platform/engine/Log.h"

namespace social {

// HttpError does not derive from std::exception, so it needs its own catch. For other failures the
// detail goes to the log and the client gets a fixed message.
Handler Guarded(Handler h) {
  return [h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    try {
      h(req, res);
    } catch (const HttpError& e) {
      Answer(res, ErrorBody(e), e.status);
    } catch (const std::exception& e) {
      eng::Log::Error("social: ", req.method, " ", req.path, " failed: ", e.what());
      Answer(res, ErrorBody({500, "server_error", "the service could not complete the request"}), 500);
    }
  };
}

}  // namespace social
