#pragma once
#include <cstddef>

#include "platform/net/ValueConvert.h"

namespace eng::net {

// One tick of an object's state: written in order by the owner's observed components, read in
// the same order on the other devices.
class NetStream {
 public:
  explicit NetStream(bool writing) : writing_(writing) {}
  NetStream(Value::Array received) : writing_(false), values_(std::move(received)) {}

  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }

  template <class T>
  void SendNext(const T& x) {
    values_.push_back(ToValue(x));
  }
  // The next value if it has that type; false (and `out` untouched) when the stream is short or
  // the sender wrote something else.
  template <class T>
  bool ReceiveNext(T& out) {
    if (next_ >= values_.size()) return false;
    return ValueAs<T>::Read(values_[next_++], out);
  }

  const Value::Array& values() const { return values_; }
  Value::Array& values() { return values_; }

 private:
  bool writing_;
  Value::Array values_;
  size_t next_ = 0;
};

struct MessageInfo;

// A component whose state a NetworkView streams.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void OnSerializeView(NetStream& stream, const MessageInfo& info) = 0;
};

}  // namespace eng::net
