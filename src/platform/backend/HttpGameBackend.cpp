/*
 * Sends each save, list or rank call as a signed JSON POST and turns the answer into the
 * callback's arguments. Call hands the work to PostHttp with shared pointers to the Target (keys
 * and addresses, replaced as a whole) and the Wire (connection, clock offset and endpoint in use,
 * which carry over between calls). On the worker, Exchange chooses the endpoint and ExchangeWith
 * signs, sends and learns the server's clock from the Date header. Failures of every kind travel
 * as an Answer with status 0 and an error text, which BackendResponseOf turns into a failed
 * response.
 */
#include "platform/backend/HttpGameBackend.h"

#include <array>
#include <chrono>
#include <cstdlib>

#include <httplib.h>

#include "platform/backend/RequestSigning.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/web/AnswerJson.h"

namespace eng {

namespace {

constexpr int kStaleTimestamp = 203;  // the service's errorcode for a timestamp too far off
constexpr size_t kMaxAnswerBytes = 4 << 20;

bool IsKey(const std::string& k) {
  if (k.size() < 32 || k.size() > 128) return false;
  for (char c : k)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Printable, without spaces: anything else could break out of its header line.
bool IsHeaderSafe(const std::string& v) {
  if (v.empty() || v.size() > 4096) return false;
  for (unsigned char c : v)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

int64_t SystemSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day comes last; January and February therefore
  // belong to the year before. For 1994-11-06, era is 4, yoe 394, doy 250 and doe 144155, which
  // gives day 9075.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31,
  // 61, 92 and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The width must match exactly, so signs, spaces and missing digits are refused. The callers ask
// for at most four digits, which cannot overflow an int.
bool Digits(std::string_view s, size_t n, int& out) {
  if (s.size() != n) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

int MonthOf(std::string_view m) {
  static const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (m == kMonths[i]) return static_cast<int>(i) + 1;
  return 0;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<int64_t> UnixSeconds(int year, int month, int day, std::string_view hms) {
  int h = 0, mi = 0, s = 0;
  if (hms.size() != 8 || hms[2] != ':' || hms[5] != ':' || !Digits(hms.substr(0, 2), 2, h) ||
      !Digits(hms.substr(3, 2), 2, mi) || !Digits(hms.substr(6, 2), 2, s))
    return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kDays; its upper bound comes from MonthOf, which
  // returns at most 12. Second 60 is let through for leap seconds and counts as the first second
  // of the next minute.
  if (month < 1 || day < 1 || day > kDays[month - 1] + (month == 2 && IsLeap(year)) || h > 23 || mi > 59 ||
      s > 60)
    return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + h * 3600 + mi * 60 + s;
}

// Runs of spaces count as one separator, which the padded day of an asctime date needs. The views
// point into s, so its text must outlive them.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Dump(const BackendRecord& j) {
  // A name the player typed may hold broken UTF-8; sending it mended beats failing the save.
  return j.dump(-1, ' ', false, BackendRecord::error_handler_t::replace);
}

}  // namespace

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  // The three date forms are told apart by their word count (6, 4 or 5) and the shape of the first
  // word. The weekday's name is not checked.
  const std::vector<std::string_view> w = Words(text);
  int day = 0, year = 0;
  if (w.size() == 6 && w[0].size() == 4 && w[0][3] == ',' && w[5] == "GMT") {
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    const int month = MonthOf(w[2]);
    if (!month || !Digits(w[1], 2, day) || !Digits(w[3], 4, year)) return std::nullopt;
    return UnixSeconds(year, month, day, w[4]);
  }
  if (w.size() == 4 && w[0].size() > 4 && w[0].back() == ',' && w[3] == "GMT") {
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT (two-digit years within 50 years of now)
    const std::string_view d = w[1];
    if (d.size() != 9 || d[2] != '-' || d[6] != '-') return std::nullopt;
    const int month = MonthOf(d.substr(3, 3));
    if (!month || !Digits(d.substr(0, 2), 2, day) || !Digits(d.substr(7, 2), 2, year)) return std::nullopt;
    // 31556952 is the average Gregorian year in seconds, close enough to tell the current year
    // here. If that is 2030, the year 94 first becomes 2094, which is past 2080 and so drops to
    // 1994, while 35 stays 2035.
    const int thisYear = static_cast<int>(1970 + SystemSeconds() / 31556952);
    year += thisYear / 100 * 100;
    if (year > thisYear + 50) year -= 100;
    return UnixSeconds(year, month, day, w[2]);
  }
  if (w.size() == 5 && w[0].size() == 3) {
    // asctime: Sun Nov  6 08:49:37 1994
    const int month = MonthOf(w[1]);
    if (!month || w[2].empty() || w[2].size() > 2 || !Digits(w[2], w[2].size(), day) ||
        !Digits(w[4], 4, year))
      return std::nullopt;
    return UnixSeconds(year, month, day, w[3]);
  }
  return std::nullopt;
}

// Status 0 stands for no HTTP answer at all. The json output is filled whenever the body is an
// object, also for a failure, and is left alone otherwise.
BackendResponse BackendResponseOf(const HttpGameBackend::Answer& a, BackendRecord* json) {
  BackendResponse r;
  if (a.status == 0) {
    r.message = a.error.empty() ? "no answer from the game backend" : a.error;
    return r;
  }
  bool tooDeep = false;
  BackendRecord j = ParseAnswerJson<BackendRecord>(a.body, &tooDeep);
  if (!j.is_object()) {
    r.errorcode = a.status;
    r.message = "the game backend answered " + std::to_string(a.status) +
                (tooDeep ? " with a body nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels"
                         : std::string(" with a body that is not a JSON object"));
    return r;
  }
  // Success needs both a 2xx status and a boolean true in the body; a 200 that lacks the field
  // counts as a failure.
  const bool ok2xx = a.status >= 200 && a.status < 300;
  const bool saysSuccess = j.contains("success") && j["success"].is_boolean() && j["success"].get<bool>();
  r.success = ok2xx && saysSuccess;
  // A code outside 0 to 1000000 is ignored, which also keeps the cast to int in range. A 500
  // answer with errorcode -5 thus ends up with errorcode 500, taken from the status below.
  if (j.contains("errorcode") && j["errorcode"].is_number_integer()) {
    const auto code = j["errorcode"].get<int64_t>();
    if (code >= 0 && code <= 1000000) r.errorcode = static_cast<int>(code);
  }
  if (j.contains("message") && j["message"].is_string()) r.message = j["message"].get<std::string>();
  if (!r.success) {
    if (r.errorcode == 0) r.errorcode = ok2xx ? 0 : a.status;
    if (r.message.empty())
      r.message = ok2xx ? "the game backend's answer does not say success"
                        : "the game backend answered " + std::to_string(a.status);
  }
  if (json) *json = std::move(j);
  return r;
}

namespace {

// No connection could be made: the request never left this device.
bool Unreachable(const HttpReply& reply) {
  // The failure text is compared with the HTTP library's own wording for these two errors. Other
  // failures, such as a read timeout, can happen after the request was sent and so must not count
  // here.
  return !reply.answered && !reply.tooLong &&
         (reply.failure == httplib::to_string(httplib::Error::Connection) ||
          reply.failure == httplib::to_string(httplib::Error::ConnectionTimeout));
}

// Worker thread: one signed POST to one backend on the kept connection, with the clock correction.
// `unreachable` tells that the backend could not be reached at all.
HttpGameBackend::Answer ExchangeWith(HttpGameBackend::Wire& wire, const HttpGameBackend::Target& t,
                                     const HttpGameBackend::Endpoint& e, const std::string& path,
                                     const std::string& body, const std::string& token, bool& unreachable) {
  using Answer = HttpGameBackend::Answer;
  unreachable = false;
  auto& conn = wire.connection;
  // The connection is kept from call to call and replaced only when the endpoint's origin changes.
  // No lock is taken around it, so two exchanges must not run on one Wire at the same time.
  if (!conn || conn->origin() != e.origin)
    conn = std::make_shared<HttpConnection>(e.origin, wire.connectTimeoutMs, wire.readTimeoutMs, true);
  Answer out;
  if (!conn->valid()) {
    out.error = "the game backend's address " + e.origin + " cannot be used";
    return out;
  }
  HttpRequest request;
  request.method = "POST";
  request.path = e.basePath + path;
  request.jsonBody = body;
  request.maxBytes = kMaxAnswerBytes;
  // At most two sends: the second happens only after a refusal for a stale timestamp. Nonce,
  // timestamp and signature are made anew for each.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string nonce = RandomNonce();
    if (nonce.empty()) {
      out.error = "no random nonce could be drawn to sign the request";
      return out;
    }
    // Read again on each attempt, so the retry picks up the offset learned from the first answer.
    // The signature is made over the same full path and body that are sent; changing either after
    // this point would make them disagree.
    const int64_t offset = wire.offsetSeconds.load();
    const SignedHeaders h =
        SignRequest(t.publicKey, t.privateKey, "POST", request.path, body, SystemSeconds() + offset, nonce);
    request.headers = {{kKeyHeader, h.key},
                       {kTimestampHeader, h.timestamp},
                       {kNonceHeader, h.nonce},
                       {kSignatureHeader, h.signature}};
    // Without a token the header is left out rather than sent empty, as for lists and ranks.
    if (!token.empty()) request.headers.emplace_back(kAccessTokenHeader, token);
    HttpReply reply = conn->Send(request);
    out = Answer{};
    if (reply.tooLong) {
      out.error = "the game backend's answer is too long";
      return out;
    }
    if (!reply.answered) {
      unreachable = Unreachable(reply);
      out.error = "no answer from the game backend at " + e.origin + " (" + reply.failure + ")";
      return out;
    }
    out.status = reply.status;
    out.body = std::move(reply.body);
    // Learn the server's time from every answer; the next request signs with it.
    const std::optional<int64_t> serverNow = ParseHttpDate(reply.date);
    // Without a readable date there is no new offset, so a retry would carry the same wrong time.
    if (!serverNow) return out;
    // Positive when the server is ahead. If this device is 300 s slow and the offset was 0,
    // learned is about 300, and the retry signs with the device's time plus 300.
    const int64_t learned = *serverNow - SystemSeconds();
    if (wire.offsetSeconds.exchange(learned) != learned && std::abs(learned - offset) > 60)
      Log::Info("backend: the server's clock is ", learned,
                " s from this device's; signing with the server's");
    // If the learned offset equals the one just used, signing again would change nothing that
    // matters, so the refusal stands.
    if (attempt > 0 || out.status != 401 || learned == offset) return out;
    const BackendRecord j = ParseAnswerJson<BackendRecord>(out.body);
    const bool stale = j.is_object() && j.contains("errorcode") && j["errorcode"].is_number_integer() &&
                       j["errorcode"].get<int64_t>() == kStaleTimestamp;
    if (!stale) return out;
    // Refused only because this device's clock was off: the same request once more, correctly timed.
  }
  return out;
}

// Worker thread: the request to the backend in use, and to the next ones while none can be reached.
HttpGameBackend::Answer Exchange(HttpGameBackend::Wire& wire, const HttpGameBackend::Target& t,
                                 const std::string& path, const std::string& body, const std::string& token) {
  const size_t count = t.endpoints.size();
  HttpGameBackend::Answer out;
  // Tries each endpoint at most once, starting with the one in use: with three endpoints and 2 in
  // use, the order is 2, 0, 1. When none can be reached, the last error is returned.
  for (size_t tried = 0; tried < count; ++tried) {
    const size_t at = wire.endpoint.load() % count;
    bool unreachable = false;
    out = ExchangeWith(wire, t, t.endpoints[at], path, body, token, unreachable);
    // Any HTTP status, even an error, is an answer from a live server and ends the search.
    if (out.status != 0 || count == 1) return out;
    const size_t next = (at + 1) % count;
    // Stored even when this call gives up below, so later calls begin at the next endpoint.
    wire.endpoint.store(next);
    Log::Warn("backend: ", out.error, "; next: ", t.endpoints[next].origin);
    // Sent but unanswered: it may have been done there, so it is not sent again.
    if (!unreachable) return out;
  }
  return out;
}

}  // namespace

HttpGameBackend::HttpGameBackend(std::shared_ptr<CallQueue> calls)
    : calls_(std::move(calls)), wire_(std::make_shared<Wire>()) {}

HttpGameBackend::~HttpGameBackend() = default;

int64_t HttpGameBackend::ClockOffsetSeconds() const { return wire_->offsetSeconds.load(); }
void HttpGameBackend::SetClockOffsetSeconds(int64_t seconds) { wire_->offsetSeconds.store(seconds); }

HttpGameBackend& HttpGameBackend::InstallInto(Engine& engine, const DeploymentSettings& settings) {
  // The pump in the engine and the backend share this one queue; answers put on it by the backend
  // are delivered through the pump.
  auto calls = std::make_shared<CallQueue>();
  engine.AddSubsystem<CallQueuePump>(calls);
  auto backend = std::make_unique<HttpGameBackend>(calls);
  const std::vector<std::string> endpoints = settings.BackendEndpointList();
  const ServerChoice choice(endpoints.size(), engine.random());
  backend->InitialiseEndpoints(settings.backendPublicKey, settings.backendPrivateKey, endpoints,
                               choice.index());
  // Taken before the move: the object stays where it is when its owner changes, so the reference
  // holds until another backend is installed.
  HttpGameBackend& installed = *backend;
  GameBackend::Install(std::move(backend));
  return installed;
}

void HttpGameBackend::Initialise(const std::string& publicKey, const std::string& privateKey,
                                 const std::string& endpoint) {
  InitialiseEndpoints(publicKey, privateKey,
                      endpoint.empty() ? std::vector<std::string>{} : std::vector<std::string>{endpoint}, 0);
}

void HttpGameBackend::InitialiseEndpoints(const std::string& publicKey, const std::string& privateKey,
                                          const std::vector<std::string>& endpoints, size_t first) {
  // Cleared first and set again only at the very end, so each early return leaves the backend off
  // instead of on its old keys. A request already under way keeps the old Target through its own
  // shared pointer.
  target_.reset();
  if (publicKey.empty() || privateKey.empty() || endpoints.empty()) {
    Log::Warn("backend: no endpoint or keys; the game backend is off");
    return;
  }
  if (!IsKey(publicKey) || !IsKey(privateKey)) {
    Log::Warn("backend: the keys are not 32 to 128 lowercase hex digits; the game backend is off");
    return;
  }
  auto t = std::make_shared<Target>();
  for (const std::string& endpoint : endpoints) {
    Endpoint e;
    std::string rest;
    // One bad address turns the whole backend off, not just that endpoint. A query or fragment is
    // refused because the call's path is appended to what is kept here.
    if (!SplitHttpAddress(endpoint, e.origin, rest) || rest.find_first_of("?#") != std::string::npos) {
      Log::Warn("backend: the endpoint ", endpoint, " is not a web address; the game backend is off");
      return;
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    // With its trailing slashes gone, a base path of "/api/" becomes "/api", and a save goes to
    // "/api/save".
    e.basePath = rest;
    t->endpoints.push_back(std::move(e));
  }
  t->publicKey = publicKey;
  t->privateKey = privateKey;
  // The remainder keeps the start index in range for any value of first; the list is known not to
  // be empty here.
  wire_->endpoint.store(first % endpoints.size());
  target_ = std::move(t);
}

size_t HttpGameBackend::EndpointInUse() const { return wire_->endpoint.load(); }

void HttpGameBackend::Call(const std::string& path, std::string body, std::string accessToken,
                           std::function<void(const Answer&)> done) {
  // self is tested again when the queued function runs, so a callback is dropped once the backend
  // it belongs to is gone.
  Ref<HttpGameBackend> self(this);
  if (!target_) {
    // Even this immediate failure goes through the queue, so the caller never gets its answer from
    // inside its own call.
    calls_->Later([self, done = std::move(done)] {
      if (self && done) done(Answer{0, "", kNotInitialised});
    });
    return;
  }
  // The work captures the Wire and Target but not this object, so it can finish on the worker
  // after the backend has been destroyed.
  PostHttp(
      *calls_, self,
      [wire = wire_, target = target_, path, body = std::move(body), token = std::move(accessToken)] {
        Answer a = Exchange(*wire, *target, path, body, token);
        Log::Debug("backend: POST ", path, " -> ", a.status ? std::to_string(a.status) : a.error);
        return a;
      },
      std::move(done));
}

void HttpGameBackend::Save(const BackendRecord& record, const std::string& accessToken,
                           BackendSaveCallback cb) {
  // Checked before anything is queued for sending, since the token is put into a header as it
  // stands. An empty token passes and is sent as no header.
  if (!accessToken.empty() && !IsHeaderSafe(accessToken)) {
    Ref<HttpGameBackend> self(this);
    calls_->Later([self, cb = std::move(cb)] {
      if (self && cb) cb(BackendResponse{false, 0, "the access token is not a valid header value"});
    });
    return;
  }
  Call("/save", Dump(record), accessToken, [cb = std::move(cb)](const Answer& a) {
    if (cb) cb(BackendResponseOf(a));
  });
}

void HttpGameBackend::List(const BackendOptions& options, BackendListCallback cb) {
  Call("/list", Dump(options), "", [cb = std::move(cb)](const Answer& a) {
    BackendRecord j;
    BackendResponse r = BackendResponseOf(a, &j);
    std::vector<BackendRecord> records;
    long long total = 0;
    // A successful answer without a records array is turned into a failure, so a callback that
    // sees success can rely on the list. On failure it gets an empty list and a total of 0.
    if (r.success) {
      if (!j.contains("records") || !j["records"].is_array()) {
        r = BackendResponse{false, 0, "the game backend's list answer has no records"};
      } else {
        for (auto& rec : j["records"])
          if (rec.is_object()) records.push_back(std::move(rec));
        // Entries that are not objects have been skipped, and the total never falls below what is
        // handed over: for 10 records, a stated total of 250 is used, while 3 or none gives 10.
        total = static_cast<long long>(records.size());
        if (j.contains("total") && j["total"].is_number_integer() && j["total"].get<long long>() >= total)
          total = j["total"].get<long long>();
      }
    }
    if (cb) cb(records, total, r);
  });
}

void HttpGameBackend::Rank(const BackendOptions& options, BackendRankCallback cb) {
  Call("/rank", Dump(options), "", [cb = std::move(cb)](const Answer& a) {
    BackendRecord j;
    BackendResponse r = BackendResponseOf(a, &j);
    // Starts as an empty object rather than null, so the callback can look up fields even after a
    // failure.
    BackendRecord record = BackendRecord::object();
    if (r.success) {
      if (j.contains("record") && j["record"].is_object())
        record = std::move(j["record"]);
      else
        r = BackendResponse{false, 0, "the game backend's rank answer has no record"};
    }
    if (cb) cb(record, r);
  });
}

}  // namespace eng
