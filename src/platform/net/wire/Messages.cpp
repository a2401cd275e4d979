/*
 * Decodes a raw buffer into one alternative of a message variant: the first byte is the kind, the
 * rest are the fields. Decode checks the size, DecodeAs finds the type by its kind and runs its
 * Fields(), and the result stands only if no field failed and no byte is left over. Each direction
 * has its own variant, so a kind from the other one is reported as unknown.
 */
#include "platform/net/wire/Messages.h"

#include <utility>

namespace eng::net::msg {

namespace {

// Tries the alternatives one by one through compile-time recursion. True means the kind was
// recognised, not that decoding worked: out stays empty when a field fails.
template <class Variant, size_t I = 0>
bool DecodeAs(uint8_t kind, Reader& r, std::optional<Variant>& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    using M = std::variant_alternative_t<I, Variant>;
    if (M::kKind == kind) {
      M m;
      m.Fields(r);
      if (r.ok()) out = std::move(m);
      return true;
    }
    return DecodeAs<Variant, I + 1>(kind, r, out);
  } else {
    return false;
  }
}

template <class Variant>
std::optional<Variant> Decode(const uint8_t* data, size_t size, size_t maxSize, std::string& error) {
  std::optional<Variant> out;
  if (size == 0) {
    error = "empty message";
    return out;
  }
  if (size > maxSize) {
    error = "message of " + std::to_string(size) + " bytes";
    return out;
  }
  Reader r(data + 1, size - 1);
  if (!DecodeAs<Variant>(data[0], r, out)) {
    error = "unknown message kind " + std::to_string(data[0]);
    return out;
  }
  if (!r.ok()) {
    error = r.error();
    out.reset();
  } else if (!r.atEnd()) {
    error = "trailing bytes";
    out.reset();
  }
  return out;
}

}  // namespace

size_t EncodedSize(const Properties& props) {
  Writer w;
  // The cast only satisfies the signature shared with Reader; writing does not change the
  // properties.
  w.props(const_cast<Properties&>(props));
  return w.bytes().size();
}

std::optional<ClientMessage> DecodeClient(const uint8_t* data, size_t size, std::string& error) {
  return Decode<ClientMessage>(data, size, Limits::kMaxMessageBytes, error);
}

std::optional<ServerMessage> DecodeServer(const uint8_t* data, size_t size, std::string& error) {
  return Decode<ServerMessage>(data, size, Limits::kMaxServerMessageBytes, error);
}

}  // namespace eng::net::msg
