#pragma once
#include <cstddef>
#include <deque>

namespace eng::net {

// The server's clock seen from here: each ping gives an offset, trusted by the shortest round trip
// among the recent ones (a slow reply says least about when the server stamped it).
class ServerClock {
 public:
  void AddSample(double sentLocal, double serverTime, double receivedLocal);
  void Reset() { samples_.clear(); }
  bool known() const { return !samples_.empty(); }
  double offset() const;
  double roundTrip() const;  // of the sample in use
  double ServerTime(double local) const { return local + offset(); }

 private:
  struct Sample {
    double rtt, offset;
  };
  std::deque<Sample> samples_;
  static constexpr size_t kKept = 16;
};

}  // namespace eng::net
