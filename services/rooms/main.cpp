/*
 * Runs the room service until a signal ends it. Bad arguments or settings exit with 2, a failed
 * start with 1, a requested stop with 0. The signal handler only sets a flag, and main polls it
 * every 50 ms, so the joining and cleanup happen outside the handler.
 */
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "common/ServiceCommandLine.h"
#include "platform/engine/Log.h"
#include "rooms/RoomService.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  rooms::CommandLine cl = rooms::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::fputs(rooms::UsageText(), stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "kelvara-rooms: %s\n%s", cl.error.c_str(), rooms::UsageText());
    return 2;
  }
  eng::Log::SetMinLevel(svc::LogLevelOf(cl.config.logLevel));
  rooms::RoomService service(cl.config);
  std::string error;
  if (!service.Start(error)) {
    std::fprintf(stderr, "kelvara-rooms: %s\n", error.c_str());
    return 1;
  }
  // Installed once the service is up; until then a signal has its default effect.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  service.Stop();
  eng::Log::Info("kelvara-rooms stopped");
  return 0;
}
