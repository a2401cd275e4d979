/*
 * Turns a JSON body into a SaveInput or a ListQuery, or into a 400 ApiError saying what is wrong.
 * Both parsers chain the Get helpers with ||, so checking stops at the first fault, and the order
 * of the chain decides which one is reported when there are several. An optional member left out
 * keeps the default already in its target.
 */
#include "backend/RequestParse.h"

namespace backend {

namespace {

using json = nlohmann::ordered_json;

bool Fail(ApiError& e, ErrorCode code, std::string message) {
  e = ApiError{400, code, std::move(message)};
  return false;
}

// A required or optional text member, non-empty when `nonEmpty`, at most `maxBytes` long.
bool GetText(const json& j, const char* key, bool required, bool nonEmpty, size_t maxBytes, std::string& out,
             ApiError& e) {
  auto it = j.find(key);
  // Null counts as absent for an optional member only; for a required one it goes on to the type
  // check and is refused as WrongType.
  if (it == j.end() || (!required && it->is_null())) {
    if (required) return Fail(e, ErrorCode::MissingMember, std::string("\"") + key + "\" is missing");
    return true;
  }
  if (!it->is_string()) return Fail(e, ErrorCode::WrongType, std::string("\"") + key + "\" must be text");
  const std::string& s = it->get_ref<const std::string&>();
  // size() counts bytes, not characters, so a two-byte UTF-8 letter uses up two of maxBytes.
  if ((nonEmpty && s.empty()) || s.size() > maxBytes)
    return Fail(e, ErrorCode::BadValue,
                std::string("\"") + key + "\" must be " + (nonEmpty ? "1" : "0") + " to " +
                    std::to_string(maxBytes) + " bytes long");
  out = s;
  return true;
}

bool GetInt(const json& j, const char* key, bool required, int64_t lo, int64_t hi, int64_t& out,
            ApiError& e) {
  auto it = j.find(key);
  if (it == j.end() || (!required && it->is_null())) {
    if (required) return Fail(e, ErrorCode::MissingMember, std::string("\"") + key + "\" is missing");
    return true;
  }
  // A number written with a fraction, such as 5.0, parses as a float and is refused here even when
  // its value is whole.
  if (!it->is_number_integer())
    return Fail(e, ErrorCode::WrongType, std::string("\"") + key + "\" must be an integer");
  // Non-negative numbers parse as unsigned, which may not fit in 64 signed bits.
  const bool inRange = it->is_number_unsigned() ? it->get<uint64_t>() <= uint64_t(hi) &&
                                                      (lo <= 0 || it->get<uint64_t>() >= uint64_t(lo))
                                                : it->get<int64_t>() >= lo && it->get<int64_t>() <= hi;
  // With hi at INT64_MAX, 9223372036854775808 is held as unsigned and fails the first comparison;
  // read as signed it would turn negative. The cast of hi needs hi to be zero or more.
  if (!inRange)
    return Fail(
        e, ErrorCode::BadValue,
        std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " + std::to_string(hi));
  out = it->get<int64_t>();
  return true;
}

bool GetTable(const json& j, const std::set<std::string>& tables, std::string& out, ApiError& e) {
  if (!GetText(j, "table", true, true, kMaxKeyBytes, out, e)) return false;
  if (!tables.count(out)) return Fail(e, ErrorCode::UnknownTable, "unknown table \"" + out + "\"");
  return true;
}

bool GetFields(const json& j, Fields& out, int64_t& delta, ApiError& e) {
  auto it = j.find("fields");
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_object()) return Fail(e, ErrorCode::WrongType, "\"fields\" must be an object");
  // The body parses into an ordered object, so the game's field order is what we store.
  Fields f = Fields::object();
  for (auto m = it->begin(); m != it->end(); ++m) {
    const std::string& name = m.key();
    // pointsDelta travels among the fields but goes into delta, so it is neither stored as a field
    // nor counted against kMaxFields. It may be left out, but null is refused because it is read
    // as required.
    if (name == "pointsDelta") {
      if (!GetInt(*it, "pointsDelta", true, 0, kMaxPoints, delta, e)) return false;
      continue;
    }
    if (name.empty() || name.size() > kMaxFieldNameBytes)
      return Fail(e, ErrorCode::BadValue,
                  "field names must be 1 to " + std::to_string(kMaxFieldNameBytes) + " bytes long");
    const json& v = m.value();
    if (v.is_string()) {
      if (v.get_ref<const std::string&>().size() > kMaxFieldTextBytes)
        return Fail(e, ErrorCode::BadValue,
                    "field \"" + name + "\" is longer than " + std::to_string(kMaxFieldTextBytes) + " bytes");
    } else if (!v.is_number() && !v.is_null()) {
      // Booleans, arrays and objects end here, so a stored field is one flat value.
      return Fail(e, ErrorCode::WrongType, "field \"" + name + "\" must be text, a number or null");
    }
    // Tested before the insert, so exactly kMaxFields fields pass and the next one is refused.
    if (f.size() == kMaxFields)
      return Fail(e, ErrorCode::TooManyFields, "at most " + std::to_string(kMaxFields) + " fields");
    f[name] = v;
  }
  out = std::move(f);
  return true;
}

}  // namespace

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::AllTime:
      return "alltime";
    case Mode::Today:
      return "today";
    case Mode::Last7Days:
      return "last7days";
  }
  return "alltime";
}

std::optional<SaveInput> ParseSave(const json& body, const std::set<std::string>& tables, ApiError& e) {
  if (!body.is_object()) {
    Fail(e, ErrorCode::BadJson, "the body must be a JSON object");
    return std::nullopt;
  }
  SaveInput in;
  ScoreRecord& r = in.record;
  // playername must be present but may be empty; the other three texts need at least one byte.
  if (!GetTable(body, tables, r.table, e) ||
      !GetText(body, "source", true, true, kMaxKeyBytes, r.source, e) ||
      !GetText(body, "playerid", true, true, kMaxPlayerIdBytes, r.playerid, e) ||
      !GetText(body, "playername", true, false, kMaxNameBytes, r.playername, e) ||
      !GetInt(body, "points", true, 0, kMaxPoints, r.points, e) ||
      !GetFields(body, r.fields, in.pointsDelta, e))
    return std::nullopt;
  return in;
}

std::optional<ListQuery> ParseOptions(const json& body, const std::set<std::string>& tables, bool needPlayer,
                                      ApiError& e) {
  if (!body.is_object()) {
    Fail(e, ErrorCode::BadJson, "the body must be a JSON object");
    return std::nullopt;
  }
  ListQuery q;
  std::string mode = "alltime";
  int64_t perpage = q.perpage;
  if (!GetTable(body, tables, q.table, e) ||
      !GetText(body, "source", true, true, kMaxKeyBytes, q.source, e) ||
      !GetText(body, "playerid", needPlayer, true, kMaxPlayerIdBytes, q.playerid, e) ||
      !GetText(body, "mode", false, false, 32, mode, e) ||
      !GetInt(body, "page", false, 1, kMaxPage, q.page, e) ||
      !GetInt(body, "perpage", false, 1, INT64_MAX, perpage, e))
    return std::nullopt;
  // A perpage above the cap is lowered to it, whereas a page above kMaxPage is refused; that is
  // why the range check above lets perpage go up to INT64_MAX.
  q.perpage = std::min(perpage, kMaxPerPage);
  if (auto h = body.find("highest"); h != body.end() && !h->is_null()) {
    if (!h->is_boolean()) {
      Fail(e, ErrorCode::WrongType, "\"highest\" must be true or false");
      return std::nullopt;
    }
    q.highest = h->get<bool>();
  }
  // Names match exactly, case included. An empty mode passes the length check and ends as
  // UnknownMode, while a missing or null one is still "alltime".
  if (mode == "alltime") {
    q.mode = Mode::AllTime;
  } else if (mode == "today") {
    q.mode = Mode::Today;
  } else if (mode == "last7days") {
    q.mode = Mode::Last7Days;
  } else {
    Fail(e, ErrorCode::UnknownMode, "unknown mode \"" + mode + "\"");
    return std::nullopt;
  }
  return q;
}

}  // namespace backend
