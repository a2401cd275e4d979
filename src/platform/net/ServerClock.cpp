/*
 * Keeps a sliding window of ping samples and answers both queries from the one with the smallest
 * round trip, or with 0 while there are none.
 */
#include "platform/net/ServerClock.h"

#include <algorithm>

namespace eng::net {

void ServerClock::AddSample(double sentLocal, double serverTime, double receivedLocal) {
  double rtt = receivedLocal - sentLocal;
  if (rtt < 0) return;
  // Takes both legs as equally long: sent 10.0, received 10.2, server time 50.0 gives 50.0 - 10.1
  // = 39.9.
  samples_.push_back({rtt, serverTime - (sentLocal + receivedLocal) / 2});
  if (samples_.size() > kKept) samples_.pop_front();
}

double ServerClock::offset() const {
  if (samples_.empty()) return 0;
  return std::min_element(samples_.begin(), samples_.end(), [](auto& a, auto& b) { return a.rtt < b.rtt; })
      ->offset;
}

double ServerClock::roundTrip() const {
  if (samples_.empty()) return 0;
  return std::min_element(samples_.begin(), samples_.end(), [](auto& a, auto& b) { return a.rtt < b.rtt; })
      ->rtt;
}

}  // namespace eng::net
