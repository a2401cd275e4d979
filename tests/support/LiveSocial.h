// kelvara-social on loopback for the social tests: a free port, a private temp folder.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
// httplib pulls in <arpa/nameser.h>, whose DELETE macro would eat GraphMethod::DELETE.
#undef DELETE

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "social/SocialServer.h"
#include "social/SocialStore.h"

namespace social_test {

// Returns a new folder's path: mkdtemp overwrites the six X's inside `tmpl` itself, so the string
// must be writable and ends up holding the real name.
inline std::string MakeTempDir(const char* what) {
  std::string tmpl = ::testing::TempDir() + "kelvara-" + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

struct LiveSocial {
  // The parameter `dir` is already moved from when `server` is built, hence `this->dir`; that
  // needs the member `dir` declared before `server`.
  explicit LiveSocial(std::string dir = MakeTempDir("social"), social::SocialConfig config = {})
      : dir(std::move(dir)), server(Prepare(config, this->dir)) {
    std::string error;
    started = server.Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread = std::thread([this] { server.Run(); });
  }
  ~LiveSocial() {
    // Stop comes before the join, which waits for Run() to return. After a failed start there is
    // no thread to join.
    server.Stop();
    if (thread.joinable()) thread.join();
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static social::SocialConfig Prepare(social::SocialConfig c, const std::string& dir) {
    c.listen = "127.0.0.1";
    // Port 0 asks the system for a free port, so url() and client() read the real one from the
    // server.
    c.port = 0;
    c.database = dir + "/social.db";
    return c;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  httplib::Client client() const { return httplib::Client("127.0.0.1", server.port()); }

  struct Session {
    std::string id, token;
  };
  Session SignIn(const std::string& name) {
    auto res = client().Post("/login", nlohmann::json{{"name", name}}.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << name;
    // EXPECT_TRUE doesn't leave the function, so this keeps a failed login from being parsed; the
    // caller gets an empty id and token.
    if (!res || res->status != 200) return {};
    auto j = nlohmann::json::parse(res->body);
    return {j["user_id"], j["access_token"]};
  }
  // The user of a token per the service's check, or "" when refused.
  std::string Owner(const std::string& token) {
    auto res = client().Get(("/token?access_token=" + token).c_str());
    if (!res || res->status != 200) return "";
    return nlohmann::json::parse(res->body)["user_id"];
  }

  std::string dir;
  social::SocialServer server;
  bool started = false;
  std::thread thread;
};

}  // namespace social_test
