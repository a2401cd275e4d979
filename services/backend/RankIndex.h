#pragma once
#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace backend {

// One board in memory: players by more points, then the earlier change, then the id in byte order
// (the order of the SQL stores), with the position of any player in logarithmic time.
class RankIndex {
 public:
  struct Standing {
    int64_t points = 0;
    int64_t changedMs = 0;
  };

  void Set(const std::string& id, int64_t points, int64_t changedMs) {
    Remove(id);
    tree_.insert(Key{-points, changedMs, id});
    byId_[id] = Standing{points, changedMs};
  }
  void Remove(const std::string& id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    tree_.erase(Key{-it->second.points, it->second.changedMs, id});
    byId_.erase(it);
  }
  const Standing* Get(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &it->second;
  }
  // The number of players ahead of one who is on the board.
  int64_t Ahead(const std::string& id, const Standing& s) const {
    return static_cast<int64_t>(tree_.order_of_key(Key{-s.points, s.changedMs, id}));
  }
  // f(id, points) for up to `limit` players from position `offset` on, best first.
  template <class F>
  void ForPage(int64_t offset, int64_t limit, F&& f) const {
    if (offset >= Size()) return;
    auto it = tree_.find_by_order(static_cast<size_t>(offset));
    for (int64_t n = 0; it != tree_.end() && n < limit; ++it, ++n) f(std::get<2>(*it), -std::get<0>(*it));
  }
  std::vector<std::pair<std::string, int64_t>> Page(int64_t offset, int64_t limit) const {
    std::vector<std::pair<std::string, int64_t>> out;
    ForPage(offset, limit, [&](const std::string& id, int64_t points) { out.emplace_back(id, points); });
    return out;
  }
  int64_t Size() const { return static_cast<int64_t>(byId_.size()); }
  void Clear() {
    tree_.clear();
    byId_.clear();
  }

 private:
  using Key = std::tuple<int64_t, int64_t, std::string>;  // -points, changed, id
  using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
  Tree tree_;
  std::unordered_map<std::string, Standing> byId_;
};

}  // namespace backend
