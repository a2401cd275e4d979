/*
 * Runs the social server on a worker thread while the main thread polls a flag that SIGINT or
 * SIGTERM sets, then stops and joins it.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "common/ServiceCommandLine.h"
#include "platform/engine/Log.h"
#include "social/SocialServer.h"

namespace {
std::atomic<bool> g_stop{false};
// Only sets the flag: a signal handler may not safely lock, allocate or log.
void OnSignal(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  social::CommandLine cl = social::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cl.help) {
    std::fputs(social::UsageText(), stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "kelvara-social: %s\n%s", cl.error.c_str(), social::UsageText());
    // 2 marks a bad command line, 1 a failed start.
    return 2;
  }
  eng::Log::SetMinLevel(svc::LogLevelOf(cl.config.logLevel));
  social::SocialServer server(cl.config);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "kelvara-social: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::thread serving([&server] { server.Run(); });
  while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stop comes before join, which blocks until Run returns.
  server.Stop();
  serving.join();
  eng::Log::Info("kelvara-social stopped");
  return 0;
}
