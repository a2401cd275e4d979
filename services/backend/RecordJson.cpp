/*
 * Builds the JSON text of score records by appending to a caller's string. A record's fields go in
 * as finished JSON text, which ShownFields() makes by parsing and dumping the stored text.
 * ShownAsStored() tells a caller when that dump would change nothing, so the stored text can be
 * copied instead. BoardPrefix() leaves an object open, and AppendRecord() completes and closes it.
 */
#include "backend/RecordJson.h"

#include <charconv>

#include "backend/Storage.h"

namespace backend {

namespace {

using Json = nlohmann::ordered_json;

// Compact, with non-ASCII text left unescaped; without the replace handler, dump() would throw on
// invalid UTF-8.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void AppendInt(std::string& out, int64_t v) {
  // The longest int64_t takes 20 characters with its sign, so the conversion always fits and ec
  // needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// Printable ASCII that a JSON string carries unescaped.
bool Plain(char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

}  // namespace

std::string JsonString(const std::string& s) { return Dump(Json(s)); }

void AppendJsonString(std::string& out, std::string_view s) {
  // The whole text is scanned before anything is appended, so the fallback never follows a
  // half-written string.
  for (char c : s)
    if (!Plain(c)) {
      out += JsonString(std::string(s));
      return;
    }
  out += '"';
  out.append(s);
  out += '"';
}

std::string ShownFields(const std::string& stored) {
  Json f = Json::parse(stored, nullptr, false);
  if (f.is_discarded() || !f.is_object()) throw StorageError("stored fields are not a JSON object");
  return Dump(f);
}

std::string ShownFields(const Fields& f) { return Dump(f); }

bool ShownAsStored(std::string_view s) {
  constexpr size_t kMostNames = 64;
  std::string_view names[kMostNames];
  size_t count = 0;
  size_t i = 0;
  auto text = [&](std::string_view* got) {
    if (i >= s.size() || s[i] != '"') return false;
    const size_t start = ++i;
    while (i < s.size() && Plain(s[i])) ++i;
    if (i >= s.size() || s[i] != '"') return false;
    if (got) *got = s.substr(start, i - start);
    ++i;
    return true;
  };
  // Moves i only on a match, so a caller can try "}" and then "," at the same place.
  auto word = [&](std::string_view w) {
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  auto integer = [&] {
    const size_t start = i;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    if (s[i] == '0') {
      ++i;
      // For "01" or "0.5" this accepts just the 0; the caller then finds neither "}" nor "," and
      // refuses the text.
      return s[start] != '-';  // "-0" is read as 0
    }
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Up to 18 digits: an exact 64-bit integer either way, never a floating point number.
    if (i - start - (s[start] == '-' ? 1 : 0) > 18) return false;
    return i >= s.size() || (s[i] != '.' && s[i] != 'e' && s[i] != 'E');
  };
  if (!word("{")) return false;
  if (word("}")) return i == s.size();
  for (;;) {
    std::string_view name;
    if (count == kMostNames || !text(&name) || !word(":")) return false;
    for (size_t k = 0; k < count; ++k)
      if (names[k] == name) return false;  // a repeated name keeps only one value
    names[count++] = name;
    // A nested object, an array or a space lands in integer(), which refuses it.
    const bool ok = i < s.size() && (s[i] == '"'   ? text(nullptr)
                                     : s[i] == 'n' ? word("null")
                                     : s[i] == 't' ? word("true")
                                     : s[i] == 'f' ? word("false")
                                                   : integer());
    if (!ok) return false;
    if (word("}")) return i == s.size();
    if (!word(",")) return false;
  }
}

std::string BoardPrefix(const std::string& table, const std::string& source) {
  return "{\"table\":" + JsonString(table) + ",\"source\":" + JsonString(source) + ",";
}

void AppendRecord(std::string& out, std::string_view boardPrefix, std::string_view playerid,
                  std::string_view playername, std::string_view fieldsJson, int64_t points, int64_t rank) {
  out += boardPrefix;
  out += "\"playerid\":";
  AppendJsonString(out, playerid);
  out += ",\"playername\":";
  AppendJsonString(out, playername);
  out += ",\"points\":";
  AppendInt(out, points);
  out += ",\"fields\":";
  // Copied unescaped: anything but valid JSON here breaks the whole answer.
  out += fieldsJson;
  out += ",\"rank\":";
  AppendInt(out, rank);
  out += '}';
}

void AppendRecord(std::string& out, const ScoreRecord& r) {
  // The temporary strings live until the call returns, so the views of them stay valid.
  AppendRecord(out, BoardPrefix(r.table, r.source), r.playerid, r.playername, ShownFields(r.fields), r.points,
               r.rank);
}

}  // namespace backend
