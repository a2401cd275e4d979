/*
 * Reads the deployment's JSON settings over the built-in defaults, checks them and holds the
 * process-wide copy. LoadDeploymentSettings lets Assign fill the fields that the file names
 * through the kFields table, then CheckValues judges the whole result. ToJson writes from the same
 * table, so reading and writing agree on keys. Loading does not install: Deployment() gives the
 * defaults until InstallDeploymentSettings is called. ServerChoice is separate from the settings
 * and steps round a list of servers as they fail.
 */
#include "platform/config/DeploymentSettings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

namespace eng {
namespace {

using Json = nlohmann::ordered_json;
using S = DeploymentSettings;

// One key of the file and the field it fills, in file order.
struct Field {
  const char* key;
  // TypeName switches on the index of the alternative, so the order here and its cases must change
  // together.
  std::variant<std::string S::*, int S::*, double S::*, std::vector<std::string> S::*> member;
};

// A setting needs a row here to be loaded or written; without one its key is reported as unknown.
// Json keeps insertion order, so the rows also set the order of the output.
const Field kFields[] = {
    {"version", &S::version},
    {"MarketAndroidVersion", &S::MarketAndroidVersion},
    {"forceUpdateMessage", &S::forceUpdateMessage},
    {"SHARE_URL", &S::SHARE_URL},
    {"sharePictureUrl", &S::sharePictureUrl},
    {"roomsHost", &S::roomsHost},
    {"roomsPort", &S::roomsPort},
    {"roomsVersion", &S::roomsVersion},
    {"roomsServers", &S::roomsServers},
    {"backendEndpoint", &S::backendEndpoint},
    {"backendEndpoints", &S::backendEndpoints},
    {"backendPublicKey", &S::backendPublicKey},
    {"backendPrivateKey", &S::backendPrivateKey},
    {"socialEndpoint", &S::socialEndpoint},
    {"Android_Rewarded_ID", &S::Android_Rewarded_ID},
    {"packagname", &S::packagname},
    {"storeDetailsLink", &S::storeDetailsLink},
    {"moreGames", &S::moreGames},
    {"likeUsUrl", &S::likeUsUrl},
    {"followUsUrl", &S::followUsUrl},
    {"privacyPolicyUrl", &S::privacyPolicyUrl},
};

bool IsDecimalNumber(const std::string& s) {
  const size_t dot = s.find('.');
  auto digits = [&](size_t from, size_t to) {
    // The to > from test refuses an empty side, as all_of is true over nothing: ".5" and "1." both
    // fail. In "1.2.3" the second dot falls among the digits after the first and fails too.
    return to > from &&
           std::all_of(s.begin() + from, s.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dot == std::string::npos) return digits(0, s.size());
  return digits(0, dot) && digits(dot + 1, s.size());
}

bool IsLowerHex32(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool IsWebAddress(const std::string& s) {
  // The sizes 7 and 8 are the lengths of the prefixes, so a bare scheme is refused. Nothing after
  // the scheme is examined.
  return (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
}

// 1-based line and column of a parse error; byte is the parser's count of characters read.
std::pair<size_t, size_t> LineColumn(const std::string& text, size_t byte) {
  const size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// The parser's own words without its prefix and position (we give the position ourselves).
std::string ParseErrorDetail(const std::string& what) {
  // The library's prefix spells it "parse_error", so this finds the later wording with a space;
  // the detail starts after the next colon and space.
  const size_t at = what.find("parse error");
  if (at == std::string::npos) return what;
  const size_t colon = what.find(": ", at);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

const char* TypeName(const Field& f) {
  switch (f.member.index()) {
    case 0:
      return "a string";
    case 1:
      return "an integer";
    case 2:
      return "a number";
    default:
      return "a list of strings";
  }
}

// Assigns the value to the field; false when it is of the wrong type.
bool Assign(S& s, const Field& f, const Json& v) {
  // The lambda is compiled once per alternative, and T, the type of the field, picks the branch.
  return std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (!v.is_string()) return false;
          s.*member = v.get<std::string>();
        } else if constexpr (std::is_same_v<T, int>) {
          // A value written 7710.0 is refused, since the parser holds it as floating point; a
          // double field below takes whole numbers as well.
          if (!v.is_number_integer()) return false;
          const auto n = v.get<int64_t>();
          if (n < INT32_MIN || n > INT32_MAX) return false;
          s.*member = static_cast<int>(n);
        } else if constexpr (std::is_same_v<T, double>) {
          if (!v.is_number()) return false;
          s.*member = v.get<double>();
        } else {
          // Elements are checked first because get would throw on one that is not a string, and
          // the loader catches only parse errors. An empty list passes.
          if (!v.is_array() ||
              !std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); })) {
            return false;
          }
          s.*member = v.get<std::vector<std::string>>();
        }
        return true;
      },
      f.member);
}

// An entry of a list of servers, for an error: "\"key\" entry N (\"text\")".
std::string ListEntry(const char* key, size_t at, const std::string& text) {
  return std::string("\"") + key + "\" entry " + std::to_string(at + 1) + " (\"" + text + "\")";
}

// Every entry of a list of servers in its form, each once; empty when all is well.
template <class IsServer>
std::string CheckServerList(const char* key, const std::vector<std::string>& list, const char* form,
                            IsServer isServer) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (!isServer(list[i])) return ListEntry(key, i, list[i]) + " must be " + form;
    // Searches only the entries before i, so the later copy is the one named: in a, b, a it is
    // entry 3. Entries are compared as text. A repeated server would be tried twice in one round
    // of ServerChoice.
    if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
        list.begin() + static_cast<std::ptrdiff_t>(i))
      return ListEntry(key, i, list[i]) + " is listed twice";
  }
  return {};
}

// The checks on values whose form matters to their users; empty when all is well.
std::string CheckValues(const S& s) {
  // The first failing check decides the message, so a file with several bad values reports them
  // one at a time.
  if (!IsDecimalNumber(s.version)) {
    return "\"version\" must be a decimal number such as \"1.6\", not \"" + s.version + "\"";
  }
  // RoomsServerList casts this port to 16 bits and relies on the range. It is checked even when
  // roomsServers is filled and the port goes unused.
  if (s.roomsPort < 1 || s.roomsPort > 65535) return "\"roomsPort\" must be a port from 1 to 65535";
  // The keys themselves are not quoted: one of them is a secret.
  if (!s.backendPublicKey.empty() && !IsLowerHex32(s.backendPublicKey))
    return "\"backendPublicKey\" must be 32 lowercase hex digits";
  if (!s.backendPrivateKey.empty() && !IsLowerHex32(s.backendPrivateKey))
    return "\"backendPrivateKey\" must be 32 lowercase hex digits";
  // An empty endpoint is a build without that service: the game plays on with its offline stand-in.
  if (!s.backendEndpoint.empty() && !IsWebAddress(s.backendEndpoint))
    return "\"backendEndpoint\" must be an http:// or https:// address, or empty for none";
  if (!s.socialEndpoint.empty() && !IsWebAddress(s.socialEndpoint))
    return "\"socialEndpoint\" must be an http:// or https:// address, or empty for none";
  // Only a place for ParseRoomsServer to write; the parsed values are dropped.
  RoomsServer server;
  if (std::string why =
          CheckServerList("roomsServers", s.roomsServers, "HOST:PORT with a port from 1 to 65535",
                          [&](const std::string& e) { return ParseRoomsServer(e, server); });
      !why.empty())
    return why;
  return CheckServerList("backendEndpoints", s.backendEndpoints, "an http:// or https:// address",
                         IsWebAddress);
}

DeploymentSettings& Current() {
  // Built with the defaults on first use, so Deployment() works before anything is installed.
  static DeploymentSettings settings;
  return settings;
}

}  // namespace

// The values the deployment ships; config/kelvara.json holds the same. The backend keys are the
// one exception: they belong to the deployment alone, so they are only in the file and a missing
// file leaves them empty (the game then plays without the backend).
DeploymentSettings::DeploymentSettings()
    : version("1.6"),
      MarketAndroidVersion(0.9),
      forceUpdateMessage("A new version of Kelvara is available. Please update the game to keep playing."),
      SHARE_URL("https://kelvara.example/"),
      sharePictureUrl("https://kelvara.example/share.png"),
      roomsHost("127.0.0.1"),
      roomsPort(7710),
      backendEndpoint("http://127.0.0.1:7711"),
      socialEndpoint("http://127.0.0.1:7712"),
      Android_Rewarded_ID("kelvara-rewarded-video-1"),
      packagname("com.kelvara.carrom"),
      storeDetailsLink("https://store.example/details?id={package}"),
      moreGames({"com.kelvara.ludo", "com.kelvara.chess"}),
      likeUsUrl("https://social.example/kelvara"),
      followUsUrl("https://feed.example/kelvara"),
      privacyPolicyUrl("https://kelvara.example/privacy") {}

bool ParseRoomsServer(const std::string& text, RoomsServer& out) {
  const size_t colon = text.find(':');
  // Exactly one colon, and not at the start. IPv6 addresses are therefore refused, with or without
  // brackets.
  if (colon == 0 || colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    return false;
  const bool nameChars =
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-';
      });
  if (!nameChars) return false;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  int port = 0;
  const auto [end, ec] = std::from_chars(first, last, port);
  // The end test refuses trailing text such as "7710x", and ec a number too big for int.
  // from_chars accepts a minus sign, which the port < 1 test catches.
  if (first == last || ec != std::errc() || end != last || port < 1 || port > 65535) return false;
  // Written only after every check, so a refused text leaves out untouched.
  out.host = text.substr(0, colon);
  out.port = static_cast<uint16_t>(port);
  return true;
}

std::vector<RoomsServer> DeploymentSettings::RoomsServerList() const {
  // A filled roomsServers replaces roomsHost and roomsPort; it does not add to them.
  if (roomsServers.empty()) return {RoomsServer{roomsHost, static_cast<uint16_t>(roomsPort)}};
  std::vector<RoomsServer> out;
  for (const std::string& text : roomsServers)
    if (RoomsServer s; ParseRoomsServer(text, s)) out.push_back(std::move(s));
  return out;
}

std::vector<std::string> DeploymentSettings::BackendEndpointList() const {
  // The list wins over the single address. An empty result means no backend, which takes an
  // explicit empty "backendEndpoint" in the file: leaving the key out keeps the default address.
  if (!backendEndpoints.empty()) return backendEndpoints;
  if (backendEndpoint.empty()) return {};
  return {backendEndpoint};
}

ServerChoice::ServerChoice(size_t count, Random& random) : count_(count) {
  // With one server or none there is nothing to choose, and random is not advanced.
  if (count > 1) index_ = static_cast<size_t>(random.Range(0, static_cast<int>(count)));
}

bool ServerChoice::Failed() {
  // Also keeps the modulo below from dividing by zero.
  if (count_ == 0) return false;
  ++failures_;
  index_ = (index_ + 1) % count_;
  // True while the round still has an untried server. With three servers, starting at index 2 with
  // no failures, the calls move to 0 (true), 1 (true) and back to 2 (false).
  return failures_ < count_;
}

double DeploymentSettings::AppVersionNumber() const {
  // Checked again because settings need not have come through the loader; a malformed version
  // counts as 0.
  if (!IsDecimalNumber(version)) return 0;
  double v = 0;
  // from_chars expects a dot whatever the locale. The text is read as one decimal number, so
  // "1.10" is 1.1 and ranks below "1.9".
  std::from_chars(version.data(), version.data() + version.size(), v);
  return v;
}

std::string DeploymentSettings::StoreLinkFor(const std::string& package) const {
  static const std::string kPlaceholder = "{package}";
  std::string out = storeDetailsLink;
  // The search resumes after the inserted text, so a package that itself contained the placeholder
  // could not loop forever. Every placeholder is filled: "id={package}" becomes
  // "id=com.kelvara.ludo".
  for (size_t at = out.find(kPlaceholder); at != std::string::npos;
       at = out.find(kPlaceholder, at + package.size())) {
    out.replace(at, kPlaceholder.size(), package);
  }
  return out;
}

DeploymentLoadResult LoadDeploymentSettings(const std::string& path) {
  DeploymentLoadResult result;
  auto fail = [&](const std::string& why) {
    result.ok = false;
    // Drops fields already assigned, so the caller gets plain defaults and not a half-applied
    // file. Warnings gathered so far stay.
    result.settings = DeploymentSettings();
    result.error = path + ": " + why;
    return result;
  };

  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A missing file is a success with the defaults. Other status errors, which ec keeps from
  // throwing, fail the regular-file test below.
  if (status.type() == std::filesystem::file_type::not_found) {
    result.ok = true;
    return result;
  }
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("can't be read");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    const auto [line, column] = LineColumn(text, e.byte);
    return fail("malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                ": " + ParseErrorDetail(e.what()));
  }
  if (!json.is_object()) return fail("must hold one JSON object of settings");

  for (const auto& [key, value] : json.items()) {
    const auto f = std::find_if(std::begin(kFields), std::end(kFields),
                                [&](const Field& field) { return key == field.key; });
    // An unknown key is not an error, so a misspelt one leaves its field at the default with just
    // this warning.
    if (f == std::end(kFields)) {
      result.warnings.push_back(path + ": unknown key \"" + key + "\" ignored");
      Log::Warn("deployment settings: ", result.warnings.back());
      continue;
    }
    if (!Assign(result.settings, *f, value)) {
      return fail("\"" + key + "\" must be " + TypeName(*f) + ", not " + value.type_name());
    }
  }
  // Runs after the loop, on the merged result, so values left at their defaults are checked too.
  if (const std::string why = CheckValues(result.settings); !why.empty()) return fail(why);
  result.ok = true;
  return result;
}

std::string DefaultDeploymentSettingsPath() {
  // KELVARA_SOURCE_DIR is a macro, so the path is fixed at build time and does not follow the
  // working directory.
  return std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json";
}

const DeploymentSettings& Deployment() { return Current(); }
// Overwrites the one shared object: references from Deployment() stay valid and show the new
// values, but pointers into its old strings may not.
void InstallDeploymentSettings(const DeploymentSettings& settings) { Current() = settings; }

namespace {
// Includes the private key, so each caller must decide whether its output may carry it.
Json ToJson(const DeploymentSettings& s) {
  Json out = Json::object();
  for (const Field& f : kFields) {
    std::visit([&](auto member) { out[f.key] = s.*member; }, f.member);
  }
  return out;
}
}  // namespace

std::string DeploymentSettingsToJson(const DeploymentSettings& settings) {
  // Writes the private key in clear; text meant for a log comes from DeploymentSettingsForLog.
  return ToJson(settings).dump(2) + "\n";
}

std::string DeploymentSettingsForLog(const DeploymentSettings& settings) {
  Json out = ToJson(settings);
  // Replaces the value even when it is empty, so the log does not tell whether a key is set.
  // Another secret field would need its own line here.
  out["backendPrivateKey"] = "(hidden)";
  return out.dump();
}

}  // namespace eng
