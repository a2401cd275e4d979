// What the room directory costs. A throwaway redis-server on loopback, then:
//
// 1. Each directory call a server makes, on its own connection: a claim, a holder look-up, a
//    random-match look-up over a pool of 100 rooms of another server, and the report that renews
//    1,000 claimed rooms (p50 and p99 in microseconds).
// 2. A game's join of a named room, from the call to the join notification (p50 and p99 in
//    milliseconds): on the server that holds the room, and through another server that redirects
//    it (a second ENet connection and Hello on the way).
//
// Prints "rooms_directory ratio <redirected p99 / direct p99>".
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/FreePort.h"
#include "common/Redis.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/RoomClient.h"
#include "rooms/RedisDirectory.h"
#include "rooms/RoomService.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Figures {
  std::vector<double> samples;
  void Add(double v) { samples.push_back(v); }
  double At(double q) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0
                           : samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
  }
};

template <class F>
void Time(Figures& f, F&& call) {
  auto t = Clock::now();
  call();
  f.Add(Since(t) * 1e6);
}

struct Game : eng::net::RoomListener {
  eng::Engine engine;
  eng::net::RoomClient* net;
  bool joined = false;
  Game() {
    net = &engine.AddSubsystem<eng::net::RoomClient>(engine);
    net->AddListener(this);
  }
  ~Game() override { net->RemoveListener(this); }
  void OnJoinedRoom(int) override { joined = true; }
  bool Until(const std::function<bool()>& done) {
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      engine.Frame(1 / 60.f);
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

}  // namespace

int main() {
  eng::Log::SetMinLevel(eng::LogLevel::Warning);
  const int port = kel::testing::FreeLoopbackPort(SOCK_STREAM);
  std::string portText = std::to_string(port);
  std::vector<std::string> args = {
      "/usr/bin/redis-server", "--port", portText,    "--bind",   "127.0.0.1", "--save", "",
      "--appendonly",          "no",     "--logfile", "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t redis = 0;
  if (posix_spawn(&redis, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "rooms_directory: cannot start redis-server\n");
    return 1;
  }
  svc::RedisAddress address{"127.0.0.1", port};
  svc::RedisConnection probe(address);
  for (int i = 0; i < 200 && probe.Command({"PING"}).text != "PONG"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // 1. The calls.
  rooms::RedisDirectorySettings settings;
  settings.address = address;
  rooms::RedisDirectory mine(settings), other(settings);
  mine.Attach({"127.0.0.1", 40001}, 4000);
  other.Attach({"127.0.0.1", 40002}, 4000);
  rooms::ServerLoad load;
  mine.Tick(0, load);
  other.Tick(0, load);
  for (int i = 0; i < 100; ++i) other.SetJoinable("carrom_v1", "open" + std::to_string(i), true);
  other.Tick(0.1, load);
  Figures claim, holder, random, report;
  // The first report of each.
  for (int i = 0; i < 1000; ++i) {
    rooms::ServerAddress at;
    const std::string name = "room" + std::to_string(i);
    Time(claim, [&] { mine.ClaimRoom("carrom_v1", name, at); });
    Time(holder, [&] { other.HolderOf("carrom_v1", name); });
    Time(random, [&] { mine.JoinableElsewhere("carrom_v1"); });
  }
  // A report, then the polls that renew the rooms a slice at a time: the longest one counts.
  Figures slice;
  for (int i = 1; i <= 100; ++i) {
    Time(report, [&] { mine.Tick(i * 10.0, load); });
    for (int k = 0; k < 20; ++k) Time(slice, [&] { mine.Tick(i * 10.0 + 0.001 * (k + 1), load); });
  }
  std::printf("directory call            p50 us   p99 us\n");
  std::printf("claim a room            %8.0f %8.0f\n", claim.At(0.5), claim.At(0.99));
  std::printf("holder of a room        %8.0f %8.0f\n", holder.At(0.5), holder.At(0.99));
  std::printf("random match (100 open) %8.0f %8.0f\n", random.At(0.5), random.At(0.99));
  std::printf("report (registration)   %8.0f %8.0f\n", report.At(0.5), report.At(0.99));
  std::printf("a poll's renewal slice  %8.0f %8.0f   (1000 rooms, 64 a poll)\n", slice.At(0.5),
              slice.At(0.99));
  mine.Detach();
  other.Detach();

  // 2. A game's join, direct and redirected.
  rooms::ServerConfig c;
  c.listen = "127.0.0.1";
  c.port = 0;
  c.redis = address.ToString();
  c.logLevel = "warning";
  rooms::RoomService a(c), b(c);
  std::string error;
  if (!a.Start(error) || !b.Start(error)) {
    std::fprintf(stderr, "rooms_directory: %s\n", error.c_str());
    kill(redis, SIGKILL);
    return 1;
  }
  Game host;
  host.net->Connect("127.0.0.1", a.port(0), "carrom_v1");
  host.Until([&] { return host.net->IsConnected(); });
  Figures direct, redirected;
  const int rounds = 100;
  for (int i = 0; i < rounds; ++i) {
    const std::string name = "r" + std::to_string(i);
    host.joined = false;
    host.net->CreateRoom(name, eng::net::RoomOptions{3, false, true, 0, 0});
    host.Until([&] { return host.joined; });
    for (auto [figures, server] : {std::pair{&direct, &a}, std::pair{&redirected, &b}}) {
      Game g;
      g.net->Connect("127.0.0.1", server->port(0), "carrom_v1");
      if (!g.Until([&] { return g.net->IsConnected(); })) continue;
      auto t = Clock::now();
      g.net->JoinRoom(name);
      if (g.Until([&] { return g.joined; })) figures->Add(Since(t) * 1e3);
    }
    host.net->LeaveRoom();
  }
  std::printf("join of a named room      p50 ms   p99 ms   of %d\n", rounds);
  std::printf("on its server           %8.2f %8.2f   %zu\n", direct.At(0.5), direct.At(0.99),
              direct.samples.size());
  std::printf("through another server  %8.2f %8.2f   %zu\n", redirected.At(0.5), redirected.At(0.99),
              redirected.samples.size());
  std::printf("rooms_directory ratio %.2f\n", redirected.At(0.99) / std::max(direct.At(0.99), 1e-9));
  a.Stop();
  b.Stop();
  kill(redis, SIGKILL);
  waitpid(redis, nullptr, 0);
  return 0;
}
