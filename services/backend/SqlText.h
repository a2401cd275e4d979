#pragma once
#include <string>
#include <vector>

namespace backend {

// The statements both SQL stores run, written once. SQLite numbers its parameters ?N and
// PostgreSQL $N; everything else is the same SQL.
enum class SqlDialect { Sqlite, Postgres };

// One board's statements. Parameters: table, source, [first day, last day], then those of the
// statement as noted.
struct BoardSql {
  std::string list;   // + limit, offset
  std::string count;  // -
  std::string self;   // + playerid
  std::string ahead;  // + points, changed time, playerid
};

struct SqlText {
  explicit SqlText(SqlDialect d);
  std::vector<std::string> schema;
  std::string upsertRecord;  // table, source, playerid, playername, points, fields, now
  std::string addDayTotal;   // table, source, playerid, day, delta, now
  // PostgreSQL only: upsertRecord's parameters, then day and delta; the day total only for a delta > 0.
  std::string saveWithDayTotal;
  std::string findRecord;     // table, source, playerid -> playername, fields, points
  std::string allRecords;     // - -> table, source, playerid, points, changed time, playername, fields
  std::string dayTotalsFrom;  // first day -> table, source, playerid, day, total, changed time
  // [allTime ? 0 : 1][highest ? 0 : 1]
  BoardSql boards[2][2];
};

}  // namespace backend
