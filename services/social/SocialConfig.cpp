#include "social/SocialConfig.h"

#include <nlohmann/json.hpp>

#include "common/ServiceCommandLine.h"

namespace social {

namespace {

using nlohmann::json;

bool GetInt(const json& j, const char* key, int lo, int hi, int& out, std::string& error) {
  if (!j.contains(key)) return true;
  const json& v = j[key];
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
    error = std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = v.get<int>();
  return true;
}

bool GetString(const json& j, const char* key, bool mayBeEmpty, std::string& out, std::string& error) {
  if (!j.contains(key)) return true;
  if (!j[key].is_string() || (!mayBeEmpty && j[key].get<std::string>().empty())) {
    error = std::string("\"") + key + (mayBeEmpty ? "\" must be a string" : "\" must be a non-empty string");
    return false;
  }
  out = j[key].get<std::string>();
  return true;
}

bool IsHttpAddress(const std::string& s) {
  return (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
}

}  // namespace

bool ParseSocialConfigJson(const std::string& text, SocialConfig& out, std::string& error) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  static const char* kKeys[] = {"listen",        "port",    "database", "publicUrl",
                                "maxRecipients", "threads", "logLevel"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : kKeys) known = known || it.key() == k;
    if (!known) {
      error = "unknown setting \"" + it.key() + "\"";
      return false;
    }
  }
  SocialConfig c = out;
  int port = c.port;
  bool ok = GetString(j, "listen", false, c.listen, error) && GetInt(j, "port", 0, 65535, port, error) &&
            GetString(j, "database", false, c.database, error) &&
            GetString(j, "publicUrl", true, c.publicUrl, error) &&
            GetInt(j, "maxRecipients", 1, 1000, c.maxRecipients, error) &&
            GetInt(j, "threads", 1, 256, c.threads, error) &&
            GetString(j, "logLevel", false, c.logLevel, error);
  if (!ok) return false;
  if (!c.publicUrl.empty() && !IsHttpAddress(c.publicUrl)) {
    error = "\"publicUrl\" must be an http:// or https:// address";
    return false;
  }
  if (!svc::IsLogLevel(c.logLevel)) {
    error = "\"logLevel\" must be debug, info, warning or error";
    return false;
  }
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  c.port = static_cast<uint16_t>(port);
  out = c;
  return true;
}

bool LoadSocialConfig(const std::string& path, SocialConfig& out, std::string& error) {
  return svc::LoadConfigFile(path, out, error, &ParseSocialConfigJson);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  const svc::ServiceFlags flags = svc::ReadServiceFlags(args);
  cl.help = flags.help;
  cl.error = flags.error;
  if (cl.help || !cl.error.empty()) return cl;
  if (!svc::ApplyServiceFlags(flags, cl.config, cl.error, &ParseSocialConfigJson)) return cl;
  return cl;
}

const char* UsageText() {
  return "kelvara-social: the game's stand-in for a social network (sign-in, pictures, app requests,\n"
         "link shares, token checks for the backend).\n"
         "Usage: kelvara-social [--config FILE] [--port N] [--listen ADDR] [--help]\n"
         "  --config FILE  JSON settings (see config/kelvara-social.json)\n"
         "  --port N       TCP port (overrides the config; 0 picks a free one)\n"
         "  --listen ADDR  address to bind (overrides the config)\n"
         "  --help         this text\n";
}

}  // namespace social
