// Two parts.
//
// 1. 2,000 clients in 1,000 rooms on one kelvara-rooms process (one server thread), each room
//    carrying the game's traffic: the piece owner's state stream at 10 per second and a remote call
//    every second. Prints the p99 relay latency (sender to receiver, through the server), the
//    server's CPU and memory per room, and "rooms_load ratio <p99 / 5 ms target>".
// 2. How many clients a server holds: rooms of 2 in which both clients send the other a reliable
//    message every 100 ms, with the p99 relay latency under 5 ms (a message not through in time
//    counting as never, and every client in its room). A step: the clients arrive at 4,000 a
//    second, all get into their rooms, 1.5 s of traffic unmeasured, then three windows of 2.5 s;
//    its p99 is the median window's. A step that fails with the relay under 75% of its core is
//    the machine's doing and is run again (3 tries in all). The search doubles from 1,000 until
//    a step fails, then bisects down to 250 clients. Measured for a bare ENet relay on one thread
//    (raw packets forwarded to the other client of the pair: no rooms, no codec) and for
//    kelvara-rooms with 1, 2 and 4 server threads (both clients of a room on the same thread's
//    port, following the server's redirects), each sized for the step's clients, with the same 8
//    bot threads on cores of their own. Prints the machine's load, each step (the windows, the
//    relay's and the bots' CPU), each figure and
//    "rooms_threads ratio <4-thread clients / (3.5 x bare one-thread clients)>".
// `rooms_load game` or `rooms_load capacity` runs one part alone.
//
// The clients are bare wire-level bots on a few threads, each bot an ENet host of its own.
#include <enet/enet.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/wire/Messages.h"
#include "platform/net/wire/Transport.h"

using namespace eng::net;
using Clock = std::chrono::steady_clock;
extern char** environ;

namespace {

constexpr int kRooms = 1000;
constexpr int kClients = 2 * kRooms;
constexpr int kThreads = 8;
constexpr double kWarmupSeconds = 2, kMeasureSeconds = 10;
const Clock::time_point kEpoch = Clock::now();

double Now() { return std::chrono::duration<double>(Clock::now() - kEpoch).count(); }

std::atomic<int> g_inRoom{0};
std::atomic<bool> g_go{false}, g_measure{false}, g_stop{false};

struct Bot {
  int room = 0;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool joined = false;
  int actor = 0;
  double nextStream = 0, nextCall = 0;

  template <class M>
  void Send(const M& m, uint8_t channel = kReliable) {
    auto b = msg::Encode(m);
    uint32_t flags = channel == kReliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    enet_peer_send(peer, channel, enet_packet_create(b.data(), b.size(), flags));
  }
};

void Record(std::vector<double>& lat, const Value::Array& v) {
  if (!g_measure || v.empty()) return;
  if (const double* t = v[0].get<double>()) lat.push_back(Now() - *t);
}

void RunBots(int first, int count, uint16_t port, std::vector<double>& lat) {
  std::vector<Bot> bots(count);
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, "127.0.0.1");
  addr.port = port;
  std::mt19937 rng(first);
  int connected = 0;
  while (!g_stop) {
    // Clients arrive over a moment rather than all in one millisecond: a few per thread per pass.
    for (int n = 0; n < 16 && connected < count; ++n, ++connected) {
      Bot& b = bots[connected];
      b.room = (first + connected) / 2;
      b.host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
      b.peer = enet_host_connect(b.host, &addr, kChannelCount, 0);
      enet_peer_timeout(b.peer, TransportSettings::kTimeoutLimit, TransportSettings::kTimeoutMinimumMs,
                        TransportSettings::kTimeoutMaximumMs);
    }
    double now = Now();
    for (int i = 0; i < connected; ++i) {
      Bot& b = bots[i];
      ENetEvent ev;
      while (enet_host_service(b.host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) b.Send(msg::Hello{"bench"});
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        std::string error;
        auto m = msg::DecodeServer(ev.packet->data, ev.packet->dataLength, error);
        enet_packet_destroy(ev.packet);
        if (!m) continue;
        if (std::holds_alternative<msg::Welcome>(*m)) {
          b.Send(
              msg::CreateRoom{std::string("L").append(std::to_string(b.room)), {2, false, true, 0, 0}, true});
        } else if (auto* j = std::get_if<msg::Joined>(&*m)) {
          b.joined = true;
          b.actor = j->actor;
          b.nextStream = now + std::uniform_real_distribution<double>(0, 0.1)(rng);
          b.nextCall = now + std::uniform_real_distribution<double>(0, 1)(rng);
          ++g_inRoom;
        } else if (auto* s = std::get_if<msg::StreamFrom>(&*m)) {
          Record(lat, s->values);
        } else if (auto* r = std::get_if<msg::RpcFrom>(&*m)) {
          Record(lat, r->args);
        }
      }
      if (g_go && b.joined && b.actor == 1) {  // the piece owner
        if (now >= b.nextStream) {
          b.nextStream += 0.1;
          b.Send(msg::Stream{1, {Value(Now()), Value(int32_t{1}), Value(false)}}, kStreams);
        }
        if (now >= b.nextCall) {
          b.nextCall += 1.0;
          b.Send(msg::Rpc{1, "AnimatePuck", msg::Target::Others, 0, {Value(Now()), Value(eng::Vec3{})}});
        }
      }
      enet_host_flush(b.host);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int i = 0; i < connected; ++i) {
    enet_peer_disconnect_now(bots[i].peer, 0);
    enet_host_destroy(bots[i].host);
  }
}

// A UDP port on loopback, 0 when it is taken.
uint16_t BindUdp(uint16_t port) {
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = port;
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  ENetAddress bound{};
  bool ok = enet_socket_bind(s, &a) == 0 && enet_socket_get_address(s, &bound) == 0;
  enet_socket_destroy(s);
  return ok ? bound.port : 0;
}

uint16_t FreeUdpPort() { return BindUdp(0); }

// The first of `count` consecutive free UDP ports (they were free a moment ago).
uint16_t FreeUdpPorts(int count) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint16_t first = FreeUdpPort();
    if (first == 0 || first + count - 1 > 65535) continue;
    bool all = true;
    for (int i = 1; i < count && all; ++i) all = BindUdp(static_cast<uint16_t>(first + i)) != 0;
    if (all) return first;
  }
  return 0;
}

// utime + stime in seconds, and resident memory in bytes, of a process.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  std::istringstream in(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long ut = 0, st = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) ut = std::stoull(field);
    if (i == 15) st = std::stoull(field);
  }
  return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double RssBytes(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      double kb;
      f >> kb;
      return kb * 1024;
    }
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

void StopProcess(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// ---- the capacity search: rooms of 2, both clients sending the other every 100 ms ----

constexpr double kPairSendInterval = 0.1;
constexpr double kTargetP99 = 0.005;
// A step: the clients arrive at a steady rate and every one of them gets into its room, the
// traffic runs a while unmeasured, then it is measured over a few windows. The step's figure is
// the median window's p99, so a moment's stall of the machine (another process busy on every
// core) spoils one window, not the figure.
constexpr double kConnectsPerSecond = 4000;
constexpr double kStepWarmupSeconds = 1.5, kWindowSeconds = 2.5;
constexpr int kWindows = 3;
// The bots: the same threads for every relay measured, on cores of their own (away from the
// relay's), so the anchor and kelvara-rooms are driven alike.
constexpr int kBotThreads = 8;
// A server thread takes 4,000 clients; the search stops short of that, since a client sent on
// to another thread holds its first slot a moment, and both clients of a room may be sent on.
constexpr int kRoomsThreadCap = 3800;
// The search: doubling from the first step until one fails, then halving the gap to this.
constexpr int kFirstStep = 1000, kResolution = 250;
// Both relays get the receive and send buffers the system allows (up to this), so a burst
// of datagrams waits in the socket rather than being lost and resent.
constexpr int kSocketBufferBytes = 4 << 20;

enum class Relay { Bare, Rooms };

struct StepResult {
  int clients = 0, joined = 0;
  size_t sent = 0, received = 0;  // over all the windows
  double p99[kWindows] = {};      // a message not through 200 ms after the last window: never
  double p99Median = 1e300;
  double serverCpu = 0, botCpu = 0;  // over the windows, in cores: the relay's (each thread), the bots'
  bool Held() const { return joined == clients && received > 0 && p99Median < kTargetP99; }
};

// Cores for the relay and for the bots, apart; none pinned on a machine too small for both.
struct Cores {
  bool pinned = false;
  cpu_set_t relay, bots;
};

Cores PlanCores(int relayThreads) {
  Cores c;
  CPU_ZERO(&c.relay);
  CPU_ZERO(&c.bots);
  const int n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const int relay = relayThreads + 1;  // a spare for the process's other threads
  if (n < relay + kBotThreads + 1) return c;
  for (int i = 0; i < relay; ++i) CPU_SET(i, &c.relay);
  for (int i = relay; i < relay + kBotThreads; ++i) CPU_SET(i, &c.bots);
  c.pinned = true;
  return c;
}

void PinThisThread(const Cores& cores, const cpu_set_t& set) {
  if (cores.pinned) pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// kelvara-rooms on `threads` server threads, ports port..port+threads-1, sized for `clients` as
// the bare relay is, on the relay's cores; -1 when it cannot start.
pid_t StartRooms(uint16_t port, int threads, int clients, const std::string& cfg, const Cores& cores) {
  const int maxClients = std::min(4000 * threads, clients + clients / 4 + 64 * threads);
  // Every bot comes from 127.0.0.1: the per-address cap is lifted to a thread's whole share.
  std::ofstream(cfg) << R"({"logLevel": "warning", "maxClientsPerAddress": 4000, "threads": )" << threads
                     << R"(, "maxClients": )" << maxClients << "}";
  std::string portArg = std::to_string(port), threadsArg = std::to_string(threads);
  const char* argv[] = {KELVARA_ROOMS_BINARY, "--config",  cfg.c_str(),        "--port",
                        portArg.c_str(),      "--threads", threadsArg.c_str(), nullptr};
  // The child and its threads inherit the spawning thread's cores.
  cpu_set_t mine;
  pthread_getaffinity_np(pthread_self(), sizeof mine, &mine);
  PinThisThread(cores, cores.relay);
  pid_t server;
  const int spawned =
      posix_spawn(&server, KELVARA_ROOMS_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ);
  pthread_setaffinity_np(pthread_self(), sizeof mine, &mine);
  if (spawned != 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  if (waitpid(server, &status, WNOHANG) == server) return -1;  // refused its settings
  return server;
}

// One step's shared state.
struct Step {
  Relay relay;
  int threads;  // the server's, for the ports
  uint16_t port;
  const Cores* cores;
  double start = 0;  // when the clients began to arrive
  std::atomic<int> joined{0};
  std::atomic<bool> go{false}, stop{false};
  // Messages sent in [measureFrom, measureTo) are measured.
  std::atomic<double> measureFrom{1e300}, measureTo{1e300};
  bool Measured(double sentAt) const { return sentAt >= measureFrom && sentAt < measureTo; }
  std::atomic<double> botCpu{0};  // the bot threads' CPU seconds while measured
};

// What one bot thread saw of the measured messages.
struct Samples {
  std::vector<double> sent;                        // when each was sent
  std::vector<std::pair<double, double>> arrived;  // when sent, how long it took
};

struct PairBot {
  int index = 0;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool joined = false;
  double nextSend = 0;
};

void SendReliable(ENetPeer* peer, const void* data, size_t size) {
  enet_peer_send(peer, kReliable, enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE));
}

template <class M>
void SendMessage(ENetPeer* peer, const M& m) {
  auto b = msg::Encode(m);
  SendReliable(peer, b.data(), b.size());
}

// One bot thread: waits on its bots' sockets, so a message is read as soon as it lands, and
// services every bot now and then for ENet's own timers (handshakes, resends, pings).
void RunPairBots(Step& step, int first, int count, Samples& out) {
  PinThisThread(*step.cores, step.cores->bots);
  std::vector<PairBot> bots(count);
  const int epfd = epoll_create1(0);
  std::mt19937 rng(static_cast<uint32_t>(first + 1));
  auto open = [&](int i, const char* host, uint16_t port) {
    PairBot& b = bots[i];
    ENetAddress addr{};
    if (enet_address_set_host(&addr, host) != 0) return;
    addr.port = port;
    b.host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    if (!b.host) return;
    b.peer = enet_host_connect(b.host, &addr, kChannelCount, 0);
    enet_peer_timeout(b.peer, TransportSettings::kTimeoutLimit, TransportSettings::kTimeoutMinimumMs,
                      TransportSettings::kTimeoutMaximumMs);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(epfd, EPOLL_CTL_ADD, b.host->socket, &ev);
  };
  // Both clients of a room start on the same thread's port.
  auto connect = [&](int i) {
    bots[i].index = first + i;
    open(i, "127.0.0.1", static_cast<uint16_t>(step.port + bots[i].index / 2 % step.threads));
  };
  // Sent elsewhere by the server (the room, or room for a new one, is on another thread): both
  // clients of the room are sent to the same one.
  auto redirect = [&](PairBot& b, const msg::Redirect& to) {
    enet_peer_disconnect_now(b.peer, 0);
    enet_host_destroy(b.host);  // closing its socket takes it out of the epoll set
    b.host = nullptr;
    b.peer = nullptr;
    open(static_cast<int>(&b - bots.data()), to.host.c_str(), to.port);
  };
  int connected = 0;
  auto onJoined = [&](PairBot& b, double now) {
    b.joined = true;
    b.nextSend = now + std::uniform_real_distribution<double>(0, kPairSendInterval)(rng);
    ++step.joined;
  };
  auto arrived = [&](double sentAt, double now) {
    if (step.Measured(sentAt)) out.arrived.emplace_back(sentAt, now - sentAt);
  };
  auto service = [&](PairBot& b) {
    ENetEvent ev;
    while (b.host && enet_host_service(b.host, &ev, 0) > 0) {
      const double now = Now();
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        if (step.relay == Relay::Bare) {
          const int32_t pair = b.index / 2;
          SendReliable(b.peer, &pair, sizeof pair);  // the relay pairs peers by this
          onJoined(b, now);
        } else {
          SendMessage(b.peer, msg::Hello{"bench"});
        }
      }
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      if (step.relay == Relay::Bare) {
        double t;
        if (ev.packet->dataLength == sizeof t) {
          std::memcpy(&t, ev.packet->data, sizeof t);
          arrived(t, now);
        }
        enet_packet_destroy(ev.packet);
        continue;
      }
      std::string error;
      auto m = msg::DecodeServer(ev.packet->data, ev.packet->dataLength, error);
      enet_packet_destroy(ev.packet);
      if (!m) continue;
      if (std::holds_alternative<msg::Welcome>(*m)) {
        SendMessage(b.peer, msg::CreateRoom{"P" + std::to_string(b.index / 2), {2, false, true, 0, 0}, true});
      } else if (std::holds_alternative<msg::Joined>(*m)) {
        onJoined(b, now);
      } else if (auto* to = std::get_if<msg::Redirect>(&*m)) {
        redirect(b, *to);
        return;
      } else if (auto* r = std::get_if<msg::RpcFrom>(&*m)) {
        if (!r->args.empty())
          if (const double* t = r->args[0].get<double>()) arrived(*t, now);
      }
    }
    enet_host_flush(b.host);
  };
  std::vector<epoll_event> ready(256);
  double nextSweep = 0, cpuFrom = -1;
  int sweepAt = 0;
  const double perThreadRate = kConnectsPerSecond / kBotThreads;
  while (!step.stop) {
    double now = Now();
    // The clients arrive at a steady rate, not all in one millisecond.
    const int due = std::min<int>(count, static_cast<int>((now - step.start) * perThreadRate) + 1);
    while (connected < due) connect(connected++);
    // A tenth of the bots every 5 ms: each is serviced every 50 ms beside what it hears, and a
    // pass stays short, so what lands meanwhile is read without delay.
    if (now >= nextSweep && connected > 0) {
      nextSweep = now + 0.005;
      for (int n = 0; n < (connected + 9) / 10; ++n, sweepAt = (sweepAt + 1) % connected)
        if (bots[sweepAt].host) service(bots[sweepAt]);
    }
    if (step.go) {
      for (PairBot& b : bots) {
        if (!b.joined || !b.peer || now < b.nextSend) continue;
        // Every 100 ms on its own phase; a bot that joined long before the traffic began (or a
        // thread that fell behind) sends once, not a burst of what it missed.
        if (const double behind = now - b.nextSend; behind > kPairSendInterval)
          b.nextSend += std::floor(behind / kPairSendInterval) * kPairSendInterval;
        b.nextSend += kPairSendInterval;
        const double t = Now();
        if (step.relay == Relay::Bare)
          SendReliable(b.peer, &t, sizeof t);
        else
          SendMessage(b.peer, msg::Rpc{1, "P", msg::Target::Others, 0, {Value(t)}});
        enet_host_flush(b.host);
        if (step.Measured(t)) out.sent.push_back(t);
      }
    }
    if (cpuFrom < 0 && now >= step.measureFrom) cpuFrom = ThreadCpuSeconds();
    const int n = epoll_wait(epfd, ready.data(), static_cast<int>(ready.size()), 1);
    for (int i = 0; i < n; ++i) service(bots[ready[i].data.u32]);
    if (cpuFrom >= 0 && Now() >= step.measureTo) {
      step.botCpu.fetch_add(ThreadCpuSeconds() - cpuFrom);
      cpuFrom = -2;  // counted
    }
  }
  for (PairBot& b : bots) {
    if (!b.host) continue;
    if (b.peer) enet_peer_disconnect_now(b.peer, 0);
    enet_host_destroy(b.host);
  }
  close(epfd);
}

// The anchor: a relay on raw ENet, one host on one thread. Each client's first packet names its
// pair; every later one goes as it is to the other of the pair. A service call reads up to 256
// datagrams and walks every peer twice (acknowledgements, resends, what is queued), the flush
// once more: more calls a second only add walks, so this is as lean as raw ENet gets.
class BareRelay {
 public:
  BareRelay(size_t peers, const Cores& cores) : cores_(cores) {
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = 0;
    host_ = enet_host_create(&addr, peers, kChannelCount, 0, 0);
    if (!host_) return;
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
    thread_ = std::thread([this] { Run(); });
  }
  ~BareRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (host_) enet_host_destroy(host_);
  }
  uint16_t port() const { return port_; }
  double cpuSeconds() const { return cpu_.load(); }

 private:
  void Run() {
    PinThisThread(cores_, cores_.relay);
    std::vector<ENetPeer*> waiting;  // by pair: the first of the two to arrive
    while (!stop_) {
      ENetEvent ev;
      int r = enet_host_service(host_, &ev, 1);
      while (r > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          auto* other = static_cast<ENetPeer*>(ev.peer->data);
          int32_t pair = -1;
          if (other) {
            enet_peer_send(other, ev.channelID, ev.packet);  // the packet goes on as it came
          } else if (ev.packet->dataLength == sizeof pair) {
            std::memcpy(&pair, ev.packet->data, sizeof pair);
            if (pair >= 0 && pair < (1 << 20)) {
              if (waiting.size() <= static_cast<size_t>(pair)) waiting.resize(pair + 1, nullptr);
              if (ENetPeer* first = waiting[pair]) {
                first->data = ev.peer;
                ev.peer->data = first;
                waiting[pair] = nullptr;
              } else {
                waiting[pair] = ev.peer;
              }
            }
            enet_packet_destroy(ev.packet);
          } else {
            enet_packet_destroy(ev.packet);
          }
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (auto* other = static_cast<ENetPeer*>(ev.peer->data)) other->data = nullptr;
          ev.peer->data = nullptr;
        }
        r = enet_host_check_events(host_, &ev);
      }
      enet_host_flush(host_);
      cpu_.store(ThreadCpuSeconds());
    }
  }

  Cores cores_;
  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0};
  std::thread thread_;
};

StepResult RunStep(Relay relay, int threads, int clients) {
  StepResult out;
  out.clients = clients;
  const Cores cores = PlanCores(relay == Relay::Bare ? 1 : threads);
  std::unique_ptr<BareRelay> bare;
  pid_t server = -1;
  std::string cfg = "/tmp/rooms_load_" + std::to_string(getpid()) + "_step.json";
  Step step;
  step.relay = relay;
  step.threads = threads;
  step.cores = &cores;
  if (relay == Relay::Bare) {
    bare = std::make_unique<BareRelay>(
        static_cast<size_t>(std::min(clients + 32, static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID))), cores);
    step.port = bare->port();
    if (step.port == 0) return out;
  } else {
    step.port = FreeUdpPorts(threads);
    server = StartRooms(step.port, threads, clients, cfg, cores);
    if (server < 0) {
      std::fprintf(stderr, "rooms_load: kelvara-rooms --threads %d did not start\n", threads);
      return out;
    }
  }
  std::vector<Samples> samples(kBotThreads);
  std::vector<std::thread> bots;
  step.start = Now();
  // Whole rooms per thread, so both clients of a pair are on one thread's list.
  const int rooms = clients / 2;
  for (int t = 0; t < kBotThreads; ++t) {
    const int from = rooms * t / kBotThreads, to = rooms * (t + 1) / kBotThreads;
    bots.emplace_back(RunPairBots, std::ref(step), 2 * from, 2 * (to - from), std::ref(samples[t]));
  }
  const auto deadline = Clock::now() + std::chrono::duration<double>(20 + clients / kConnectsPerSecond);
  while (step.joined < clients && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  out.joined = step.joined;
  double serverCpu = 0;
  if (out.joined == clients) {
    step.go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(kStepWarmupSeconds));
    // The windows open a moment ahead, so no bot reads them half set.
    const double from = Now() + 0.05;
    step.measureTo = from + kWindows * kWindowSeconds;
    step.measureFrom = from;
    std::this_thread::sleep_for(std::chrono::duration<double>(from - Now()));
    serverCpu = server > 0 ? CpuSeconds(server) : bare->cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindows * kWindowSeconds));
    serverCpu = (server > 0 ? CpuSeconds(server) : bare->cpuSeconds()) - serverCpu;
    // What was sent in the last window has a moment to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  step.stop = true;
  for (auto& t : bots) t.join();
  if (server > 0) StopProcess(server);
  std::remove(cfg.c_str());
  if (out.joined < clients) return out;
  const double span = kWindows * kWindowSeconds;
  out.serverCpu = serverCpu / span / (relay == Relay::Bare ? 1 : threads);
  out.botCpu = step.botCpu.load() / span;
  const double from = step.measureFrom;
  auto window = [&](double sentAt) {
    return std::clamp(static_cast<int>((sentAt - from) / kWindowSeconds), 0, kWindows - 1);
  };
  std::vector<double> lat[kWindows];
  size_t sent[kWindows] = {};
  for (const Samples& s : samples) {
    for (double t : s.sent) ++sent[window(t)];
    for (auto [t, l] : s.arrived) lat[window(t)].push_back(l);
  }
  for (int w = 0; w < kWindows; ++w) {
    out.sent += sent[w];
    out.received += lat[w].size();
    std::vector<double>& v = lat[w];
    if (v.size() < sent[w]) v.resize(sent[w], 1e300);  // never through
    if (v.empty()) {
      out.p99[w] = 1e300;
      continue;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() * 99 / 100), v.end());
    out.p99[w] = v[v.size() * 99 / 100];
  }
  std::vector<double> sorted(out.p99, out.p99 + kWindows);
  std::sort(sorted.begin(), sorted.end());
  out.p99Median = sorted[kWindows / 2];
  return out;
}

std::string Millis(double seconds) {
  char b[32] = "never";
  if (seconds < 1e6) std::snprintf(b, sizeof b, "%.2f", seconds * 1e3);
  return b;
}

// Below this share of its core a relay thread is not at its limit: a step that fails so is the
// machine's doing (other work busy on every core for longer than a window), and is run again.
constexpr double kBusyRelay = 0.75;
constexpr int kStepTries = 3;

// One step, printed; true when held.
bool RunAndPrintStep(Relay relay, int threads, const char* name, int clients) {
  StepResult r;
  for (int attempt = 1;; ++attempt) {
    r = RunStep(relay, threads, clients);
    if (r.Held() || r.joined < clients || r.serverCpu >= kBusyRelay || attempt == kStepTries) break;
    std::printf(
        "  %s: %5d clients, p99 %s ms with the relay at %.0f%% a thread: the machine was busy, once more\n",
        name, clients, Millis(r.p99Median).c_str(), r.serverCpu * 100);
  }
  std::string windows;
  for (double p : r.p99) windows += (windows.empty() ? "" : " ") + Millis(p);
  if (r.joined < clients)
    std::printf("  %s: %5d clients, only %d got into a room  <- not held\n", name, clients, r.joined);
  else
    std::printf(
        "  %s: %5d clients, p99 %s ms (windows %s), %zu of %zu through, relay %3.0f%% a thread, bots "
        "%.1f cores%s\n",
        name, clients, Millis(r.p99Median).c_str(), windows.c_str(), r.received, r.sent, r.serverCpu * 100,
        r.botCpu, r.Held() ? "" : "  <- not held");
  std::fflush(stdout);
  return r.Held();
}

// The most clients held with the median p99 under the target: doubling until a step fails,
// then bisecting between the last held and the first failed.
int MostClientsHeld(Relay relay, int threads, const char* name, int cap) {
  auto held = [&](int clients) { return RunAndPrintStep(relay, threads, name, clients); };
  int good = 0, bad = 0;
  for (int clients = std::min(kFirstStep, cap);; clients = std::min(2 * clients, cap)) {
    if (!held(clients)) {
      bad = clients;
      break;
    }
    good = clients;
    if (clients == cap) {
      std::printf("  %s: held the most it is given (%d)\n", name, cap);
      return good;
    }
  }
  while (bad - good > kResolution) {
    const int mid = (good + bad) / 2 / 50 * 50;  // whole rooms, round figures
    (held(mid) ? good : bad) = mid;
  }
  return good;
}

// Part 1: the game's traffic on one server thread. False when the clients did not all get in.
bool GameTrafficFigures() {
  uint16_t port = FreeUdpPort();
  std::string cfg = "/tmp/rooms_load_" + std::to_string(getpid()) + ".json";
  // Every bot comes from 127.0.0.1: the per-address cap is lifted to the whole server.
  std::ofstream(cfg) << R"({"logLevel": "warning", "maxClients": 4000, "maxClientsPerAddress": 4000})";
  std::string portArg = std::to_string(port);
  const char* argv[] = {KELVARA_ROOMS_BINARY, "--config", cfg.c_str(), "--port", portArg.c_str(), nullptr};
  pid_t server;
  if (posix_spawn(&server, KELVARA_ROOMS_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "rooms_load: cannot start %s\n", KELVARA_ROOMS_BINARY);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double rssIdle = RssBytes(server);

  std::vector<std::vector<double>> lat(kThreads);
  std::vector<std::thread> threads;
  int per = kClients / kThreads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(RunBots, t * per, per, port, std::ref(lat[t]));
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (g_inRoom < kClients && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int joined = g_inRoom;
  g_go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
  double cpu0 = CpuSeconds(server), t0 = Now();
  g_measure = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
  g_measure = false;
  double cpu = (CpuSeconds(server) - cpu0) / (Now() - t0);
  double rss = RssBytes(server);
  g_stop = true;
  for (auto& t : threads) t.join();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::remove(cfg.c_str());

  std::vector<double> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  if (all.empty() || joined < kClients) {
    std::fprintf(stderr, "rooms_load: only %d of %d clients got into a room, %zu samples\n", joined, kClients,
                 all.size());
    return false;
  }
  std::sort(all.begin(), all.end());
  double p50 = all[all.size() / 2], p99 = all[all.size() * 99 / 100];
  std::printf("%d clients in %d rooms, %zu relayed messages measured over %.0f s\n", joined, kRooms,
              all.size(), kMeasureSeconds);
  std::printf("relay latency p50 %.3f ms, p99 %.3f ms (target under 5 ms)\n", p50 * 1e3, p99 * 1e3);
  std::printf(
      "server CPU %.1f%% of one core (%.4f%% per room), memory %.1f KiB per room (%.1f MiB resident)\n",
      cpu * 100, cpu * 100 / kRooms, (rss - rssIdle) / kRooms / 1024, rss / (1 << 20));
  std::printf("rooms_load ratio %.3f (p99 / 5 ms)\n", p99 / 0.005);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // "game" or "capacity" runs one part alone.
  const std::string part = argc > 1 ? argv[1] : "";
  if (!part.empty() && part != "game" && part != "capacity" && !(part == "step" && argc == 4)) {
    std::fprintf(stderr, "usage: rooms_load [game|capacity|step bare|THREADS CLIENTS]\n");
    return 2;
  }
  enet_initialize();
  // A socket per bot: 10,000 of them at the top step.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t want = std::min<rlim_t>(files.rlim_max, 16384);
  if (files.rlim_cur < want) {
    files.rlim_cur = want;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const int maxBots = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 256;
  // Other work on the machine moves these figures: say how busy it was.
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("machine: %ld cores, load average %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0],
                load[1], load[2]);
  std::fflush(stdout);
  if (part == "step") {  // one step alone, to watch (or profile) a relay at one load
    const std::string relay = argv[2];
    const int threads = relay == "bare" ? 1 : std::atoi(argv[2]);
    const int clients = std::atoi(argv[3]) / 2 * 2;
    if (threads < 1 || threads > 16 || clients < 2 || clients > maxBots) return 2;
    const int cap = relay == "bare" ? static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID) - 32 : 4000 * threads;
    if (clients > cap) return 2;
    return RunAndPrintStep(relay == "bare" ? Relay::Bare : Relay::Rooms, threads, argv[2], clients) ? 0 : 1;
  }
  bool ok = part == "capacity" || GameTrafficFigures();
  if (part == "game") return ok ? 0 : 1;

  std::printf(
      "most clients held, rooms of 2, each client sending the other a reliable message every 100 ms, "
      "p99 under 5 ms:\n");
  const int bare = MostClientsHeld(Relay::Bare, 1, "bare ENet relay, 1 thread",
                                   std::min(maxBots, static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID)));
  int rooms[3] = {0, 0, 0};
  const int threads[3] = {1, 2, 4};
  char name[64];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "kelvara-rooms, %d thread%s", threads[i], threads[i] > 1 ? "s" : "");
    rooms[i] =
        MostClientsHeld(Relay::Rooms, threads[i], name, std::min(maxBots, kRoomsThreadCap * threads[i]));
  }
  std::printf("bare ENet relay, 1 thread:  %d clients\n", bare);
  for (int i = 0; i < 3; ++i)
    std::printf("kelvara-rooms, %d thread%s %d clients (%.2fx the bare relay)\n", threads[i],
                threads[i] > 1 ? "s:" : ": ", rooms[i], bare ? static_cast<double>(rooms[i]) / bare : 0.0);
  const double ratio = bare ? rooms[2] / (3.5 * bare) : 0.0;
  std::printf(
      "rooms_threads ratio %.3f (4-thread clients / (3.5 x bare one-thread clients); 1 or more meets the "
      "target)\n",
      ratio);
  ok = ok && bare > 0;
  return ok ? 0 : 1;
}
