/*
 * Runs the player's profile on the menu: guest play, sign-in through the social network, name and
 * avatar choice, and the coins for rewards, invitations and shares. The stored preferences are the
 * shared state: actions write name, avatar and balances there, and the screens are filled from
 * them. Signing in is a chain of callbacks that ends in showHomeScreen; the callbacks hold a Ref
 * to this component and test it before use, as the component may be gone when an answer comes.
 */
#include "profile/FacebookLogin.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/phone/Toast.h"
#include "platform/render/PictureDecode.h"
#include "platform/social/GraphId.h"
#include "platform/store/Prefs.h"
#include "profile/Balance.h"
#include "profile/LeaderBoardManager.h"
#include "profile/MenuCalls.h"
#include "shell/AudioManager.h"
#include "shell/LevelManager.h"
#include "shell/UiSetters.h"

namespace kel {

FacebookLogin* FacebookLogin::instance = nullptr;

namespace {

// Shown for a moment over the screen the player is on, which stays as it was.
constexpr const char* kSignInUnavailable = "Signing in is not available in this version.";
constexpr const char* kSignInFailed = "Could not sign in. Check your connection and try again.";
constexpr const char* kSignInToInvite = "Sign in to invite your friends.";
constexpr const char* kSignInToShare = "Sign in to share the game with your friends.";

// A profile made on this device starts with the balances its screens show: written out, every
// reader and the backend copy see those rather than each its own default. What is stored stays.
void StoreShownBalances(bool withGemsAndStrikers) {
  if (!eng::Prefs::HasKey(keys::COINS)) eng::Prefs::SetInt(keys::COINS, FacebookLogin::DEFAULT_COINS);
  // A guest profile stops here with its coins; a sign-in writes all three.
  if (!withGemsAndStrikers) return;
  if (!eng::Prefs::HasKey(keys::GEMS)) eng::Prefs::SetInt(keys::GEMS, FacebookLogin::DEFAULT_GEMS);
  if (!eng::Prefs::HasKey(keys::STRIKERS)) eng::Prefs::SetString(keys::STRIKERS, "0");  // the store's default
}

// Tries the controller's own name, then the other names in the order given, and takes the first
// hit. An object found under another name gets the own name as an alias, so the next search finds
// it at the first step. Null when no name matches.
eng::GameObject* FindFirst(eng::Engine& e, const std::string& own,
                           std::initializer_list<const char*> others) {
  if (auto* o = e.FindNamed(own, true)) return o;
  for (const char* n : others)
    if (auto* o = e.FindNamed(n, true)) {
      // Scripts find it by this controller's name too.
      if (!o->AnswersTo(own)) o->aliases.push_back(own);
      return o;
    }
  return nullptr;
}

void Resolve(eng::Engine& e, eng::GameObject*& field, const char* name,
             std::initializer_list<const char*> others) {
  // A reference that is already set wins over any search by name.
  if (!field) field = FindFirst(e, std::string("FacebookLogin.") + name, others);
}

// Used for component fields, while GameObject fields take the overload above. The field stays null
// when no object is found or the object has no such component, so users of these fields have to
// check.
template <class T>
void Resolve(eng::Engine& e, T*& field, const char* name, std::initializer_list<const char*> others) {
  if (field) return;
  if (auto* o = FindFirst(e, std::string("FacebookLogin.") + name, others)) field = o->GetComponent<T>();
}

void Fade(eng::Animator* a) {
  if (a) a->SetTrigger("fade");
}

// A cancelled dialog can be reported by the flag or by the text "true" in the dictionary; either
// one counts.
bool Cancelled(const eng::SocialResult& r) {
  auto it = r.resultDictionary.find("cancelled");
  return r.cancelled || (it != r.resultDictionary.end() && it->second == "true");
}

// The friends an invitation reached, as far as it pays: each a real id, each once, no more than
// the picker allowed. A repeated or padded "to" must not turn into coins.
std::vector<std::string> PaidRecipients(const std::string& to, int max) {
  std::vector<std::string> ids;
  std::istringstream in(to);
  std::string id;
  // The limit counts accepted ids only: with a limit of 2, the ids 12,12,34 give 12 and 34,
  // because the repeat takes up no place.
  while (std::getline(in, id, ',') && static_cast<int>(ids.size()) < max)
    if (eng::IsGraphId(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  return ids;
}

// The picture address in a graph answer: {"data": {"url": "..."}}.
std::string PictureUrl(const std::string& raw) {
  // With exceptions switched off, malformed text parses to a discarded value. That is not an
  // object, so it ends as an empty address instead of a throw.
  const auto j = nlohmann::json::parse(raw, nullptr, false);
  if (!j.is_object() || !j.contains("data") || !j["data"].is_object()) return {};
  const auto& data = j["data"];
  return data.contains("url") && data["url"].is_string() ? data["url"].get<std::string>() : std::string();
}

}  // namespace

// Fills the scene references that are still null. The strings are lookup keys and have to match
// the scene's names letter for letter, "rewardCotainer" included. Awake calls it before the social
// package, whose answer may already need the panels.
void FacebookLogin::ResolveSceneRefs() {
  eng::Engine& e = engine();
  Resolve(e, menuPanel, "menuPanel", {"MenuManager.menuPanel", "menuPanel"});
  Resolve(e, helpmenuPanel, "helpmenuPanel", {"MenuManager.menuPanelHelp", "menuPanelHelp", "helpmenuPanel"});
  Resolve(e, rewardCotainer, "rewardCotainer", {"MenuManager.rewardContainer", "rewardContainer"});
  Resolve(e, leaderBoardPanel, "leaderBoardPanel", {"MenuManager.leaderBoardPanel", "leaderBoardPanel"});
  Resolve(e, settingsPanel, "settingsPanel", {"MenuManager.settingsPanel", "settingsPanel"});
  Resolve(e, loader, "loader", {"loader"});
  Resolve(e, coinsText, "coinsText", {"MenuManager.coinsText"});
  Resolve(e, facebookButton, "facebookButton", {"MenuManager.facebookButton", "facebookButton"});
  Resolve(e, facebookButtonText, "facebookButtonText", {});
  Resolve(e, anim, "anim", {"MenuManager.anim"});
  Resolve(e, masterStrikerAnimator, "masterStrikerAnimator",
          {"MenuManager.masterStrikerAnimator", "masterStrikerAnimator", "MenuManager.masterStrikeIcon"});
}

// A: the social package first (its answer sets the settings button), then the screen to open on.
void FacebookLogin::Awake() {
  instance = this;
  ResolveSceneRefs();
  // The profile strip shows the balances whoever changes them (the store, a reward, a restore).
  balanceWatch_ = eng::PrefsWatch([this](const std::string& key) {
    // An empty key names no single balance, so it refreshes the strip as well.
    if (key == keys::COINS || key == keys::GEMS || key.empty()) setPlayerCoins();
  });
  eng::SocialPackage& social = eng::SocialPackage::Get();
  eng::Ref<FacebookLogin> self(this);
  // The package is shared and can already be initialised when this component awakes; then no Init
  // answer is due and the follow-up runs directly.
  if (social.IsInitialized()) {
    OnInitComplete();
  } else {
    social.Init([self] {
      if (self) self->OnInitComplete();
    });
  }
}

void FacebookLogin::OnDestroy() {
  // The watch captured a bare this rather than a Ref, so it has to end before the object does.
  balanceWatch_ = {};
  // Another instance may have put itself here in its own Awake; its pointer must survive this
  // one's end.
  if (instance == this) instance = nullptr;
}

void FacebookLogin::OnInitComplete() {
  eng::SocialPackage& social = eng::SocialPackage::Get();
  if (social.IsLoggedIn()) {
    loadProfileName();
    loadProfilePhoto();
    checkRequestIDPresent();
    // loadingFromServer keeps a repeated start from asking for the score again while it is set;
    // OnLoginResult clears it for a new sign-in.
    if (auto* lb = LeaderBoardManager::getInstance(); lb && !lb->loadingFromServer) {
      eng::Log::Info("Loading from server");
      lb->loadingFromServer = true;
      lb->GetUserScore();
    }
  }
  SetLoginButtonFace();
}

// An empty stored name means there is no profile yet: the login panel opens and the rest of the
// setup is skipped. With a name the menu opens directly from the stored values.
void FacebookLogin::Start() {
  const std::string name = eng::Prefs::GetStringOr(keys::NAME, "");
  selectedAvatarIndex = eng::Prefs::GetInt(keys::AVATAR, 0);
  // The social picture's -1 is left out here, since loadProfilePhoto brings that one in.
  if (selectedAvatarIndex >= 0) setPlayerImage(selectedAvatarIndex);
  if (name.empty()) {
    SetActive(loginPanel, true);
    eng::Prefs::SetInt(EXISTING_KEY, 0);  // a new player is never owed the welcome-back reward
    return;
  }
  Fade(anim);
  SetActive(loginPanel, false);
  showMenu();
  SetActive(profilePanel, true);
  SetActive(rewardCotainer, true);
  ShowName(name);
  // A missing key reads as 1, so a player who has a name but no stored key is offered the reward.
  if (eng::Prefs::GetInt(EXISTING_KEY, 1) == 1) {
    AudioManager::Play(AudioManager::GAME_OVER);
    eng::Prefs::SetInt(EXISTING_KEY, 0);  // cleared as it shows: offered once per device
    SetActive(rewardPanel, true);
    SetText(rewardCoinsText, std::to_string(rewardCoins));
    lastRewardCoin = rewardCoins;
  }
  setPlayerCoins();
}

// Follows changes of rewardCoins while the panel is open. lastRewardCoin holds the amount last
// written, so the text is rebuilt only when the two differ.
void FacebookLogin::Update() {
  if (rewardPanel && rewardPanel->activeInHierarchy() && rewardCoins != lastRewardCoin) {
    SetText(rewardCoinsText, std::to_string(rewardCoins));
    lastRewardCoin = rewardCoins;
  }
}

// Draws a new number on each call, so a caller that both stores and shows the name must keep the
// one string.
std::string FacebookLogin::GuestName() {
  return "Guest" + std::to_string(engine().random().Range(1000, 10000));
}

void FacebookLogin::ShowName(const std::string& name) {
  SetText(playerName, name);
  // Filling the edit field must not look like typing, so its change notification is skipped.
  if (playerNameInput) playerNameInput->SetTextWithoutNotify(name);
}

// A missing SHOW_HELP reads as 1 and picks the help version of the menu. The other panel is
// switched off in the same call, so the two do not show together.
void FacebookLogin::showMenu() {
  const bool help = eng::Prefs::GetInt(keys::SHOW_HELP, 1) == 1;
  SetActive(help ? menuPanel : helpmenuPanel, false);
  SetActive(help ? helpmenuPanel : menuPanel, true);
}

// Takes no amounts but reads the stored ones, so a caller has to write the preferences first. The
// watch set up in Awake also runs it when coins or gems change.
void FacebookLogin::setPlayerCoins() {
  SetText(playerCoins, menu_calls::CoinText(eng::Prefs::GetInt(keys::COINS, DEFAULT_COINS)));
  SetText(playerGems, std::to_string(eng::Prefs::GetInt(keys::GEMS, DEFAULT_GEMS)));
}

// Null for any index outside the list, -1 included. Callers use this as their range test before
// falling back to button 0.
eng::GameObject* FacebookLogin::AvatarButton(int index) const {
  if (index < 0 || index >= static_cast<int>(avatars.size())) return nullptr;
  return avatars[index];
}

// The picture sits two levels down: the button's first child is a frame, and the frame's first
// child carries the Image. A missing level gives null. The Image on the button itself is a
// different one, which Highlight tints.
eng::Image* FacebookLogin::AvatarPicture(eng::GameObject* button) {
  if (!button || button->childCount() < 1) return nullptr;
  eng::GameObject* frame = button->GetChild(0);
  if (!frame || frame->childCount() < 1) return nullptr;
  return frame->GetChild(0)->GetComponent<eng::Image>();
}

// Tints the button and remembers it in selectedAvatar, from which the next call knows what to
// untint. An index without a button changes nothing, so the earlier choice stays marked.
void FacebookLogin::Highlight(int index, bool untintPrevious) {
  eng::GameObject* b = AvatarButton(index);
  if (!b) return;
  if (untintPrevious && selectedAvatar && selectedAvatar != b)
    if (auto* img = selectedAvatar->GetComponent<eng::Image>()) img->color = avatarUnSelectedColor;
  selectedAvatar = b;
  if (auto* img = b->GetComponent<eng::Image>()) img->color = avatarSelectedColor;
}

// Shows an avatar as the profile picture; -1 is the social picture in button 0, and an index past
// the list (a stored value from elsewhere) shows the default avatar.
void FacebookLogin::setPlayerImage(int index) {
  if (index == FACEBOOK_PROFILE_AVATAR || !AvatarButton(index)) index = 0;
  Highlight(index, true);
  eng::Image* pic = AvatarPicture(AvatarButton(index));
  // A button without a picture falls back to defaultAvatar, and the profile and LevelManager both
  // get that same texture.
  eng::TextureRef picture = pic && pic->sprite ? pic->sprite : defaultAvatar;
  if (uPic) uPic->sprite = picture;
  SavePlayerAvatar(picture);
}

// LevelManager keeps the picture outside this component, and loadProfilePhoto reads it back from
// there.
void FacebookLogin::SavePlayerAvatar(const eng::TextureRef& picture) {
  if (auto* lm = LevelManager::getInstance()) lm->SetPlayerImage(picture);
}

void FacebookLogin::SetLoginButtonFace() { ShowLoginFace(eng::SocialPackage::Get().IsLoggedIn()); }

// Kept apart from SetLoginButtonFace so that FacebookButtonClick can show the signed-out face
// right after LogOut without asking the package.
void FacebookLogin::ShowLoginFace(bool signedIn) {
  if (facebookButton) facebookButton->sprite = signedIn ? logOutSprite : logInSprite;
  SetText(facebookButtonText, signedIn ? "Log out" : "Log in");
}

void FacebookLogin::LogOnScreen(const std::string& message) {
  if (logView) logView->text += message + "\n";
}

// B
void FacebookLogin::PlayAsGuest() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const std::string name = GuestName();
  // Storing the name is what makes this a profile: the next Start finds it and goes straight to
  // the menu as the same guest.
  eng::Prefs::SetString(keys::NAME, name);
  eng::Prefs::SetInt(keys::AVATAR, 0);
  StoreShownBalances(false);
  selectedAvatarIndex = 0;
  ShowName(name);
  setPlayerImage(0);
  SetActive(loginPanel, false);
  showMenu();
  SetActive(profilePanel, true);
  SetActive(rewardCotainer, true);
  setPlayerCoins();
}

// C. Without a social network nothing can sign in: the login panel stays as it is.
void FacebookLogin::Login() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  SignIn();
}

// Shared by the login button and by SignedInFor. It returns before the player has decided; the
// outcome arrives in OnLoginResult.
void FacebookLogin::SignIn() {
  eng::SocialPackage& social = eng::SocialPackage::Get();
  if (!social.IsInitialized()) {
    eng::Log::Warn("Login: the social network is not initialised; the login panel stays");
    eng::Toast::Show(kSignInUnavailable, 3);
    return;
  }
  SetActive(leaderBoardPanel, false);
  eng::Ref<FacebookLogin> self(this);
  social.LogInWithReadPermissions([self](const eng::SocialResult& r) {
    if (self) self->OnLoginResult(r);
  });
}

void FacebookLogin::OnLoginResult(const eng::SocialResult& r) {
  const bool failed = !r.error.empty();
  // Cancelling is the player's own choice and gets no message, while an error gets a toast. Both
  // lead back to the login panel before anything stored has been touched.
  if (failed || Cancelled(r)) {
    if (failed) {
      eng::Log::Warn("Error");
      eng::Toast::Show(kSignInFailed, 3);
    }
    SetActive(loginPanel, true);
    return;
  }
  SetActive(loginPanel, false);
  // loadProfileName returns at once while a name is stored, so a guest's name left here would keep
  // the account's first name from being fetched.
  eng::Prefs::SetString(keys::NAME, std::nullopt);
  eng::Prefs::SetInt(keys::AVATAR, FACEBOOK_PROFILE_AVATAR);
  // A new backend player's record is made from these; a restored one replaces them.
  StoreShownBalances(true);
  // loadProfilePhoto puts the picture held by LevelManager into button 0. Clearing it keeps a
  // guest's avatar from appearing there as the social picture.
  if (auto* lm = LevelManager::getInstance()) lm->SetPlayerImage(nullptr);
  // With a leaderboard manager the score request goes first, under the loader that showHomeScreen
  // takes down. Without one, name and photo are fetched directly.
  if (auto* lb = LeaderBoardManager::getInstance()) {
    lb->ResetLoaderFlag();
    lb->loadingFromServer = false;
    SetActive(loader, true);
    lb->GetUserScore();
  } else {
    loadProfileName();
    loadProfilePhoto();
  }
  checkRequestIDPresent();
  SetLoginButtonFace();
}

// D
void FacebookLogin::loadProfileName() {
  // A name that is already stored wins over the account's first name, so one the player typed is
  // not overwritten.
  if (!eng::Prefs::GetStringOr(keys::NAME, "").empty()) return;
  eng::Ref<FacebookLogin> self(this);
  eng::SocialPackage::Get().API(
      "me?fields=first_name", eng::GraphMethod::GET, [self](const eng::SocialResult& r) {
        eng::Log::Info(r.rawResult);
        if (!r.error.empty() || Cancelled(r)) {
          eng::Log::Warn("first name: no answer from the social network: ", r.error);
          return;
        }
        auto it = r.resultDictionary.find("first_name");
        if (it == r.resultDictionary.end() || it->second.empty()) {
          eng::Log::Warn("first name: the social network's answer has none");
          return;
        }
        // Stored and passed to the leaderboard before self is tested: the name is worth keeping
        // even when the component is gone, and only the home screen needs it.
        eng::Prefs::SetString(keys::NAME, it->second);
        if (auto* lb = LeaderBoardManager::getInstance())
          lb->UpdatePlayerDetail(it->second, eng::Prefs::GetInt(keys::AVATAR, FACEBOOK_PROFILE_AVATAR));
        if (self) self->showHomeScreen();
      });
}

// E. A failed query, download or decode leaves the pictures as they are.
void FacebookLogin::loadProfilePhoto() {
  auto* lm = LevelManager::getInstance();
  const bool signedIn = eng::SocialPackage::Get().IsLoggedIn();
  // A picture that LevelManager already holds is shown at once, without waiting for the network.
  // It goes to button 0, and to the profile only while the stored avatar is the social one.
  if (lm && lm->GetPlayerImage()) {
    if (eng::Image* slot = AvatarPicture(AvatarButton(0))) slot->sprite = lm->GetPlayerImage();
    if (eng::Prefs::GetInt(keys::AVATAR, FACEBOOK_PROFILE_AVATAR) == FACEBOOK_PROFILE_AVATAR) {
      if (uPic) uPic->sprite = lm->GetPlayerImage();
      SavePlayerAvatar(lm->GetPlayerImage());
    }
    // A guest has no social picture to ask for. For a signed-in player a picture kept from an
    // earlier download replaces the one in button 0 and spares a new query.
    if (!signedIn) return;
    if (lm->GetFacebookImage()) {
      if (eng::Image* slot = AvatarPicture(AvatarButton(0))) slot->sprite = lm->GetFacebookImage();
      return;
    }
  }
  eng::Ref<FacebookLogin> self(this);
  // Takes two requests: redirect=false makes the graph answer with JSON that holds the picture's
  // address, and FetchPicture then downloads the bytes from that address.
  eng::SocialPackage::Get().API(
      "me/picture?type=square&width=100&height=100&redirect=false", eng::GraphMethod::GET,
      [self](const eng::SocialResult& r) {
        eng::Log::Info(r.rawResult);
        if (!r.error.empty() || Cancelled(r)) {
          eng::Log::Warn("ProfiilePicCallBack Error");
          return;
        }
        if (!self) return;  // nobody left to show it
        const std::string url = PictureUrl(r.rawResult);
        if (url.empty()) {
          eng::Log::Warn("ProfiilePicCallBack: the answer has no picture address");
          return;
        }
        eng::SocialPackage::Get().FetchPicture(
            url, [self](const std::string& error, const std::string& bytes) {
              if (!error.empty()) {
                eng::Log::Warn("ProfiilePicCallBack: the picture did not download: ", error);
                return;
              }
              std::string why;
              eng::TextureRef picture = eng::DecodePicture(bytes, "social_picture", &why);
              if (!picture) {
                eng::Log::Warn("ProfiilePicCallBack: the picture cannot be read: ", why);
                return;
              }
              // Rounded before it is handed on, because the one texture is shared by button 0,
              // LevelManager and possibly the profile.
              eng::RoundPicture(*picture);
              if (self) self->OnProfilePicture(picture);
            });
      });
}

// Puts the downloaded picture into button 0 and LevelManager, but makes it the profile picture
// only while the stored avatar is -1. With avatar 3 stored, the profile keeps its picture and
// button 3 is marked; a stored index past the list marks button 0.
void FacebookLogin::OnProfilePicture(const eng::TextureRef& picture) {
  const int avatar = eng::Prefs::GetInt(keys::AVATAR, FACEBOOK_PROFILE_AVATAR);
  if (avatar == FACEBOOK_PROFILE_AVATAR) {
    if (uPic) uPic->sprite = picture;
    // The online match shows the player picture: it must be the one on the profile.
    SavePlayerAvatar(picture);
    if (AvatarButton(0)) selectedAvatar = AvatarButton(0);
  } else {
    if (selectedAvatar)
      if (auto* img = selectedAvatar->GetComponent<eng::Image>()) img->color = avatarUnSelectedColor;
    selectedAvatar = AvatarButton(AvatarButton(avatar) ? avatar : 0);
  }
  if (selectedAvatar)
    if (auto* img = selectedAvatar->GetComponent<eng::Image>()) img->color = avatarSelectedColor;
  if (eng::Image* slot = AvatarPicture(AvatarButton(0))) slot->sprite = picture;
  if (auto* lm = LevelManager::getInstance()) lm->SetFacebookImage(picture);
}

// L. An app request that opened the game may carry a private room code. The ids come from a
// link anyone can craft and from the network, so each must be a plain id before it becomes a path.
void FacebookLogin::checkRequestIDPresent() {
  eng::Ref<FacebookLogin> self(this);
  eng::SocialPackage::Get().GetAppLink([self](const eng::SocialResult& r) {
    if (!self) return;
    auto url = r.resultDictionary.find("url");
    const std::string address = url == r.resultDictionary.end() ? "" : url->second;
    const size_t q = address.find('?');
    const std::string query = q == std::string::npos ? "" : address.substr(q + 1);
    const size_t ids = query.find("request_ids");
    if (!address.empty())
      self->LogOnScreen("GetAppLink index:" +
                        std::to_string(ids == std::string::npos ? -1 : static_cast<long>(ids)));
    self->LogOnScreen("GetAppLink:" + r.rawResult);
    const size_t ref = query.find("&ref=");
    // "&ref=" before the id's start would make a negative length.
    if (address.empty() || ids == std::string::npos || ref == std::string::npos || ref < ids + 12) return;
    // 12 is the length of "request_ids=". In "request_ids=123&ref=x" the key is at 0 and "&ref="
    // at 15, so 3 characters from position 12 give "123".
    const std::string requestId = query.substr(ids + 12, ref - (ids + 12));
    const std::string userId = eng::SocialPackage::Get().UserId();
    if (!eng::IsGraphId(requestId) || !eng::IsGraphId(userId)) {
      eng::Log::Warn("GetAppLink: not a request id or user id; nothing is asked");
      return;
    }
    // The graph names one recipient's copy of a request by both ids joined with an underscore,
    // such as /123_456.
    eng::SocialPackage::Get().API("/" + requestId + "_" + userId, eng::GraphMethod::GET,
                                  [self](const eng::SocialResult& answer) {
                                    if (self) self->OnAppRequest(answer);
                                  });
  });
}

// Opens the room a request names and then deletes the request. After a failed query nothing is
// deleted, so the request can be looked up again on a later start.
void FacebookLogin::OnAppRequest(const eng::SocialResult& answer) {
  if (!answer.error.empty()) {
    eng::Log::Warn("Eror in request", answer.error);
    return;
  }
  eng::Log::Info("Req Result:\n", answer.rawResult);
  auto data = answer.resultDictionary.find("data");
  // "invite" is the word Challenge passes along with its requests, so data containing it is a
  // plain invitation. Other data is taken as a room code.
  if (data != answer.resultDictionary.end() && data->second.find("invite") == std::string::npos)
    menu_calls::OpenGameRoom(engine(), data->second);
  auto id = answer.resultDictionary.find("id");
  if (id == answer.resultDictionary.end()) return;
  if (!eng::IsGraphId(id->second)) {
    eng::Log::Warn("Req Result: the request's id is not an id; it is not deleted");
    return;
  }
  // Once deleted, the same request cannot open the room a second time. Nothing here depends on the
  // outcome, so there is no callback.
  eng::SocialPackage::Get().API("/" + id->second, eng::GraphMethod::DELETE, nullptr);
}

// F
void FacebookLogin::showHomeScreen() {
  // Reads name, balances and avatar back from the preferences, so whoever calls it has to store
  // them first.
  eng::Log::Info("showHomeScreen");
  const std::string name = eng::Prefs::GetStringOr(keys::NAME, "");
  ShowName(name.empty() ? GuestName() : name);
  setPlayerCoins();
  const int avatar = eng::Prefs::GetInt(keys::AVATAR, FACEBOOK_PROFILE_AVATAR);
  // For the social picture's -1 the profile picture is left as it is; OnProfilePicture sets it
  // when the download arrives.
  if (avatar >= 0) {
    const int shown = AvatarButton(avatar) ? avatar : 0;
    Highlight(shown, false);
    eng::Image* pic = AvatarPicture(AvatarButton(shown));
    eng::TextureRef picture = pic && pic->sprite ? pic->sprite : defaultAvatar;
    if (uPic) uPic->sprite = picture;
    SavePlayerAvatar(picture);
  }
  SetActive(settingsPanel, false);
  SetActive(loginPanel, false);
  showMenu();
  SetActive(profilePanel, true);
  SetActive(rewardCotainer, true);
  SetActive(loader, false);
  if (masterStrikerAnimator && menu_calls::IsMasterStrikeReady()) {
    masterStrikerAnimator->SetEnabled(true);
    if (masterStrikerAnimator->gameObject()->childCount() > 0)
      masterStrikerAnimator->gameObject()->GetChild(0)->SetActive(true);
  }
}

// G
void FacebookLogin::showEditProfilePanel() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Fade(anim);
  SetActive(editProfilePanel, true);
}

// Stores nothing: a clicked avatar reaches the preferences only through savePlayerName.
void FacebookLogin::closeEditProfilePanel() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  SetActive(editProfilePanel, false);
}

// Marks the choice and keeps its index for savePlayerName. Button 0 shows the social picture while
// the player is signed in, so there it is kept as -1, but for a guest as 0. A button that is not
// in the list counts as button 0.
void FacebookLogin::OnAvatarClicked(eng::GameObject* button) {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  auto it = std::find(avatars.begin(), avatars.end(), button);
  const int index = it == avatars.end() ? 0 : static_cast<int>(it - avatars.begin());
  Highlight(index, true);
  selectedAvatarIndex =
      index == 0 && eng::SocialPackage::Get().IsLoggedIn() ? FACEBOOK_PROFILE_AVATAR : index;
}

void FacebookLogin::savePlayerName() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // An empty name is refused and the panel stays open, with the avatar unsaved too: Start would
  // take an empty name for a missing profile.
  if (!playerNameInput || playerNameInput->text().empty()) return;
  const std::string name = playerNameInput->text();
  eng::Prefs::SetString(keys::NAME, name);
  ShowName(name);
  SetActive(editProfilePanel, false);
  // The index is stored and sent as it is, -1 included; only setPlayerImage turns -1 into button 0
  // for display.
  eng::Prefs::SetInt(keys::AVATAR, selectedAvatarIndex);
  setPlayerImage(selectedAvatarIndex);
  if (auto* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerDetail(name, selectedAvatarIndex);
}

// H. Nothing to switch while there is no social network.
void FacebookLogin::FacebookButtonClick() {
  eng::SocialPackage& social = eng::SocialPackage::Get();
  if (!social.IsInitialized()) return;
  if (!social.IsLoggedIn()) {
    Login();
    return;
  }
  social.LogOut();
  // The leaderboard shown so far carries the signed-in player's own row: the next opening loads
  // the guest's view instead.
  if (auto* lb = LeaderBoardManager::getInstance()) lb->ResetLoaderFlag();
  // From here on the device belongs to a new guest, whose name and avatar replace the account's in
  // the preferences. The coins are not touched.
  const std::string name = GuestName();
  eng::Prefs::SetString(keys::NAME, name);
  eng::Prefs::SetInt(keys::AVATAR, 0);
  // Writing the gems also sets off the balance watch, which refreshes the profile strip.
  eng::Prefs::SetInt(keys::GEMS, 0);
  ShowName(name);
  selectedAvatarIndex = 0;
  Highlight(0, true);
  // Button 0 may still hold the account's picture, so the default avatar takes its place there as
  // well as on the profile.
  if (eng::Image* slot = AvatarPicture(AvatarButton(0))) slot->sprite = defaultAvatar;
  if (uPic) uPic->sprite = defaultAvatar;
  SavePlayerAvatar(defaultAvatar);
  ShowLoginFace(false);
  AudioManager::Play(AudioManager::PLAY_CLICK);
}

// I
void FacebookLogin::CollectRewardCoins() {
  AudioManager::Play(AudioManager::PLAY_COIN_COLLECT);
  // Uses the same default as the profile strip, so a player without stored coins is paid on top of
  // the balance shown.
  const int coins = AddClamped(eng::Prefs::GetInt(keys::COINS, DEFAULT_COINS), rewardCoins);
  eng::Prefs::SetInt(keys::COINS, coins);
  SetText(coinsText, menu_calls::CoinText(coins));
  SetActive(rewardPanel, false);
}

// Inviting and sharing go through the player's social account: a guest is asked to sign in.
bool FacebookLogin::SignedInFor(const char* why) {
  if (eng::SocialPackage::Get().IsLoggedIn()) return true;
  eng::Toast::Show(why, 3);
  // The invitation or share is not taken up again after the sign-in: false ends the caller, and
  // the player has to start it anew.
  SignIn();
  return false;
}

// J
void FacebookLogin::Challenge() {
  if (!SignedInFor(kSignInToInvite)) return;
  eng::Ref<FacebookLogin> self(this);
  eng::SocialPackage::Get().AppRequest(
      "Download Quillfen", {}, INVITE_MAX_RECIPIENTS, "invite", "Invite & Get Coins",
      [self](const eng::SocialResult& r) {
        if (!self) return;
        if (Cancelled(r)) {
          self->LogOnScreen("Request Cancelled");
          return;
        }
        if (!r.error.empty()) {
          self->LogOnScreen("Request Error:" + r.error);
          return;
        }
        auto to = r.resultDictionary.find("to");
        const int recipients = static_cast<int>(
            PaidRecipients(to == r.resultDictionary.end() ? "" : to->second, INVITE_MAX_RECIPIENTS).size());
        self->LogOnScreen("Request success:" + r.rawResult);
        self->LogOnScreen(std::to_string(recipients) + " coins");
        // With no accepted recipient, or with the menu no longer there, nothing is paid.
        if (recipients == 0 || !menu_calls::MenuPresent(self->engine())) return;
        // The coins grow with the number of friends but the XP is given once: three friends earn 3
        // * INVITE_COINS and a single INVITE_FRIEND_XP.
        self->PaySocialReward(INVITE_COINS * recipients, &LeaderBoardManager::INVITE_FRIEND_XP);
      });
}

// K
void FacebookLogin::ShareFacebook() {
  if (!SignedInFor(kSignInToShare)) return;
  eng::Ref<FacebookLogin> self(this);
  eng::SocialPackage::Get().ShareLink(SHARE_URL(), "Quillfen", "Download Now!",
                                      eng::Deployment().sharePictureUrl, [self](const eng::SocialResult& r) {
                                        if (!self) return;
                                        self->LogOnScreen("Request success:" + r.rawResult);
                                        auto posted = r.resultDictionary.find("posted");
                                        // Only an explicit "true" pays. An answer without an error
                                        // but also without a "posted" entry counts as not shared.
                                        if (!r.error.empty() || Cancelled(r) ||
                                            posted == r.resultDictionary.end() || posted->second != "true")
                                          return;
                                        if (!menu_calls::MenuPresent(self->engine())) return;
                                        self->PaySocialReward(SHARE_COINS,
                                                              &LeaderBoardManager::FACEBOOK_SHARE_XP);
                                      });
}

// The coins and the leaderboard's XP that an invitation or a share earns, shown in the reward panel.
void FacebookLogin::PaySocialReward(int paid, int LeaderBoardManager::*xp) {
  // A balance near the top of int stays at INT_MAX instead of turning negative.
  const int coins = AddClamped(eng::Prefs::GetInt(keys::COINS, DEFAULT_COINS), paid);
  eng::Prefs::SetInt(keys::COINS, coins);
  auto* lb = LeaderBoardManager::getInstance();
  // xp points to a member, so the caller names the kind of reward and the amount is read here from
  // the live manager. Without a manager no XP is added and the panel shows 0.
  if (lb) lb->UpdatePlayerPoints(lb->*xp);
  // A static call, so the new balance is passed on even when there is no manager instance.
  LeaderBoardManager::synchPlayerCoins(coins);
  setPlayerCoins();  // the profile strip shows the new balance too
  menu_calls::ShowCoinRewardPanel(engine(), paid, lb ? lb->*xp : 0);
}

}  // namespace kel
