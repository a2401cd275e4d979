#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace backend {

// Field order is kept as the game sent it.
using Fields = nlohmann::ordered_json;

struct ScoreRecord {
  std::string table;
  std::string source;
  std::string playerid;
  std::string playername;
  int64_t points = 0;
  Fields fields = Fields::object();
  int64_t rank = 0;
};

enum class Mode { AllTime, Today, Last7Days };

// Which days a board sums; an all-time board reads the records' own points instead.
struct Period {
  bool allTime = true;
  int64_t firstDay = 0;
  int64_t lastDay = 0;
};

struct ListQuery {
  std::string table;
  std::string source;
  std::string playerid;  // empty: the whole board
  Mode mode = Mode::AllTime;
  int64_t page = 1;  // 1-based
  int64_t perpage = 20;
  bool highest = true;
};

struct ListResult {
  std::vector<ScoreRecord> records;
  int64_t total = 0;
};

// Bounds of what a request may carry. Points stay within what every JSON reader holds exactly.
inline constexpr int64_t kMaxPoints = 9007199254740991;  // 2^53 - 1
inline constexpr size_t kMaxKeyBytes = 64;               // table and source
inline constexpr size_t kMaxPlayerIdBytes = 128;
inline constexpr size_t kMaxNameBytes = 1024;
inline constexpr size_t kMaxFields = 32;
inline constexpr size_t kMaxFieldNameBytes = 64;
inline constexpr size_t kMaxFieldTextBytes = 4096;
inline constexpr int64_t kMaxPerPage = 100;
inline constexpr int64_t kMaxPage = 1000000;

}  // namespace backend
