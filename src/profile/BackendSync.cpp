#include "profile/BackendSync.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/web/AnswerJson.h"
#include "profile/StoredKeys.h"

namespace kel {

namespace {

// The service's errorcodes of a save it could not take just then.
constexpr int kStaleTimestamp = 203;  // a fresh time stamp mends it
constexpr int kNonceUsed = 204;       // a fresh nonce mends it
constexpr int kSocialUnreachable = 303;

std::string Line(const BackendRecord& record) {
  // dump escapes every control character, so a record is always one line.
  return record.dump(-1, ' ', false, BackendRecord::error_handler_t::replace);
}

// The waiting saves as stored, oldest first: one record per line. A line that is not a record
// with a player id is dropped on its own, and the rest go on.
std::vector<BackendRecord> LoadQueue() {
  const std::string text = eng::Prefs::GetStringOr(keys::BACKEND_SAVE_QUEUE, "");
  std::vector<BackendRecord> out;
  bool damaged = false;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    BackendRecord r = eng::ParseAnswerJson<BackendRecord>(text.substr(start, end - start));
    auto id = r.is_object() ? r.find("playerid") : r.end();
    if (r.is_object() && id != r.end() && id->is_string()) {
      out.push_back(std::move(r));
    } else {
      damaged = true;
      eng::Log::Warn("backend saves: a waiting save is damaged and is dropped: ",
                     text.substr(start, std::min<size_t>(end - start, 64)));
    }
    start = end + 1;
  }
  if (damaged) {
    std::string kept;
    for (const BackendRecord& r : out) kept += Line(r) + "\n";
    eng::Prefs::SetString(keys::BACKEND_SAVE_QUEUE, kept);
  }
  return out;
}

void StoreQueue(const std::vector<BackendRecord>& queue) {
  std::string text;
  for (const BackendRecord& r : queue) text += Line(r) + "\n";
  eng::Prefs::SetString(keys::BACKEND_SAVE_QUEUE, text);
}

bool Mine(const BackendRecord& r, const std::string& player) {
  return r.value("playerid", std::string()) == player;
}

}  // namespace

bool BackendSync::SignedIn() { return eng::SocialPackage::Get().IsLoggedIn(); }

std::string BackendSync::UserId() { return eng::SocialPackage::Get().UserId(); }

bool BackendSync::WorthSendingAgain(const BackendResponse& r) {
  if (r.success) return false;
  if (r.errorcode == 0) return true;  // no answer, or one that did not say
  return r.errorcode == kStaleTimestamp || r.errorcode == kNonceUsed || r.errorcode == kSocialUnreachable ||
         (r.errorcode >= 500 && r.errorcode < 600);  // storage, internal, or an HTTP 5xx without a body
}

void BackendSync::Save(const BackendRecord& record) {
  if (!SignedIn()) return;
  if (!eng::GameBackend::Get().Initialised()) {
    // No backend in this build: the offline one answers that at once, and nothing waits.
    eng::GameBackend::Get().Save(record, eng::SocialPackage::Get().AccessToken(),
                                 [self = eng::Ref<BackendSync>(this)](const BackendResponse& r) {
                                   if (self && self->onAnswer) self->onAnswer(r, false);
                                 });
    return;
  }
  std::vector<BackendRecord> queue = LoadQueue();
  queue.push_back(record);
  if (queue.size() > kMaxWaiting) {
    eng::Log::Warn("backend saves: more than ", kMaxWaiting, " wait; the oldest is dropped");
    queue.erase(queue.begin());
  }
  StoreQueue(queue);
  if (!stalled_) SendWaiting();  // else it waits its turn for the backend to answer again
}

size_t BackendSync::Waiting() const {
  if (!SignedIn()) return 0;
  const std::string player = UserId();
  size_t n = 0;
  for (const BackendRecord& r : LoadQueue()) n += Mine(r, player);
  return n;
}

void BackendSync::SendWaiting() {
  if (sending_ || !SignedIn()) return;
  const std::string player = UserId();
  for (const BackendRecord& r : LoadQueue()) {
    if (!Mine(r, player)) continue;
    sending_ = true;
    const std::string sent = Line(r);
    eng::GameBackend::Get().Save(r, eng::SocialPackage::Get().AccessToken(),
                                 [self = eng::Ref<BackendSync>(this), sent](const BackendResponse& answer) {
                                   if (self) self->Answered(sent, answer);
                                 });
    return;
  }
}

void BackendSync::Answered(const std::string& sent, const BackendResponse& response) {
  sending_ = false;
  const bool kept = WorthSendingAgain(response);
  if (!kept) {
    // Taken, or refused for good: either way it leaves the queue.
    std::vector<BackendRecord> queue = LoadQueue();
    for (auto it = queue.begin(); it != queue.end(); ++it)
      if (Line(*it) == sent) {
        queue.erase(it);
        break;
      }
    StoreQueue(queue);
    if (!response.success)
      eng::Log::Warn("backend saves: the backend refused a save (", response.errorcode, ": ",
                     response.message, "); it is dropped");
  }
  stalled_ = kept;
  if (onAnswer) onAnswer(response, kept);
  if (kept) return;  // until the backend answers again
  if (Waiting() > 0)
    SendWaiting();
  else if (onDrained)
    onDrained();
}

}  // namespace kel
