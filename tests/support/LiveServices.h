#pragma once
// kelvara-social and kelvara-backend on loopback, in process, on free ports with their storage in a
// private temp folder: the fixture of the tests that take the game's web clients to the real
// services. The backend holds the shipped key pair and asks this social service whose token a
// save carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "LiveSocial.h"
#include "backend/BackendServer.h"
#include "backend/SqliteStorage.h"
#include "platform/config/DeploymentSettings.h"

namespace kel::testing {

class LiveServices {
 public:
  LiveServices() : dir_(social_test::MakeTempDir("services")) {
    const eng::DeploymentSettings shipped =
        eng::LoadDeploymentSettings(eng::DefaultDeploymentSettingsPath()).settings;
    publicKey = shipped.backendPublicKey;
    privateKey = shipped.backendPrivateKey;
    if (!social.started) return;
    storage_ = std::make_unique<backend::SqliteStorage>(dir_ + "/backend.sqlite");
    players_ = std::make_unique<backend::HttpPlayerVerifier>(social.url(), 60, clock_);
    backend::BackendConfig c;
    c.port = 0;
    c.keys = {{publicKey, privateKey}};
    c.threads = 4;
    backend_ = std::make_unique<backend::BackendServer>(c, *storage_, *players_, clock_);
    std::string error;
    started = backend_->Start(error);
    EXPECT_TRUE(started) << error;
    if (started) thread_ = std::thread([this] { backend_->Run(); });
  }
  ~LiveServices() {
    if (backend_) backend_->Stop();
    if (thread_.joinable()) thread_.join();
    backend_.reset();
    players_.reset();
    storage_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  LiveServices(const LiveServices&) = delete;
  LiveServices& operator=(const LiveServices&) = delete;

  std::string socialUrl() const { return social.url(); }
  std::string backendUrl() const {
    return backend_ ? "http://127.0.0.1:" + std::to_string(backend_->port()) : std::string();
  }
  // A player signed in with the social service: his id and access token.
  social_test::LiveSocial::Session SignIn(const std::string& name) { return social.SignIn(name); }

  // The shipped deployment settings with both endpoints pointing here, for `kelvara --config`.
  bool WriteGameConfig(const std::string& path) const {
    std::ifstream in(eng::DefaultDeploymentSettingsPath());
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(in, nullptr, false);
    if (!j.is_object()) return false;
    j["backendEndpoint"] = backendUrl();
    j["socialEndpoint"] = socialUrl();
    std::ofstream out(path, std::ios::trunc);
    out << j.dump(2) << "\n";
    return bool(out);
  }

  social_test::LiveSocial social;  // started first: the backend asks it
  std::string publicKey, privateKey;
  bool started = false;  // both services are serving

 private:
  std::string dir_;
  backend::SystemClock clock_;  // the game signs with the system clock
  std::unique_ptr<backend::SqliteStorage> storage_;
  std::unique_ptr<backend::HttpPlayerVerifier> players_;
  std::unique_ptr<backend::BackendServer> backend_;
  std::thread thread_;
};

}  // namespace kel::testing
