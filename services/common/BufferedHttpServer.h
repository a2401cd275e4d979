#pragma once
// httplib's server with its connections served our way; kelvara-backend and kelvara-social both run
// on it. httplib gives a connection a worker from its first byte to its last, so eight clients that
// send a byte every few seconds, or thirty that keep idle connections open, hold every worker. Here:
//
// - The workers all wait on one epoll set of the connections that wait for a request's bytes, each
//   connection armed for one wake-up at a time. The worker woken reads what has come without
//   waiting; with a whole request (headers and body) in memory it serves it there and then (no
//   hand-over to another thread, whose wake-up would cost more than the answer), otherwise it arms
//   the connection again and goes back to waiting: a slow or idle client holds no worker. httplib's
//   own parsing and routing then read that request from memory and never wait for the network.
// - A request has `requestTimeoutSeconds` from its first byte (from the connection's opening, for
//   the first) to its last; a late one is answered 408 and its connection closed. Between requests
//   a kept-alive connection may stay idle for httplib's keep-alive timeout.
// - Open connections are capped in all and per client address; one more is answered 503 and closed.
// - Handlers see header values as they came: httplib percent-decodes them and a "%00" then cuts the
//   value short, so "token%00junk" would pass for the token. A NUL byte in the headers is a 400.
// - A body needs a Content-Length (411 otherwise); one over httplib's payload limit is dropped as it
//   arrives, and httplib answers 413.
// - An answer goes out in one send (httplib writes the headers and the body apart, so a client
//   would wake twice per answer).
//
// The accept loop stays httplib's: the task queue we give it hands each accepted socket over on the
// accepting thread, and its start and shutdown start and stop the workers and the deadlines' timer.
// So the services leave new_task_queue alone and give the worker count here.
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/ConnectionLimits.h"
#include "platform/engine/Log.h"

namespace svc {

namespace buffered_http {

using Clock = std::chrono::steady_clock;

// Request line and headers together; more is refused with 431.
constexpr size_t kMaxHeadBytes = 32 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
// Answers are held until the request is done, up to this much.
constexpr size_t kMaxHeld = 256 * 1024;

// httplib's split of a header line without its CRLF: trailing blanks dropped, the name up to the
// first ':', the value after the blanks that follow it. False for a line httplib drops.
inline bool SplitHeader(std::string_view line, std::string_view& name, std::string_view& value) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  name = line.substr(0, colon);
  value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return !value.empty();
}

// fn(name, value) for each header of a request's head (request line, headers, blank line), skipping
// the lines httplib skips, so that both read the same headers.
template <class Fn>
void ForEachHeader(std::string_view head, Fn fn) {
  size_t at = head.find('\n');
  if (at == std::string_view::npos) return;
  for (++at; at < head.size();) {
    const size_t nl = head.find('\n', at);
    if (nl == std::string_view::npos) return;
    std::string_view line = head.substr(at, nl + 1 - at);
    at = nl + 1;
    if (line.size() < 2 || line[line.size() - 2] != '\r') continue;
    line.remove_suffix(2);
    if (line.empty()) return;
    std::string_view name, value;
    if (SplitHeader(line, name, value)) fn(name, value);
  }
}

inline bool SameName(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

inline bool Wait(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0 && !(p.revents & POLLNVAL);
}

inline std::string NumericAddress(int fd, bool peer, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (rc != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                               NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return {};
  port = std::atoi(serv);
  return host;
}

inline const char* Reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Service Unavailable";
  }
}

}  // namespace buffered_http

class BufferedHttpServer : public httplib::Server {
 public:
  // The body (JSON) of an answer the server gives on its own: 400, 408, 411, 431 or 503.
  using RefusalBody = std::function<std::string(int status, const std::string& message)>;

  BufferedHttpServer(int threads, ConnectionLimits limits, RefusalBody refusal)
      : threads_(static_cast<size_t>(std::max(1, threads))), limits_(limits), refusal_(std::move(refusal)) {
    new_task_queue = [this] { return new Dispatch(*this); };
  }
  ~BufferedHttpServer() override { StopServing(); }

  // bind_to_port, or bind_to_any_port for port 0: the bound port, or -1.
  int Bind(const std::string& host, int port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // httplib listens with a backlog of 5: a burst of new connections would wait out SYN retries.
    if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
    return bound;
  }

 private:
  using Clock = buffered_http::Clock;
  enum class Progress { More, Whole, Refused };

  struct Connection {
    Connection(BufferedHttpServer& s, uint64_t i, int f, std::string a, int p)
        : server(s), id(i), fd(f), addr(std::move(a)), port(p), since(Clock::now()) {}
    ~Connection() {
      ::close(fd);
      server.Release(addr);
    }
    // The request at the front of `in` is done: on to the next.
    void Next() {
      in.erase(0, Frame());
      if (in.empty() && in.capacity() > buffered_http::kReadChunk) std::string().swap(in);
      scanned = lineStart = head = 0;
      length = dropped = 0;
      oversized = wantsContinue = continueSent = false;
      since = Clock::now();
      idle = in.empty();
    }
    size_t Frame() const { return oversized ? head : head + size_t(length); }

    BufferedHttpServer& server;
    const uint64_t id;  // its key in the epoll set and in conns_: a closed fd's number comes back
    const int fd;
    const std::string addr;
    const int port;
    std::string localAddr;  // asked of the socket once
    int localPort = 0;
    std::string in;  // read and not yet served
    // The request at the front of `in`:
    size_t scanned = 0, lineStart = 0;  // how far it was searched for the end of its headers
    size_t head = 0;                    // request line, headers and blank line; 0 until all are in
    uint64_t length = 0;                // its Content-Length
    bool oversized = false;             // over the payload limit: its body is dropped as it comes
    uint64_t dropped = 0;
    bool wantsContinue = false, continueSent = false;
    Clock::time_point since;  // its first byte; the connection's opening, for the first request
    bool idle = false;        // kept alive, and no byte of the next request yet
    size_t served = 0;
    // Under the server's mutex: armed in the epoll set, no worker holds it, and its deadline.
    bool waiting = false;
    Clock::time_point deadline;
  };

  // One request, read from memory; the answer is held and goes out in one send.
  class RequestStream : public httplib::Stream {
   public:
    RequestStream(Connection& c, int writeMs) : c_(c), end_(c.Frame()), writeMs_(writeMs) {}
    bool is_readable() const override { return pos_ < end_; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
      const size_t n = std::min(size, end_ - pos_);
      std::memcpy(ptr, c_.in.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
      // The body was asked for already; httplib would ask a second time.
      if (c_.continueSent && std::string_view(ptr, size).rfind("HTTP/1.1 100 ", 0) == 0) {
        c_.continueSent = false;
        return static_cast<ssize_t>(size);
      }
      out_.append(ptr, size);
      if (out_.size() >= buffered_http::kMaxHeld && !Flush()) return -1;
      return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      ip = c_.addr;
      port = c_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      if (c_.localAddr.empty()) c_.localAddr = buffered_http::NumericAddress(c_.fd, false, c_.localPort);
      ip = c_.localAddr;
      port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

    // Waits (up to the write timeout) only when the socket takes no more.
    bool Flush() {
      for (size_t sent = 0; sent < out_.size();) {
        const ssize_t n = ::send(c_.fd, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          if (!buffered_http::Wait(c_.fd, POLLOUT, writeMs_)) return false;
        } else if (!(n < 0 && errno == EINTR)) {
          return false;
        }
      }
      out_.clear();
      return true;
    }

   private:
    Connection& c_;
    const size_t end_;
    const int writeMs_;
    size_t pos_ = 0;
    std::string out_;
  };

  // httplib's task queue, made in its accept loop and shut down when that ends.
  class Dispatch : public httplib::TaskQueue {
   public:
    explicit Dispatch(BufferedHttpServer& s) : s_(s) { s_.StartServing(); }
    // The job is the accepted socket's process_and_close_socket: its hand-over to the workers.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { s_.StopServing(); }

   private:
    BufferedHttpServer& s_;
  };

  // A newly accepted socket: counted and set waiting for its first request, or refused.
  bool process_and_close_socket(socket_t sock) override {
    int port = 0;
    std::string addr = buffered_http::NumericAddress(sock, true, port);
    const char* refusal = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = perAddress_.find(addr);
      if (open_ >= limits_.maxConnections)
        refusal = "too many connections";
      else if (it != perAddress_.end() && it->second >= limits_.maxConnectionsPerAddress)
        refusal = "too many connections from your address";
      else {
        ++open_;
        ++perAddress_[addr];
      }
    }
    if (refusal) {
      Refuse(sock, addr, 503, refusal);
      ::close(sock);
      return false;
    }
    auto c = std::make_shared<Connection>(*this, ++lastId_, sock, std::move(addr), port);
    return Await(c, false);
  }

  void Release(const std::string& addr) {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_;
    auto it = perAddress_.find(addr);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  }

  void StartServing() {
    stopping_ = false;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Never read: once written, it wakes every worker from then on.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeId;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    for (size_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { WorkLoop(); });
    timer_ = std::thread([this] { TimerLoop(); });
  }

  void StopServing() {
    if (workers_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    timerWake_.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    // Requests already whole are answered; their connections close after.
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    timer_.join();
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> left;
    std::deque<std::shared_ptr<Connection>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      left.swap(conns_);
      ready.swap(ready_);
      deadlines_.clear();
    }
    left.clear();  // closed, and counted off, outside the mutex
    ready.clear();
    ::close(wake_);
    ::close(epoll_);
    wake_ = epoll_ = -1;
  }

  // How far the request at the front of the connection's bytes has come; `status` and `why` say
  // why one is refused.
  Progress Advance(Connection& c, int& status, const char*& why) const {
    if (c.head == 0) {
      for (; c.scanned < c.in.size() && c.head == 0; ++c.scanned) {
        const char ch = c.in[c.scanned];
        if (ch == '\0') {
          status = 400, why = "a header holds a NUL byte";
          return Progress::Refused;
        }
        if (ch != '\n') continue;
        const bool blank = c.scanned == c.lineStart + 1 && c.in[c.lineStart] == '\r';
        c.lineStart = c.scanned + 1;
        if (blank) c.head = c.lineStart;
      }
      if ((c.head ? c.head : c.in.size()) > buffered_http::kMaxHeadBytes) {
        status = 431, why = "the request line and headers are over 32 KiB";
        return Progress::Refused;
      }
      if (c.head == 0) return Progress::More;
      bool chunked = false, sawLength = false, sawExpect = false;
      buffered_http::ForEachHeader(std::string_view(c.in.data(), c.head),
                                   [&](std::string_view name, std::string_view value) {
                                     if (buffered_http::SameName(name, "Transfer-Encoding")) {
                                       chunked = true;
                                     } else if (!sawLength && buffered_http::SameName(name, "Content-Length")) {
                                       sawLength = true;
                                       c.length = std::strtoull(std::string(value).c_str(), nullptr, 10);
                                     } else if (!sawExpect && buffered_http::SameName(name, "Expect")) {
                                       sawExpect = true;
                                       c.wantsContinue = value == "100-continue";
                                     }
                                   });
      if (chunked) {
        status = 411, why = "a body needs a Content-Length";
        return Progress::Refused;
      }
      c.oversized = c.length > payload_max_length_;
    }
    if (c.oversized) {
      const uint64_t drop = std::min<uint64_t>(c.length - c.dropped, c.in.size() - c.head);
      c.in.erase(c.head, size_t(drop));
      c.dropped += drop;
      return c.dropped == c.length ? Progress::Whole : Progress::More;
    }
    return c.in.size() - c.head >= c.length ? Progress::Whole : Progress::More;
  }

  // A request whose headers are in and which waits for "100 Continue" before it sends its body.
  static void AskForBody(Connection& c) {
    if (c.head == 0 || !c.wantsContinue || c.continueSent) return;
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    c.continueSent = ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
  }

  void Refuse(int fd, const std::string& addr, int status, const std::string& why) {
    const std::string body = refusal_ ? refusal_(status, why) : std::string();
    const std::string out = "HTTP/1.1 " + std::to_string(status) + " " + buffered_http::Reason(status) +
                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Once, without waiting: nobody holds up a worker.
    [[maybe_unused]] const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    eng::Log::Info(addr, " refused with ", status, ": ", why);
  }

  Clock::time_point Deadline(const Connection& c) const {
    return c.since + (c.idle ? std::chrono::seconds(keep_alive_timeout_sec_)
                             : std::chrono::seconds(limits_.requestTimeoutSeconds));
  }

  // Every worker waits on the epoll set; the one woken by a connection's bytes reads them, serves
  // the request when it is whole, and sets the connection waiting again. A request that is not
  // whole holds no worker. Whole requests found behind another (pipelined) queue in ready_.
  void WorkLoop() {
    char buf[buffered_http::kReadChunk];
    for (;;) {
      std::shared_ptr<Connection> c;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_.empty()) {
          c = std::move(ready_.front());
          ready_.pop_front();
        } else if (stopping_) {
          return;
        }
      }
      if (c) {
        Serve(c);
        continue;
      }
      epoll_event ev{};
      if (::epoll_wait(epoll_, &ev, 1, -1) != 1 || ev.data.u64 == kWakeId) continue;
      if ((c = Claim(ev.data.u64))) Receive(c, buf);
    }
  }

  // The connection whose bytes woke this worker, now this worker's; none if it expired meanwhile.
  std::shared_ptr<Connection> Claim(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = conns_.find(id);
    if (it == conns_.end() || !it->second->waiting) return nullptr;
    Connection& c = *it->second;
    c.waiting = false;
    deadlines_.erase({c.deadline, c.id});
    return it->second;
  }

  // Back to waiting for bytes until its deadline; false (and it closes with the last owner's
  // reference) when we stop.
  bool Await(const std::shared_ptr<Connection>& c, bool known) {
    std::lock_guard<std::mutex> lock(mutex_);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.u64 = c->id;
    if (stopping_ || ::epoll_ctl(epoll_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->fd, &ev) != 0) {
      conns_.erase(c->id);
      return false;
    }
    if (!known) conns_.emplace(c->id, c);
    c->waiting = true;
    c->deadline = Deadline(*c);
    deadlines_.emplace(c->deadline, c->id);
    if (c->deadline < timerPlan_) timerWake_.notify_one();
    return true;
  }

  // Closed once its last reference (the caller's) goes.
  void Forget(const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> lock(mutex_);
    conns_.erase(c->id);
  }

  // Connections past their deadlines: a late request is answered 408, an idle connection closes.
  void TimerLoop() {
    std::vector<std::shared_ptr<Connection>> late;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      timerPlan_ = deadlines_.empty() ? Clock::time_point::max() : deadlines_.begin()->first;
      if (timerPlan_ == Clock::time_point::max())
        timerWake_.wait(lock);
      else
        timerWake_.wait_until(lock, timerPlan_);
      timerPlan_ = Clock::time_point::min();  // awake: it looks at deadlines_ before it sleeps again
      const Clock::time_point now = Clock::now();
      while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        auto it = conns_.find(deadlines_.begin()->second);
        deadlines_.erase(deadlines_.begin());
        if (it == conns_.end()) continue;
        it->second->waiting = false;
        late.push_back(std::move(it->second));
        conns_.erase(it);
      }
      if (late.empty()) continue;
      lock.unlock();
      for (const auto& c : late) Expire(*c);
      late.clear();
      lock.lock();
    }
  }

  // New bytes on a connection this worker holds.
  void Receive(const std::shared_ptr<Connection>& c, char* buf) {
    const ssize_t n = ::recv(c->fd, buf, buffered_http::kReadChunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Wait(c);
    if (n <= 0) return Forget(c);
    if (c->idle) {
      c->idle = false;
      c->since = Clock::now();
    }
    c->in.append(buf, size_t(n));
    Route(c, false);
  }

  // A connection whose request may be whole: served (at once, or behind the queue of requests
  // already whole), refused, or set waiting for more.
  void Route(const std::shared_ptr<Connection>& c, bool queued) {
    int status = 0;
    const char* why = "";
    switch (Advance(*c, status, why)) {
      case Progress::Whole:
        if (!queued) return Serve(c);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ready_.push_back(c);
        }
        return;
      case Progress::Refused:
        Refuse(c->fd, c->addr, status, why);
        return Forget(c);
      case Progress::More:
        break;
    }
    AskForBody(*c);
    Wait(c);
  }

  // Its request is not whole: it waits for more bytes, unless its time is up.
  void Wait(const std::shared_ptr<Connection>& c) {
    // Checked after the bytes too: a byte every millisecond does not keep a request open.
    if (Clock::now() >= Deadline(*c)) {
      Expire(*c);
      return Forget(c);
    }
    Await(c, true);
  }

  void Expire(const Connection& c) {
    // A connection that sent nothing, or is idle between requests, just closes.
    if (!c.idle && !c.in.empty())
      Refuse(c.fd, c.addr, 408,
             "the request did not arrive within " + std::to_string(limits_.requestTimeoutSeconds) + " s");
  }

  // One whole request, answered by httplib.
  void Serve(const std::shared_ptr<Connection>& c) {
    {
      const int writeMs = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
      RequestStream strm(*c, writeMs);
      const bool last = ++c->served >= keep_alive_max_count_ || stopping_;
      bool closed = false;
      const std::string_view head(c->in.data(), c->head);
      // Without a '%' (or a '+', should httplib read it as a space) in the headers, its decoding
      // left them as they came.
      const bool encoded = head.find_first_of("%+", head.find('\n')) != std::string_view::npos;
      const bool ok = process_request(strm, last, closed, [head, encoded](httplib::Request& req) {
        if (encoded) UseRawHeaders(head, req);
      });
      if (!strm.Flush() || !ok || closed || last || stopping_) return Forget(c);
    }
    c->Next();
    // A pipelined request goes to the back of the queue, so one connection cannot keep a worker.
    Route(c, true);
  }

  // Header values as they came, in place of httplib's percent-decoded ones.
  static void UseRawHeaders(std::string_view head, httplib::Request& req) {
    httplib::Headers raw;
    buffered_http::ForEachHeader(
        head, [&](std::string_view name, std::string_view value) { raw.emplace(name, value); });
    raw.emplace("REMOTE_ADDR", req.remote_addr);
    raw.emplace("REMOTE_PORT", std::to_string(req.remote_port));
    raw.emplace("LOCAL_ADDR", req.local_addr);
    raw.emplace("LOCAL_PORT", std::to_string(req.local_port));
    req.headers = std::move(raw);
  }

  static constexpr uint64_t kWakeId = 0;  // the eventfd's key in the epoll set; connections count from 1

  const size_t threads_;
  const ConnectionLimits limits_;
  const RefusalBody refusal_;
  std::vector<std::thread> workers_;
  std::thread timer_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: we stop
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> lastId_{0};
  std::mutex mutex_;  // everything below
  int open_ = 0;
  std::map<std::string, int> perAddress_;
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> conns_;  // every open one
  std::set<std::pair<Clock::time_point, uint64_t>> deadlines_;        // of those waiting
  std::deque<std::shared_ptr<Connection>> ready_;                     // whole requests, in turn
  std::condition_variable timerWake_;
  Clock::time_point timerPlan_ = Clock::time_point::max();  // when the timer wakes next
};

}  // namespace svc
