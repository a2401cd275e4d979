/*
 * Turns JSON text into a SocialConfig and offers the same parser to the shared file and
 * command-line helpers, so both entry points apply the same rules. Parsing works on a copy and
 * stops at the first problem with a message in `error`. The caller's settings change only when
 * everything has passed.
 */
#include "social/SocialConfig.h"

#include "common/ConfigFields.h"

namespace social {

namespace {

bool IsHttpAddress(const std::string& s) {
  return (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
}

}  // namespace

bool ParseSocialConfigJson(const std::string& text, SocialConfig& out, std::string& error) {
  nlohmann::json j;
  // A new setting has to be named in this list as well as read below, or a config that uses it is
  // turned away as having an unknown key.
  if (!svc::ReadConfigObject(text,
                             {"listen", "port", "database", "publicUrl", "maxRecipients", "threads",
                              "requestTimeoutSeconds", "maxConnections", "maxConnectionsPerAddress",
                              "tokenEndedHooks", "logLevel"},
                             j, error))
    return false;
  // Starts from the caller's values, so settings not assigned below carry over.
  SocialConfig c = out;
  // The && chain ends at the first failing field, so `error` describes that one and later fields
  // are not read.
  bool ok = svc::GetString(j, "listen", c.listen, error, false) && svc::GetPort(j, c.port, error) &&
            svc::GetString(j, "database", c.database, error, false) &&
            svc::GetString(j, "publicUrl", c.publicUrl, error) &&
            svc::GetInt(j, "maxRecipients", 1, 1000, c.maxRecipients, error) &&
            svc::GetInt(j, "threads", 1, 256, c.threads, error) &&
            svc::GetConnectionLimits(j, c.connections, error) &&
            svc::GetString(j, "logLevel", c.logLevel, error, false);
  if (!ok) return false;
  if (j.contains("tokenEndedHooks")) {
    const nlohmann::json& hooks = j["tokenEndedHooks"];
    if (!hooks.is_array()) {
      error = "\"tokenEndedHooks\" must be a list of http:// or https:// addresses";
      return false;
    }
    // A given list replaces the earlier one, and an empty list removes all hooks. Leaving the key
    // out keeps them.
    c.tokenEndedHooks.clear();
    for (const nlohmann::json& h : hooks) {
      if (!h.is_string() || !IsHttpAddress(h.get<std::string>())) {
        error = "every entry of \"tokenEndedHooks\" must be an http:// or https:// address";
        return false;
      }
      c.tokenEndedHooks.push_back(h.get<std::string>());
    }
  }
  // Empty is allowed: the server then builds the address from the host and port it has bound.
  if (!c.publicUrl.empty() && !IsHttpAddress(c.publicUrl)) {
    error = "\"publicUrl\" must be an http:// or https:// address";
    return false;
  }
  // The slashes come off after this so that paths can be appended to publicUrl without doubling
  // them.
  if (!svc::CheckLogLevel(c.logLevel, error)) return false;
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  // The one write to `out`, reached only after the last check.
  out = c;
  return true;
}

bool LoadSocialConfig(const std::string& path, SocialConfig& out, std::string& error) {
  // The parser is handed over as a callback, so its signature has to fit what the shared helper
  // expects.
  return svc::LoadConfigFile(path, out, error, &ParseSocialConfigJson);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  return svc::ParseServiceCommandLine<CommandLine>(args, &ParseSocialConfigJson);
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
