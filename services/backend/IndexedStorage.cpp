#include "backend/IndexedStorage.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace backend {

namespace {

// The players ahead of one and his points on a board; one not on it is behind everyone, with none.
std::pair<int64_t, int64_t> Place(const RankIndex& index, const std::string& id) {
  if (const RankIndex::Standing* s = index.Get(id)) return {index.Ahead(id, *s), s->points};
  return {index.Size(), 0};
}

// f(id, points, rank) for the records a list shows, best first; returns the list's total.
template <class F>
int64_t ForListed(const RankIndex& index, const ListQuery& q, F&& f) {
  if (!q.playerid.empty()) {
    const RankIndex::Standing* s = index.Get(q.playerid);
    if (!s) return 0;
    f(q.playerid, s->points, index.Ahead(q.playerid, *s) + 1);
    return 1;
  }
  int64_t rank = (q.page - 1) * q.perpage;
  index.ForPage(rank, q.perpage, [&](const std::string& id, int64_t points) { f(id, points, ++rank); });
  return index.Size();
}

}  // namespace

IndexedStorage::IndexedStorage(Storage& inner, int64_t today) : inner_(inner), day_(today) {
  inner_.ForEachRecord([this](const Storage::Standing& s) {
    Board& b = BoardOf(s.table, s.source);
    b.all.Set(s.playerid, s.points, s.changedMs);
    // Unreadable stored fields stay unreadable: a page that shows the record fails as the store's would.
    RenderedRecord shown;
    try {
      shown = Render(s.playerid, s.playername, s.fields);
    } catch (const StorageError&) {
      eng::Log::Warn("record of ", s.playerid, " on ", s.table, "/", s.source, " has unreadable fields");
    }
    b.shown[s.playerid] = std::move(shown);
  });
  inner_.ForEachDayTotal(today - 6, [this](const Storage::Standing& s) {
    BoardOf(s.table, s.source).days[s.playerid].push_back(DayTotal{s.day, s.points, s.changedMs});
  });
  for (auto& [key, board] : boards_)
    for (auto& [id, totals] : board.days) Refresh(board, id);
}

IndexedStorage::Board& IndexedStorage::BoardOf(const std::string& table, const std::string& source) {
  auto [it, added] = boards_.try_emplace({table, source});
  if (added) it->second.prefix = BoardPrefix(table, source);
  return it->second;
}

const IndexedStorage::Board* IndexedStorage::BoardFor(const ListQuery& q) const {
  auto it = boards_.find({q.table, q.source});
  return it == boards_.end() ? nullptr : &it->second;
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
  RenderedRecord shown = Render(record);
  // Held across the store's write, so the index sees saves in the order the store did.
  std::lock_guard<std::mutex> lock(mutex_);
  inner_.Save(record, pointsDelta, nowMs, day);  // a failure leaves the index as the store is
  if (day > day_) RollTo(day);
  Board& b = BoardOf(record.table, record.source);
  b.shown[record.playerid] = std::move(shown);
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

ScoreRecord IndexedStorage::Describe(const ListQuery& q, const std::string& id, int64_t points,
                                     int64_t rank) const {
  std::string text;
  AppendShown(text, q, BoardFor(q), id, points, rank);
  Fields j = Fields::parse(text);
  ScoreRecord r;
  r.table = q.table;
  r.source = q.source;
  r.playerid = id;
  r.playername = j.at("playername").get<std::string>();
  r.points = points;
  r.fields = std::move(j.at("fields"));
  r.rank = rank;
  return r;
}

void IndexedStorage::AppendShown(std::string& out, const ListQuery& q, const Board* b, const std::string& id,
                                 int64_t points, int64_t rank) const {
  if (b) {
    auto it = b->shown.find(id);
    if (it != b->shown.end()) return AppendRecord(out, b->prefix, it->second, points, rank);
  }
  // Day totals without a record (written by hand): no name, no fields.
  AppendRecord(out, BoardPrefix(q.table, q.source), Render(id, "", "{}"), points, rank);
}

ListResult IndexedStorage::List(const ListQuery& q, const Period& p) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.List(q, p);
  }
  ListResult out;
  out.total = ForListed(*index, q, [&](const std::string& id, int64_t points, int64_t rank) {
    out.records.push_back(Describe(q, id, points, rank));
  });
  return out;
}

ScoreRecord IndexedStorage::Rank(const ListQuery& q, const Period& p) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.Rank(q, p);
  }
  auto [ahead, points] = Place(*index, q.playerid);
  return Describe(q, q.playerid, points, ahead);
}

int64_t IndexedStorage::AppendList(const ListQuery& q, const Period& p, std::string& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.AppendList(q, p, out);
  }
  const Board* b = BoardFor(q);
  out += '[';
  bool first = true;
  const int64_t total = ForListed(*index, q, [&](const std::string& id, int64_t points, int64_t rank) {
    if (!first) out += ',';
    first = false;
    AppendShown(out, q, b, id, points, rank);
  });
  out += ']';
  return total;
}

void IndexedStorage::AppendRank(const ListQuery& q, const Period& p, std::string& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.AppendRank(q, p, out);
  }
  auto [ahead, points] = Place(*index, q.playerid);
  AppendShown(out, q, BoardFor(q), q.playerid, points, ahead);
}

}  // namespace backend
