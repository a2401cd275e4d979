/*
 * Answers leaderboard reads from memory and passes writes through to the store beneath. Each board
 * keeps its players in a vector, a hash table from id to position (the slot), and three rank
 * indexes: all time, today and the last seven days. The constructor fills them from the store;
 * Save writes the store first and then moves the player's keys. Reads use an index when IndexFor
 * finds a fitting one and otherwise go to the store. mutex_ guards the boards and day_, and slots
 * stay valid because players are only ever appended.
 */
#include "backend/IndexedStorage.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"

namespace backend {

namespace {

size_t HashOf(std::string_view id) { return std::hash<std::string_view>()(id); }

// f(slot, points, rank) for the records a list shows, best first; returns the list's total.
template <class Get, class F>
int64_t ForListed(const RankIndex& index, const ListQuery& q, Get&& keyOf, F&& f) {
  // A list for one player has one record or none, with the rank he has on the whole board.
  if (!q.playerid.empty()) {
    std::optional<RankIndex::Key> k = keyOf(q.playerid);
    if (!k) return 0;
    f(k->slot, k->points, index.Ahead(*k) + 1);
    return 1;
  }
  // Ranks count from 1 over all pages: page 3 with 10 per page skips 20 records, and its first one
  // gets rank 21.
  int64_t rank = (q.page - 1) * q.perpage;
  index.ForPage(rank, q.perpage, [&](const RankIndex::Key& k) { f(k.slot, k.points, ++rank); });
  return index.Size();
}

}  // namespace

// One allocation holds id, name and fields end to end, and the three lengths mark where each
// begins. The new block is filled before the old one is released, so the arguments may point into
// the player's present text.
void IndexedStorage::Player::SetText(std::string_view i, std::string_view n, std::string_view f) {
  std::unique_ptr<char[]> t(new char[i.size() + n.size() + f.size()]);
  std::memcpy(t.get(), i.data(), i.size());
  std::memcpy(t.get() + i.size(), n.data(), n.size());
  std::memcpy(t.get() + i.size() + n.size(), f.data(), f.size());
  text = std::move(t);
  idLen = static_cast<uint16_t>(i.size());
  nameLen = static_cast<uint16_t>(n.size());
  fieldsLen = static_cast<uint32_t>(f.size());
}

// The indexes hold slots and ask for the id through these callbacks. They capture this, so a Board
// must stay where it was built; it is created in place in its map.
IndexedStorage::Board::Board()
    : all([this](uint32_t s) { return players[s].id(); }),
      today([this](uint32_t s) { return players[s].id(); }),
      week([this](uint32_t s) { return players[s].id(); }) {}

// Linear probing: start at the hash and step on, wrapping at the end, until the id or a free place
// turns up. It ends because the table is at most half full. The pointer is good only until a
// player is added.
const IndexedStorage::Player* IndexedStorage::Board::Get(std::string_view id) const {
  if (slots.empty()) return nullptr;
  const size_t mask = slots.size() - 1;
  for (size_t at = HashOf(id) & mask;; at = (at + 1) & mask) {
    if (slots[at] == kNoSlot) return nullptr;
    if (players[slots[at]].id() == id) return &players[slots[at]];
  }
}

// The size is a power of two so that the mask can stand in for a modulo: a capacity of 40 gives 64
// places, with mask 63.
void IndexedStorage::Board::Rehash(size_t capacity) {
  size_t n = 16;
  while (n < capacity) n *= 2;
  slots.assign(n, kNoSlot);
  const size_t mask = n - 1;
  // Every id once (the store's key): each takes the first free place, with no comparison.
  for (uint32_t s = 0; s < players.size(); ++s) {
    size_t at = HashOf(players[s].id()) & mask;
    while (slots[at] != kNoSlot) at = (at + 1) & mask;
    slots[at] = s;
  }
}

// Finds the player's slot or adds him without a record, in which case he is on no index until the
// caller puts him there. Adding may move the vector, so references to players taken earlier are no
// longer valid.
uint32_t IndexedStorage::Board::SlotOf(std::string_view id) {
  if (const Player* p = Get(id)) return static_cast<uint32_t>(p - players.data());
  Player p;
  p.SetText(id, "", "{}");
  players.push_back(std::move(p));
  // At most half full, so that a probe is short.
  if (players.size() * 2 > slots.size()) {
    // With 16 places the ninth player gets here (18 > 16), and the table grows to 32. Rehash also
    // enters the new player, who is already in the vector.
    Rehash(players.size() * 2);
  } else {
    const size_t mask = slots.size() - 1;
    size_t at = HashOf(id) & mask;
    while (slots[at] != kNoSlot) at = (at + 1) & mask;
    slots[at] = static_cast<uint32_t>(players.size() - 1);
  }
  return static_cast<uint32_t>(players.size() - 1);
}

IndexedStorage::IndexedStorage(Storage& inner, int64_t today) : inner_(inner), day_(today) {
  // Rows come board by board; the board of the last row is looked up once per board, not per row.
  Board* board = nullptr;
  const std::pair<std::string, std::string>* boardKey = nullptr;
  auto boardFor = [&](const Storage::Standing& s) -> Board& {
    if (!board || s.table != boardKey->first || s.source != boardKey->second) {
      auto it = boards_.find({s.table, s.source});
      if (it == boards_.end()) {
        BoardOf(s.table, s.source);
        it = boards_.find({s.table, s.source});
      }
      // Both pointers lead into the map's own nodes, which stay in place when further boards are
      // added.
      boardKey = &it->first;
      board = &it->second;
    }
    return *board;
  };
  // Every record is new to an empty index: added at the end, with no lookup.
  inner_.ForEachRecord([&](const Storage::Standing& s) {
    Board& b = boardFor(s);
    Player p;
    p.points = s.points;
    p.changedMs = s.changedMs;
    p.hasRecord = true;
    if (ShownAsStored(s.fields)) {
      p.SetText(s.playerid, s.playername, s.fields);
    } else {
      // Unreadable stored fields stay unreadable: a page that shows the record fails as the store's would.
      std::string shown;
      try {
        shown = ShownFields(s.fields);
      } catch (const StorageError&) {
        eng::Log::Warn("record of ", s.playerid, " on ", s.table, "/", s.source, " has unreadable fields");
        p.unreadable = true;
      }
      p.SetText(s.playerid, s.playername, shown);
    }
    b.players.push_back(std::move(p));
  });
  for (auto& [key, b] : boards_) {
    b.players.shrink_to_fit();
    // The first pass appended players without entering them in the table, and SlotOf in the pass
    // over day totals needs it. The all-time index is built here too, while every player still has
    // a record; that later pass may add some who have none.
    b.Rehash(b.players.size() * 2);
    std::vector<RankIndex::Key> keys;
    keys.reserve(b.players.size());
    for (uint32_t s = 0; s < b.players.size(); ++s)
      keys.push_back(RankIndex::Key{b.players[s].points, b.players[s].changedMs, s});
    b.all.Build(std::move(keys));
  }
  board = nullptr;
  // Seven days with today: for day 100 the totals from day 94 on.
  inner_.ForEachDayTotal(today - 6, [&](const Storage::Standing& s) {
    Board& b = boardFor(s);
    Player& p = b.players[b.SlotOf(s.playerid)];
    if (p.dayCount == 255) return;  // only when the clock was set back by months; the store answers those
    // The array grows by exactly one entry, so a player pays only for the days he has.
    std::unique_ptr<DayTotal[]> days(new DayTotal[p.dayCount + 1]);
    std::copy(p.days.get(), p.days.get() + p.dayCount, days.get());
    days[p.dayCount++] = DayTotal{s.day, s.points, s.changedMs};
    p.days = std::move(days);
  });
  for (auto& [key, b] : boards_) {
    std::vector<RankIndex::Key> t, w;
    for (uint32_t s = 0; s < b.players.size(); ++s) {
      if (!b.players[s].dayCount) continue;
      auto [dayKey, weekKey] = PeriodKeys(b.players[s], s);
      if (dayKey.points > 0) t.push_back(dayKey);
      if (weekKey.points > 0) w.push_back(weekKey);
    }
    b.today.Build(std::move(t));
    b.week.Build(std::move(w));
  }
  // The rows read are gone; what they left in the heap goes back to the system.
  malloc_trim(0);
}

// Creates the board on first use. Reads go through BoardFor instead, so that asking for an unknown
// board adds nothing to the map.
IndexedStorage::Board& IndexedStorage::BoardOf(const std::string& table, const std::string& source) {
  auto [it, added] = boards_.try_emplace({table, source});
  if (added) it->second.prefix = BoardPrefix(table, source);
  return it->second;
}

const IndexedStorage::Board& IndexedStorage::BoardFor(const ListQuery& q) const {
  static const Board kEmpty;  // a board nothing was saved on answers as the store's
  auto it = boards_.find({q.table, q.source});
  return it == boards_.end() ? kEmpty : it->second;
}

// The key under which the player stands in `index`, or nothing if he is not in it. `index` must
// belong to `b`, because it is recognized by its address.
std::optional<RankIndex::Key> IndexedStorage::KeyOn(const Board& b, const RankIndex& index,
                                                    const std::string& id) const {
  const Player* p = b.Get(id);
  if (!p) return std::nullopt;
  const uint32_t slot = static_cast<uint32_t>(p - b.players.data());
  if (&index == &b.all) {
    if (!p->hasRecord) return std::nullopt;
    return RankIndex::Key{p->points, p->changedMs, slot};
  }
  auto [today, week] = PeriodKeys(*p, slot);
  const RankIndex::Key& k = &index == &b.today ? today : week;
  if (k.points <= 0) return std::nullopt;
  return k;
}

// Gives the slot, the number of records ahead and the points. Rank and AppendRank show that number
// as the rank, so the best player has 0 there, while a list starts at 1.
std::tuple<uint32_t, int64_t, int64_t> IndexedStorage::Place(const Board& b, const RankIndex& index,
                                                             const std::string& id) const {
  if (std::optional<RankIndex::Key> k = KeyOn(b, index, id)) return {k->slot, index.Ahead(*k), k->points};
  // Not on this board: behind everyone on it, with none; still shown with his record's name and fields.
  const Player* p = b.Get(id);
  return {p ? static_cast<uint32_t>(p - b.players.data()) : kNoSlot, index.Size(), 0};
}

// Works out the player's keys for today and the week from his day totals. With day_ 100 and totals
// of 5 on day 94 and 3 on day 100, today is 3 and the week 8; day 93 would no longer count. A key
// with 0 points means that he is not on that index.
std::pair<RankIndex::Key, RankIndex::Key> IndexedStorage::PeriodKeys(const Player& p, uint32_t slot) const {
  RankIndex::Key today{0, 0, slot}, week{0, 0, slot};
  for (uint8_t i = 0; i < p.dayCount; ++i) {
    const DayTotal& d = p.days[i];
    if (d.day == day_) {
      today.points = d.total;
      today.changedMs = d.changedMs;
    }
    if (d.day >= day_ - 6 && d.day <= day_) {
      week.points += d.total;
      week.changedMs = std::max(week.changedMs, d.changedMs);
    }
  }
  return {today, week};
}

// Moves the boards to a later day. Every total may change its period, so both period indexes are
// rebuilt from the players rather than adjusted. The all-time index does not depend on the day and
// stays.
void IndexedStorage::RollTo(int64_t day) {
  day_ = day;
  for (auto& [key, b] : boards_) {
    std::vector<RankIndex::Key> t, w;
    for (uint32_t s = 0; s < b.players.size(); ++s) {
      Player& p = b.players[s];
      if (!p.dayCount) continue;
      // Days still in the week are moved to the front of the same array; for day 107 those are day
      // 101 and later.
      uint8_t kept = 0;
      for (uint8_t i = 0; i < p.dayCount; ++i)
        if (p.days[i].day >= day - 6) p.days[kept++] = p.days[i];
      p.dayCount = kept;
      if (!kept) p.days.reset();
      auto [dayKey, weekKey] = PeriodKeys(p, s);
      if (dayKey.points > 0) t.push_back(dayKey);
      if (weekKey.points > 0) w.push_back(weekKey);
    }
    b.today.Build(std::move(t));
    b.week.Build(std::move(w));
  }
}

void IndexedStorage::Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) {
  // Done before the store is written, so that fields it cannot read fail the save with nothing
  // stored.
  const std::string fields = ShownFields(record.fields);
  // Held across the store's write, so that the index sees one player's saves in the order the store
  // did; other players' saves go on meanwhile.
  std::lock_guard<std::mutex> player(
      saving_[(HashOf(record.playerid) ^ HashOf(record.table) * 31 ^ HashOf(record.source)) %
              saving_.size()]);
  inner_.Save(record, pointsDelta, nowMs, day);  // a failure leaves the index as the store is
  std::lock_guard<std::mutex> lock(mutex_);
  // Must come before the old keys are taken, since it rebuilds the period indexes and changes what
  // PeriodKeys returns.
  if (day > day_) RollTo(day);
  Board& b = BoardOf(record.table, record.source);
  const uint32_t slot = b.SlotOf(record.playerid);
  Player& p = b.players[slot];
  auto [oldToday, oldWeek] = PeriodKeys(p, slot);
  // An entry is found by the points and time it was inserted with, so it goes out before either
  // changes.
  if (p.hasRecord) b.all.Erase(RankIndex::Key{p.points, p.changedMs, slot});
  // The same rule as the store: the change time moves only with the points.
  if (!p.hasRecord || p.points != record.points) p.changedMs = nowMs;
  p.points = record.points;
  p.hasRecord = true;
  p.unreadable = false;
  p.SetText(record.playerid, record.playername, fields);
  b.all.Insert(RankIndex::Key{p.points, p.changedMs, slot});
  // Without added points, or for a day already out of the week, the period indexes stay right:
  // they hold slots, so a new name or new fields need no change there.
  if (pointsDelta <= 0 || day < day_ - 6) return;
  DayTotal* d =
      std::find_if(p.days.get(), p.days.get() + p.dayCount, [&](const DayTotal& t) { return t.day == day; });
  // No total for this day yet. For a player with no days at all both pointers are null, and he
  // comes this way too.
  if (d == p.days.get() + p.dayCount) {
    if (p.dayCount == 255) return;
    std::unique_ptr<DayTotal[]> days(new DayTotal[p.dayCount + 1]);
    std::copy(p.days.get(), p.days.get() + p.dayCount, days.get());
    days[p.dayCount++] = DayTotal{day, std::min(pointsDelta, kMaxPoints), nowMs};
    p.days = std::move(days);
  } else {
    d->total = std::min(d->total + pointsDelta, kMaxPoints);
    d->changedMs = nowMs;
  }
  // The old keys were taken before the total changed, so they match what is in the indexes; 0
  // points means there was no entry to take out. If today had 40 and 10 are added, the key with 40
  // goes and one with 50 comes in.
  auto [newToday, newWeek] = PeriodKeys(p, slot);
  if (oldToday.points > 0) b.today.Erase(oldToday);
  if (newToday.points > 0) b.today.Insert(newToday);
  if (oldWeek.points > 0) b.week.Erase(oldWeek);
  if (newWeek.points > 0) b.week.Insert(newWeek);
}

// Picks the index that can answer the query, or null when the store must. The caller holds mutex_,
// as a read may be the first to notice a new day and roll the boards.
const RankIndex* IndexedStorage::IndexFor(const ListQuery& q, const Period& p) {
  if (!q.highest) return nullptr;
  if (!p.allTime && p.lastDay > day_) RollTo(p.lastDay);
  // With day_ at 100, days 100 to 100 are today and 94 to 100 the week; 98 to 100 fits no index
  // and goes to the store.
  if (p.allTime || (p.lastDay == day_ && (p.firstDay == day_ || p.firstDay == day_ - 6))) {
    const Board& b = BoardFor(q);
    if (p.allTime) return &b.all;
    return p.firstDay == day_ ? &b.today : &b.week;
  }
  return nullptr;
}

// Builds the record by parsing the text AppendShown writes, so List and Rank show the same as
// AppendList and AppendRank.
ScoreRecord IndexedStorage::Describe(const ListQuery& q, const Board& b, uint32_t slot, int64_t points,
                                     int64_t rank) const {
  std::string text;
  AppendShown(text, q, b, slot, points, rank);
  Fields j = Fields::parse(text);
  ScoreRecord r;
  r.table = q.table;
  r.source = q.source;
  r.playerid = j.at("playerid").get<std::string>();
  r.playername = j.at("playername").get<std::string>();
  r.points = points;
  r.fields = std::move(j.at("fields"));
  r.rank = rank;
  return r;
}

void IndexedStorage::AppendShown(std::string& out, const ListQuery& q, const Board& b, uint32_t slot,
                                 int64_t points, int64_t rank) const {
  if (slot != kNoSlot) {
    const Player& p = b.players[slot];
    // Thrown before this record is written, but a list may already have put its bracket and
    // earlier records into `out`; the caller has to drop that text, as BackendServer::Serve does.
    if (p.unreadable) throw StorageError("stored fields are not a JSON object");
    return AppendRecord(out, b.prefix, p.id(), p.name(), p.fields(), points, rank);
  }
  // Not a player of the board: no name, no fields.
  AppendRecord(out, b.prefix.empty() ? BoardPrefix(q.table, q.source) : b.prefix, q.playerid, "", "{}",
               points, rank);
}

ListResult IndexedStorage::List(const ListQuery& q, const Period& p) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    // The store is asked without the lock, so that a slow query does not hold up other reads and
    // saves.
    lock.unlock();
    return inner_.List(q, p);
  }
  const Board& b = BoardFor(q);
  ListResult out;
  out.total = ForListed(
      *index, q, [&](const std::string& id) { return KeyOn(b, *index, id); },
      [&](uint32_t slot, int64_t points, int64_t rank) {
        out.records.push_back(Describe(q, b, slot, points, rank));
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
  const Board& b = BoardFor(q);
  // A player who is not on the index still gets an answer, with 0 points and behind everyone,
  // where List would give an empty page.
  auto [slot, ahead, points] = Place(b, *index, q.playerid);
  return Describe(q, b, slot, points, ahead);
}

// The same choice and order of records as List, but written straight into `out` as a JSON array,
// with no record objects in between.
int64_t IndexedStorage::AppendList(const ListQuery& q, const Period& p, std::string& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  const RankIndex* index = IndexFor(q, p);
  if (!index) {
    lock.unlock();
    return inner_.AppendList(q, p, out);
  }
  const Board& b = BoardFor(q);
  out += '[';
  bool first = true;
  const int64_t total = ForListed(
      *index, q, [&](const std::string& id) { return KeyOn(b, *index, id); },
      [&](uint32_t slot, int64_t points, int64_t rank) {
        if (!first) out += ',';
        first = false;
        AppendShown(out, q, b, slot, points, rank);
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
  const Board& b = BoardFor(q);
  auto [slot, ahead, points] = Place(b, *index, q.playerid);
  AppendShown(out, q, b, slot, points, ahead);
}

}  // namespace backend
