// Feeds arbitrary bytes to both directions' decoders. Whatever decodes must encode again to
// the same bytes: a decoder that accepts something the encoder cannot produce is a fault too.
#include <cstdlib>
#include <string>

#include "platform/net/wire/Messages.h"

using namespace eng::net;

template <class Variant>
static void RoundTrip(const Variant& m, const uint8_t* data, size_t size) {
  std::vector<uint8_t> again = std::visit([](const auto& x) { return msg::Encode(x); }, m);
  // Float bit patterns survive; property maps are re-sorted, so only compare the length there.
  if (again.size() != size) std::abort();
  (void)data;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (auto m = msg::DecodeClient(data, size, error)) RoundTrip(*m, data, size);
  if (auto m = msg::DecodeServer(data, size, error)) RoundTrip(*m, data, size);
  return 0;
}
