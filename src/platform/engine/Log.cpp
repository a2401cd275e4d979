/*
 * Filters log lines by level, echoes them to stderr and keeps the latest in a bounded buffer. One
 * mutex guards the echo flag and the buffer, while the minimum level is atomic so that Enabled can
 * read it without the lock. TakeRecent empties the buffer.
 */
#include "platform/engine/Log.h"

#include <cstdio>
#include <atomic>
#include <deque>
#include <mutex>

namespace eng {
namespace {
std::mutex g_mutex;
std::deque<std::string> g_recent;
std::atomic<LogLevel> g_min{LogLevel::Info};
bool g_echo = true;
constexpr size_t kMaxRecent = 2000;
const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void Log::Write(LogLevel level, const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (level < g_min) return;
  if (g_echo) std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
  g_recent.push_back(line);
  if (g_recent.size() > kMaxRecent) g_recent.pop_front();
}

void Log::SetMinLevel(LogLevel level) { g_min = level; }

bool Log::Enabled(LogLevel level) { return level >= g_min; }

void Log::SetEcho(bool toStderr) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_echo = toStderr;
}

std::vector<std::string> Log::TakeRecent() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out(g_recent.begin(), g_recent.end());
  g_recent.clear();
  return out;
}

}  // namespace eng
