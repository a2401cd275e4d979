#include "backend/RedisBoards.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <unordered_map>

#include "backend/RecordJson.h"
#include "platform/engine/Log.h"

namespace backend {

namespace {

using Reply = svc::RedisReply;

// Numbers go in and out of the scripts as decimal text: Redis's Lua holds doubles, exact for
// points (up to 2^53 - 1), times and days; string.format('%d') writes them back without exponent.
// days(): a player's totals, times and stamps of `count` days from day `from` on, indexed from 0
// (nil where he earned nothing), from his entry in B:days. week(): his sum and member in the week
// whose last day has index `last` (nil when he earned nothing in it).
constexpr const char* kPrelude = R"lua(
local function neg(n) if n == '0' then return '0' end return '-' .. n end
local function days(base, id, from, count)
  local t, ms, st = {}, {}, {}
  local v = redis.call('HGET', base .. ':days', id)
  if v then
    for d, a, b, c in string.gmatch(v, '(%-?%d+),(%d+),(%-?%d+),(%x+);') do
      local i = tonumber(d) - from
      if i >= 0 and i < count then t[i], ms[i], st[i] = tonumber(a), tonumber(b), c end
    end
  end
  return t, ms, st
end
local function week(t, ms, st, last, id)
  local sum, top, topMs = 0, nil, nil
  for i = last - 6, last do
    if t[i] then
      sum = sum + t[i]
      if not topMs or ms[i] > topMs then top, topMs = st[i], ms[i] end
    end
  end
  if sum > 0 then return sum, top .. id end
  return nil, nil
end
local function total(n) return '-' .. string.format('%d', n) end
-- Whether `member` is on the first hundred of `set`: where every kept page is.
local function top(set, member)
  if not member then return false end
  local r = redis.call('ZRANK', set, member)
  return r ~= false and r < 100
end
-- f(member) for each member of a sorted set, a thousand at a time: a whole day's set in one table
-- would swell the scripts' heap, which every later script then pays for in collection.
local function each(key, f)
  local from = 0
  repeat
    local chunk = redis.call('ZRANGE', key, from, from + 999)
    for _, m in ipairs(chunk) do f(m) end
    from = from + 1000
  until #chunk < 1000
end
-- The seven days ending on `day`, rolled once, at the first use of that day, by the scripts that
-- use it (so atomically: a second instance rolling at the same time finds it rolled). B:wl holds
-- the latest day rolled; the saves keep that latest week whole, and the store answers the reads of
-- older ones. When the day before's week is there, it moves on to the day and the players of the
-- day that left the window are counted out (as are those of the day itself, whose set is empty
-- unless an earlier roll of it was left unfinished); otherwise the week is built from the seven
-- day sets. Both go in steps: B:wb ("DAY,day set,offset,ttl,KIND", KIND 'r' for counting out,
-- empty for a build) is where the work stands, and each script that uses the board takes it `n`
-- members further. Meanwhile the saves of that day go on: each writes its own player's week from
-- his days, which is what a step writes for him whether it reaches him before or after (and the
-- days before, which the steps read, no longer change). The reads of that week get an error
-- KELVARA-BUILDING (the store answers them), as do the saves of another day, whose caller runs
-- them again. roll() answers the latest day rolled (or the day of a save that may go on, and
-- whether its week is being counted out), or nil. step() answers whether no work is left, and
-- the day and KIND of the work that is.
-- His week ending on `day` in place of the one ending the day before (the day that left counted
-- out), in the week that moved on to `day`.
local function recount(base, w, day, id)
  local t, ms, st = days(base, id, day - 7, 8)
  local _, old = week(t, ms, st, 6, id)
  local sum, new = week(t, ms, st, 7, id)
  if old then redis.call('ZREM', w, old) end
  if sum then redis.call('ZADD', w, total(sum), new) end
end
local function step(base, n)
  local v = redis.call('GET', base .. ':wb')
  if not v then return true end
  local day, d, from, ttl, kind = string.match(v, '^(%-?%d+),(%-?%d+),(%d+),(%d+),?(%a*)$')
  day, d, from = tonumber(day), tonumber(d), tonumber(from)
  local w, left = base .. ':w:' .. day, n
  local through = day
  if kind == 'r' then through = day - 7 end
  while d <= through and left > 0 do
    local chunk = redis.call('ZRANGE', base .. ':d:' .. d, from, from + left - 1)
    for _, m in ipairs(chunk) do
      local id = string.sub(m, 17)
      if kind == 'r' then
        recount(base, w, day, id)
      else
        local t, ms, st = days(base, id, day - 6, 7)
        local sum, mem = week(t, ms, st, 6, id)
        if sum then redis.call('ZADD', w, total(sum), mem) end
      end
    end
    left = left - #chunk
    if left > 0 then d, from = d + 1, 0 else from = from + #chunk end
  end
  if d <= through then
    redis.call('SET', base .. ':wb', string.format('%d,%d,%d,', day, d, from) .. ttl .. ',' .. kind, 'KEEPTTL')
    return false, day, kind
  end
  redis.call('PEXPIRE', w, ttl)
  redis.call('SET', base .. ':wl', day)
  redis.call('DEL', base .. ':wb')
  return true
end
-- `saving`: for a save of `day`, which may go on while its own day's week is being built.
local function roll(base, day, ttl, n, saving)
  local done, building, kind = step(base, n)
  local v = redis.call('GET', base .. ':wl')
  local last = v and tonumber(v)
  if not done then
    if saving and building == day then return day, kind == 'r' end
    if saving or not last or last < day or building == day then return nil end
  end
  if last and last >= day then return last end
  local w = base .. ':w:' .. day
  if last == day - 1 then
    -- The day before's week moves on to this day (a RENAME costs nothing, a copy of a large board
    -- most of a second); from now on the store answers the reads of older weeks.
    redis.call('UNLINK', w)  -- a week left from a build that never ended: counted again below
    if redis.call('EXISTS', base .. ':w:' .. (day - 1)) == 1 then
      redis.call('RENAME', base .. ':w:' .. (day - 1), w)
    end
    -- The day's own set is empty but after a build that never ended; then at once, since the
    -- day's saves change it.
    each(base .. ':d:' .. day, function(m) recount(base, w, day, string.sub(m, 17)) end)
    -- The day that left, in steps like a build; the older week is gone, so this one is the latest.
    redis.call('SET', base .. ':wl', day)
    redis.call('SET', base .. ':wb', string.format('%d,%d,0,', day, day - 7) .. ttl .. ',r', 'PX', ttl)
    if step(base, n) then return day end
    if saving then return day, true end
    return nil
  end
  -- What a build that never ended wrote stays: each entry is its player's week as his days were.
  redis.call('SET', base .. ':wb', string.format('%d,%d,0,', day, day - 6) .. ttl, 'PX', ttl)
  if step(base, n) or saving then return day end
  return nil
end
)lua";

// ARGV: board, id, points, stamp of now, shown (nameLength,name fields), delta, day, most points,
// the day's key's time to live (ms), the time to live of the week ending on the day, a day in ms,
// now, the members a step of a week's roll takes at a time. A key's time to live is set by the save that
// makes the player new on it (so by the one that makes the key), not again by every save. A save with
// points updates its day and the latest week rolled when it holds the day: the one ending on its day
// (rolled now if it is the first use of the day), or a later one when another instance's clock already
// rolled on to it.
constexpr const char* kSave = R"lua(
local base, id, points, stamp, shown = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5]
local delta, day, most = tonumber(ARGV[6]), tonumber(ARGV[7]), tonumber(ARGV[8])
local dayTtl, weekTtl, dayMs, now = ARGV[9], tonumber(ARGV[10]), tonumber(ARGV[11]), ARGV[12]
local built, recounting
if delta > 0 then
  built, recounting = roll(base, day, weekTtl, tonumber(ARGV[13]), true)
  if not built then return redis.error_reply('KELVARA-BUILDING') end
end
local rec, all = base .. ':rec', base .. ':all'
local old = redis.call('HGET', rec, id)
local kept = stamp
-- Whether a page kept for the next reads may show something this save changes: the player is, or
-- was, among the first hundred of a board whose place, points or record the save changes. Then the
-- board's version moves on and every kept page of it is read afresh.
local moved, shownChanged = false, true
if old then
  local p, s = string.match(old, '^(%d+),(%x+),')
  -- The time the points last changed moves only when they change.
  if p == points then kept = s end
  shownChanged = string.sub(old, #p + #s + 3) ~= shown
  if p ~= points or shownChanged then moved = top(all, s .. id) end
  if kept ~= s then redis.call('ZREM', all, s .. id) end
end
redis.call('ZADD', all, neg(points), kept .. id)
redis.call('HSET', rec, id, points .. ',' .. kept .. ',' .. shown)
if not moved and kept == stamp then moved = top(all, kept .. id) end
if delta == 0 and shownChanged and not moved then
  -- His record shows on his day's and week's pages too.
  local t, ms, st = days(base, id, day - 6, 7)
  local _, m = week(t, ms, st, 6, id)
  moved = top(base .. ':d:' .. day, t[6] and (st[6] .. id)) or top(base .. ':w:' .. day, m)
end
if delta > 0 then
  -- Only the latest week rolled is kept up (the ones before it moved on to it): the one ending on
  -- the save's day, or, for an instance whose clock is behind, a later one holding it. `e`: the
  -- index of its last day among his days.
  local e = built - day + 6
  if e > 12 then e = nil end
  local t, ms, st = days(base, id, day - 6, 13)
  local before = e and select(2, week(t, ms, st, e, id))
  -- While the day that left is counted out of the week that moved on (which is this day's, e 6),
  -- his entry there may still be his week of the day before: out with it too (the save drops that
  -- day from his days).
  local stale
  if recounting then
    local t7, ms7, st7 = days(base, id, day - 7, 8)
    stale = select(2, week(t7, ms7, st7, 6, id))
  end
  local d = base .. ':d:' .. day
  local newToday = not t[6]
  if t[6] then
    moved = moved or top(d, st[6] .. id)
    redis.call('ZREM', d, st[6] .. id)
  end
  t[6] = math.min((t[6] or 0) + delta, most)
  ms[6], st[6] = tonumber(now), stamp
  redis.call('ZADD', d, total(t[6]), stamp .. id)
  moved = moved or top(d, stamp .. id)
  if newToday then redis.call('PEXPIRE', d, dayTtl) end
  -- His days from six before this one on; older ones count in no week to come.
  local recent = {}
  for i = 0, 12 do
    if t[i] then
      recent[#recent + 1] = string.format('%d,%d,%d,', day - 6 + i, t[i], ms[i]) .. st[i] .. ';'
    end
  end
  redis.call('HSET', base .. ':days', id, table.concat(recent))
  if e then
    local w = base .. ':w:' .. built
    local sum, m = week(t, ms, st, e, id)
    moved = moved or top(w, before)
    if before and before ~= m then redis.call('ZREM', w, before) end
    if stale then
      moved = moved or top(w, stale)
      redis.call('ZREM', w, stale)
    end
    redis.call('ZADD', w, total(sum), m)
    moved = moved or top(w, m)
    if not before then redis.call('PEXPIRE', w, string.format('%d', weekTtl + (e - 6) * dayMs)) end
  end
end
if moved then redis.call('INCR', base .. ':v') end
return 1
)lua";

// ARGV: board, mode (a, d, w), id, day, the time to live of the week ending on the day, the members a
// build of a week takes at a time. Answers {players ahead or the board's size, score or nil, record or
// nil}; an error when the boards are not loaded (Redis lost its data since).
constexpr const char* kRank = R"lua(
if redis.call('EXISTS', 'kelvara:lb:loaded') == 0 then return redis.error_reply('KELVARA-NOTLOADED') end
local base, mode, id, day = ARGV[1], ARGV[2], ARGV[3], ARGV[4]
local rec = redis.call('HGET', base .. ':rec', id)
-- His member on the board; on the all-time board his record holds the score too.
local set, member, score
if mode == 'a' then
  set = base .. ':all'
  if rec then
    local p, s = string.match(rec, '^(%d+),(%x+),')
    member, score = s .. id, neg(p)
  end
elseif mode == 'd' then
  set = base .. ':d:' .. day
  local t, ms, st = days(base, id, tonumber(day), 1)
  if t[0] then member = st[0] .. id end
else
  local last = roll(base, tonumber(day), ARGV[5], tonumber(ARGV[6]))
  if not last then return redis.error_reply('KELVARA-BUILDING') end
  if last > tonumber(day) then return redis.error_reply('KELVARA-MOVEDON') end
  set = base .. ':w:' .. day
  local t, ms, st = days(base, id, tonumber(day) - 6, 7)
  local _, m = week(t, ms, st, 6, id)
  member = m
end
if member then
  local r = redis.call('ZRANK', set, member)
  if r then return {r, score or redis.call('ZSCORE', set, member), rec or false} end
end
return {redis.call('ZCARD', set), false, rec or false}
)lua";

// ARGV: board, mode, day, offset, count, the time to live of the week ending on the day, the members a
// build of a week takes at a time, the key the page is kept under ('' when it is not kept). Answers
// {the board's size, "=", the page as the answer shows it} when the page kept is the board's as it
// stands (its version, B:v, unchanged since); else {the board's size, the version read (or ''), then
// id, score, record for each of the page}.
constexpr const char* kList = R"lua(
if redis.call('EXISTS', 'kelvara:lb:loaded') == 0 then return redis.error_reply('KELVARA-NOTLOADED') end
local base, mode, day, kept = ARGV[1], ARGV[2], ARGV[3], ARGV[8]
local first = tonumber(ARGV[4])
local set = base .. ':all'
if mode == 'd' then
  set = base .. ':d:' .. day
elseif mode == 'w' then
  local last = roll(base, tonumber(day), ARGV[6], tonumber(ARGV[7]))
  if not last then return redis.error_reply('KELVARA-BUILDING') end
  if last > tonumber(day) then return redis.error_reply('KELVARA-MOVEDON') end
  set = base .. ':w:' .. day
end
local out = {redis.call('ZCARD', set), ''}
if kept ~= '' then
  local v = redis.call('GET', base .. ':v') or '0'
  local page = redis.call('GET', kept)
  if page then
    local nl = string.find(page, '\n', 1, true)
    if nl and string.sub(page, 1, nl - 1) == v then return {out[1], '=', string.sub(page, nl + 1)} end
  end
  out[2] = v
end
local page = redis.call('ZRANGE', set, first, first + tonumber(ARGV[5]) - 1, 'WITHSCORES')
if #page == 0 then return out end
-- The page's records in one call: each call from a script costs more than the work of a few.
local ids = {}
for i = 1, #page, 2 do ids[#ids + 1] = string.sub(page[i], 17) end
local recs = redis.call('HMGET', base .. ':rec', unpack(ids))
for i = 1, #ids do
  out[#out + 1] = ids[i]
  out[#out + 1] = page[2 * i]
  out[#out + 1] = recs[i]
end
return out
)lua";

// A page as the answer shows it, kept for the next reads, unless a save changed the board's top
// since the page was read. ARGV: board, the page's key, the version the page was read at, the page,
// its time to live (ms).
constexpr const char* kKeepPage = R"lua(
if (redis.call('GET', ARGV[1] .. ':v') or '0') ~= ARGV[3] then return 0 end
redis.call('SET', ARGV[2], ARGV[3] .. '\n' .. ARGV[4], 'PX', ARGV[5])
return 1
)lua";

[[noreturn]] void Fail(const std::string& what, const Reply& r) {
  throw StorageError("redis: " + what + ": " + r.text);
}

int64_t ParseInt(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) throw StorageError("redis: not a number in a board");
  return v;
}

// A board's score is minus the points; one past 2^53 is written with an exponent.
int64_t PointsOfScore(const std::string& score) {
  if (score.find_first_of("eE.") == std::string::npos) return -ParseInt(score);
  return -static_cast<int64_t>(std::strtod(score.c_str(), nullptr));
}

// A record's value in B:rec: "points,STAMP,nameLength,name" then the fields as the answers show
// them (empty: stored fields that are not a JSON object).
struct Shown {
  std::string_view name, fields;
};
Shown ParseShown(std::string_view v) {
  const size_t a = v.find(',');
  const size_t b = a == std::string_view::npos ? a : v.find(',', a + 1);
  const size_t c = b == std::string_view::npos ? b : v.find(',', b + 1);
  if (c == std::string_view::npos) throw StorageError("redis: a record of a board is unreadable");
  const int64_t len = ParseInt(v.substr(b + 1, c - b - 1));
  if (len < 0 || size_t(len) > v.size() - c - 1)
    throw StorageError("redis: a record of a board is unreadable");
  return {v.substr(c + 1, size_t(len)), v.substr(c + 1 + size_t(len))};
}

std::string ShownValue(std::string_view name, std::string_view fields) {
  std::string v = std::to_string(name.size());
  v += ',';
  v.append(name);
  v.append(fields);
  return v;
}

void AppendFromRedis(std::string& out, const std::string& prefix, std::string_view id, const Reply& rec,
                     int64_t points, int64_t rank) {
  if (rec.nil()) return AppendRecord(out, prefix, id, "", "{}", points, rank);
  const Shown s = ParseShown(rec.text);
  // Unreadable stored fields stay unreadable: an answer that shows the record fails as the store's would.
  if (s.fields.empty()) throw StorageError("stored fields are not a JSON object");
  AppendRecord(out, prefix, id, s.name, s.fields, points, rank);
}

ScoreRecord RecordOf(const ListQuery& q, const Fields& j) {
  ScoreRecord r;
  r.table = q.table;
  r.source = q.source;
  r.playerid = j.at("playerid").get<std::string>();
  r.playername = j.at("playername").get<std::string>();
  r.points = j.at("points").get<int64_t>();
  r.fields = j.at("fields");
  r.rank = j.at("rank").get<int64_t>();
  return r;
}

size_t HashOf(const std::string& s) { return std::hash<std::string>()(s); }

}  // namespace

std::string RedisBoards::BoardKey(const std::string& table, const std::string& source) {
  std::string k = "kelvara:lb:";
  k += std::to_string(table.size());
  k += ':';
  k += table;
  k += ':';
  k += source;
  return k;
}

std::string RedisBoards::Stamp(int64_t ms) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(static_cast<uint64_t>(ms) ^ (uint64_t{1} << 63)));
  return buf;
}

RedisBoards::RedisBoards(Storage& inner, RedisPool& redis, const Clock& clock, int dayOffsetMinutes)
    : inner_(inner),
      redis_(redis),
      clock_(clock),
      days_(inner, clock, dayOffsetMinutes),
      offsetMs_(int64_t{dayOffsetMinutes} * 60000) {
  save_.text = std::string(kPrelude) + kSave;
  rank_.text = std::string(kPrelude) + kRank;
  list_.text = std::string(kPrelude) + kList;
  keepPage_.text = kKeepPage;
  RedisPool::Lease c(redis_);
  for (Script* s : {&save_, &rank_, &list_, &keepPage_}) {
    const Reply r = c->Command({"SCRIPT", "LOAD", s->text});
    if (r.kind != Reply::Kind::String) Fail("cannot load a script", r);
    s->sha = r.text;
  }
  Load();
}

std::vector<std::string> RedisBoards::EvalArgs(const Script& s, std::vector<std::string> args) const {
  args.insert(args.begin(), {"EVALSHA", s.sha, "0"});
  return args;
}

bool RedisBoards::Building(const svc::RedisReply& r) {
  return r.kind == Reply::Kind::Error && r.text.find("KELVARA-BUILDING") != std::string::npos;
}

bool RedisBoards::StoreAnswers(const svc::RedisReply& r) {
  return Building(r) || (r.kind == Reply::Kind::Error && r.text.find("KELVARA-MOVEDON") != std::string::npos);
}

svc::RedisReply RedisBoards::Run(svc::RedisConnection& c, Script& s, std::vector<std::string> args,
                                 bool untilBuilt) {
  std::vector<std::string> cmd = EvalArgs(s, std::move(args));
  Reply r = redis_.Command(c, cmd);  // with the request's nonce, when it waits to go along
  // A week built from the day sets takes a script per rollChunk_ members: a save of another day
  // runs again until it is built, each run a step further (whoever runs it, so the steps of two
  // instances add up).
  for (;;) {
    // A Redis that restarted has forgotten the scripts: the text goes along once more.
    if (r.kind == Reply::Kind::Error && r.text.rfind("NOSCRIPT", 0) == 0) {
      cmd[0] = "EVAL";
      cmd[1] = s.text;
      r = c.Command(cmd);
    }
    if (!untilBuilt || !Building(r)) return r;
    r = c.Command(cmd);
  }
}

void RedisBoards::Load() {
  RedisPool::Lease c(redis_);
  // Generous: a loader that died is replaced when its marker expires.
  constexpr int kLoadingMs = 600000;
  const std::string me =
      std::to_string(clock_.NowMs()) + "-" +
      std::to_string(HashOf(std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadingMs + 60000);
  while (std::chrono::steady_clock::now() < giveUp) {
    const Reply done = c->Command({"EXISTS", kLoadedKey});
    if (!done.ok()) Fail("cannot read the load marker", done);
    if (done.integer == 1) return;
    const Reply mine = c->Command({"SET", kLoadingKey, me, "NX", "PX", std::to_string(kLoadingMs)});
    if (!mine.ok()) Fail("cannot set the load marker", mine);
    if (!mine.nil()) {
      LoadBoards();
      const std::vector<Reply> end = c->Pipeline({{"SET", kLoadedKey, "1"}, {"DEL", kLoadingKey}});
      if (!end[0].ok()) Fail("cannot set the load marker", end[0]);
      loaded_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // another instance is loading
  }
  throw StorageError("redis: the boards were not loaded by another instance in time");
}

// Plain bulk commands, many members each, a few in flight: the load is the only writer (the marker
// says so), and the values it writes are absolute, so that a load that died and was taken over
// writes the same again.
void RedisBoards::LoadBoards() {
  RedisPool::Lease c(redis_);
  const auto started = std::chrono::steady_clock::now();
  constexpr size_t kBatch = 1000;   // members per command
  constexpr size_t kInFlight = 16;  // commands per round trip
  std::vector<std::vector<std::string>> pending;
  auto send = [&](std::vector<std::string> command, bool now) {
    if (command.size() > 2) pending.push_back(std::move(command));
    if (pending.empty() || (!now && pending.size() < kInFlight)) return;
    for (const Reply& r : c->Pipeline(pending))
      if (!r.ok()) Fail("cannot load the boards", r);
    pending.clear();
  };
  // One key's members, sent a batch at a time; `expire` once at the end.
  struct Filling {
    std::vector<std::string> command;
    std::string ttl;
  };
  std::map<std::string, Filling> filling;
  auto add = [&](const char* verb, const std::string& key, std::string a, std::string b,
                 const std::string& ttl) {
    Filling& f = filling[key];
    if (f.command.empty()) f.command = {verb, key};
    f.command.push_back(std::move(a));
    f.command.push_back(std::move(b));
    f.ttl = ttl;
    if (f.command.size() >= 2 + 2 * kBatch) send(std::exchange(f.command, {}), false);
  };
  auto finish = [&] {
    for (auto& [key, f] : filling) {
      send(std::move(f.command), false);
      if (!f.ttl.empty()) send({"PEXPIRE", key, f.ttl}, false);
    }
    filling.clear();
    send({}, true);
  };
  auto neg = [](int64_t v) { return v == 0 ? std::string("0") : "-" + std::to_string(v); };

  const int64_t now = clock_.NowMs();
  const int64_t today = days_.DayOf(now);
  // The day totals first: the players who earned something in the last seven days, per board. Only
  // those with a record go on the boards (the stores' boards join the records).
  struct Day {
    int64_t day, total, changedMs;
  };
  struct Active {
    std::vector<Day> days;
    bool hasRecord = false;
  };
  std::map<std::string, std::unordered_map<std::string, Active>> active;
  int64_t dayRows = 0;
  inner_.ForEachDayTotal(today - 6, [&](const Standing& s) {
    active[BoardKey(s.table, s.source)][s.playerid].days.push_back(Day{s.day, s.points, s.changedMs});
    ++dayRows;
  });
  const auto daysRead = std::chrono::steady_clock::now();

  int64_t records = 0;
  std::string board;
  std::unordered_map<std::string, Active>* boardActive = nullptr;
  inner_.ForEachRecord([&](const Standing& s) {
    const std::string key = BoardKey(s.table, s.source);
    if (key != board) {
      board = key;
      send({"INCRBY", key + ":v", "1"}, false);  // pages kept from before the load are not the board's
      auto it = active.find(key);
      boardActive = it == active.end() ? nullptr : &it->second;
    }
    std::string fields;
    if (ShownAsStored(s.fields)) {
      fields = s.fields;
    } else {
      try {
        fields = ShownFields(s.fields);
      } catch (const StorageError&) {
        // Kept unreadable: an answer that shows it fails as the store's would.
        eng::Log::Warn("record of ", s.playerid, " on ", s.table, "/", s.source, " has unreadable fields");
      }
    }
    const std::string stamp = Stamp(s.changedMs);
    add("HSET", key + ":rec", s.playerid,
        std::to_string(s.points) + "," + stamp + "," + ShownValue(s.playername, fields), "");
    add("ZADD", key + ":all", neg(s.points), stamp + s.playerid, "");
    if (boardActive)
      if (auto it = boardActive->find(s.playerid); it != boardActive->end()) it->second.hasRecord = true;
    ++records;
  });
  finish();
  const auto recordsDone = std::chrono::steady_clock::now();

  for (auto& [key, players] : active) {
    for (auto& [id, a] : players) {
      if (!a.hasRecord) continue;
      std::string recent;  // his entry in B:days
      for (const Day& d : a.days) {
        const std::string ttl = std::to_string((d.day + 8) * Leaderboard::kDayMs - offsetMs_ - now);
        recent += std::to_string(d.day) + "," + std::to_string(d.total) + "," + std::to_string(d.changedMs) +
                  "," + Stamp(d.changedMs) + ";";
        add("ZADD", key + ":d:" + std::to_string(d.day), neg(d.total), Stamp(d.changedMs) + id, ttl);
      }
      add("HSET", key + ":days", id, std::move(recent), "");
      // The week ending today, as the saves keep it; the next ones are built at their first use.
      int64_t sum = 0, top = 0;
      bool any = false;
      for (const Day& d : a.days) {
        if (d.day > today) continue;
        sum += d.total;
        top = any ? std::max(top, d.changedMs) : d.changedMs;
        any = true;
      }
      if (any && sum > 0)
        add("ZADD", key + ":w:" + std::to_string(today), neg(sum), Stamp(top) + id, WeekTtl(today, now));
    }
    players.clear();
    send({"SET", key + ":wl", std::to_string(today)}, false);
  }
  finish();
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const auto end = std::chrono::steady_clock::now();
  eng::Log::Info("leaderboards loaded into Redis: ", records, " records in ", ms(recordsDone - daysRead),
                 " ms, ", dayRows, " day totals and their weeks in ",
                 ms(daysRead - started) + ms(end - recordsDone), " ms");
}

bool RedisBoards::NotLoaded(const svc::RedisReply& r) {
  // Redis puts its own "ERR " before a script's error.
  if (r.kind != Reply::Kind::Error || r.text.find("KELVARA-NOTLOADED") == std::string::npos) return false;
  // Redis lost its data under this instance: the store answers, correctly if slowly, until an
  // instance started afresh loads the boards again.
  if (!warnedNotLoaded_.exchange(true))
    eng::Log::Error(
        "the leaderboards in Redis are gone (Redis lost its data?): the store answers until an "
        "instance is restarted and loads them again");
  return true;
}

std::string RedisBoards::PageKey(const std::string& board, char mode, int64_t day, int64_t perpage) const {
  if (mode != 'a') {
    // A page of a day or a week is kept only away from midnight, so that every instance that may
    // change it (their clocks a minute or two apart) saves on the day the page is of.
    constexpr int64_t kMarginMs = 2 * 60 * 1000;
    const int64_t now = clock_.NowMs();
    if (days_.DayOf(now - kMarginMs) != day || days_.DayOf(now + kMarginMs) != day) return {};
  }
  return board + ":p:" + mode + ":" + (mode == 'a' ? std::string("-") : std::to_string(day)) + ":" +
         std::to_string(perpage);
}

std::string RedisBoards::WeekTtl(int64_t day, int64_t nowMs) const {
  return std::to_string((day + 2) * Leaderboard::kDayMs - offsetMs_ - nowMs);
}

char RedisBoards::ModeOf(const ListQuery& q, const Period& p) const {
  if (!q.highest) return 0;
  if (p.allTime) return 'a';
  if (p.lastDay != days_.DayOf(clock_.NowMs())) return 0;
  if (p.firstDay == p.lastDay) return 'd';
  if (p.firstDay == p.lastDay - 6) return 'w';
  return 0;
}

void RedisBoards::Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) {
  std::string shown = ShownValue(record.playername, ShownFields(record.fields));
  // Held across both writes, so that Redis sees this instance's saves of one player in the store's order.
  std::lock_guard<std::mutex> player(
      saving_[(HashOf(record.playerid) ^ HashOf(record.table) * 31 ^ HashOf(record.source)) %
              saving_.size()]);
  inner_.Save(record, pointsDelta, nowMs, day);  // a failure leaves the boards as the store is
  RedisPool::Lease c(redis_);
  const Reply r = Run(
      *c, save_,
      {BoardKey(record.table, record.source), record.playerid, std::to_string(record.points), Stamp(nowMs),
       std::move(shown), std::to_string(pointsDelta), std::to_string(day), std::to_string(kMaxPoints),
       std::to_string((day + 8) * Leaderboard::kDayMs - offsetMs_ - nowMs), WeekTtl(day, nowMs),
       std::to_string(Leaderboard::kDayMs), std::to_string(nowMs), std::to_string(rollChunk_)},
      true);
  if (!r.ok()) throw BoardsBehindError("redis: the boards missed a save: " + r.text);
}

int64_t RedisBoards::AppendList(const ListQuery& q, const Period& p, std::string& out) {
  const char mode = ModeOf(q, p);
  if (!mode) return inner_.AppendList(q, p, out);
  const std::string key = BoardKey(q.table, q.source);
  const std::string prefix = BoardPrefix(q.table, q.source);
  const std::string day = std::to_string(p.lastDay);
  RedisPool::Lease c(redis_);
  if (!q.playerid.empty()) {
    const Reply r =
        Run(*c, rank_,
            {key, std::string(1, mode), q.playerid, day, WeekTtl(p.lastDay), std::to_string(rollChunk_)});
    if (NotLoaded(r) || StoreAnswers(r)) return inner_.AppendList(q, p, out);
    if (r.kind != Reply::Kind::Array || r.elements.size() != 3) Fail("cannot rank", r);
    out += '[';
    const bool on = !r.elements[1].nil();
    if (on)
      AppendFromRedis(out, prefix, q.playerid, r.elements[2], PointsOfScore(r.elements[1].text),
                      r.elements[0].integer + 1);
    out += ']';
    return on ? 1 : 0;
  }
  const int64_t first = (q.page - 1) * q.perpage;
  const std::string kept = first == 0 ? PageKey(key, mode, p.lastDay, q.perpage) : std::string();
  const Reply r = Run(*c, list_,
                      {key, std::string(1, mode), day, std::to_string(first), std::to_string(q.perpage),
                       WeekTtl(p.lastDay), std::to_string(rollChunk_), kept});
  if (NotLoaded(r) || StoreAnswers(r)) return inner_.AppendList(q, p, out);
  if (r.kind != Reply::Kind::Array || r.elements.size() < 2 || r.elements[0].kind != Reply::Kind::Integer)
    Fail("cannot list", r);
  if (r.elements[1].text == "=" && r.elements.size() == 3) {
    out += r.elements[2].text;
    return r.elements[0].integer;
  }
  if ((r.elements.size() - 2) % 3 != 0) Fail("cannot list", r);
  const size_t from = out.size();
  out += '[';
  for (size_t i = 2; i < r.elements.size(); i += 3) {
    if (i > 2) out += ',';
    AppendFromRedis(out, prefix, r.elements[i].text, r.elements[i + 2], PointsOfScore(r.elements[i + 1].text),
                    first + int64_t(i / 3) + 1);
  }
  out += ']';
  // Kept for the next reads of the page, unless a save changed the board's top meanwhile. A failure
  // here costs only the next read's speed.
  if (!kept.empty() && !r.elements[1].text.empty()) {
    const Reply k = Run(*c, keepPage_,
                        {key, kept, r.elements[1].text, out.substr(from), std::to_string(2 * Leaderboard::kDayMs)});
    if (k.kind == Reply::Kind::Error) eng::Log::Warn("redis: a page was not kept: ", k.text);
  }
  return r.elements[0].integer;
}

void RedisBoards::AppendRank(const ListQuery& q, const Period& p, std::string& out) {
  const char mode = ModeOf(q, p);
  if (!mode) return inner_.AppendRank(q, p, out);
  RedisPool::Lease c(redis_);
  const Reply r = Run(*c, rank_,
                      {BoardKey(q.table, q.source), std::string(1, mode), q.playerid,
                       std::to_string(p.lastDay), WeekTtl(p.lastDay), std::to_string(rollChunk_)});
  if (NotLoaded(r) || StoreAnswers(r)) return inner_.AppendRank(q, p, out);
  if (r.kind != Reply::Kind::Array || r.elements.size() != 3) Fail("cannot rank", r);
  // Not on this board: behind everyone on it, with no points; shown with his record's name and fields.
  const int64_t points = r.elements[1].nil() ? 0 : PointsOfScore(r.elements[1].text);
  AppendFromRedis(out, BoardPrefix(q.table, q.source), q.playerid, r.elements[2], points,
                  r.elements[0].integer);
}

ListResult RedisBoards::List(const ListQuery& q, const Period& p) {
  if (!ModeOf(q, p)) return inner_.List(q, p);
  std::string text;
  ListResult out;
  out.total = AppendList(q, p, text);
  for (const Fields& j : Fields::parse(text)) out.records.push_back(RecordOf(q, j));
  return out;
}

ScoreRecord RedisBoards::Rank(const ListQuery& q, const Period& p) {
  if (!ModeOf(q, p)) return inner_.Rank(q, p);
  std::string text;
  AppendRank(q, p, text);
  return RecordOf(q, Fields::parse(text));
}

}  // namespace backend
