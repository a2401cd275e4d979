/*
 * Serves an accepted connection through a stream that buffers both ways: a read takes in up to 16
 * KiB at once, and what is written stays in memory until Flush sends it. process_and_close_socket
 * repeats wait, process_request and Flush on one socket, so the pieces of an answer leave
 * together. Flush is called by a read about to wait, by a write that fills the buffer and by that
 * loop after each request.
 */
#include "backend/BufferedHttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace backend {

namespace {

// True when the descriptor is ready or has an error or hang-up, which the recv or send that
// follows then reports; false on a timeout, a failed poll or a descriptor that is not open.
bool Wait(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0 && !(p.revents & POLLNVAL);
}

int Millis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

void Describe(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  if (rc != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                               NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(serv);
}

// One connection's stream: reads through a buffer that lives as long as the connection (so a
// pipelined request is not lost), and holds what is written until Flush().
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, int readMs, int writeMs) : fd_(fd), readMs_(readMs), writeMs_(writeMs) {}

  // Bytes already taken from the socket count as readable, since a poll would no longer see them.
  bool is_readable() const override { return Buffered() || Wait(fd_, POLLIN, readMs_); }
  // A write only appends to memory; the wait for the socket is in Flush.
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      // Whatever the request waits for (a "100 Continue") has to be out before we wait.
      if (!Flush() || !Wait(fd_, POLLIN, readMs_)) return -1;
      in_.resize(kReadChunk);
      ssize_t n;
      do n = ::recv(fd_, in_.data(), in_.size(), 0);
      while (n < 0 && errno == EINTR);
      in_.resize(n > 0 ? size_t(n) : 0);
      pos_ = 0;
      // 0 is the client's orderly close, below 0 an error; in_ is empty by now, so Buffered stays
      // false.
      if (n <= 0) return n;
    }
    const size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    // Bounds the memory a large answer takes: from 256 KiB on, what is held goes out early.
    if (out_.size() >= kMaxHeld && !Flush()) return -1;
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Describe(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Describe(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  bool Buffered() const { return pos_ < in_.size(); }
  bool Flush() {
    for (size_t sent = 0; sent < out_.size();) {
      if (!Wait(fd_, POLLOUT, writeMs_)) return false;
      // send may take only a part, so the loop goes on from `sent`. MSG_NOSIGNAL turns a closed
      // peer into an error instead of a SIGPIPE, which would end the process.
      const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += size_t(n);
    }
    out_.clear();
    return true;
  }

 private:
  static constexpr size_t kReadChunk = 16 * 1024;
  static constexpr size_t kMaxHeld = 256 * 1024;
  int fd_, readMs_, writeMs_;
  std::string in_, out_;
  size_t pos_ = 0;
};

}  // namespace

bool BufferedHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream strm(sock, Millis(read_timeout_sec_, read_timeout_usec_),
                        Millis(write_timeout_sec_, write_timeout_usec_));
  // Waits in short slices so that stop() ends an idle connection soon.
  constexpr int kSliceMs = 100;
  const int idleMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
  bool ok = false;
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    bool ready = strm.Buffered();
    // With idleMs at 250 the waits are 100, 100 and 50 ms.
    for (int waited = 0; !ready && waited < idleMs && svr_sock_ != INVALID_SOCKET; waited += kSliceMs)
      ready = Wait(sock, POLLIN, std::min(kSliceMs, idleMs - waited));
    if (!ready) break;
    bool closed = false;
    // left == 1 makes httplib announce the close with the last answer allowed on this connection.
    ok = process_request(strm, left == 1, closed, nullptr);
    if (!strm.Flush() || !ok || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace backend
