#pragma once
#include <string>

namespace eng {

// No answer of our services nests deeper than a few levels. A deeper one is refused whole as it is
// parsed: copying or printing a value recurses once per level, and 100,000 levels overflow the stack.
inline constexpr int kMaxAnswerDepth = 64;

// The JSON of a web answer's body (nlohmann::json or ordered_json); a discarded value when the body
// is not JSON, and then also when it nests deeper than kMaxAnswerDepth, which sets `tooDeep`.
template <class Json>
Json ParseAnswerJson(const std::string& body, bool* tooDeep = nullptr) {
  bool deep = false;
  auto limit = [&deep](int depth, typename Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxAnswerDepth)
      deep = true;
    return !deep;  // once too deep, nothing more is built
  };
  Json j = Json::parse(body, limit, false);
  if (tooDeep) *tooDeep = deep;
  if (deep) return Json(Json::value_t::discarded);
  return j;
}

}  // namespace eng
