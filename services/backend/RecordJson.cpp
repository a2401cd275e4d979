#include "backend/RecordJson.h"

#include <charconv>

#include "backend/Storage.h"

namespace backend {

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

std::string JsonString(const std::string& s) { return Dump(Json(s)); }

namespace {

RenderedRecord Assemble(const std::string& playerid, const std::string& playername,
                        const std::string& fieldsJson) {
  RenderedRecord r;
  r.text =
      "\"playerid\":" + JsonString(playerid) + ",\"playername\":" + JsonString(playername) + ",\"points\":";
  r.split = static_cast<uint32_t>(r.text.size());
  r.text += ",\"fields\":" + fieldsJson + ",\"rank\":";
  return r;
}

}  // namespace

RenderedRecord Render(const std::string& playerid, const std::string& playername, const std::string& fields) {
  // Parsed and dumped again, so the text is what a record read from the store dumps to.
  Json f = Json::parse(fields, nullptr, false);
  if (f.is_discarded() || !f.is_object()) throw StorageError("stored fields are not a JSON object");
  return Assemble(playerid, playername, Dump(f));
}

RenderedRecord Render(const ScoreRecord& s) { return Assemble(s.playerid, s.playername, Dump(s.fields)); }

std::string BoardPrefix(const std::string& table, const std::string& source) {
  return "{\"table\":" + JsonString(table) + ",\"source\":" + JsonString(source) + ",";
}

void AppendRecord(std::string& out, const std::string& boardPrefix, const RenderedRecord& r, int64_t points,
                  int64_t rank) {
  if (!r.readable()) throw StorageError("stored fields are not a JSON object");
  out += boardPrefix;
  out.append(r.text, 0, r.split);
  AppendInt(out, points);
  out.append(r.text, r.split, std::string::npos);
  AppendInt(out, rank);
  out += '}';
}

void AppendRecord(std::string& out, const ScoreRecord& r) {
  AppendRecord(out, BoardPrefix(r.table, r.source), Render(r), r.points, r.rank);
}

}  // namespace backend
