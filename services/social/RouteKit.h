#pragma once
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "social/SocialConfig.h"
#include "social/SocialStore.h"

namespace social {

using nlohmann::json;

// What every route handler sees.
struct Context {
  SocialStore& store;
  SocialConfig config;
  std::string publicUrl;  // no trailing slash
};

// A refusal: answered as {"error": {"type": ..., "message": ...}} with this status.
struct HttpError {
  int status;
  std::string type;
  std::string message;
};

inline HttpError BadRequest(std::string message) { return {400, "invalid_request", std::move(message)}; }
inline HttpError NotFound(std::string message) { return {404, "not_found", std::move(message)}; }

void Answer(httplib::Response& res, const json& body, int status = 200);
json ErrorBody(const HttpError& e);

// The bearer token of the request (Authorization header, else the access_token parameter).
std::string TokenOf(const httplib::Request& req);
// The signed-in user of the request; throws 401 without a valid token.
User Authenticate(Context& ctx, const httplib::Request& req);

// Ids are decimal digits, so they can go into paths and links as they are.
bool IsId(const std::string& s);
// Valid UTF-8 of at most maxBytes, with no control characters (newlines allowed if multiLine).
bool IsCleanText(const std::string& s, size_t maxBytes, bool multiLine);
bool IsHttpLink(const std::string& s);

// The request body as a JSON object; throws 400 otherwise.
json BodyObject(const httplib::Request& req);
// An optional string member (empty when absent); throws 400 when mistyped or unclean.
std::string TextMember(const json& body, const char* key, size_t maxBytes, bool multiLine, bool required);

std::string FirstName(const std::string& name);

}  // namespace social

namespace social {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Answers a thrown HttpError as itself and any other failure (storage above all) as 500.
Handler Guarded(Handler h);

void AddAccountRoutes(httplib::Server& server, Context& ctx);
void AddGraphRoutes(httplib::Server& server, Context& ctx);
void AddPublishRoutes(httplib::Server& server, Context& ctx);

}  // namespace social
