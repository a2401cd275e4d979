#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace backend {

// One board in memory: players by more points, then the earlier change, then the id in byte order
// (the order of the SQL stores), with the position of any player in logarithmic time. Players are
// named by a number (their slot in the board's table of players); the id, needed only to settle a
// tie of points and time, is asked of that table, so each id is kept once for all of a board's
// orders.
//
// The entries lie in sorted blocks of up to kBlock, with the blocks' sizes summed in a Fenwick tree:
// a few bytes over the 24 of an entry, against a tree node's pointers and allocation per entry.
class RankIndex {
 public:
  struct Key {
    int64_t points = 0;
    int64_t changedMs = 0;
    uint32_t slot = 0;
  };
  using IdOf = std::function<std::string_view(uint32_t slot)>;

  explicit RankIndex(IdOf idOf) : idOf_(std::move(idOf)) {}

  // Whether a comes before b on the board.
  bool Before(const Key& a, const Key& b) const {
    if (a.points != b.points) return a.points > b.points;
    if (a.changedMs != b.changedMs) return a.changedMs < b.changedMs;
    if (a.slot == b.slot) return false;
    return idOf_(a.slot) < idOf_(b.slot);
  }

  // Replaces the whole board with `keys`, in any order; no key twice.
  void Build(std::vector<Key> keys) {
    std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) { return Before(a, b); });
    blocks_.clear();
    // Three quarters full, so that the first saves after a start split few blocks.
    const size_t fill = kBlock * 3 / 4;
    blocks_.reserve((keys.size() + fill - 1) / fill);
    for (size_t at = 0; at < keys.size(); at += fill) {
      const size_t end = std::min(keys.size(), at + fill);
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
      blocks_.back().assign(keys.begin() + static_cast<std::ptrdiff_t>(at),
                            keys.begin() + static_cast<std::ptrdiff_t>(end));
    }
    size_ = keys.size();
    Recount();
  }

  void Insert(const Key& k) {
    if (blocks_.empty()) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
      blocks_.back().push_back(k);
      size_ = 1;
      Recount();
      return;
    }
    size_t b = BlockOf(k);
    if (b == blocks_.size()) --b;  // after everyone: the last block takes it
    std::vector<Key>& v = blocks_[b];
    v.insert(std::lower_bound(v.begin(), v.end(), k, Less()), k);
    ++size_;
    if (v.size() < kBlock) return Add(b, 1);
    // Full: the upper half moves to a block of its own.
    std::vector<Key> upper;
    upper.reserve(kBlock);
    upper.assign(v.begin() + kBlock / 2, v.end());
    v.erase(v.begin() + kBlock / 2, v.end());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    Recount();
  }

  // False when the key is not on the board.
  bool Erase(const Key& k) {
    const size_t b = BlockOf(k);
    if (b == blocks_.size()) return false;
    std::vector<Key>& v = blocks_[b];
    auto it = std::lower_bound(v.begin(), v.end(), k, Less());
    if (it == v.end() || it->slot != k.slot) return false;
    v.erase(it);
    --size_;
    if (!v.empty()) {
      Add(b, -1);
      return true;
    }
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    Recount();
    return true;
  }

  // The number of players ahead of one whose key is k (on the board or not).
  int64_t Ahead(const Key& k) const {
    const size_t b = BlockOf(k);
    if (b == blocks_.size()) return Size();
    const std::vector<Key>& v = blocks_[b];
    return Prefix(b) + (std::lower_bound(v.begin(), v.end(), k, Less()) - v.begin());
  }

  // f(key) for up to `limit` players from position `offset` on, best first.
  template <class F>
  void ForPage(int64_t offset, int64_t limit, F&& f) const {
    if (offset < 0 || offset >= Size() || limit <= 0) return;
    auto [b, at] = Locate(offset);
    for (int64_t n = 0; b < blocks_.size() && n < limit; ++b, at = 0)
      for (; at < blocks_[b].size() && n < limit; ++at, ++n) f(blocks_[b][at]);
  }
  std::vector<Key> Page(int64_t offset, int64_t limit) const {
    std::vector<Key> out;
    ForPage(offset, limit, [&](const Key& k) { out.push_back(k); });
    return out;
  }

  int64_t Size() const { return static_cast<int64_t>(size_); }
  void Clear() {
    blocks_.clear();
    fenwick_.clear();
    size_ = 0;
  }
  static constexpr size_t kBlock = 128;

 private:
  struct LessFn {
    const RankIndex* self;
    bool operator()(const Key& a, const Key& b) const { return self->Before(a, b); }
  };
  LessFn Less() const { return LessFn{this}; }

  // The first block whose last entry is not before k; blocks_.size() when k is after all.
  size_t BlockOf(const Key& k) const {
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (Before(blocks_[mid].back(), k))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  // Entries in the blocks before block b.
  int64_t Prefix(size_t b) const {
    int64_t sum = 0;
    for (size_t i = b; i > 0; i &= i - 1) sum += fenwick_[i - 1];
    return sum;
  }
  void Add(size_t b, int64_t d) {
    for (size_t i = b + 1; i <= fenwick_.size(); i += i & (~i + 1)) fenwick_[i - 1] += d;
  }
  void Recount() {
    fenwick_.assign(blocks_.size(), 0);
    for (size_t i = 0; i < blocks_.size(); ++i) fenwick_[i] = static_cast<int64_t>(blocks_[i].size());
    for (size_t i = 1; i <= fenwick_.size(); ++i) {
      const size_t up = i + (i & (~i + 1));
      if (up <= fenwick_.size()) fenwick_[up - 1] += fenwick_[i - 1];
    }
  }
  // The block and the place in it of the entry at position pos (< Size()).
  std::pair<size_t, size_t> Locate(int64_t pos) const {
    size_t b = 0;
    size_t step = 1;
    while (step * 2 <= fenwick_.size()) step *= 2;
    for (; step > 0; step /= 2)
      if (b + step <= fenwick_.size() && fenwick_[b + step - 1] <= pos) {
        b += step;
        pos -= fenwick_[b - 1];
      }
    return {b, static_cast<size_t>(pos)};
  }

  IdOf idOf_;
  std::vector<std::vector<Key>> blocks_;
  std::vector<int64_t> fenwick_;  // fenwick_[i-1] sums the sizes of blocks (i - lowbit(i), i]
  size_t size_ = 0;
};

}  // namespace backend
