/*
 * Answers storage calls by running prepared statements on one leased connection and turning their
 * text rows back into typed records. A call builds its parameter vector in the order the SQL
 * numbers its placeholders and reads the result by column position, so the SELECT lists in SqlText
 * and the indices here must change together. A statement's id is its position in Statements(),
 * which both the enum and BoardStmt() count on. Stored text that does not parse ends the call with
 * StorageError.
 */
#include "backend/SqlStorage.h"

#include <charconv>

namespace backend {

int64_t ParseStoredInt(const std::string& s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number: "12a", an out-of-range value and the empty text of a NULL
  // column all throw.
  if (ec != std::errc() || end != s.data() + s.size()) throw StorageError("stored number is not an integer");
  return v;
}

Fields ParseFields(const std::string& text) {
  // With exceptions off, malformed text comes back as a discarded value, so it fails the same way
  // as valid JSON such as [1].
  Fields f = Fields::parse(text, nullptr, false);
  if (f.is_discarded() || !f.is_object()) throw StorageError("stored fields are not a JSON object");
  return f;
}

std::vector<SqlStorage::Row> SqlStorage::Run(Conn& c, int stmt, const std::vector<Param>& params) {
  std::vector<Row> rows;
  Each(c, stmt, params, [&](Row& row) { rows.push_back(std::move(row)); });
  return rows;
}

std::vector<std::string> SqlStorage::Statements(const SqlText& sql) {
  // These five take ids 0 to 4 and must keep the order of the Stmt enum; the boards follow from
  // kFirstBoard.
  std::vector<std::string> out = {sql.upsertRecord, sql.addDayTotal, sql.findRecord, sql.allRecords,
                                  sql.dayTotalsFrom};
  for (int a = 0; a < 2; ++a)
    for (int h = 0; h < 2; ++h) {
      const BoardSql& b = sql.boards[a][h];
      out.insert(out.end(), {b.list, b.count, b.self, b.ahead});
    }
  return out;
}

// which: 0 list, 1 count, 2 self, 3 ahead
int SqlStorage::BoardStmt(const Period& p, bool highest, int which) {
  // For a period board, highest first, the player's own row: 5 + (1 * 2 + 0) * 4 + 2 = 15, which
  // is boards[1][0].self in Statements().
  return kFirstBoard + ((p.allTime ? 0 : 1) * 2 + (highest ? 0 : 1)) * 4 + which;
}

std::vector<SqlStorage::Param> SqlStorage::BoardParams(const ListQuery& q, const Period& p) {
  // Two parameters for an all-time board, four for a period: MakeBoard() numbers whatever follows
  // from the same counts.
  std::vector<Param> v = {Param(q.table), Param(q.source)};
  if (!p.allTime) {
    v.emplace_back(p.firstDay);
    v.emplace_back(p.lastDay);
  }
  return v;
}

ScoreRecord SqlStorage::FromRow(const ListQuery& q, const Row& row) {
  ScoreRecord r;
  r.table = q.table;
  r.source = q.source;
  r.playerid = row.at(0);
  r.playername = row.at(1);
  r.points = ParseStoredInt(row.at(2));
  r.fields = ParseFields(row.at(3));
  return r;
}

std::optional<ScoreRecord> SqlStorage::Placed(Conn& c, const ListQuery& q, const Period& p,
                                              std::vector<Param>& params) {
  // Erasing back to this size at the end leaves the caller just the board's own parameters, ready
  // for its next statement.
  const size_t board = params.size();
  params.emplace_back(q.playerid);
  std::vector<Row> rows = Run(c, BoardStmt(p, q.highest, 2), params);
  // The "ahead" statement expects points in this slot, so the player id gives way and returns
  // last.
  params.pop_back();
  if (rows.empty()) return std::nullopt;
  ScoreRecord r = FromRow(q, rows[0]);
  params.emplace_back(r.points);
  params.emplace_back(ParseStoredInt(rows[0].at(4)));
  params.emplace_back(r.playerid);
  r.rank = ParseStoredInt(Run(c, BoardStmt(p, q.highest, 3), params).at(0).at(0));
  params.erase(params.begin() + static_cast<std::ptrdiff_t>(board), params.end());
  return r;
}

void SqlStorage::Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) {
  Lease c(*this);
  SaveOn(*c, record, pointsDelta, nowMs, day);
}

void SqlStorage::SaveOn(Conn& c, const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) {
  // Outside the try: when no transaction was begun there is none to roll back.
  Begin(c);
  try {
    Run(c, kUpsertRecord,
        {Param(record.table), Param(record.source), Param(record.playerid), Param(record.playername),
         Param(record.points), Param(record.fields.dump()), Param(nowMs)});
    // A save that gains nothing writes no day row, so it does not put the player on a period's
    // board.
    if (pointsDelta > 0)
      Run(c, kAddDayTotal,
          {Param(record.table), Param(record.source), Param(record.playerid), Param(day), Param(pointsDelta),
           Param(nowMs)});
    Commit(c);
  } catch (...) {
    // The connection must not go back to the store with a transaction still open; a failed commit
    // lands here too.
    Rollback(c);
    throw;
  }
}

ListResult SqlStorage::List(const ListQuery& q, const Period& p) {
  Lease lease(*this);
  Conn& c = *lease;
  ListResult out;
  std::vector<Param> params = BoardParams(q, p);
  if (!q.playerid.empty()) {
    std::optional<ScoreRecord> r = Placed(c, q, p, params);
    if (!r) return out;
    ++r->rank;  // a list's ranks are 1-based
    out.records.push_back(std::move(*r));
    out.total = 1;
    return out;
  }
  // Counted before limit and offset are appended, because the count statement has no placeholders
  // for them.
  out.total = ParseStoredInt(Run(c, BoardStmt(p, q.highest, 1), params).at(0).at(0));
  // Pages count from 1: page 3 at 20 per page skips 40 rows, and its first record gets rank 41.
  const int64_t offset = (q.page - 1) * q.perpage;
  params.emplace_back(q.perpage);
  params.emplace_back(offset);
  int64_t rank = offset;
  for (const Row& row : Run(c, BoardStmt(p, q.highest, 0), params)) {
    ScoreRecord r = FromRow(q, row);
    r.rank = ++rank;
    out.records.push_back(std::move(r));
  }
  return out;
}

ScoreRecord SqlStorage::Rank(const ListQuery& q, const Period& p) {
  Lease lease(*this);
  Conn& c = *lease;
  std::vector<Param> params = BoardParams(q, p);
  // Placed() counts the players ahead, so the leader gets 0 here, while List() adds one.
  if (std::optional<ScoreRecord> r = Placed(c, q, p, params)) return std::move(*r);
  // Not on this board: behind everyone on it, with no points in the period.
  ScoreRecord r;
  r.table = q.table;
  r.source = q.source;
  r.playerid = q.playerid;
  r.rank = ParseStoredInt(Run(c, BoardStmt(p, q.highest, 1), params).at(0).at(0));
  // A player without day totals in the period may still have a record, which supplies the name and
  // fields.
  std::vector<Row> found = Run(c, kFindRecord, {Param(q.table), Param(q.source), Param(q.playerid)});
  if (!found.empty()) {
    r.playername = found[0].at(0);
    r.fields = ParseFields(found[0].at(1));
  }
  return r;
}

void SqlStorage::ForEachRecord(const std::function<void(const Standing&)>& f) {
  Lease c(*this);
  // The callback runs while the lease is held, so it must not call this store again: SqliteStorage
  // would lock a mutex its own thread already holds.
  Each(*c, kAllRecords, {}, [&](Row& row) {
    f(Standing{std::move(row.at(0)), std::move(row.at(1)), std::move(row.at(2)), ParseStoredInt(row.at(3)),
               ParseStoredInt(row.at(4)), 0, std::move(row.at(5)), std::move(row.at(6))});
  });
}

void SqlStorage::ForEachDayTotal(int64_t firstDay, const std::function<void(const Standing&)>& f) {
  Lease c(*this);
  Each(*c, kDayTotalsFrom, {Param(firstDay)}, [&](Row& row) {
    // The columns come as day, total, changed time, but Standing takes the total and time first,
    // hence 4, 5, 3.
    f(Standing{std::move(row.at(0)), std::move(row.at(1)), std::move(row.at(2)), ParseStoredInt(row.at(4)),
               ParseStoredInt(row.at(5)), ParseStoredInt(row.at(3)), "", ""});
  });
}

std::optional<ScoreRecord> SqlStorage::Find(const std::string& table, const std::string& source,
                                            const std::string& playerid) {
  Lease lease(*this);
  std::vector<Row> found = Run(*lease, kFindRecord, {Param(table), Param(source), Param(playerid)});
  if (found.empty()) return std::nullopt;
  ScoreRecord r;
  r.table = table;
  r.source = source;
  r.playerid = playerid;
  r.playername = found[0].at(0);
  r.fields = ParseFields(found[0].at(1));
  r.points = ParseStoredInt(found[0].at(2));
  return r;
}

}  // namespace backend
