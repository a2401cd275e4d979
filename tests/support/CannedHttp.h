#pragma once
// A web server on a free loopback port that answers every request with the status and body the test
// gives it: the fixture of the tests that hand the game's web clients answers no real service sends.
#include <httplib.h>
// httplib pulls in <arpa/nameser.h>, whose DELETE macro would eat GraphMethod::DELETE.
#undef DELETE

#include <mutex>
#include <string>
#include <thread>

namespace kel::testing {

class CannedHttp {
 public:
  CannedHttp() {
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    server_.Delete(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();  // so that stop() cannot come first
  }
  ~CannedHttp() {
    server_.stop();
    thread_.join();
  }
  CannedHttp(const CannedHttp&) = delete;
  CannedHttp& operator=(const CannedHttp&) = delete;

  void Answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // `levels` arrays, one inside the other: "[[[...]]]".
  static std::string NestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{}";
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kel::testing
