// Feeds arbitrary bytes to both directions' decoders. Whatever decodes must survive the trip
// (RoundTrip.h): a decoder that accepts something the encoder cannot produce is a fault too.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = rooms::fuzz::CheckBytes(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "rooms_codec_fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
