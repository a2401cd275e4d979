// 2,000 clients in 1,000 rooms on one kelvara-rooms process (one server thread), each room
// carrying the game's traffic: the piece owner's state stream at 10 per second and a remote call
// every second. The clients are bare wire-level bots on a few threads. Prints the p99 relay
// latency (sender to receiver, through the server), the server's CPU and memory per room, and
// "rooms_load ratio <p99 / 5 ms target>".
#include <enet/enet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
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
  for (int i = 0; i < count; ++i) {
    Bot& b = bots[i];
    b.room = (first + i) / 2;
    b.host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    b.peer = enet_host_connect(b.host, &addr, kChannelCount, 0);
    enet_peer_timeout(b.peer, TransportSettings::kTimeoutLimit, TransportSettings::kTimeoutMinimumMs,
                      TransportSettings::kTimeoutMaximumMs);
  }
  while (!g_stop) {
    double now = Now();
    for (Bot& b : bots) {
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
  for (Bot& b : bots) {
    enet_peer_disconnect_now(b.peer, 0);
    enet_host_destroy(b.host);
  }
}

uint16_t FreeUdpPort() {
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = 0;
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  enet_socket_bind(s, &a);
  ENetAddress bound{};
  enet_socket_get_address(s, &bound);
  enet_socket_destroy(s);
  return bound.port;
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

}  // namespace

int main() {
  enet_initialize();
  uint16_t port = FreeUdpPort();
  std::string cfg = "/tmp/rooms_load_" + std::to_string(getpid()) + ".json";
  std::ofstream(cfg) << R"({"logLevel": "warning", "maxClients": 4000})";
  std::string portArg = std::to_string(port);
  const char* argv[] = {KELVARA_ROOMS_BINARY, "--config", cfg.c_str(), "--port", portArg.c_str(), nullptr};
  pid_t server;
  if (posix_spawn(&server, KELVARA_ROOMS_BINARY, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "rooms_load: cannot start %s\n", KELVARA_ROOMS_BINARY);
    return 1;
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
    return 1;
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
  return 0;
}
