#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace eng {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// The diagnostic log: stderr with a level, plus a buffer of recent lines that the headless
// script and the on-screen log labels read.
class Log {
 public:
  static void Write(LogLevel level, const std::string& line);
  static void SetMinLevel(LogLevel level);
  static void SetEcho(bool toStderr);
  // Whether a line of this level is kept: below it, the line is not even put together.
  static bool Enabled(LogLevel level);
  // Lines written since the last call (oldest first), then forgets them.
  static std::vector<std::string> TakeRecent();

  template <class... A>
  static void Debug(const A&... a) {
    if (Enabled(LogLevel::Debug)) Write(LogLevel::Debug, Cat(a...));
  }
  template <class... A>
  static void Info(const A&... a) { Write(LogLevel::Info, Cat(a...)); }
  template <class... A>
  static void Warn(const A&... a) { Write(LogLevel::Warning, Cat(a...)); }
  template <class... A>
  static void Error(const A&... a) { Write(LogLevel::Error, Cat(a...)); }

  template <class... A>
  static std::string Cat(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
  }
};

}  // namespace eng
