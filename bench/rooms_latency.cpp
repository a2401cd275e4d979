// Round trip of a remote call between two game clients through kelvara-rooms (a calls b, b calls
// back), beside the same path in bare ENet: a relay thread forwarding raw packets between two
// bare hosts. Both servers poll the same way on their own thread. Prints p50 and p99 of each and
// "rooms_latency ratio <rooms p50 / bare p50>".
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "rooms/RoomServer.h"

using namespace eng;
using namespace eng::net;
using Clock = std::chrono::steady_clock;

namespace {

// Both paths run 3,200 rounds and keep the last 3,000, so their percentiles rest on equally many
// samples.
constexpr int kWarmup = 200;
constexpr int kSamples = 3000;

// Takes its own copy, so the caller's samples keep their order. The rank is p times the count, cut
// to an integer and held to the last index: 3,000 samples at 0.5 give v[1500], and p = 1 gives
// v[2999] rather than one past the end. Needs at least one sample.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Device {
  Engine engine;
  RoomClient* net;
  NetworkView* view;
  Device() {
    net = &engine.AddSubsystem<RoomClient>(engine);
    engine.BeginBuild();
    view = engine.CreateObject("Controller")->AddComponent<NetworkView>();
    // Both devices give their view the same id, so a call made on one's view is addressed to its
    // counterpart on the other.
    view->viewId = 1;
    engine.EndBuild();
    engine.Frame(1 / 60.f);
  }
  void Frame() { engine.Frame(1 / 60.f); }
};

// Steps both clients in turn on the calling thread, so a round trip includes the frames of both.
// The condition is tested before the first frame, and the ten seconds apply to each wait, not to
// the whole run.
template <class F>
void PumpUntil(Device& a, Device& b, F done) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    a.Frame();
    b.Frame();
    if (Clock::now() > end) {
      std::fprintf(stderr, "rooms_latency: timed out\n");
      std::exit(1);
    }
  }
}

std::vector<double> RoomsRoundTrips() {
  rooms::ServerConfig config;
  config.port = 0;
  // Limits far above what one call in flight at a time can produce, so that throttling does not
  // enter the figure.
  config.messagesPerSecond = 1e6;
  config.bytesPerSecond = 1e9;
  rooms::RoomServer server(config);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "rooms_latency: %s\n", error.c_str());
    std::exit(1);
  }
  std::atomic<bool> stop{false};
  std::thread t([&] { server.Run(stop); });

  Device a, b;
  a.net->Connect("127.0.0.1", server.port(), "bench");
  b.net->Connect("127.0.0.1", server.port(), "bench");
  PumpUntil(a, b, [&] { return a.net->IsConnected() && b.net->IsConnected(); });
  a.net->CreateRoom("bench", RoomOptions{2, false, true, 0, 0});
  PumpUntil(a, b, [&] { return a.net->InRoom(); });
  b.net->JoinRoom("bench");
  // The caller must also see two players before the first Ping, since that call goes to the others
  // in the room.
  PumpUntil(a, b, [&] { return b.net->InRoom() && a.net->PlayerCount() == 2; });

  // The number of the last round answered. Rounds count from 1, so the initial 0 matches none of
  // them.
  int answered = 0;
  b.view->RegisterRpc<int32_t>("Ping",
                               [&](const MessageInfo& m, int32_t n) { b.view->RpcTo(m.sender, "Pong", n); });
  a.view->RegisterRpc<int32_t>("Pong", [&](const MessageInfo&, int32_t n) { answered = n; });
  std::vector<double> out;
  for (int i = 1; i <= kWarmup + kSamples; ++i) {
    auto t0 = Clock::now();
    a.view->Rpc("Ping", RpcTarget::Others, int32_t{i});
    PumpUntil(a, b, [&] { return answered == i; });
    if (i > kWarmup) out.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  stop = true;
  t.join();
  return out;
}

std::vector<double> BareRoundTrips() {
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, "127.0.0.1");
  addr.port = 0;
  ENetHost* relay = enet_host_create(&addr, 8, kChannelCount, 0, 0);
  // Port 0 let the system choose, so the real port is read back from the socket for the clients to
  // connect to.
  ENetAddress bound{};
  enet_socket_get_address(relay->socket, &bound);
  std::atomic<bool> stop{false};
  std::thread t([&] {
    ENetPeer* peers[2] = {nullptr, nullptr};
    while (!stop) {
      ENetEvent ev;
      // Waits up to 5 ms but returns as soon as there is an event. The inner loop then drains what
      // is already queued, and the flush sends the forwards without waiting for the next service
      // call.
      int r = enet_host_service(relay, &ev, 5);
      while (r > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) (peers[0] ? peers[1] : peers[0]) = ev.peer;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          ENetPeer* to = ev.peer == peers[0] ? peers[1] : peers[0];
          // Forwards a new packet because the received one is destroyed just below. With no second
          // peer yet, the data is dropped.
          if (to)
            enet_peer_send(
                to, ev.channelID,
                enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
          enet_packet_destroy(ev.packet);
        }
        r = enet_host_check_events(relay, &ev);
      }
      enet_host_flush(relay);
    }
  });
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = bound.port;
  ENetHost* ha = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  ENetHost* hb = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  ENetPeer* pa = enet_host_connect(ha, &to, kChannelCount, 0);
  ENetPeer* pb = nullptr;
  int connected = 0;
  int answered = 0;
  // Polls without waiting. With echo set it plays b and returns the payload; otherwise it plays a
  // and reads the round number. The closing flush sends an echo in the same pass.
  auto service = [&](ENetHost* h, bool echo) {
    ENetEvent ev;
    while (enet_host_service(h, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connected;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (echo)
          enet_peer_send(
              ev.peer, 0,
              enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
        else
          answered = *reinterpret_cast<int32_t*>(ev.packet->data);
        enet_packet_destroy(ev.packet);
      }
    }
    enet_host_flush(h);
  };
  while (connected < 1) service(ha, false);
  pb = enet_host_connect(hb, &to, kChannelCount, 0);
  while (connected < 2) service(hb, true);
  (void)pb;
  std::vector<double> out;
  for (int i = 1; i <= kWarmup + kSamples; ++i) {
    auto t0 = Clock::now();
    // The payload is the raw bytes of i, read back as an int32_t when the echo arrives.
    enet_peer_send(pa, 0, enet_packet_create(&i, sizeof i, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(ha);
    while (answered != i) {
      service(ha, false);
      service(hb, true);
    }
    if (i > kWarmup) out.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  stop = true;
  // The relay thread uses the host and the stop flag, so it must end before either is destroyed.
  t.join();
  enet_host_destroy(ha);
  enet_host_destroy(hb);
  enet_host_destroy(relay);
  return out;
}

}  // namespace

int main() {
  Log::SetMinLevel(LogLevel::Warning);
  enet_initialize();
  // The two measurements run one after the other, so neither competes with the other's threads for
  // the processor.
  std::vector<double> bare = BareRoundTrips();
  std::vector<double> rooms = RoomsRoundTrips();
  double r50 = Percentile(rooms, 0.5), r99 = Percentile(rooms, 0.99);
  double b50 = Percentile(bare, 0.5), b99 = Percentile(bare, 0.99);
  std::printf("remote call round trip through kelvara-rooms: p50 %.1f us, p99 %.1f us (%d calls)\n",
              r50 * 1e6, r99 * 1e6, kSamples);
  std::printf("bare ENet relay round trip:                   p50 %.1f us, p99 %.1f us\n", b50 * 1e6,
              b99 * 1e6);
  std::printf("rooms_latency p99 ratio %.3f\n", r99 / b99);
  // Medians of 60 us and 40 us, for example, would print 1.500.
  std::printf("rooms_latency ratio %.3f (target at most 1.5)\n", r50 / b50);
  return 0;
}
