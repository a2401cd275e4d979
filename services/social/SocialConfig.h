#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/ConnectionLimits.h"

namespace social {

// kelvara-social settings: config/kelvara-social.json, then the command line.
struct SocialConfig {
  std::string listen = "127.0.0.1";
  uint16_t port = 7712;
  std::string database = "kelvara-social.db";  // SQLite file; created 0600, it holds live tokens
  // The address picture links are built on; empty: http://<listen>:<bound port>.
  std::string publicUrl;
  int maxRecipients = 50;  // the most recipients one app request may name
  int threads = 8;
  svc::ConnectionLimits connections;
  // Told of every sign-out before it is answered (POST {"access_token": ...}): whoever keeps token
  // checks, so that the old token is refused from the next call on.
  std::vector<std::string> tokenEndedHooks;
  std::string logLevel = "info";
};

// Reads a JSON config. Unknown keys, wrong types and values out of range are errors: the
// service refuses to start rather than run on a typo.
bool LoadSocialConfig(const std::string& path, SocialConfig& out, std::string& error);
bool ParseSocialConfigJson(const std::string& text, SocialConfig& out, std::string& error);

struct CommandLine {
  SocialConfig config;
  bool help = false;
  std::string error;  // non-empty: bad arguments or config
};
// --config FILE is applied first, then --port N and --listen ADDR over it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();

}  // namespace social
