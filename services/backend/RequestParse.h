#pragma once
#include <optional>
#include <set>
#include <string>

#include "backend/ApiError.h"
#include "backend/Record.h"

namespace backend {

struct SaveInput {
  ScoreRecord record;
  int64_t pointsDelta = 0;
};

// Checks a request body member by member; on a fault `error` says which member and why.
std::optional<SaveInput> ParseSave(const nlohmann::ordered_json& body, const std::set<std::string>& tables,
                                   ApiError& error);
// List and rank options. A rank needs a playerid.
std::optional<ListQuery> ParseOptions(const nlohmann::ordered_json& body, const std::set<std::string>& tables,
                                      bool needPlayer, ApiError& error);

const char* ModeName(Mode m);

}  // namespace backend
