#pragma once
// A real kelvara-rooms on a free loopback port and any number of real `kelvara --headless` devices
// talking to it, each on its own profile and deployment file, driven through pipes: the fixture of
// the tests that play an online match the way two phones would. Every read has a timeout, every
// process is ended when the fixture goes, and when the test has failed the last lines of each
// process's standard error are printed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kel::testing {

// One child process: its standard input and output are pipes, its standard error a file.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& stderrFile, std::string* why);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }  // to pause it with a signal, as a network that stops answering
  bool Write(const std::string& text);
  // The next line of standard output, without its end; nothing after `seconds` or at its end.
  std::optional<std::string> ReadLine(double seconds);
  std::string StderrText() const;
  std::string StderrTail(size_t lines) const;
  // Closes its input and gives it `graceSeconds` to end (at once with `terminate`, which first asks
  // it to end with a signal), then kills it; always reaped.
  void Stop(double graceSeconds, bool terminate = false);
  // Kills it at once (a service going down); always reaped.
  void Kill();

 private:
  bool Reap(double seconds);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::filesystem::path stderrFile_;
};

struct DeviceOptions {
  uint32_t seed = 1;
  std::string scene;         // empty: the game's first scene, "menu"
  std::string roomsVersion;  // the deployment's room-service version; empty: the game's own
  // Stored settings the device's profile holds before it starts (whole numbers and texts), such as
  // {"striker": 3, "coins": 900}.
  nlohmann::json prefs = nlohmann::json::object();
  int roomsPort = 0;  // another room server than the fixture's (0: the fixture's)
};

// One game on its own profile and deployment settings.
class Device {
 public:
  Device(std::string name, std::filesystem::path dir) : name(std::move(name)), dir_(std::move(dir)) {}
  bool Start(const DeviceOptions& options, int roomsPort, std::string* why);

  void Send(const std::string& jsonLine);
  void Send(const char* jsonLine) { Send(std::string(jsonLine)); }
  void Send(const nlohmann::json& command) { Send(command.dump()); }
  // The next JSON line the game prints; nothing after `seconds`.
  std::optional<nlohmann::json> ReadLine(double seconds);
  // {"until": items, "seconds": seconds} and its answer (an empty object when none came).
  nlohmann::json Until(const nlohmann::json& items, double seconds);
  // {"dump": items} and its answer (an empty object when none came).
  nlohmann::json Dump(const std::vector<std::string>& items);
  std::string StderrText() const { return process_.StderrText(); }
  std::string StderrTail(size_t lines) const { return process_.StderrTail(lines); }

  const std::string name;
  ChildProcess& process() { return process_; }

 private:
  std::filesystem::path dir_;
  ChildProcess process_;
};

// The menu's ways into a private room, tapped on a device that shows the home screen: make one
// (its code then shows in `matchcode`), or join one by its code.
void CreatePrivateRoom(Device& d);
void JoinPrivateRoom(Device& d, const std::string& code);

class TwoDevices {
 public:
  // With `withService` false nothing listens on the port the devices are given: the service is down.
  // `serviceArgs` go on the service's command line after its own (e.g. {"--drop-unreliable", "10"}).
  explicit TwoDevices(bool withService = true, const std::vector<std::string>& serviceArgs = {});
  ~TwoDevices();
  TwoDevices(const TwoDevices&) = delete;
  TwoDevices& operator=(const TwoDevices&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // Starts one more device; null (and error() says why) when it would not start.
  Device* Add(const DeviceOptions& options);
  Device& operator[](size_t i) { return *devices_[i]; }
  ChildProcess& service() { return service_; }
  // Every process's last lines of standard error, for a failure message.
  std::string Tails(size_t lines = 25) const;

 private:
  std::filesystem::path dir_;
  ChildProcess service_;
  std::vector<std::unique_ptr<Device>> devices_;
  int port_ = 0;
  bool ready_ = false;
  std::string error_;
};

}  // namespace kel::testing
