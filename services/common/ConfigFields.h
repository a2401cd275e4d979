#pragma once
// Reading a service's JSON config member by member. A missing member leaves the value as it was;
// a member of the wrong type or out of range is an error that names it.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "common/ConnectionLimits.h"
#include "common/ServiceCommandLine.h"

namespace svc {

// The text as a JSON object whose keys are all among `known`.
inline bool ReadConfigObject(const std::string& text, std::initializer_list<const char*> known,
                             nlohmann::json& j, std::string& error) {
  j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || it.key() == k;
    if (!isKnown) {
      error = "unknown setting \"" + it.key() + "\"";
      return false;
    }
  }
  return true;
}

inline bool GetInt(const nlohmann::json& j, const char* key, int lo, int hi, int& out, std::string& error) {
  if (!j.contains(key)) return true;
  const nlohmann::json& v = j[key];
  if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
    error = std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = v.get<int>();
  return true;
}

inline bool GetDouble(const nlohmann::json& j, const char* key, double lo, double hi, double& out,
                      std::string& error) {
  if (!j.contains(key)) return true;
  const nlohmann::json& v = j[key];
  if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
    error = std::string("\"") + key + "\" must be a number from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  out = v.get<double>();
  return true;
}

inline bool GetString(const nlohmann::json& j, const char* key, std::string& out, std::string& error,
                      bool mayBeEmpty = true) {
  if (!j.contains(key)) return true;
  if (!j[key].is_string() || (!mayBeEmpty && j[key].get<std::string>().empty())) {
    error = std::string("\"") + key + (mayBeEmpty ? "\" must be a string" : "\" must be a non-empty string");
    return false;
  }
  out = j[key].get<std::string>();
  return true;
}

// The "port" member: 0 (the system picks one) to 65535.
inline bool GetPort(const nlohmann::json& j, uint16_t& out, std::string& error) {
  int port = out;
  if (!GetInt(j, "port", 0, 65535, port, error)) return false;
  out = static_cast<uint16_t>(port);
  return true;
}

// "requestTimeoutSeconds", "maxConnections" and "maxConnectionsPerAddress", which every HTTP
// service's config lists among its known members.
inline bool GetConnectionLimits(const nlohmann::json& j, ConnectionLimits& out, std::string& error) {
  ConnectionLimits c = out;
  if (!GetInt(j, "requestTimeoutSeconds", 1, 300, c.requestTimeoutSeconds, error) ||
      !GetInt(j, "maxConnections", 1, 65536, c.maxConnections, error) ||
      !GetInt(j, "maxConnectionsPerAddress", 1, 65536, c.maxConnectionsPerAddress, error))
    return false;
  out = c;
  return true;
}

inline bool CheckLogLevel(const std::string& level, std::string& error) {
  if (IsLogLevel(level)) return true;
  error = "\"logLevel\" must be debug, info, warning or error";
  return false;
}

}  // namespace svc
