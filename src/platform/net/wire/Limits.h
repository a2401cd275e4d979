#pragma once
#include <cstddef>
#include <cstdint>

namespace eng::net {

// Bounds every decoder checks before it trusts a count or a length.
struct Limits {
  static constexpr size_t kMaxMessageBytes = 16 * 1024;  // from a client
  // From the server: a join carries the whole room (participants, properties, cache), bounded by
  // the budgets below.
  static constexpr size_t kMaxServerMessageBytes = 2 * 1024 * 1024;
  static constexpr size_t kMaxRoomPropertyBytes = 8 * 1024;   // encoded, all of a room's properties
  static constexpr size_t kMaxActorPropertyBytes = 4 * 1024;  // encoded, all of one participant's
  static constexpr size_t kMaxName = 64;                      // operation, resource and property names
  static constexpr size_t kMaxRoomName = 32;
  static constexpr size_t kMaxVersion = 32;
  static constexpr size_t kMaxHost = 253;            // a host name in a redirect
  static constexpr size_t kMaxText = 1024;           // string values
  static constexpr size_t kMaxBytes = 4096;          // byte values
  static constexpr size_t kMaxArray = 256;           // elements of one array value
  static constexpr size_t kMaxDepth = 4;             // arrays inside arrays
  static constexpr size_t kMaxProperties = 64;       // keys in one property change
  static constexpr size_t kMaxListed = 1024;         // participants or cached objects in a join
  static constexpr uint32_t kViewsPerActor = 65536;  // view id = actor * kViewsPerActor + serial
};

}  // namespace eng::net
