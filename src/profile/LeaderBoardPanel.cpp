// LeaderBoardManager's side of the leaderboard panel: the three period lists and the own row.
#include <climits>

#include "match/PieceTemplate.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/render/PictureDecode.h"
#include "platform/social/GraphId.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/StoredKeys.h"
#include "shell/AudioManager.h"

namespace kel {

namespace {

constexpr float kEntryHeight = 208;  // layout units per list entry
// Added once to the content height, whatever the number of records: three records give 3 * 208 +
// 20 = 644.
constexpr float kListPadding = 20;   // above the first entry and below the last, together
// Appended to "/" and a player id. redirect=false asks the graph for a JSON answer that holds the
// picture's address, which PictureUrl reads, where it would otherwise redirect to the image.
constexpr const char* kPictureQuery = "/picture?type=square&width=100&height=100&redirect=false";

void SetText(const eng::Ref<eng::Text>& t, const std::string& s) {
  if (t) t->text = s;
}

void SetActive(const eng::Ref<eng::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

// A missing key and a value that is not a string both give an empty string, so a malformed record
// cannot make get throw.
std::string Text(const BackendRecord& r, const char* key) {
  auto it = r.find(key);
  return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
}

eng::Text* Label(eng::GameObject* entry, const char* child) {
  eng::GameObject* o = entry->FindChild(child);
  return o ? o->GetComponent<eng::Text>() : nullptr;
}

// The entry's picture: the "Avatar" child's first child's first child.
eng::Image* Picture(eng::GameObject* entry) {
  eng::GameObject* avatar = entry->FindChild("Avatar");
  eng::GameObject* frame = avatar && avatar->childCount() > 0 ? avatar->GetChild(0) : nullptr;
  eng::GameObject* pic = frame && frame->childCount() > 0 ? frame->GetChild(0) : nullptr;
  return pic ? pic->GetComponent<eng::Image>() : nullptr;
}

// The picture address of a graph answer: "data" then "url".
std::string PictureUrl(const eng::SocialResult& r) {
  auto data = r.resultDictionary.find("data");
  // A "data" entry in the dictionary is already the inner object's text; without one the whole raw
  // answer is parsed. The false turns parse exceptions off, so bad JSON comes back as a discarded
  // value.
  const auto j =
      nlohmann::json::parse(data != r.resultDictionary.end() ? data->second : r.rawResult, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  const auto* node = &j;
  // Only the raw answer still has the outer level, so only there must the code step down into
  // "data". node points into j and is valid only while j lives.
  if (data == r.resultDictionary.end()) {
    auto d = j.find("data");
    if (d == j.end() || !d->is_object()) return {};
    node = &*d;
  }
  auto url = node->find("url");
  return url != node->end() && url->is_string() ? url->get<std::string>() : std::string();
}

}  // namespace

// Fills the own row from stored values first, then opens the all time tab, which sends the
// requests. Once a list has loaded, further calls return at once until ResetLoaderFlag clears the
// flag.
void LeaderBoardManager::LoadData() {
  if (dataLoaded) return;
  SetText(playerName, eng::Prefs::GetStringOr(keys::NAME, ""));
  BackendRecord me = BackendRecord::object();
  // loadAvatar reads only "playerid" from the record, and only when the avatar number stands for
  // the profile picture.
  if (BackendSync::SignedIn()) me["playerid"] = BackendSync::UserId();
  loadAvatar(playerImage.get(), eng::Prefs::GetInt(keys::AVATAR, FacebookLogin::FACEBOOK_PROFILE_AVATAR), me);
  GetAllTimeLeaderBoard();
}

void LeaderBoardManager::GetAllTimeLeaderBoard() { SelectTab(0, "alltime"); }
void LeaderBoardManager::GetTodaysLeaderBoard() { SelectTab(1, "today"); }
void LeaderBoardManager::GetWeeklyLeaderBoard() { SelectTab(2, "last7days"); }

void LeaderBoardManager::ResetLoaderFlag() {
  dataLoaded = false;
  // The old tab goes back to the plain colour, or two tabs would show as selected later.
  if (selectedText && states.size() > 1) selectedText->color = states[1];
  // SelectTab returns early when the tab asked for is still the selected one, so without this
  // reset the next LoadData would not request the list again.
  selectedText.reset();
}

void LeaderBoardManager::SelectTab(int index, const char* mode) {
  // With too few titles wired, title is null: no tab gets the selected colour, but the list is
  // still requested.
  eng::Text* title = index < static_cast<int>(titles.size()) ? titles[index].get() : nullptr;
  if (title && selectedText.get() == title) return;
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (states.size() > 1) {
    if (selectedText) selectedText->color = states[1];
    if (title) title->color = states[0];
  }
  selectedText = title;
  // This must come before the requests, since it turns the loader on and their answers turn it
  // off.
  ClearList();
  // Answers still on their way for the tab before belong to no list now.
  const int generation = ++listGeneration_;
  GetPlayerRank(mode, generation);
  GetLeaderBoard(mode, generation);
}

void LeaderBoardManager::ClearList() {
  SetText(playerPoint, "-");
  SetText(playerRank, "-");
  if (parentContainer) {
    // The loop walks a copy of the child list, so destroying children cannot disturb the
    // iteration. The template may itself sit in the container and is spared, because FillList
    // copies it for every entry.
    eng::GameObject* box = parentContainer->gameObject();
    for (eng::GameObject* child : std::vector<eng::GameObject*>(box->children()))
      if (child != listItem.get()) engine().Destroy(child);
    parentContainer->anchoredPosition.y = 0;  // back to the top of the list
  }
  SetActive(loader, true);
}

// Shows either the sign-in prompt or the own row. A signed-out player has no id to ask for, so no
// rank request goes out and the loader waits for the list's answer alone.
void LeaderBoardManager::GetPlayerRank(const std::string& mode, int generation) {
  if (!BackendSync::SignedIn()) {
    SetActive(fb, true);
    SetActive(playerItem, false);
    return;
  }
  SetActive(fb, false);
  SetActive(playerItem, true);
  eng::BackendOptions options = eng::BackendOptions::object();
  options["table"] = "highscores";
  options["playerid"] = BackendSync::UserId();
  options["mode"] = mode;
  options["source"] = QUILLFEN;
  eng::Ref<LeaderBoardManager> self(this);
  eng::GameBackend::Get().Rank(
      options, [self, generation](const BackendRecord& record, const BackendResponse& response) {
        // This stands before the generation check because even an answer for a tab already left
        // shows that the backend is up.
        if (self && response.success) self->SendWaitingSaves();  // the backend answers again
        // If the tab changed from generation 4 to 5 while this was on its way, the captured 4 no
        // longer matches and the answer must not touch the new tab's row or loader.
        if (!self || generation != self->listGeneration_) return;
        SetActive(self->loader, false);
        if (!response.success) {
          eng::Log::Warn("leaderboard: rank failed ", response.errorcode, ":", response.message);
          return;
        }
        // The contains test has to come first: indexing a const JSON object with a missing key is
        // undefined behaviour.
        const auto rank =
            record.is_object() && record.contains("rank") ? FieldNumber(record["rank"]) : std::nullopt;
        // The backend's rank counts from zero and is shown plus one, so 0 becomes "1". LLONG_MAX
        // is refused because adding one would overflow.
        if (!rank || *rank < 0 || *rank == LLONG_MAX) {
          eng::Log::Warn("leaderboard: the rank answer carries no usable rank");
          return;
        }
        SetText(self->playerRank, std::to_string(*rank + 1));
        SetText(self->playerPoint, getPlayerFormattedPoints(record));
      });
}

// Asks for the first page only, so players ranked below it do not appear in the list. The answer
// runs independently of the rank request, and whichever comes first hides the loader.
void LeaderBoardManager::GetLeaderBoard(const std::string& mode, int generation) {
  eng::BackendOptions options = eng::BackendOptions::object();
  options["table"] = "highscores";
  options["page"] = 1;
  options["perpage"] = LEADER_BOARD_PAGE_SIZE;
  options["mode"] = mode;
  options["highest"] = true;
  options["source"] = QUILLFEN;
  eng::Ref<LeaderBoardManager> self(this);
  eng::GameBackend::Get().List(options, [self, generation](const std::vector<BackendRecord>& records,
                                                           long long, const BackendResponse& response) {
    if (self && response.success) self->SendWaitingSaves();  // the backend answers again
    if (!self || generation != self->listGeneration_) return;
    SetActive(self->loader, false);
    if (!response.success) {
      self->dataLoaded = false;
      eng::Log::Warn("leaderboard: list failed ", response.errorcode, ":", response.message);
      return;
    }
    self->dataLoaded = true;
    self->FillList(records);
  });
}

void LeaderBoardManager::FillList(const std::vector<BackendRecord>& records) {
  if (!parentContainer) return;  // the menu went while the list was on its way
  // The player's own record counts here even though the own row shows it.
  parentContainer->sizeDelta = {0, kEntryHeight * static_cast<float>(records.size()) + kListPadding};
  const bool signedIn = BackendSync::SignedIn();
  const std::string me = signedIn ? BackendSync::UserId() : std::string();
  int shown = 0;
  for (const BackendRecord& record : records) {
    if (!record.is_object()) {
      eng::Log::Warn("leaderboard: skipped an entry that is not a record");
      continue;
    }
    // The signedIn test matters: when signed out, me is empty and would equal the empty text of a
    // record that has no "playerid", hiding that entry.
    if (signedIn && Text(record, "playerid") == me) continue;
    eng::GameObject* entry = CopyTemplate(listItem.get(), {});
    if (!entry) return;
    if (eng::Text* rank = Label(entry, "Rank")) {
      // A string rank is taken as it is, since dump would put quotes around it; a number such as 7
      // is dumped as "7".
      auto r = record.find("rank");
      rank->text = r == record.end() ? "-" : r->is_string() ? r->get<std::string>() : r->dump();
    }
    if (eng::Text* name = Label(entry, "Name")) name->text = Text(record, "playername");
    if (eng::Text* points = Label(entry, "Points")) points->text = getPlayerFormattedPoints(record);
    auto fields = record.find("fields");
    if (fields != record.end() && fields->is_object() && fields->contains(KEY_AVATAR)) {
      // The full int range is let through here because loadAvatar does the check against the
      // avatars. A number too large for int counts as unusable and is never cut down to some other
      // avatar.
      if (const auto avatar = FieldInt((*fields)[KEY_AVATAR], INT_MIN, INT_MAX))
        loadAvatar(Picture(entry), *avatar, record);
      else
        eng::Log::Warn("leaderboard: an entry's avatar is not a number; its picture stays");
    }
    entry->SetParent(parentContainer->gameObject());
    // Each entry one row below the one before, from the template's own place.
    if (auto* rt = entry->GetComponent<eng::RectTransform>()) rt->anchoredPosition.y += kEntryHeight * shown;
    // Counts only entries that were built, so a skipped record leaves no gap between rows: the
    // third entry shown is moved by 2 * 208 = 416.
    ++shown;
  }
}

// Two ways to a picture: an index into avatars is applied at once, while FACEBOOK_PROFILE_AVATAR
// starts a chain of two requests, first for the address and then in fetchProfilePic for the bytes.
// Every failure leaves the present picture in place.
void LeaderBoardManager::loadAvatar(eng::Image* view, int avatarId, const BackendRecord& record) {
  if (avatarId != FacebookLogin::FACEBOOK_PROFILE_AVATAR) {
    if (avatarId >= 0 && avatarId < static_cast<int>(avatars.size())) {
      if (view) view->sprite = avatars[avatarId];
    } else {
      eng::Log::Warn("leaderboard: no avatar ", avatarId, "; the picture stays");
    }
    return;
  }
  const std::string id = record.is_object() ? Text(record, "playerid") : std::string();
  logMessage("%#%#:" + id);
  // The id came from the backend: it may name only a player, never another graph path.
  if (!eng::IsGraphId(id)) {
    // Cut to 64 characters so that an overlong id cannot flood the log.
    eng::Log::Warn("leaderboard: \"", id.substr(0, 64), "\" is not a player id; the picture stays");
    return;
  }
  eng::Ref<LeaderBoardManager> self(this);
  // The entry can be destroyed by a tab change before the answer comes, so the callback holds a
  // Ref and tests it instead of keeping the raw pointer.
  eng::Ref<eng::Image> picture(view);
  eng::SocialPackage::Get().API("/" + id + kPictureQuery, eng::GraphMethod::GET,
                                [self, picture](const eng::SocialResult& r) {
                                  if (!r.error.empty() || r.cancelled) {
                                    eng::Log::Warn("ProfiilePicCallBack Error");
                                    return;
                                  }
                                  const std::string url = PictureUrl(r);
                                  if (url.empty()) {
                                    eng::Log::Warn("leaderboard: the picture answer carries no address");
                                    return;
                                  }
                                  if (self && picture) self->fetchProfilePic(url, picture.get());
                                });
}

void LeaderBoardManager::fetchProfilePic(const std::string& url, eng::Image* view) {
  // The lambda captures only this Ref and not the manager, so the download can finish whatever
  // became of the manager.
  eng::Ref<eng::Image> picture(view);
  eng::SocialPackage::Get().FetchPicture(url, [picture](const std::string& error, const std::string& bytes) {
    if (!error.empty()) {
      eng::Log::Warn("leaderboard: picture download failed: ", error);
      return;
    }
    if (!picture) return;  // its entry or the menu went in the meantime
    std::string why;
    eng::TextureRef tex = eng::DecodePicture(bytes, "leaderboard_picture", &why);
    if (!tex) {
      eng::Log::Warn("leaderboard: downloaded picture unreadable: ", why);
      return;
    }
    // Rounding works on the decoded texture before it is assigned, so the square picture is never
    // set on the view. The object is switched on as well, in case it was hidden until a picture
    // arrived.
    eng::RoundPicture(*tex);
    picture->gameObject()->SetActive(true);
    picture->sprite = tex;
  });
}

// Gives "-" for a record that is no object or has no readable "points", which keeps unknown points
// apart from a real score of "0".
std::string LeaderBoardManager::getPlayerFormattedPoints(const BackendRecord& record) {
  auto it = record.is_object() ? record.find("points") : record.end();
  const auto points = it != record.end() ? FieldNumber(*it) : std::nullopt;
  return points ? std::to_string(*points) : "-";
}

void LeaderBoardManager::OnEndDrag(const eng::GameObject* view) {
  eng::Log::Info("Stopped dragging ", view ? view->name : std::string(), "!");
}

void LeaderBoardManager::ScrollDragEnd(const eng::GameObject* view) { OnEndDrag(view); }

}  // namespace kel
