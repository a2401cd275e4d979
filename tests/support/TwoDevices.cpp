/*
 * Runs the game as headless child processes, with a room service beside them if asked, and talks
 * to each game in JSON lines: commands go down its standard input and answers come back on its
 * standard output. ChildProcess holds the pipes and the process, Device puts commands and answers
 * on top of it, and TwoDevices owns the service, the devices and the folder they share. The room
 * port must be known before a device starts, because it is written into that device's config.
 * Answers carry no mark of their command, so they have to be read in the order the commands were
 * sent.
 */
#include "TwoDevices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "FreePort.h"
#include "platform/store/SqlitePrefsStore.h"
#include "TempDir.h"

extern char** environ;

namespace kel::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// A device that wrote nothing for this long after a command has hung or died.
constexpr double kAnswerSlack = 15;

// The inherited SDL driver settings are dropped before the dummy ones are added: with two entries
// of one name, which one the child sees would depend on how it looks them up.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("SDL_VIDEODRIVER=", 0) == 0 || kv.rfind("SDL_AUDIODRIVER=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// The pointers lead into the strings of `v`, so `v` must outlive the result and stay unchanged.
// The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// ---- ChildProcess ----

ChildProcess::~ChildProcess() { Stop(2); }

// False with the reason in `why` when nothing was started; the process id and the pipe ends are
// stored only on success.
bool ChildProcess::Start(const std::vector<std::string>& argv, const fs::path& stderrFile, std::string* why) {
  // Writing to a device that has died must fail the write, not end the test run.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
  stderrFile_ = stderrFile;
  int inPipe[2], outPipe[2];
  // Close-on-exec keeps these ends out of every other child. If a second device inherited the
  // write end of the first one's input, closing in_ would no longer end that input. The copies
  // made by dup2 on 0 and 1 lose the flag and stay open in the child.
  if (pipe2(inPipe, O_CLOEXEC) != 0) return *why = "pipe: " + std::string(strerror(errno)), false;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]), close(inPipe[1]);
    return *why = "pipe: " + std::string(strerror(errno)), false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv, env = ChildEnvironment();
  auto cargs = CStrings(args), cenv = CStrings(env);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, which is why the message below uses rc and not
  // errno.
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while this process held the write end of the output, a
  // read would never see the child's end.
  close(inPipe[0]);
  close(outPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    *why = "cannot start " + args[0] + ": " + strerror(rc);
    return false;
  }
  pid_ = pid;
  in_ = inPipe[1];
  out_ = outPipe[0];
  return true;
}

// A pipe may take only part of the text, so the loop goes on from what was written. False once the
// input is closed or the program has gone.
bool ChildProcess::Write(const std::string& text) {
  if (in_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Lines already in buffer_ are served first, even when the time is up or the program has ended.
// One read may bring several: after "a\nb\nc" two calls return a and b, and c waits for its
// newline. Text that never gets one is never returned.
std::optional<std::string> ChildProcess::ReadLine(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the program has ended
      close(out_);
      out_ = -1;
      // Back to the top, where the closed output now ends the call.
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string ChildProcess::StderrText() const { return stderrFile_.empty() ? "" : ReadFile(stderrFile_); }

// The deque drops its oldest line as soon as it holds more than `lines`, so the newest ones
// remain, in order.
std::string ChildProcess::StderrTail(size_t lines) const {
  std::istringstream in(StderrText());
  std::deque<std::string> last;
  std::string line;
  while (std::getline(in, line)) {
    last.push_back(line);
    if (last.size() > lines) last.pop_front();
  }
  std::string out;
  for (auto& l : last) out += "    " + l + "\n";
  return out;
}

// Polls every 10 ms, because waitpid has no time limit of its own. It looks at least once, even
// with 0 seconds, and a child that is no longer there to wait for counts as ended.
bool ChildProcess::Reap(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Goes from gentle to hard: end of input, then SIGTERM, then SIGKILL. With 5 seconds of grace the
// waits add up to at most about 5 + 2 + 5 = 12. The output is closed last, so that a program
// writing its last lines still has a reader. A second call finds nothing left to do.
void ChildProcess::Stop(double graceSeconds, bool terminate) {
  if (in_ >= 0) close(in_), in_ = -1;
  if (pid_ > 0) {
    // The game ends when its script input ends; the service on a terminate signal.
    if (terminate) kill(pid_, SIGTERM);
    if (!Reap(graceSeconds) && !(kill(pid_, SIGTERM) == 0 && Reap(2))) {
      kill(pid_, SIGKILL);
      Reap(5);
    }
    // A process number can be given out again, so a later call must not signal the old one.
    pid_ = -1;
  }
  if (out_ >= 0) close(out_), out_ = -1;
}

// Ends the program at once but leaves the pipes open: output it had already written can still be
// read, and Stop closes them.
void ChildProcess::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(5);
    pid_ = -1;
  }
}

// ---- Device ----

bool Device::Start(const DeviceOptions& options, int roomsPort, std::string* why) {
  // The shipped settings with the room service here and no web services.
  std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
  // With exceptions off, a missing or broken file gives a discarded value, which the next line
  // catches because it is not an object.
  nlohmann::ordered_json config = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!config.is_object()) return *why = "config/kelvara.json is not readable", false;
  config["roomsHost"] = "127.0.0.1";
  config["roomsPort"] = roomsPort;
  config["roomsVersion"] = options.roomsVersion;
  config["backendEndpoint"] = "";
  config["socialEndpoint"] = "";
  const fs::path configPath = dir_ / (name + "-config.json");
  std::ofstream(configPath) << config.dump(2) << "\n";

  const fs::path prefsPath = dir_ / (name + "-prefs.db");
  // The values are stored before the game starts, so it finds them on its first read. The store is
  // local to this block and is gone by the time the game opens the same file.
  if (!options.prefs.empty()) {
    eng::PrefsOpenResult store = eng::OpenPrefsStore(prefsPath.string());
    if (!store.Persistent()) return *why = "cannot write " + prefsPath.string() + ": " + store.message, false;
    for (auto& [key, v] : options.prefs.items()) {
      if (v.is_number_integer())
        store.store->SetInt(key, v.get<int>());
      else if (v.is_string())
        store.store->SetString(key, v.get<std::string>());
      else
        return *why = "pref " + key + " is neither a whole number nor a text", false;
    }
  }

  // The script "-" is the standard input, which is where Send writes.
  std::vector<std::string> argv = {KELVARA_BINARY, "--headless",
                                   "--script",     "-",
                                   "--prefs",      prefsPath.string(),
                                   "--config",     configPath.string(),
                                   "--seed",       std::to_string(options.seed)};
  if (!options.scene.empty()) argv.insert(argv.end(), {"--scene", options.scene});
  return process_.Start(argv, dir_ / (name + "-stderr.txt"), why);
}

// A failed write fails the test but does not stop it, so the caller's next read may still wait its
// full time.
void Device::Send(const std::string& jsonLine) {
  EXPECT_TRUE(process_.Write(jsonLine + "\n")) << name << " is not taking commands any more";
}

// Blank lines are skipped, and a line that is not JSON fails the test but is passed over too. Each
// line read starts the time afresh, so the whole wait can be longer than `seconds`.
std::optional<json> Device::ReadLine(double seconds) {
  while (auto line = process_.ReadLine(seconds)) {
    if (line->empty()) continue;
    json j = json::parse(*line, nullptr, false);
    if (!j.is_discarded()) return j;
    ADD_FAILURE() << name << " printed a line that is not JSON: " << *line;
  }
  return std::nullopt;
}

// The device itself may use all of `seconds` before it answers, so the read allows kAnswerSlack
// more: 20 becomes 35. Without an answer the result is an empty object, on which value("until",
// false) gives false.
json Device::Until(const json& items, double seconds) {
  Send(json{{"until", items}, {"seconds", seconds}});
  auto answer = ReadLine(seconds + kAnswerSlack);
  EXPECT_TRUE(answer.has_value()) << name << " never answered {\"until\": " << items.dump() << "}";
  return answer.value_or(json::object());
}

json Device::Dump(const std::vector<std::string>& items) {
  Send(json{{"dump", items}});
  auto answer = ReadLine(kAnswerSlack);
  EXPECT_TRUE(answer.has_value()) << name << " never answered a dump";
  return answer.value_or(json::object());
}

// The taps are sent without waiting for an answer; the game takes them from its input in this
// order.
void CreatePrivateRoom(Device& d) {
  d.Send(R"({"tap": "OnPlayWithFriendsClicked"})");
  d.Send(R"({"tap": "OnCreateRoomClicked"})");
}

void JoinPrivateRoom(Device& d, const std::string& code) {
  d.Send(R"({"tap": "OnPlayWithFriendsClicked"})");
  d.Send(R"({"tap": "OnJoinRoomClicked"})");
  // Built as JSON rather than pasted into a text, so that a quote or backslash in the code is
  // escaped.
  d.Send(json{{"text", "roomNameField"}, {"value", code}});
  d.Send(R"({"tap": "OnJoinUserEnteredRoom"})");
}

// ---- TwoDevices ----

TwoDevices::TwoDevices(bool withService, const std::vector<std::string>& serviceArgs) : dir_(MakeTempDir("two-devices")) {
  if (dir_.empty()) {
    error_ = "no temp folder";
    return;
  }
  if (!withService) {
    // Nothing is started on this port; devices added later are still pointed at it.
    port_ = FreeLoopbackPort(SOCK_DGRAM);
    ready_ = port_ != 0;
    if (!ready_) error_ = "no free UDP port";
    return;
  }
  const fs::path config = dir_ / "rooms.json";
  std::ofstream(config) << R"({"listen": "127.0.0.1", "logLevel": "info"})"
                        << "\n";
  // Port 0: the service takes a free one and says which.
  std::vector<std::string> argv = {KELVARA_ROOMS_BINARY, "--config", config.string(), "--port", "0"};
  // The caller's arguments come after the usual ones.
  argv.insert(argv.end(), serviceArgs.begin(), serviceArgs.end());
  if (!service_.Start(argv, dir_ / "rooms-stderr.txt", &error_))
    return;
  const std::string marker = "listening on 127.0.0.1:";
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const std::string text = service_.StderrText();
    if (size_t at = text.find(marker); at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + marker.size());
      ready_ = port_ > 0;
      if (!ready_) error_ = "kelvara-rooms named no port: " + text;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "kelvara-rooms did not start:\n" + service_.StderrTail(20);
}

TwoDevices::~TwoDevices() {
  // The tails come from files in dir_, so they must be printed before the folder is removed.
  if (::testing::Test::HasFailure()) std::cerr << Tails();
  // Devices stop before the service, so that it is still there while they shut down.
  for (auto& d : devices_) d->process().Stop(5);
  service_.Stop(5, true);
  devices_.clear();
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

Device* TwoDevices::Add(const DeviceOptions& options) {
  // The number counts the devices already started: the first is device1, the next device2. Their
  // config, prefs and stderr files are named after it, which keeps them apart in the shared
  // folder.
  auto d = std::make_unique<Device>("device" + std::to_string(devices_.size() + 1), dir_);
  if (!d->Start(options, options.roomsPort != 0 ? options.roomsPort : port_, &error_)) return nullptr;
  devices_.push_back(std::move(d));
  // The device stays owned by this object, and the pointer is good until its destructor. Null
  // means the start failed, with the reason in error_.
  return devices_.back().get();
}

std::string TwoDevices::Tails(size_t lines) const {
  std::string out;
  // A service that has died still has its stderr file, so its last words are shown as well.
  if (service_.running() || !service_.StderrText().empty())
    out += "--- kelvara-rooms, last lines of stderr:\n" + service_.StderrTail(lines);
  for (auto& d : devices_) out += "--- " + d->name + ", last lines of stderr:\n" + d->StderrTail(lines);
  return out;
}

}  // namespace kel::testing
