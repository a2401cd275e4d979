/*
 * Writes list and rank answers as JSON text from what List() and Rank() return, the fallback for
 * stores that do not override it.
 */
#include "backend/Storage.h"

#include "backend/RecordJson.h"

namespace backend {

int64_t Storage::AppendList(const ListQuery& query, const Period& period, std::string& out) {
  ListResult r = List(query, period);
  out += '[';
  for (size_t i = 0; i < r.records.size(); ++i) {
    if (i) out += ',';
    AppendRecord(out, r.records[i]);
  }
  out += ']';
  return r.total;
}

void Storage::AppendRank(const ListQuery& query, const Period& period, std::string& out) {
  AppendRecord(out, Rank(query, period));
}

}  // namespace backend
