#include "backend/IndexedStorage.h"

#include <algorithm>

namespace backend {

IndexedStorage::IndexedStorage(Storage& inner, int64_t today) : inner_(inner), day_(today) {
  inner_.ForEachRecord(
      [this](const Standing& s) { BoardOf(s.table, s.source).all.Set(s.playerid, s.points, s.changedMs); });
  inner_.ForEachDayTotal(today - 6, [this](const Standing& s) {
    BoardOf(s.table, s.source).days[s.playerid].push_back(DayTotal{s.day, s.points, s.changedMs});
  });
  for (auto& [key, board] : boards_)
    for (auto& [id, totals] : board.days) Refresh(board, id);
}

IndexedStorage::Board& IndexedStorage::BoardOf(const std::string& table, const std::string& source) {
  return boards_[{table, source}];
}

// Today's and the week's standing of one player, from his day totals.
void IndexedStorage::Refresh(Board& b, const std::string& id) {
  int64_t today = 0, todayChanged = 0, week = 0, weekChanged = 0;
  auto it = b.days.find(id);
  if (it != b.days.end())
    for (const DayTotal& d : it->second) {
      if (d.day == day_) {
        today = d.total;
        todayChanged = d.changedMs;
      }
      if (d.day >= day_ - 6 && d.day <= day_) {
        week += d.total;
        weekChanged = std::max(weekChanged, d.changedMs);
      }
    }
  if (today > 0)
    b.today.Set(id, today, todayChanged);
  else
    b.today.Remove(id);
  if (week > 0)
    b.week.Set(id, week, weekChanged);
  else
    b.week.Remove(id);
}

void IndexedStorage::RollTo(int64_t day) {
  day_ = day;
  for (auto& [key, b] : boards_) {
    b.today.Clear();
    b.week.Clear();
    for (auto it = b.days.begin(); it != b.days.end();) {
      auto& v = it->second;
      v.erase(std::remove_if(v.begin(), v.end(), [&](const DayTotal& d) { return d.day < day - 6; }),
              v.end());
      it = v.empty() ? b.days.erase(it) : std::next(it);
    }
    for (auto& [id, totals] : b.days) Refresh(b, id);
  }
}

void IndexedStorage::Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) {
  // Held across the store's write, so the index sees saves in the order the store did.
  std::lock_guard<std::mutex> lock(mutex_);
  inner_.Save(record, pointsDelta, nowMs, day);  // a failure leaves the index as the store is
  if (day > day_) RollTo(day);
  Board& b = BoardOf(record.table, record.source);
  // The same rule as the store: the change time moves only with the points.
  const RankIndex::Standing* old = b.all.Get(record.playerid);
  b.all.Set(record.playerid, record.points, old && old->points == record.points ? old->changedMs : nowMs);
  if (pointsDelta <= 0 || day < day_ - 6) return;
  std::vector<DayTotal>& v = b.days[record.playerid];
  auto it = std::find_if(v.begin(), v.end(), [&](const DayTotal& d) { return d.day == day; });
  if (it == v.end()) {
    v.push_back(DayTotal{day, std::min(pointsDelta, kMaxPoints), nowMs});
  } else {
    it->total = std::min(it->total + pointsDelta, kMaxPoints);
    it->changedMs = nowMs;
  }
  Refresh(b, record.playerid);
}

const RankIndex* IndexedStorage::IndexFor(const ListQuery& q, const Period& p) {
  if (!q.highest) return nullptr;
  if (!p.allTime && p.lastDay > day_) RollTo(p.lastDay);
  auto it = boards_.find({q.table, q.source});
  if (p.allTime || (p.lastDay == day_ && (p.firstDay == day_ || p.firstDay == day_ - 6))) {
    static const RankIndex kEmpty;
    if (it == boards_.end()) return &kEmpty;
    if (p.allTime) return &it->second.all;
    return p.firstDay == day_ ? &it->second.today : &it->second.week;
  }
  return nullptr;
}

ScoreRecord IndexedStorage::Describe(const ListQuery& q, const std::string& id, int64_t points) {
  std::optional<ScoreRecord> found = inner_.Find(q.table, q.source, id);
  ScoreRecord r = found ? std::move(*found) : ScoreRecord{};
  r.table = q.table;
  r.source = q.source;
  r.playerid = id;
  r.points = points;
  return r;
}

ListResult IndexedStorage::List(const ListQuery& q, const Period& p) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.List(q, p);
  }
  ListResult out;
  if (!q.playerid.empty()) {
    if (const RankIndex::Standing* s = index->Get(q.playerid)) {
      ScoreRecord r = Describe(q, q.playerid, s->points);
      r.rank = index->Ahead(q.playerid, *s) + 1;
      out.records.push_back(std::move(r));
      out.total = 1;
    }
    return out;
  }
  out.total = index->Size();
  int64_t rank = (q.page - 1) * q.perpage;
  for (const auto& [id, points] : index->Page(rank, q.perpage)) {
    ScoreRecord r = Describe(q, id, points);
    r.rank = ++rank;
    out.records.push_back(std::move(r));
  }
  return out;
}

ScoreRecord IndexedStorage::Rank(const ListQuery& q, const Period& p) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.Rank(q, p);
  }
  if (const RankIndex::Standing* s = index->Get(q.playerid)) {
    ScoreRecord r = Describe(q, q.playerid, s->points);
    r.rank = index->Ahead(q.playerid, *s);
    return r;
  }
  ScoreRecord r = Describe(q, q.playerid, 0);
  r.rank = index->Size();
  return r;
}

}  // namespace backend
