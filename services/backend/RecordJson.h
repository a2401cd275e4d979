#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/Record.h"

namespace backend {

// Text as a JSON string; invalid UTF-8 (a stored name is not ours to trust blindly) is replaced.
std::string JsonString(const std::string& s);
// The same, appended; plain printable ASCII is copied as it is.
void AppendJsonString(std::string& out, std::string_view s);

// Stored fields as the answers show them: what a record read from the store dumps to. Throws
// StorageError when the text is not a JSON object.
std::string ShownFields(const std::string& stored);
// Whether stored fields are shown exactly as stored, checked without parsing: one compact object of
// distinct names with plain ASCII text, integers, true, false or null (what the service writes).
// False says only that the quick check could not tell.
bool ShownAsStored(std::string_view stored);

// {"table":..,"source":.., as every record of one board starts.
std::string BoardPrefix(const std::string& table, const std::string& source);
// One record object, in the answers' member order; fieldsJson as ShownFields() gives it.
void AppendRecord(std::string& out, std::string_view boardPrefix, std::string_view playerid,
                  std::string_view playername, std::string_view fieldsJson, int64_t points, int64_t rank);
void AppendRecord(std::string& out, const ScoreRecord& r);
// A record's fields as the answers show them.
std::string ShownFields(const Fields& f);

}  // namespace backend
