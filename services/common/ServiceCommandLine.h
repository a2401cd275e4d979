#pragma once
// What every service program shares: the flags --config, --port, --listen and --help, reading
// the config file, and the log level setting. Each service brings its own config type (with a
// `port` and a `listen` field) and its own JSON parser.
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace svc {

struct ServiceFlags {
  bool help = false;
  std::string error;  // set when the command line is bad
  std::optional<std::string> config, port, listen;
};

inline ServiceFlags ReadServiceFlags(const std::vector<std::string>& args) {
  ServiceFlags f;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* into = nullptr;
    if (a == "--help" || a == "-h") {
      f.help = true;
      continue;
    }
    if (a == "--config") into = &f.config;
    if (a == "--port") into = &f.port;
    if (a == "--listen") into = &f.listen;
    if (!into) {
      f.error = "unknown argument " + a;
      return f;
    }
    if (i + 1 >= args.size()) {
      f.error = a + " needs a value";
      return f;
    }
    *into = args[++i];
  }
  return f;
}

// A port from 0 (the system picks one) to 65535, digits only.
inline bool ParsePort(const std::string& s, uint16_t& out) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  int v = std::stoi(s);
  if (v > 65535) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

inline bool IsLogLevel(const std::string& s) {
  return s == "debug" || s == "info" || s == "warning" || s == "error";
}

inline eng::LogLevel LogLevelOf(const std::string& s) {
  if (s == "debug") return eng::LogLevel::Debug;
  if (s == "warning") return eng::LogLevel::Warning;
  if (s == "error") return eng::LogLevel::Error;
  return eng::LogLevel::Info;
}

// Reads and parses a config file; errors name the file.
template <class Config, class Parse>
bool LoadConfigFile(const std::string& path, Config& out, std::string& error, Parse parse) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!parse(ss.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// The config the flags ask for: the file's (when given), with --port and --listen over it.
template <class Config, class Parse>
bool ApplyServiceFlags(const ServiceFlags& f, Config& config, std::string& error, Parse parse) {
  if (f.config && !LoadConfigFile(*f.config, config, error, parse)) return false;
  if (f.port && !ParsePort(*f.port, config.port)) {
    error = "--port needs a number from 0 to 65535, not \"" + *f.port + "\"";
    return false;
  }
  if (f.listen) {
    if (f.listen->empty()) {
      error = "--listen needs an address";
      return false;
    }
    config.listen = *f.listen;
  }
  return true;
}

// A service's command line: its flags read and applied over the config's defaults. CommandLine
// has `config`, `help` and `error`; a bad command line or config leaves `error` set.
template <class CommandLine, class Parse>
CommandLine ParseServiceCommandLine(const std::vector<std::string>& args, Parse parse) {
  CommandLine cl;
  const ServiceFlags flags = ReadServiceFlags(args);
  cl.help = flags.help;
  cl.error = flags.error;
  if (!cl.help && cl.error.empty()) ApplyServiceFlags(flags, cl.config, cl.error, parse);
  return cl;
}

}  // namespace svc
