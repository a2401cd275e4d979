#pragma once
#include <cstdint>
#include <string>

#include "backend/Record.h"

namespace backend {

// A record's JSON as the answers carry it, less what depends on the board: the table and source
// (the board's own) and the points and rank. Rendered once per save, so that a page is a few copies.
struct RenderedRecord {
  std::string text;    // "playerid":..,"playername":..,"points": then ,"fields":{..},"rank":
  uint32_t split = 0;  // where the points go
  bool readable() const { return !text.empty(); }
};

// Text as a JSON string; invalid UTF-8 (a stored name is not ours to trust blindly) is replaced.
std::string JsonString(const std::string& s);
// `fields` is the JSON text of the record's fields as the store holds it; throws StorageError when it
// is not an object.
RenderedRecord Render(const std::string& playerid, const std::string& playername, const std::string& fields);
RenderedRecord Render(const ScoreRecord& r);

// {"table":..,"source":.., as every record of one board starts.
std::string BoardPrefix(const std::string& table, const std::string& source);
// One record object, in the answers' member order.
void AppendRecord(std::string& out, const std::string& boardPrefix, const RenderedRecord& r, int64_t points,
                  int64_t rank);
void AppendRecord(std::string& out, const ScoreRecord& r);

}  // namespace backend
