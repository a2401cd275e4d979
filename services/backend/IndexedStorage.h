#pragma once
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>

#include "backend/RankIndex.h"
#include "backend/RecordJson.h"
#include "backend/Storage.h"

namespace backend {

// Ranks and pages from memory: an index per board for all time, today and the last seven days,
// over one table of the board's players (id, name and fields as the answers show them, kept once),
// rebuilt from the store at start and kept up to date by the saves that pass through it. A page is
// then written from memory, with no read of the store. Reads of other periods (a clock set back)
// and lowest-first lists go to the store. Only for a store that no other process writes to.
class IndexedStorage : public Storage {
 public:
  // `today` is the day the period indexes start on; they roll forward with the saves and reads.
  IndexedStorage(Storage& inner, int64_t today);

  // Saves of different players reach the store side by side; those of one player in turn.
  void Save(const ScoreRecord& record, int64_t pointsDelta, int64_t nowMs, int64_t day) override;
  ListResult List(const ListQuery& query, const Period& period) override;
  ScoreRecord Rank(const ListQuery& query, const Period& period) override;
  int64_t AppendList(const ListQuery& query, const Period& period, std::string& out) override;
  void AppendRank(const ListQuery& query, const Period& period, std::string& out) override;
  void ForEachRecord(const std::function<void(const Standing&)>& f) override { inner_.ForEachRecord(f); }
  void ForEachDayTotal(int64_t firstDay, const std::function<void(const Standing&)>& f) override {
    inner_.ForEachDayTotal(firstDay, f);
  }
  std::optional<ScoreRecord> Find(const std::string& table, const std::string& source,
                                  const std::string& playerid) override {
    return inner_.Find(table, source, playerid);
  }

 private:
  struct DayTotal {
    int64_t day, total, changedMs;
  };
  // One player of a board. `text` holds the id, the name and the fields' JSON as the answers show
  // them, one after the other.
  struct Player {
    std::unique_ptr<char[]> text;
    std::unique_ptr<DayTotal[]> days;  // from six days before day_ on; later ones when the clock was set back
    int64_t points = 0;
    int64_t changedMs = 0;
    uint32_t fieldsLen = 0;
    uint16_t idLen = 0;
    uint16_t nameLen = 0;
    uint8_t dayCount = 0;
    bool hasRecord = false;   // false: day totals only (written by hand): no name, no fields, not all-time
    bool unreadable = false;  // stored fields that are not a JSON object: an answer showing it fails
    std::string_view id() const { return {text.get(), idLen}; }
    std::string_view name() const { return {text.get() + idLen, nameLen}; }
    std::string_view fields() const { return {text.get() + idLen + nameLen, fieldsLen}; }
    void SetText(std::string_view id, std::string_view name, std::string_view fields);
  };
  struct Board {
    Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    std::vector<Player> players;
    std::vector<uint32_t> slots;  // open addressing by the id's hash; kNoSlot is free
    RankIndex all, today, week;
    std::string prefix;  // BoardPrefix of the board's table and source

    const Player* Get(std::string_view id) const;
    // The slot of a player, added (without name or fields) when new.
    uint32_t SlotOf(std::string_view id);
    void Rehash(size_t capacity);
  };
  static constexpr uint32_t kNoSlot = 0xffffffffu;

  Board& BoardOf(const std::string& table, const std::string& source);
  const RankIndex* IndexFor(const ListQuery& q, const Period& p);  // null: ask the store
  // Today's and the week's standing of a player from his day totals; points 0: not on that board.
  std::pair<RankIndex::Key, RankIndex::Key> PeriodKeys(const Player& p, uint32_t slot) const;
  void RollTo(int64_t day);
  const Board& BoardFor(const ListQuery& q) const;  // an empty one when nothing was saved on it
  // A player's key on one of the board's indexes; none when he is not on it.
  std::optional<RankIndex::Key> KeyOn(const Board& b, const RankIndex& index, const std::string& id) const;
  // Slot (kNoSlot: not a player of the board), players ahead, points.
  std::tuple<uint32_t, int64_t, int64_t> Place(const Board& b, const RankIndex& index,
                                               const std::string& id) const;
  // The typed record, read back from the text the answers show, so that List() and Rank() show
  // what the answers show.
  ScoreRecord Describe(const ListQuery& q, const Board& b, uint32_t slot, int64_t points, int64_t rank) const;
  void AppendShown(std::string& out, const ListQuery& q, const Board& b, uint32_t slot, int64_t points,
                   int64_t rank) const;

  Storage& inner_;
  std::mutex mutex_;                   // the boards
  std::array<std::mutex, 64> saving_;  // one player's saves in the store's order, by the id's hash
  std::map<std::pair<std::string, std::string>, Board> boards_;
  int64_t day_;
};

}  // namespace backend
