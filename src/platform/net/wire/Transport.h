#pragma once
#include <cstdint>

namespace eng::net {

// ENet channels. Reliable traffic shares one channel so that everything one client sends
// reliably arrives in the order sent, across kinds; events and streams have their own so
// that they are never held back behind a resend.
enum Channel : uint8_t { kReliable = 0, kEvents = 1, kStreams = 2, kChannelCount = 3 };

// Why a connection ended. Values travel as ENet's disconnect data: never renumber.
enum class DisconnectCause : uint32_t {
  None = 0,
  ClientTimeout = 1,       // this side stopped hearing the other
  ServerTimeout = 2,       // the server never answered the connection
  DisconnectByServer = 3,  // the server closed it (shutdown, a stale seat taken over)
  DisconnectByClient = 4,  // this client asked
  VersionRefused = 5,
  ServerFull = 6,
  BadMessage = 7,      // the server could not decode what this client sent
  TooMuchTraffic = 8,  // over the server's message or byte rate
};

const char* DisconnectCauseName(DisconnectCause cause);

// Transport settings, mapped onto ENet's peer timeout (see docs/rooms-scaling.md):
// - disconnect timeout 60000 ms -> timeoutMaximum: an unacknowledged reliable packet older than
//   this drops the peer whatever else holds;
// - sent-count allowance 7 -> timeoutLimit = 2^(7-1): ENet checks 2^(sendAttempts-1) against
//   the limit, so a packet may go out 7 times before the early rule below can drop the peer;
// - 3 quick resends -> ENet has no separate count: it resends after rtt + 4 * variance and
//   doubles the wait each time, so the first 3 resends come within a few round trips;
//   timeoutMinimum bounds how early the sent-count rule may fire.
struct TransportSettings {
  static constexpr uint32_t kTimeoutLimit = 1u << (7 - 1);
  static constexpr uint32_t kTimeoutMinimumMs = 5000;
  static constexpr uint32_t kTimeoutMaximumMs = 60000;
  static constexpr uint32_t kPingIntervalMs = 500;
};

}  // namespace eng::net
