#include <csignal>
#include <cstdio>

#include "common/ServiceCommandLine.h"
#include "platform/engine/Log.h"
#include "rooms/RoomServer.h"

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
  rooms::RoomServer server(cl.config);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "kelvara-rooms: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  server.Run(g_stop);
  eng::Log::Info("kelvara-rooms stopped");
  return 0;
}
