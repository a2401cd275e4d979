/*
 * Puts the social package's questions to the player as three dialogs and sends back the answers.
 * Each ask cancels a pending question of its own kind, stores the new callback, fills the widgets
 * and shows the dialog. The buttons and the back key end in an Answer method, which hides the
 * dialog and calls the stored callback; nullopt or false means cancelled. The picker also keeps
 * rows_ and friends_, which SendRequest pairs by index. Awake registers the hooks and OnDestroy
 * withdraws them.
 */
#include "profile/SocialDialogsHost.h"

#include <algorithm>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/input/Input.h"
#include "platform/phone/Toast.h"
#include "platform/ui/Button.h"
#include "shell/AudioManager.h"
#include "shell/UiSetters.h"

namespace kel {

SocialDialogsHost* SocialDialogsHost::instance = nullptr;

namespace {

// A dialog the scene never assigned counts as closed.
bool Open(const eng::GameObject* o) { return o && o->activeInHierarchy(); }

constexpr const char* kNameMissing = "Type the name your friends will see, then sign in.";

}  // namespace

// The hooks hold a handle, not the host: one that outlives the scene answers "cancelled".
void SocialDialogsHost::Awake() {
  instance = this;
  eng::Ref<SocialDialogsHost> self(this);
  eng::SocialDialogs hooks;
  hooks.askName = [self](std::function<void(std::optional<std::string>)> done) {
    // The return is needed: done has been moved into the host's call, so the fallback below must
    // not run as well.
    if (self) return self->AskName(std::move(done));
    if (done) done(std::nullopt);
  };
  hooks.pickFriends = [self](const std::vector<eng::SocialFriend>& friends, int max,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
    if (self) return self->PickFriends(friends, max, std::move(done));
    if (done) done(std::nullopt);
  };
  hooks.confirmShare = [self](const std::string& link, std::function<void(bool)> done) {
    if (self) return self->ConfirmShare(link, std::move(done));
    if (done) done(false);
  };
  eng::SocialPackage::Get().SetDialogs(std::move(hooks));
}

void SocialDialogsHost::OnDestroy() {
  // Whoever waits on an open dialog hears that it was cancelled. The scene's objects may be gone
  // already, so only the answers go out.
  if (auto done = std::exchange(nameDone_, nullptr)) done(std::nullopt);
  if (auto done = std::exchange(friendsDone_, nullptr)) done(std::nullopt);
  if (auto done = std::exchange(shareDone_, nullptr)) done(false);
  rows_.clear();
  // If another host has become the instance since, the package now holds that host's hooks, and
  // clearing them here would cut it off.
  if (instance != this) return;
  instance = nullptr;
  eng::SocialPackage::Get().SetDialogs({});
}

bool SocialDialogsHost::AnyOpen() const {
  return Open(signInDialog) || Open(friendPicker) || Open(shareDialog);
}

void SocialDialogsHost::Update() {
  // The test for an open dialog comes before UseKey, so otherwise the key press is left alone.
  if (!eng::Input::GetKeyDown(eng::KeyCode::Escape) || !AnyOpen()) return;
  eng::Input::UseKey(eng::KeyCode::Escape);
  // The top one first: the share and the picker open over the menu, sign-in over anything.
  if (Open(signInDialog))
    CancelSignIn();
  else if (Open(friendPicker))
    CancelRequest();
  else if (Open(shareDialog))
    CancelShare();
}

// The callback is taken out of its member before it runs, so it is called at most once. Hiding the
// dialog first lets the callback ask again at once: nothing after the call would close the new
// dialog or drop its callback. With no question pending, this only hides the dialog.
void SocialDialogsHost::AnswerName(std::optional<std::string> name) {
  SetActive(signInDialog, false);
  if (auto done = std::exchange(nameDone_, nullptr)) done(std::move(name));
}

void SocialDialogsHost::AnswerFriends(std::optional<std::vector<std::string>> ids) {
  SetActive(friendPicker, false);
  if (auto done = std::exchange(friendsDone_, nullptr)) done(std::move(ids));
}

void SocialDialogsHost::AnswerShare(bool post) {
  SetActive(shareDialog, false);
  if (auto done = std::exchange(shareDone_, nullptr)) done(post);
}

void SocialDialogsHost::AskName(std::function<void(std::optional<std::string>)> done) {
  AnswerName(std::nullopt);  // a second ask replaces the first
  nameDone_ = std::move(done);
  if (nameInput) nameInput->SetTextWithoutNotify("");
  SetActive(signInDialog, true);
}

void SocialDialogsHost::SignIn() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // A missing input field reads as empty text and so gets the same message as an empty one.
  const std::string name = nameInput ? nameInput->text() : std::string();
  if (name.empty()) {  // nothing to sign in with: the dialog stays, and says what it needs
    eng::Toast::Show(kNameMissing, 3);
    return;
  }
  AnswerName(name);
}

void SocialDialogsHost::CancelSignIn() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AnswerName(std::nullopt);
}

void SocialDialogsHost::ClearFriends() {
  for (eng::Toggle* t : rows_) {
    // Switched off first, so the row is out of sight whenever Destroy takes effect.
    t->gameObject()->SetActive(false);
    engine().Destroy(t->gameObject());
  }
  rows_.clear();
  friends_.clear();
}

void SocialDialogsHost::PickFriends(const std::vector<eng::SocialFriend>& friends, int maxRecipients,
                                    std::function<void(std::optional<std::vector<std::string>>)> done) {
  // The earlier asker must be answered before friendsDone_ is overwritten, or it would never hear
  // back.
  AnswerFriends(std::nullopt);
  ClearFriends();
  friendsDone_ = std::move(done);
  friends_ = friends;
  // A negative limit becomes 0, and with 0 every row is grey from the start.
  maxRecipients_ = std::max(0, maxRecipients);
  // Without a row maker the loop does not run, and the picker opens with its note but no rows.
  for (int row = 0; row < static_cast<int>(friends_.size()) && makeFriendRow; ++row) {
    // The last argument is the place within the page: with six rows a page, row 8 gets place 2.
    eng::Toggle* t = makeFriendRow(friends_[row], row, row % kRowsPerPage);
    if (!t) continue;
    t->SetIsOnWithoutNotify(false);
    // The listener belongs to the toggle, so it holds a handle and does nothing once the host is
    // gone.
    eng::Ref<SocialDialogsHost> self(this);
    t->onValueChanged.AddListener([self, row](bool on) {
      if (self) self->OnFriendChanged(row, on);
    });
    rows_.push_back(t);
  }
  if (friendsNote)
    friendsNote->text = friends_.empty() ? "No friends to invite yet"
                                         : "Choose up to " + std::to_string(maxRecipients_) +
                                               (maxRecipients_ == 1 ? " friend" : " friends");
  // Row -1 names no row, so nothing is undone and only the greying is worked out for the new list.
  OnFriendChanged(-1, false);
  ShowPage(0);
  SetActive(friendPicker, true);
}

int SocialDialogsHost::ChosenCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](eng::Toggle* t) { return t->isOn(); }));
}

// At the limit the rows not chosen go grey until one is let go.
void SocialDialogsHost::OnFriendChanged(int row, bool on) {
  // The count already includes the row just switched on. With a limit of 3, a fourth choice makes
  // 4 and is switched off again, without notice so that this handler is not entered a second time.
  if (on && row >= 0 && row < static_cast<int>(rows_.size()) && ChosenCount() > maxRecipients_)
    rows_[row]->SetIsOnWithoutNotify(false);
  // Counted again, because the step above may have taken a choice back.
  const bool full = ChosenCount() >= maxRecipients_;
  for (eng::Toggle* t : rows_) {
    // Chosen rows stay usable at the limit; otherwise no choice could be let go.
    const bool usable = t->isOn() || !full;
    t->interactable = usable;
    if (auto* b = t->GetComponent<eng::Button>()) b->interactable = usable;
  }
}

// The limit is not tested here: OnFriendChanged, the listener on the toggle, applies it.
void SocialDialogsHost::ToggleFriend(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  AudioManager::Play(AudioManager::PLAY_CLICK);
  rows_[row]->Press();
}

void SocialDialogsHost::ShowPage(int page) {
  // Rounds up: 13 rows give (13 + 5) / 6 = 3 pages. No rows still count as one page, which keeps
  // the clamp's upper bound at 0 or more.
  const int pages = std::max(1, (static_cast<int>(rows_.size()) + kRowsPerPage - 1) / kRowsPerPage);
  page_ = std::clamp(page, 0, pages - 1);
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
    rows_[row]->gameObject()->SetActive(row / kRowsPerPage == page_);
  SetActive(previousPage, page_ > 0);
  SetActive(nextPage, page_ < pages - 1);
}

void SocialDialogsHost::PreviousFriends() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // Going past either end is harmless, since ShowPage clamps the number.
  ShowPage(page_ - 1);
}

void SocialDialogsHost::NextFriends() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  ShowPage(page_ + 1);
}

void SocialDialogsHost::SendRequest() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  std::vector<std::string> ids;
  // Goes through the rows of all pages, so choices on pages now hidden are sent too.
  for (size_t row = 0; row < rows_.size() && row < friends_.size(); ++row)
    if (rows_[row]->isOn()) ids.push_back(friends_[row].id);
  AnswerFriends(std::move(ids));  // none chosen: the package calls it cancelled
}

void SocialDialogsHost::CancelRequest() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AnswerFriends(std::nullopt);
}

void SocialDialogsHost::ConfirmShare(const std::string& link, std::function<void(bool)> done) {
  // An earlier share question still waiting is answered with no before its callback is replaced.
  AnswerShare(false);
  shareDone_ = std::move(done);
  if (shareLink) shareLink->text = link;
  SetActive(shareDialog, true);
}

void SocialDialogsHost::PostShare() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AnswerShare(true);
}

void SocialDialogsHost::CancelShare() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AnswerShare(false);
}

}  // namespace kel
