/*
 * Builds the SQL text for both dialects once, at construction, for the stores to prepare. Each
 * board is a subquery giving playerid, playername, pts, fields and ch, and its four statements
 * wrap that same subquery, so list order, count and rank agree on who is on the board.
 * Placeholders are numbered by hand, and the numbers must match the order in which SqlStorage
 * fills its parameters.
 */
#include "backend/SqlText.h"

#include "backend/Record.h"

namespace backend {

namespace {

// Appended rather than concatenated: GCC 12 at -O3 warns falsely (-Wrestrict) about the latter.
std::string P(SqlDialect d, int n) {
  // Numbered placeholders let one value serve several places: a period board uses parameters 1 and
  // 2 twice but they are bound once.
  std::string s(d == SqlDialect::Sqlite ? "?" : "$");
  s += std::to_string(n);
  return s;
}

BoardSql MakeBoard(SqlDialect d, bool allTime, bool highest) {
  // How many parameters the board itself takes; a statement's own start at n + 1, so the list's
  // limit is number 3 all-time and 5 for a period.
  const int n = allTime ? 2 : 4;
  std::string board;
  if (allTime) {
    board = "SELECT playerid, playername, points AS pts, fields, changed_at AS ch FROM records WHERE tbl = " +
            P(d, 1) + " AND source = " + P(d, 2);
  } else {
    // A day row exists only after its record was written, so the join loses no one.
    std::string sum = d == SqlDialect::Postgres ? "CAST(SUM(total) AS BIGINT)" : "SUM(total)";
    // Days are summed per player before the join, both end days included: totals of 30 changed at
    // 100 and 12 changed at 250 give pts 42, ch 250. PostgreSQL sums BIGINT into NUMERIC, hence
    // the cast back.
    board = "SELECT t.playerid, r.playername, t.pts, r.fields, t.ch FROM (SELECT playerid, " + sum +
            " AS pts, MAX(changed_at) AS ch FROM day_totals WHERE tbl = " + P(d, 1) +
            " AND source = " + P(d, 2) + " AND day BETWEEN " + P(d, 3) + " AND " + P(d, 4) +
            " GROUP BY playerid) t JOIN records r ON r.tbl = " + P(d, 1) + " AND r.source = " + P(d, 2) +
            " AND r.playerid = t.playerid";
  }
  const std::string dir = highest ? "DESC" : "ASC";
  // Must flip together with the sort direction, or ranks and list would disagree. Highest first, a
  // player "b" with 50 points at time 200 has three ahead among 60 at 900, 50 at 100, 50 at 200 by
  // "a", and 50 at 300, and the list shows him fourth.
  const std::string better = highest ? ">" : "<";
  BoardSql s;
  // The player id is unique within a board, so the order is total and pages of unchanged data
  // neither repeat nor skip anyone.
  s.list = "SELECT playerid, playername, pts, fields, ch FROM (" + board + ") b ORDER BY pts " + dir +
           ", ch ASC, playerid ASC LIMIT " + P(d, n + 1) + " OFFSET " + P(d, n + 2);
  s.count = "SELECT COUNT(*) FROM (" + board + ") b";
  s.self =
      "SELECT playerid, playername, pts, fields, ch FROM (" + board + ") b WHERE playerid = " + P(d, n + 1);
  // Equal points: whoever reached them first is ahead; the id only settles the same millisecond.
  s.ahead = "SELECT COUNT(*) FROM (" + board + ") b WHERE pts " + better + " " + P(d, n + 1) +
            " OR (pts = " + P(d, n + 1) + " AND (ch < " + P(d, n + 2) + " OR (ch = " + P(d, n + 2) +
            " AND playerid < " + P(d, n + 3) + ")))";
  return s;
}

}  // namespace

SqlText::SqlText(SqlDialect d) {
  // Byte order for ids on both stores, so ties settle the same way everywhere.
  const std::string text = d == SqlDialect::Postgres ? "TEXT COLLATE \"C\"" : "TEXT";
  const std::string big = d == SqlDialect::Postgres ? "BIGINT" : "INTEGER";
  // An existing table is left as it is, so a column changed here does not reach a database already
  // created. The primary keys are also the conflict targets of the upserts below.
  schema = {
      "CREATE TABLE IF NOT EXISTS records (tbl " + text + " NOT NULL, source " + text +
          " NOT NULL, playerid " + text + " NOT NULL, playername TEXT NOT NULL, points " + big +
          " NOT NULL, fields TEXT NOT NULL, changed_at " + big +
          " NOT NULL, PRIMARY KEY (tbl, source, playerid))",
      "CREATE INDEX IF NOT EXISTS records_by_points ON records (tbl, source, points, changed_at, playerid)",
      "CREATE TABLE IF NOT EXISTS day_totals (tbl " + text + " NOT NULL, source " + text +
          " NOT NULL, playerid " + text + " NOT NULL, day " + big + " NOT NULL, total " + big +
          " NOT NULL, changed_at " + big + " NOT NULL, PRIMARY KEY (tbl, source, day, playerid))",
  };
  // Inside the update, records.points is still the old value: saving 50 over 50 keeps the old
  // time, saving 60 over 50 takes the new one. That keeps a player's place among ties when only
  // the name or fields change.
  upsertRecord =
      "INSERT INTO records (tbl, source, playerid, playername, points, fields, changed_at) VALUES (" +
      P(d, 1) + ", " + P(d, 2) + ", " + P(d, 3) + ", " + P(d, 4) + ", " + P(d, 5) + ", " + P(d, 6) + ", " +
      P(d, 7) +
      ") ON CONFLICT (tbl, source, playerid) DO UPDATE SET playername = excluded.playername, fields = "
      "excluded.fields, changed_at = CASE WHEN records.points = excluded.points THEN records.changed_at ELSE "
      "excluded.changed_at END, points = excluded.points";
  // A day total saturates rather than overflow.
  const std::string least = d == SqlDialect::Postgres ? "LEAST" : "MIN";
  addDayTotal = "INSERT INTO day_totals (tbl, source, playerid, day, total, changed_at) VALUES (" + P(d, 1) +
                ", " + P(d, 2) + ", " + P(d, 3) + ", " + P(d, 4) + ", " + P(d, 5) + ", " + P(d, 6) +
                ") ON CONFLICT (tbl, source, day, playerid) DO UPDATE SET total = " + least +
                "(day_totals.total + excluded.total, " + std::to_string(kMaxPoints) +
                "), changed_at = excluded.changed_at";
  // One statement is atomic by itself, so this needs no separate BEGIN and COMMIT. The upsert
  // returns one row, which feeds the day insert unless the delta is 0; day and delta are $8 and
  // $9, after the upsert's seven.
  if (d == SqlDialect::Postgres)
    saveWithDayTotal = "WITH r AS (" + upsertRecord +
                       " RETURNING 1) INSERT INTO day_totals (tbl, source, playerid, day, total, changed_at) "
                       "SELECT CAST($1 AS TEXT), CAST($2 AS TEXT), CAST($3 AS TEXT), CAST($8 AS BIGINT), "
                       "CAST($9 AS BIGINT), CAST($7 AS BIGINT) FROM r WHERE CAST($9 AS BIGINT) > 0 "
                       "ON CONFLICT (tbl, source, day, playerid) DO UPDATE SET total = " +
                       least + "(day_totals.total + excluded.total, " + std::to_string(kMaxPoints) +
                       "), changed_at = excluded.changed_at";
  allRecords = "SELECT tbl, source, playerid, points, changed_at, playername, fields FROM records";
  dayTotalsFrom =
      "SELECT tbl, source, playerid, day, total, changed_at FROM day_totals WHERE day >= " + P(d, 1);
  findRecord = "SELECT playername, fields, points FROM records WHERE tbl = " + P(d, 1) +
               " AND source = " + P(d, 2) + " AND playerid = " + P(d, 3);
  // The same index order as BoardStmt(): all-time first, then highest first.
  for (int a = 0; a < 2; ++a)
    for (int h = 0; h < 2; ++h) boards[a][h] = MakeBoard(d, a == 0, h == 0);
}

}  // namespace backend
