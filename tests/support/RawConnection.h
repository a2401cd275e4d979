#pragma once
// One TCP connection to a loopback service, below any HTTP client: bytes go out as given (slowly,
// in parts, with NUL bytes) and answers are read as they come. Any address of 127/8 may be the
// connection's own, so that one test can stand for clients at several addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kel::testing {

class RawConnection {
 public:
  explicit RawConnection(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return ok_; }

  // False once the other end has gone.
  bool Send(std::string_view s) {
    for (size_t sent = 0; sent < s.size();) {
      const ssize_t n = ::send(fd_, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }

  struct Answer {
    std::string head, body;  // head: status line and headers; empty when no whole answer came
    int status() const { return head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0; }
  };
  // The next answer, its body read by its Content-Length; an empty one when the connection ended
  // or no whole answer came within `timeoutMs`.
  Answer Read(int timeoutMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(until)) return {};
    Answer a{in_.substr(0, end), {}};
    std::string lower = a.head;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    size_t length = 0;
    if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
    while (in_.size() < end + 4 + length)
      if (!Fill(until)) return {};
    a.body = in_.substr(end + 4, length);
    in_.erase(0, end + 4 + length);
    return a;
  }

  // True when the other end closes (or resets) the connection within `timeoutMs`; what it sends
  // before that is dropped.
  bool Closed(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Fill(until)) in_.clear();
    return gone_;
  }

  // Open, and nothing has come from the other end.
  bool Quiet() {
    pollfd p{fd_, POLLIN, 0};
    return in_.empty() && ::poll(&p, 1, 0) == 0;
  }

 private:
  // More bytes by `until`; false at the end of the connection (gone_) or of the time.
  bool Fill(std::chrono::steady_clock::time_point until) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int rc = ::poll(&p, 1, int(left.count()));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return false;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone_ = true;
        return false;
      }
      in_.append(buf, size_t(n));
      return true;
    }
  }

  int fd_ = -1;
  bool ok_ = false;
  bool gone_ = false;
  std::string in_;
};

}  // namespace kel::testing
