#pragma once
#include "backend/Clock.h"
#include "backend/Storage.h"

namespace backend {

// The game's view of the store: turns "now" and a mode into days. A day starts at midnight of
// UTC plus the configured offset.
class Leaderboard {
 public:
  Leaderboard(Storage& storage, const Clock& clock, int dayOffsetMinutes = 0)
      : storage_(storage), clock_(clock), offsetMs_(int64_t{dayOffsetMinutes} * 60000) {}

  void Save(const ScoreRecord& record, int64_t pointsDelta) {
    const int64_t now = clock_.NowMs();
    storage_.Save(record, pointsDelta, now, DayOf(now));
  }
  ListResult List(const ListQuery& q) { return storage_.List(q, PeriodOf(q.mode)); }
  ScoreRecord Rank(const ListQuery& q) { return storage_.Rank(q, PeriodOf(q.mode)); }
  // As the answers carry them; see Storage::AppendList.
  int64_t AppendList(const ListQuery& q, std::string& out) {
    return storage_.AppendList(q, PeriodOf(q.mode), out);
  }
  void AppendRank(const ListQuery& q, std::string& out) { storage_.AppendRank(q, PeriodOf(q.mode), out); }

  int64_t DayOf(int64_t ms) const {
    const int64_t t = ms + offsetMs_;
    return t >= 0 ? t / kDayMs : -((-t + kDayMs - 1) / kDayMs);
  }
  // "last7days" is today and the six calendar days before it.
  Period PeriodOf(Mode m) const {
    if (m == Mode::AllTime) return {};
    const int64_t today = DayOf(clock_.NowMs());
    return {false, m == Mode::Today ? today : today - 6, today};
  }

  static constexpr int64_t kDayMs = 86400000;

 private:
  Storage& storage_;
  const Clock& clock_;
  int64_t offsetMs_;
};

}  // namespace backend
