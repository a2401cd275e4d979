// kelvara-backend's leaderboards with 1,000,000 players: the start-up and the memory of the service
// beside Redis restarting from its dump of the same records; the top-100 list and one player's rank
// per mode through the service (HTTP, signing, JSON, in-memory index), beside Redis's ZREVRANGE and
// ZREVRANK over the same scores in the same run, straight and through a bare relay (the least any
// service in front of Redis adds); the same through the boards in Redis (the "leaderboard": "redis"
// setting) beside the same two Redis commands and over the relay; then saves per second on SQLite
// and PostgreSQL, 8 clients saving at once, and through 1, 2 and 4 instances of the service on one
// PostgreSQL and one Redis, 32 clients saving at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "backend/BackendServer.h"
#include "backend/IndexedStorage.h"
#include "backend/PostgresStorage.h"
#include "backend/RedisBoards.h"
#include "backend/RedisNonces.h"
#include "backend/SqliteStorage.h"
#include "platform/engine/Log.h"

using namespace backend;
namespace fs = std::filesystem;
using Clk = std::chrono::steady_clock;

namespace {

// --players N runs a smaller board for quick iterations; the figure that counts is at 1,000,000.
int kPlayers = 1000000;
constexpr int kSamples = 1000;
const std::string kPub = "7c19d0e45b2af6830d9e1c47a5b2f608";
const std::string kPriv = "e3a8b6f1092d4c75b8e0f2a9c6d14e37";

struct Percentiles {
  double p50, p99;
};
Percentiles Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Points per player and his today / seven-day totals, the same for both sides.
struct Scores {
  std::vector<int64_t> all, today, week;
};
Scores MakeScores() {
  Scores s;
  std::mt19937_64 rng(42);
  s.all.resize(kPlayers);
  s.today.resize(kPlayers);
  s.week.resize(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    s.all[i] = int64_t(rng() % 5000000);
    s.today[i] = rng() % 3 == 0 ? int64_t(rng() % 2000) + 1 : 0;
    s.week[i] = s.today[i] + (rng() % 2 == 0 ? int64_t(rng() % 10000) + 1 : 0);
  }
  return s;
}

// Writes the board straight into the file in one transaction, as years of saves would have.
void Seed(const std::string& path, const Scores& s, int64_t today) {
  { SqliteStorage schema(path); }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *rec = nullptr, *day = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO records VALUES ('highscores', 'kelvara', ?1, ?2, ?3, "
                     "'{\"coins\":\"5000\",\"levels\":\"3\"}', ?4)",
                     -1, &rec, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO day_totals VALUES ('highscores', 'kelvara', ?1, ?2, ?3, ?4)", -1, &day,
                     nullptr);
  for (int i = 0; i < kPlayers; ++i) {
    const std::string id = "p" + std::to_string(i), name = "Player " + std::to_string(i);
    sqlite3_bind_text(rec, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(rec, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(rec, 3, s.all[i]);
    sqlite3_bind_int64(rec, 4, i);
    sqlite3_step(rec);
    sqlite3_reset(rec);
    auto addDay = [&](int64_t d, int64_t total) {
      sqlite3_bind_text(day, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(day, 2, d);
      sqlite3_bind_int64(day, 3, total);
      sqlite3_bind_int64(day, 4, i);
      sqlite3_step(day);
      sqlite3_reset(day);
    };
    if (s.today[i] > 0) addDay(today, s.today[i]);
    if (s.week[i] > s.today[i]) addDay(today - 3, s.week[i] - s.today[i]);
  }
  sqlite3_finalize(rec);
  sqlite3_finalize(day);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A minimal RESP client: enough for ZADD, ZREVRANGE and ZREVRANK.
class Redis {
 public:
  explicit Redis(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Redis() { close(fd_); }
  bool ok() const { return ok_; }
  void Queue(const std::vector<std::string>& args) {
    out_ += "*" + std::to_string(args.size()) + "\r\n";
    for (const std::string& s : args) out_ += "$" + std::to_string(s.size()) + "\r\n" + s + "\r\n";
    ++pending_;
  }
  // Sends one command and returns the first line of its reply.
  std::string Ask(const std::vector<std::string>& args) {
    Queue(args);
    Send();
    --pending_;
    std::string l = Line();
    if (!l.empty() && l[0] == '$' && l != "$-1") {
      const size_t len = std::stoul(l.substr(1));
      while (in_.size() < len + 2)
        if (!Fill()) return "";
      l = in_.substr(0, len);
      in_.erase(0, len + 2);
    } else if (!l.empty() && l[0] == '*') {
      for (long n = std::stol(l.substr(1)); n > 0; --n) ReadReply();
    }
    return l;
  }
  // Sends what is queued and reads every reply.
  void Flush() {
    Send();
    for (; pending_ > 0; --pending_) ReadReply();
  }

 private:
  void Send() {
    for (size_t sent = 0; sent < out_.size();) {
      ssize_t n = send(fd_, out_.data() + sent, out_.size() - sent, 0);
      if (n <= 0) return;
      sent += size_t(n);
    }
    out_.clear();
  }
  bool Fill() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, size_t(n));
    return true;
  }
  std::string Line() {
    for (;;) {
      size_t at = in_.find("\r\n");
      if (at != std::string::npos) {
        std::string l = in_.substr(0, at);
        in_.erase(0, at + 2);
        return l;
      }
      char buf[65536];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return "";
      in_.append(buf, size_t(n));
    }
  }
  void ReadReply() {
    std::string l = Line();
    if (l.empty()) return;
    if (l[0] == '*') {
      for (long n = std::stol(l.substr(1)); n > 0; --n) ReadReply();
    } else if (l[0] == '$' && l != "$-1") {
      const size_t len = std::stoul(l.substr(1));
      while (in_.size() < len + 2) {
        char buf[65536];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return;
        in_.append(buf, size_t(n));
      }
      in_.erase(0, len + 2);
    }
  }
  int fd_ = -1;
  bool ok_ = false;
  std::string out_, in_;
  int pending_ = 0;
};

// Where the RESP value that starts at `at` ends, npos while it is not all in `s`.
size_t RespEnd(const std::string& s, size_t at) {
  const size_t eol = s.find("\r\n", at);
  if (eol == std::string::npos) return eol;
  const char type = s[at];
  if (type != '*' && type != '$') return eol + 2;  // a simple string, an error or an integer
  const long n = std::atol(s.c_str() + at + 1);
  if (type == '$') {
    const size_t end = n < 0 ? eol + 2 : eol + 2 + size_t(n) + 2;
    return end <= s.size() ? end : std::string::npos;
  }
  size_t end = eol + 2;
  for (long i = 0; i < n && end != std::string::npos; ++i) end = RespEnd(s, end);
  return end;
}

// The least any service in front of Redis does per call: a thread that takes a whole command from
// its client, writes it to Redis on a connection of its own, reads the whole reply and writes it
// back. No parsing beyond where a command and a reply end, no other work. One client at a time.
class BareRelay {
 public:
  explicit BareRelay(int redisPort) : redisPort_(redisPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // After its client has closed.
  ~BareRelay() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }

 private:
  void Run() {
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    const int redis = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(redisPort_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(redis, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(redis, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      std::string command, reply;
      while (Pass(client, redis, command) && Pass(redis, client, reply)) {
      }
    }
    close(redis);
    close(client);
  }
  // Reads from `from` until `buf` holds one whole RESP value, and writes it to `to`.
  static bool Pass(int from, int to, std::string& buf) {
    size_t end;
    while ((end = buf.empty() ? std::string::npos : RespEnd(buf, 0)) == std::string::npos) {
      char chunk[65536];
      const ssize_t n = recv(from, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, size_t(n));
    }
    for (size_t sent = 0; sent < end;) {
      const ssize_t n = send(to, buf.data() + sent, end - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    buf.erase(0, end);
    return true;
  }
  int redisPort_, listen_ = -1, port_ = 0;
  std::thread thread_;
};

// A minimal HTTP/1.1 client over one keep-alive connection, doing the client work the RESP one does:
// write the request in one send, read the reply by its length. httplib's client parses and copies
// far more, and that would count against the service but not against Redis.
class Http {
 public:
  explicit Http(int port) : port_(port) {}
  ~Http() { close(fd_); }
  // Status of the answer, 0 when the connection failed.
  int Post(const std::string& path, const SignedHeaders& h, const std::string& body,
           const std::string& token = "") {
    if (fd_ < 0) Connect();
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    req += std::string(kKeyHeader) + ": " + h.key + "\r\n" + kTimestampHeader + ": " + h.timestamp + "\r\n" +
           kNonceHeader + ": " + h.nonce + "\r\n" + kSignatureHeader + ": " + h.signature + "\r\n";
    if (!token.empty()) req += std::string(kAccessTokenHeader) + ": " + token + "\r\n";
    req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    req += body;
    for (size_t sent = 0; sent < req.size();) {
      ssize_t n = send(fd_, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return Drop();
      sent += size_t(n);
    }
    size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return Drop();
    std::string head = in_.substr(0, end);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = head.find("\r\ncontent-length:");
    const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
    while (in_.size() < end + 4 + length)
      if (!Fill()) return Drop();
    const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    in_.erase(0, end + 4 + length);
    // The server ends a connection after its keep-alive count; the next call opens another.
    if (head.find("\r\nconnection: close") != std::string::npos) Connect();
    return status;
  }

 private:
  int Drop() {
    close(fd_);
    fd_ = -1;
    return 0;
  }
  void Connect() {
    if (fd_ >= 0) close(fd_);
    in_.clear();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      std::fprintf(stderr, "cannot connect\n");
  }
  bool Fill() {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, size_t(n));
    return true;
  }
  int port_, fd_ = -1;
  std::string in_;
};

constexpr int kClients = 8;
// Saves through several instances of the service: the game clients at once, and each instance's
// connections to PostgreSQL, the same for every instance. Not the default of "postgresConnections"
// (8): PostgreSQL alone does about as many saves with 8 connections as it can with any, so one
// instance with 8 would already take all of it and the figure would say nothing about adding
// instances. With 2, four instances together hold the 8 connections PostgreSQL does best with.
constexpr int kScaleClients = 32;
constexpr int kScaleConnections = 2;

struct NoPlayers : PlayerVerifier {
  PlayerCheck Verify(const std::string&) override { return {}; }
};

// "tok-ID" is player ID's access token.
struct TokenNamesThePlayer : PlayerVerifier {
  PlayerCheck Verify(const std::string& token) override { return {PlayerCheck::Status::Ok, token.substr(4)}; }
};

// The service with the boards and nonces in Redis, on a store of its own.
struct RedisInstance {
  RedisInstance(Storage& store, int redisPort, const Clock& clock, int threads)
      : pool(svc::RedisAddress{"127.0.0.1", redisPort}), nonces(pool), boards(store, pool, clock, 0) {
    BackendConfig c;
    c.port = 0;
    c.keys = {{kPub, kPriv}};
    c.threads = threads;  // idle keep-alive connections each hold a worker
    c.leaderboard = "redis";
    c.redis = pool.address().ToString();
    server = std::make_unique<BackendServer>(c, boards, players, clock, &nonces);
    std::string error;
    if (!server->Start(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    thread = std::thread([this] { server->Run(); });
  }
  ~RedisInstance() {
    server->Stop();
    thread.join();
  }
  RedisPool pool;
  RedisNonceStore nonces;
  RedisBoards boards;
  TokenNamesThePlayer players;
  std::unique_ptr<BackendServer> server;
  std::thread thread;
};

// Saves a second through `backends` instances of the service on one PostgreSQL database and one
// Redis, each with `connections` to PostgreSQL, `clients` game clients saving at once (client c on
// instance c % backends), signed and with an access token as the game sends them.
double ServiceSavesPerSecond(const std::string& conninfo, int redisPort, int backends, int connections,
                             int clients, int perClient) {
  SystemClock clock;
  std::vector<std::unique_ptr<PostgresStorage>> stores;
  std::vector<std::unique_ptr<RedisInstance>> instances;
  try {
    for (int b = 0; b < backends; ++b) {
      stores.push_back(std::make_unique<PostgresStorage>(conninfo, connections));
      instances.push_back(std::make_unique<RedisInstance>(*stores.back(), redisPort, clock, clients + 8));
    }
  } catch (const StorageError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return -1;
  }
  std::atomic<int> failed{0};
  const auto t0 = Clk::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Http http(instances[size_t(c % backends)]->server->port());
      for (int i = 0; i < perClient; ++i) {
        const std::string id =
            "b" + std::to_string(backends) + "-" + std::to_string(c) + "-" + std::to_string(i % 500);
        const std::string body = R"({"table":"highscores","source":"kelvara","playerid":")" + id +
                                 R"(","playername":"Saver","points":)" + std::to_string(i) +
                                 R"(,"fields":{"coins":"5000","levels":"2","pointsDelta":5}})";
        const SignedHeaders h = SignRequest(kPub, kPriv, "POST", "/save", body, clock.NowMs() / 1000,
                                            "scale-" + id + "-" + std::to_string(i));
        const int status = http.Post("/save", h, body, "tok-" + id);
        if (status != 200 && failed++ == 0)
          std::fprintf(stderr, "save through the service failed (%d)\n", status);
      }
    });
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clk::now() - t0).count();
  return failed > 0 ? -1 : clients * perClient / seconds;
}

// Saves a second with `clients` threads saving at once, each its own players, as many game
// clients would; `perClient` saves each.
double SavesPerSecond(Storage& s, int clients, int perClient) {
  SystemClock clock;
  Leaderboard board(s, clock);
  std::atomic<int> failed{0};
  const auto t0 = Clk::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      for (int i = 0; i < perClient; ++i) {
        ScoreRecord r;
        r.table = "highscores";
        r.source = "kelvara";
        r.playerid = "saver" + std::to_string(c) + "-" + std::to_string(i % 500);
        r.playername = "Saver";
        r.points = i;
        r.fields = Fields{{"coins", "5000"}, {"levels", "2"}, {"striker", "0"}};
        try {
          board.Save(r, 5);
        } catch (const StorageError& e) {
          if (failed++ == 0) std::fprintf(stderr, "save failed: %s\n", e.what());
        }
      }
    });
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clk::now() - t0).count();
  return failed > 0 ? -1 : clients * perClient / seconds;
}

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

pid_t StartRedis(int port, const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    const std::string p = std::to_string(port);
    execlp("redis-server", "redis-server", "--port", p.c_str(), "--bind", "127.0.0.1", "--save", "",
           "--appendonly", "no", "--dir", dir.c_str(), "--dbfilename", "dump.rdb", "--logfile",
           (dir + "/redis.log").c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// Connects to Redis until it takes connections, then reads until it answers a read (not "loading").
std::unique_ptr<Redis> AwaitRedis(int port, int64_t players) {
  const auto t0 = Clk::now();
  while (Clk::now() - t0 < std::chrono::seconds(120)) {
    auto r = std::make_unique<Redis>(port);
    if (r->ok()) {
      for (;;) {
        const std::string a = r->Ask({"ZCARD", "alltime"});
        if (a == ":" + std::to_string(players)) return r;
        if (a.rfind("-LOADING", 0) != 0 && a != ":0") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

// A throwaway PostgreSQL cluster; initdb refuses root, so as root it runs as "postgres". Saves per
// second of the store alone, 8 clients; then, when `redisPort` is given, through 1, 2 and 4
// instances of the service on it (`scale`).
double PostgresSavesPerSecond(const std::string& dir, int n, int redisPort, std::vector<double>& scale) {
  const std::string bin = "/usr/lib/postgresql/15/bin/";
  std::string as;
  if (geteuid() == 0) {
    passwd* pw = getpwnam("postgres");
    if (!pw || chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) return -1;
    as = "/usr/sbin/runuser -u postgres -- ";
  }
  const int port = FreePort();
  if (std::system(
          (as + bin + "initdb -D " + dir + "/data -A trust -U kelvara --no-locale -E UTF8 >/dev/null 2>&1")
              .c_str()) != 0 ||
      std::system((as + bin + "pg_ctl -D " + dir + "/data -w -l " + dir + "/server.log -o '-p " +
                   std::to_string(port) + " -k " + dir +
                   " -c listen_addresses=127.0.0.1' start >/dev/null 2>&1")
                      .c_str()) != 0)
    return -1;
  double rate = -1;
  const std::string conninfo =
      "host=127.0.0.1 port=" + std::to_string(port) + " user=kelvara dbname=postgres";
  try {
    PostgresStorage pg(conninfo);
    rate = SavesPerSecond(pg, kClients, n);
  } catch (const StorageError& e) {
    std::fprintf(stderr, "postgres: %s\n", e.what());
  }
  // PostgreSQL alone under the scale figure's 32 clients, by connections: what adding instances of
  // kScaleConnections each can give at most.
  std::map<int, double> alone;
  for (int connections : {1, 2, 4, 8}) {
    try {
      PostgresStorage pg(conninfo, connections);
      alone[connections] = SavesPerSecond(pg, kScaleClients, 300);
      std::printf("saves per second, postgres alone, %d clients at once, %d connections: %.0f\n",
                  kScaleClients, connections, alone[connections]);
    } catch (const StorageError& e) {
      std::fprintf(stderr, "postgres: %s\n", e.what());
    }
  }
  if (alone[kScaleConnections] > 0 && alone[4 * kScaleConnections] > 0)
    std::printf(
        "postgres alone with %d connections over 3 x with %d: %.2f (the most the backend_scale ratio can "
        "reach with %d connections per instance)\n",
        4 * kScaleConnections, kScaleConnections,
        alone[4 * kScaleConnections] / (3 * alone[kScaleConnections]), kScaleConnections);
  if (redisPort > 0)
    for (int backends : {1, 2, 4})
      scale.push_back(
          ServiceSavesPerSecond(conninfo, redisPort, backends, kScaleConnections, kScaleClients, 400));
  [[maybe_unused]] int rc =
      std::system((as + bin + "pg_ctl -D " + dir + "/data -m fast -w stop >/dev/null 2>&1").c_str());
  return rate;
}

// The longest script in Redis's log of commands (each one logged while its threshold is 0).
long LongestScriptUs(int port) {
  svc::RedisConnection c(svc::RedisAddress{"127.0.0.1", port});
  const svc::RedisReply log = c.Command({"SLOWLOG", "GET", "-1"});
  long most = 0;
  for (const svc::RedisReply& e : log.elements)
    if (e.elements.size() > 3 && !e.elements[3].elements.empty() &&
        (e.elements[3].elements[0].text == "EVALSHA" || e.elements[3].elements[0].text == "EVAL"))
      most = std::max<long>(most, long(e.elements[2].integer));
  return most;
}

// Redis's own time per call of each command named, from its accounting since the last reset.
void PrintRedisCost(int port, const char* during, std::initializer_list<const char*> names) {
  Redis stats(port);
  const std::string info = stats.Ask({"INFO", "commandstats"});
  for (const std::string name : names) {
    const size_t at = info.find("cmdstat_" + name + ":");
    const size_t per = at == std::string::npos ? at : info.find("usec_per_call=", at);
    if (per != std::string::npos)
      std::printf("redis %s during %s: %.2f us of its one thread per call\n", name.c_str(), during,
                  std::atof(info.c_str() + per + 14));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--players") kPlayers = std::max(1000, std::atoi(argv[i + 1]));
  std::string tmpl = fs::temp_directory_path().string() + "/kelvara-bench-backend-XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  SystemClock clock;
  const int64_t today = clock.NowMs() / Leaderboard::kDayMs;
  const Scores scores = MakeScores();

  auto t0 = Clk::now();
  Seed(dir + "/board.sqlite", scores, today);
  std::printf("seeded %d players in %.1f s\n", kPlayers,
              std::chrono::duration<double>(Clk::now() - t0).count());

  // Start-up and memory: kelvara-backend as it is deployed, from the file, beside Redis restarting
  // from its dump of the same records (a hash of name, fields, points and change time per player)
  // and the same three boards. Both count until they answer a read.
  const std::string binary = fs::read_symlink("/proc/self/exe").parent_path() / "kelvara-backend";
  const int ourPort = FreePort();
  {
    std::ofstream cfg(dir + "/backend.json");
    cfg << R"({"storage": "sqlite", "sqlitePath": ")" << dir << R"(/board.sqlite", "port": )" << ourPort
        << R"(, "keys": [{"public": ")" << kPub << R"(", "private": ")" << kPriv
        << R"("}], "logLevel": "warning"})";
  }
  double ourStart = -1;
  long ourRss = -1;
  {
    t0 = Clk::now();
    pid_t ours = fork();
    if (ours == 0) {
      execl(binary.c_str(), binary.c_str(), "--config", (dir + "/backend.json").c_str(), nullptr);
      _exit(127);
    }
    const std::string body = R"({"table":"highscores","source":"kelvara","playerid":"p1"})";
    while (Clk::now() - t0 < std::chrono::seconds(120) && waitpid(ours, nullptr, WNOHANG) == 0) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(ourPort));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(fd);
      if (up) {
        Http probe(ourPort);
        SignedHeaders h =
            SignRequest(kPub, kPriv, "POST", "/rank", body, clock.NowMs() / 1000, "bench-start-1");
        if (probe.Post("/rank", h, body) == 200) {
          ourStart = std::chrono::duration<double>(Clk::now() - t0).count();
          ourRss = RssKb(ours);
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(ours, SIGTERM);
    waitpid(ours, nullptr, 0);
  }

  const int redisPort = FreePort();
  pid_t redis = StartRedis(redisPort, dir);
  std::unique_ptr<Redis> rds;
  for (int i = 0; i < 200; ++i) {
    rds = std::make_unique<Redis>(redisPort);
    if (rds->ok()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!rds->ok()) {
    std::fprintf(stderr, "redis-server did not start (apt-get install redis-server)\n");
    return 1;
  }
  const char* keys[] = {"alltime", "today", "last7days"};
  const std::vector<int64_t>* boards[] = {&scores.all, &scores.today, &scores.week};
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < kPlayers; ++i) {
      if ((*boards[b])[i] > 0 || b == 0)
        rds->Queue({"ZADD", keys[b], std::to_string((*boards[b])[i]), "p" + std::to_string(i)});
      if (b == 0)
        rds->Queue({"HSET", "rec:p" + std::to_string(i), "playername", "Player " + std::to_string(i),
                    "fields", R"({"coins":"5000","levels":"3"})", "points", std::to_string(scores.all[i]),
                    "changed", std::to_string(i)});
      if (i % 10000 == 9999) rds->Flush();
    }
    rds->Flush();
  }
  rds->Ask({"SAVE"});
  rds.reset();
  kill(redis, SIGKILL);
  waitpid(redis, nullptr, 0);
  t0 = Clk::now();
  redis = StartRedis(redisPort, dir);
  rds = AwaitRedis(redisPort, kPlayers);
  if (!rds) {
    std::fprintf(stderr, "redis-server did not load its dump\n");
    return 1;
  }
  const double redisStart = std::chrono::duration<double>(Clk::now() - t0).count();
  const long redisRss = RssKb(redis);
  if (ourStart < 0) {
    std::printf("start-up and memory: not measured (%s did not answer)\n", binary.c_str());
  } else {
    std::printf("start-up at %d players: %.2f s, redis from its dump %.2f s, ratio %.2f (target at most 2)\n",
                kPlayers, ourStart, redisStart, ourStart / redisStart);
    std::printf("memory at %d players: %.0f MB, redis %.0f MB, ratio %.2f (target at most 1.5)\n", kPlayers,
                ourRss / 1024.0, redisRss / 1024.0, double(ourRss) / double(redisRss));
  }

  // The floor of any service in front of Redis: its commands through a relay that does nothing else.
  BareRelay relay(redisPort);
  Redis relayed(relay.port());

  SqliteStorage sqlite(dir + "/board.sqlite");
  t0 = Clk::now();
  IndexedStorage index(sqlite, today);
  std::printf("index rebuilt from storage in %.1f s\n",
              std::chrono::duration<double>(Clk::now() - t0).count());

  BackendConfig config;
  config.port = 0;
  config.keys = {{kPub, kPriv}};
  config.threads = 64;  // idle keep-alive connections each hold a worker
  NoPlayers players;
  BackendServer server(config, index, players, clock);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  eng::Log::SetMinLevel(eng::LogLevel::Warning);
  std::thread serving([&] { server.Run(); });
  Http client(server.port());
  int nonce = 0, failed = 0;
  // A signed call as the game sends it, in microseconds.
  auto signedPost = [&](Http& to, const std::string& path, const std::string& body) {
    SignedHeaders h = SignRequest(kPub, kPriv, "POST", path, body, clock.NowMs() / 1000,
                                  "bench-nonce-" + std::to_string(++nonce));
    auto t = Clk::now();
    const int status = to.Post(path, h, body);
    const double us = std::chrono::duration<double, std::micro>(Clk::now() - t).count();
    if (status != 200 && ++failed <= 5) std::fprintf(stderr, "%s failed (%d)\n", path.c_str(), status);
    return us;
  };

  std::mt19937 rng(1);
  // kSamples top-100 lists and ranks of random players of one board through `to`, each beside
  // Redis's own command for it, straight and through the bare relay.
  struct ReadTimes {
    Percentiles ourList, ourRank, redisList, redisRank, relayList, relayRank;
  };
  auto timeCommand = [](Redis& on, const std::vector<std::string>& command) {
    const auto t = Clk::now();
    on.Queue(command);
    on.Flush();
    return std::chrono::duration<double, std::micro>(Clk::now() - t).count();
  };
  auto timeReads = [&](Http& to, const std::string& key) {
    std::vector<double> ourList, ourRank, redisList, redisRank, relayList, relayRank;
    const std::string listBody =
        std::string(R"({"table":"highscores","source":"kelvara","mode":")") + key + R"(","perpage":100})";
    for (int i = 0; i < kSamples; ++i) {
      ourList.push_back(signedPost(to, "/list", listBody));
      const std::string id = "p" + std::to_string(rng() % kPlayers);
      ourRank.push_back(signedPost(to, "/rank",
                                   std::string(R"({"table":"highscores","source":"kelvara","mode":")") + key +
                                       R"(","playerid":")" + id + "\"}"));
      redisList.push_back(timeCommand(*rds, {"ZREVRANGE", key, "0", "99", "WITHSCORES"}));
      redisRank.push_back(timeCommand(*rds, {"ZREVRANK", key, id}));
      relayList.push_back(timeCommand(relayed, {"ZREVRANGE", key, "0", "99", "WITHSCORES"}));
      relayRank.push_back(timeCommand(relayed, {"ZREVRANK", key, id}));
    }
    return ReadTimes{Of(ourList), Of(ourRank), Of(redisList), Of(redisRank), Of(relayList), Of(relayRank)};
  };
  auto printRelay = [](const char* key, const ReadTimes& r) {
    std::printf(
        "%-9s bare relay in front of redis: list p50 %.0f us p99 %.0f us, rank p50 %.0f us p99 %.0f us "
        "(p99 over redis's own: list %.2f, rank %.2f)\n",
        key, r.relayList.p50, r.relayList.p99, r.relayRank.p50, r.relayRank.p99,
        r.relayList.p99 / r.redisList.p99, r.relayRank.p99 / r.redisRank.p99);
  };

  bool within = true;
  for (int b = 0; b < 3; ++b) {
    const ReadTimes r = timeReads(client, keys[b]);
    const Percentiles &ol = r.ourList, &orr = r.ourRank, &rl = r.redisList, &rr = r.redisRank;
    std::printf("%-9s list: p50 %.0f us p99 %.0f us, redis p50 %.0f us p99 %.0f us, p99 ratio %.2f\n",
                keys[b], ol.p50, ol.p99, rl.p50, rl.p99, ol.p99 / rl.p99);
    std::printf("%-9s rank: p50 %.0f us p99 %.0f us, redis p50 %.0f us p99 %.0f us, p99 ratio %.2f\n",
                keys[b], orr.p50, orr.p99, rr.p50, rr.p99, orr.p99 / rr.p99);
    printRelay(keys[b], r);
    within = within && ol.p99 <= 3 * rl.p99 && orr.p99 <= 3 * rr.p99;
  }
  if (failed > 0)
    std::printf("target (every p99 within 3 times redis): not measured, %d calls failed\n", failed);
  else
    std::printf("target (every p99 within 3 times redis): %s\n", within ? "met" : "missed");
  server.Stop();
  serving.join();

  // The boards in Redis ("leaderboard": "redis"): loaded from the same file into the same Redis,
  // then the whole request for a top-100 list and for a rank beside Redis's own two commands.
  {
    t0 = Clk::now();
    eng::Log::SetMinLevel(eng::LogLevel::Info);  // the load's own line says where its time went
    std::unique_ptr<RedisInstance> shared = std::make_unique<RedisInstance>(sqlite, redisPort, clock, 64);
    eng::Log::SetMinLevel(eng::LogLevel::Warning);
    std::printf("redis boards loaded from storage in %.1f s\n",
                std::chrono::duration<double>(Clk::now() - t0).count());
    rds->Ask({"CONFIG", "RESETSTAT"});  // Redis's own cost of the reads below, printed after them
    Http redisClient(shared->server->port());
    double worstTop = 0, worstRank = 0, worstTopOverRelay = 0, worstRankOverRelay = 0;
    for (int b = 0; b < 3; ++b) {
      const ReadTimes r = timeReads(redisClient, keys[b]);
      const Percentiles &ol = r.ourList, &orr = r.ourRank, &rl = r.redisList, &rr = r.redisRank;
      std::printf(
          "%-9s redis boards list: p50 %.0f us p99 %.0f us, redis p50 %.0f us p99 %.0f us, p99 ratio %.2f\n",
          keys[b], ol.p50, ol.p99, rl.p50, rl.p99, ol.p99 / rl.p99);
      std::printf(
          "%-9s redis boards rank: p50 %.0f us p99 %.0f us, redis p50 %.0f us p99 %.0f us, p99 ratio %.2f\n",
          keys[b], orr.p50, orr.p99, rr.p50, rr.p99, orr.p99 / rr.p99);
      printRelay(keys[b], r);
      std::printf("%-9s redis boards p99, over a bare relay in front of Redis: list %.2f, rank %.2f\n",
                  keys[b], ol.p99 / r.relayList.p99, orr.p99 / r.relayRank.p99);
      worstTop = std::max(worstTop, ol.p99 / rl.p99);
      worstRank = std::max(worstRank, orr.p99 / rr.p99);
      worstTopOverRelay = std::max(worstTopOverRelay, ol.p99 / r.relayList.p99);
      worstRankOverRelay = std::max(worstRankOverRelay, orr.p99 / r.relayRank.p99);
    }
    std::printf(
        "backend_redis_rank ratio %.2f (the worst mode's p99 of a signed /rank through the service over "
        "redis's ZREVRANK; target at most 1.5)\n",
        worstRank);
    std::printf(
        "backend_redis_top ratio %.2f (the worst mode's p99 of a signed top-100 /list through the service "
        "over redis's ZREVRANGE 0 99 WITHSCORES; target at most 1.5)\n",
        worstTop);
    std::printf(
        "the same worst p99s of the redis boards, over a bare relay in front of Redis (the least any "
        "service in front of it adds): /rank %.2f, top-100 /list %.2f\n",
        worstRankOverRelay, worstTopOverRelay);
    PrintRedisCost(redisPort, "the reads", {"evalsha", "set", "zrevrange", "zrevrank"});

    // The week's roll at the first use of a day: the day before's week (today's, moved back a day)
    // moves on to the day, and the players of the day that left the window are counted out in
    // steps, as every day after a day the board was used. The day's own set is empty then, so
    // today's is put aside; the day that leaves gets a day's worth of players. Timed: the first
    // read of the week (answered by the store while the steps go on), then the steps, taken by
    // saves as the day's saves take them, with Redis's own time for the longest. (The build from
    // the day sets after a day nobody used the board goes the same way: not measured here.)
    const std::string base = RedisBoards::BoardKey("highscores", "kelvara");
    rds->Ask({"RENAME", base + ":w:" + std::to_string(today), base + ":w:" + std::to_string(today - 1)});
    rds->Ask({"RENAME", base + ":d:" + std::to_string(today), base + ":aside"});
    // The seeded day totals are all today's: a seventh of them stands for the day that leaves.
    const long todays = std::atol(rds->Ask({"ZCARD", base + ":aside"}).substr(1).c_str());
    rds->Ask({"ZRANGESTORE", base + ":d:" + std::to_string(today - 7), base + ":aside", "0",
              std::to_string(todays / 7 - 1)});
    const std::string leaving = rds->Ask({"ZCARD", base + ":d:" + std::to_string(today - 7)}).substr(1);
    rds->Ask({"SET", base + ":wl", std::to_string(today - 1)});
    rds->Ask({"CONFIG", "SET", "slowlog-log-slower-than", "0"});
    rds->Ask({"CONFIG", "SET", "slowlog-max-len", "100000"});
    rds->Ask({"SLOWLOG", "RESET"});
    const double firstRead =
        signedPost(redisClient, "/rank",
                   R"({"table":"highscores","source":"kelvara","mode":"last7days","playerid":"p1"})");
    int steps = 1;
    for (; steps < 10000 && rds->Ask({"EXISTS", base + ":wb"}) == ":1"; ++steps) {
      ScoreRecord r{"highscores", "kelvara", "p" + std::to_string(steps), "Player", 1, Fields::object(), 0};
      shared->boards.Save(r, 1, clock.NowMs(), today);
    }
    const long longestUs = LongestScriptUs(redisPort);
    rds->Ask({"CONFIG", "SET", "slowlog-log-slower-than", "10000"});
    std::printf(
        "a day's roll at %d players, %s leaving the week: %d steps, the longest %.1f ms of Redis's thread; "
        "the first read of the week meanwhile (answered by the store) %.0f ms\n",
        kPlayers, leaving.c_str(), steps, longestUs / 1000.0, firstRead / 1000);
  }
  // What the saves through several instances find in Redis: only their own boards; and Redis's
  // own accounting from then on, so that its cost per save below is the saves' alone.
  rds->Ask({"FLUSHALL"});
  rds->Ask({"CONFIG", "RESETSTAT"});

  const double sq = SavesPerSecond(sqlite, kClients, 2500);
  std::printf("saves per second, %d clients at once, sqlite: %.0f\n", kClients, sq);
  // Its own folder under the temporary root: the postgres user cannot enter ours.
  std::string pgTmpl = fs::temp_directory_path().string() + "/kelvara-bench-pg-XXXXXX";
  if (!mkdtemp(pgTmpl.data())) return 1;
  const std::string pgDir = pgTmpl;
  std::vector<double> scale;
  const double pg = PostgresSavesPerSecond(pgDir, 2500, redisPort, scale);
  if (pg > 0)
    std::printf(
        "saves per second, %d clients at once, postgres: %.0f, ratio to sqlite %.2f (target at least 0.5)\n",
        kClients, pg, pg / sq);
  else
    std::printf("saves per second, postgres: not measured (no PostgreSQL 15 server could be started)\n");
  if (scale.size() == 3 && scale[0] > 0 && scale[1] > 0 && scale[2] > 0) {
    std::printf(
        "saves per second through the service on one postgres and one redis, %d clients at once, %d "
        "connections per instance (so that one instance does not take all PostgreSQL gives: 8 is where it "
        "does its most, 4 instances x %d): 1 instance %.0f, 2 instances %.0f, 4 instances %.0f\n",
        kScaleClients, kScaleConnections, kScaleConnections, scale[0], scale[1], scale[2]);
    std::printf("backend_scale ratio %.2f (4 instances' rate / (3 x 1 instance's rate); target at least 1)\n",
                scale[2] / (3 * scale[0]));
  } else {
    std::printf(
        "backend_scale: not measured (a save through the service failed or postgres did not start)\n");
  }
  // What Redis's one thread spent per call during those saves (the save script, the nonce's SET).
  PrintRedisCost(redisPort, "the saves", {"evalsha", "set"});
  kill(redis, SIGTERM);
  waitpid(redis, nullptr, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(pgDir, ec);
  return 0;
}
