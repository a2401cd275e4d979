#include "backend/BackendServer.h"

#include <httplib.h>

#include <ctime>
#include <thread>

#include "backend/ApiError.h"
#include "backend/RecordJson.h"
#include "backend/RedisBoards.h"
#include "backend/RequestParse.h"
#include "common/BufferedHttpServer.h"
#include "platform/engine/Log.h"

namespace backend {

namespace {

using Json = nlohmann::ordered_json;

std::string HttpDate(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

Json Answer(ErrorCode code, const std::string& message) {
  Json j = Json::object();
  j["success"] = code == ErrorCode::Ok;
  j["errorcode"] = static_cast<int>(code);
  j["message"] = message;
  return j;
}

void Send(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // Invalid UTF-8 cannot come from a parsed body, but a stored name is not ours to trust blindly.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, const ApiError& e) { Send(res, e.status, Answer(e.code, e.message)); }

// The first value of a header, as get_header_value gives it, without a copy; empty when absent.
// A scan of the dozen headers that skips other lengths costs less than the map's search, whose
// every step compares the names letter by letter through tolower.
const std::string& HeaderOf(const httplib::Request& req, const char* name) {
  static const std::string kNone;
  for (const auto& [key, value] : req.headers)
    if (svc::buffered_http::SameName(key, name)) return value;
  return kNone;
}

ApiError SignatureError(SignatureVerdict v) {
  switch (v) {
    case SignatureVerdict::Missing:
      return {401, ErrorCode::MissingSignature, "missing or malformed signing headers"};
    case SignatureVerdict::UnknownKey:
      return {401, ErrorCode::UnknownKey, "unknown key"};
    case SignatureVerdict::BadSignature:
      return {401, ErrorCode::BadSignature, "bad signature"};
    case SignatureVerdict::StaleTimestamp:
      return {401, ErrorCode::StaleTimestamp, "timestamp more than 5 minutes from the server's clock"};
    case SignatureVerdict::ReplayedNonce:
      return {401, ErrorCode::ReplayedNonce, "nonce already used"};
    case SignatureVerdict::NoncesUnavailable:
      return {503, ErrorCode::NoncesUnavailable, "the nonce store cannot be asked now; nothing was done"};
    case SignatureVerdict::Ok:
      break;
  }
  return {500, ErrorCode::Internal, "internal error"};
}

// What the HTTP server answers on its own, before any handler: a bad or late request, too many
// connections.
std::string Refusal(int status, const std::string& message) {
  const ErrorCode code = status == 408   ? ErrorCode::RequestTimeout
                         : status == 503 ? ErrorCode::TooManyConnections
                                         : ErrorCode::BadHttp;
  return Answer(code, message).dump();
}

}  // namespace

BackendServer::BackendServer(const BackendConfig& config, Storage& storage, PlayerVerifier& players,
                             const Clock& clock, NonceStore* nonces)
    : config_(config),
      clock_(clock),
      players_(players),
      board_(storage, clock, config.dayOffsetMinutes),
      signatures_(config.keys, clock, 300, nonces),
      http_(std::make_unique<svc::BufferedHttpServer>(config.threads, config.connections, Refusal)) {}

BackendServer::~BackendServer() { Stop(); }

bool BackendServer::Start(std::string& error) {
  svc::BufferedHttpServer& s = *http_;
  s.set_payload_max_length(kMaxBodyBytes);
  // An answer is one write, so Nagle has nothing to hold back but would delay a long one's tail.
  s.set_tcp_nodelay(true);
  s.set_write_timeout(5, 0);
  // A common proxy default; a reconnection costs a client more than any answer.
  s.set_keep_alive_max_count(1000);
  s.Post("/save", [this](const httplib::Request& q, httplib::Response& r) { Handle(Call::Save, q, r); });
  s.Post("/list", [this](const httplib::Request& q, httplib::Response& r) { Handle(Call::List, q, r); });
  s.Post("/rank", [this](const httplib::Request& q, httplib::Response& r) { Handle(Call::Rank, q, r); });
  s.Post("/token-ended", [this](const httplib::Request& q, httplib::Response& r) { TokenEnded(q, r); });
  for (const char* path : {"/save", "/list", "/rank", "/token-ended"})
    s.Get(path, [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Allow", "POST");
      SendError(r, {405, ErrorCode::MethodNotAllowed, "use POST"});
    });
  s.set_error_handler([](const httplib::Request&, httplib::Response& r) {
    if (!r.body.empty()) return;
    if (r.status == 413)
      SendError(r, {413, ErrorCode::BodyTooLarge, "the body is larger than 64 KiB"});
    else if (r.status == 404)
      SendError(r, {404, ErrorCode::NotFound, "no such call"});
    else
      SendError(r, {r.status, ErrorCode::BadJson, "bad request"});
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& r, std::exception_ptr) {
    SendError(r, {500, ErrorCode::Internal, "internal error"});
  });
  // The Date header lets a device with a wrong clock correct its signing time.
  s.set_post_routing_handler([this](const httplib::Request&, httplib::Response& r) {
    r.set_header("Date", HttpDate(clock_.NowMs()));
  });
  // One line per request; headers and bodies carry keys and tokens, so they stay out.
  s.set_logger([](const httplib::Request& q, const httplib::Response& r) {
    if (!eng::Log::Enabled(eng::LogLevel::Info)) return;  // not even put together
    eng::Log::Info(q.remote_addr, " ", q.method, " ", q.path, " ", r.status, " ", q.body.size(), "B in");
  });
  port_ = s.Bind(config_.listen, config_.port);
  if (port_ <= 0) {
    error = "cannot listen on " + config_.listen + ":" + std::to_string(config_.port);
    return false;
  }
  return true;
}

void BackendServer::Run() {
  inRun_ = true;
  if (!stopRequested_) {
    eng::Log::Info("kelvara-backend listening on ", config_.listen, ":", port_);
    http_->listen_after_bind();
  }
  inRun_ = false;
}

void BackendServer::Stop() {
  stopRequested_ = true;
  // httplib ignores a stop that comes before its loop runs, and the loop would then never end.
  while (inRun_ && !http_->is_running()) std::this_thread::yield();
  http_->stop();
}

// Not signed: the social service holds no key of ours, and all this can do is make the next save
// with that token ask the social service again.
void BackendServer::TokenEnded(const httplib::Request& req, httplib::Response& res) {
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object()) return SendError(res, {400, ErrorCode::BadJson, "the body is not a JSON object"});
  if (!body.contains("access_token"))
    return SendError(res, {400, ErrorCode::MissingMember, "\"access_token\" is required"});
  if (!body["access_token"].is_string())
    return SendError(res, {400, ErrorCode::WrongType, "\"access_token\" must be text"});
  players_.Forget(body["access_token"].get<std::string>());
  Send(res, 200, Answer(ErrorCode::Ok, ""));
}

void BackendServer::Handle(Call call, const httplib::Request& req, httplib::Response& res) {
  // The signature covers the raw body and is checked before a byte of it is parsed. A read's nonce
  // may go to a shared nonce store in the same round trip as the read (which changes nothing), and
  // its refusal then replaces the answer; a save's is answered before anything is stored.
  bool deferred = false;
  const SignatureVerdict v = signatures_.Check(
      req.method, req.path, req.body, HeaderOf(req, kKeyHeader), HeaderOf(req, kTimestampHeader),
      HeaderOf(req, kNonceHeader), HeaderOf(req, kSignatureHeader), call == Call::Save ? nullptr : &deferred);
  if (v != SignatureVerdict::Ok) return SendError(res, SignatureError(v));
  if (!deferred) return Serve(call, req, res);
  try {
    Serve(call, req, res);
  } catch (...) {
    signatures_.Settle();  // nothing waits on this thread for the next request
    throw;
  }
  const SignatureVerdict nonce = signatures_.Settle();
  if (nonce != SignatureVerdict::Ok) {
    res.headers.clear();
    SendError(res, SignatureError(nonce));
  }
}

void BackendServer::Serve(Call call, const httplib::Request& req, httplib::Response& res) {
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return SendError(res, {400, ErrorCode::BadJson, "the body is not valid JSON"});

  ApiError e;
  try {
    if (call == Call::Save) {
      std::optional<SaveInput> in = ParseSave(body, config_.tables, e);
      if (!in) return SendError(res, e);
      const std::string token = req.get_header_value(kAccessTokenHeader);
      if (token.empty() || token.size() > 4096)
        return SendError(res, {401, ErrorCode::MissingToken, "a save needs the player's access token"});
      PlayerCheck who = players_.Verify(token);
      if (who.status == PlayerCheck::Status::Unavailable)
        return SendError(
            res, {503, ErrorCode::SocialUnavailable, "the social service cannot check the player now"});
      if (who.status == PlayerCheck::Status::Unknown)
        return SendError(res, {401, ErrorCode::BadToken, "the access token is not valid"});
      if (who.playerid != in->record.playerid)
        return SendError(res, {403, ErrorCode::WrongPlayer, "the access token belongs to another player"});
      board_.Save(in->record, in->pointsDelta);
      return Send(res, 200, Answer(ErrorCode::Ok, ""));
    }
    std::optional<ListQuery> q = ParseOptions(body, config_.tables, call == Call::Rank, e);
    if (!q) return SendError(res, e);
    // Written as text: the records come rendered from the index, and a page is most of the answer.
    std::string out = R"({"success":true,"errorcode":0,"message":"",)";
    out.reserve(256 + 256 * size_t(q->perpage));
    if (call == Call::List) {
      out += "\"records\":";
      const int64_t total = board_.AppendList(*q, out);
      out += ",\"total\":";
      out += std::to_string(total);
    } else {
      out += "\"record\":";
      board_.AppendRank(*q, out);
    }
    out += '}';
    res.status = 200;
    res.body = std::move(out);
    res.set_header("Content-Type", "application/json");
    return;
  } catch (const BoardsBehindError& ex) {
    // The record is in the store; only the shared boards missed it.
    eng::Log::Error("leaderboard failure on ", req.path, ": ", ex.what());
    return SendError(res, {500, ErrorCode::StorageFailure,
                           "the record was saved but the leaderboards could not be updated"});
  } catch (const StorageError& ex) {
    eng::Log::Error("storage failure on ", req.path, ": ", ex.what());
    return SendError(res, {500, ErrorCode::StorageFailure, "storage failure, nothing was saved"});
  }
}

}  // namespace backend
