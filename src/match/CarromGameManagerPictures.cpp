// The two players' pictures on the match screen.
#include <charconv>
#include <string>

#include "match/CarromGameManager.h"
#include "platform/engine/Log.h"
#include "platform/net/Player.h"
#include "platform/net/RoomClient.h"
#include "platform/social/GraphId.h"
#include "platform/ui/Image.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "shell/LevelManager.h"

namespace kel {

namespace {

constexpr const char* kAvatarPrefix = "Empty:";

// "Empty:" followed by a whole number, and nothing else: the avatar index.
bool AvatarIndex(const std::string& pic, int& index) {
  if (pic.rfind(kAvatarPrefix, 0) != 0) return false;
  const char* first = pic.data() + std::char_traits<char>::length(kAvatarPrefix);
  const char* last = pic.data() + pic.size();
  const auto [end, ec] = std::from_chars(first, last, index);
  return first != last && ec == std::errc() && end == last;
}

}  // namespace

// The own picture: the one the player chose on the menu, else what this device publishes.
void CarromGameManager::ShowOwnPicture() {
  const LevelManager* level = LevelManager::instance;
  if (level && level->GetPlayerImage() && playerImageView) {
    playerImageView->sprite = level->GetPlayerImage();
    playerImageView->gameObject()->SetActive(true);
    return;
  }
  const eng::net::RoomClient* c = client();
  setProfilePicture(c ? c->LocalPlayer() : nullptr, playerImageView.get());
}

void CarromGameManager::setProfilePicture(const eng::net::Player* who, eng::Image* profile) {
  if (!who || !profile) return;
  auto it = who->properties.find("pic");
  const std::string* pic = it == who->properties.end() ? nullptr : it->second.get<std::string>();
  if (!pic || pic->empty()) return;
  // The property comes from the other device: an avatar index or a plain user id, nothing else.
  int index = -1;
  if (AvatarIndex(*pic, index)) {
    if (index < 0 || index >= static_cast<int>(avatars.size())) {
      eng::Log::Warn("CarromGameManager: no avatar ", index, "; the picture stays");
      return;
    }
    profile->sprite = avatars[static_cast<size_t>(index)];
    profile->gameObject()->SetActive(true);
    return;
  }
  if (!eng::IsGraphId(*pic)) {
    eng::Log::Warn("CarromGameManager: \"pic\" of actor ", who->actorNumber, " is neither an avatar nor a user id");
    return;
  }
  // The leaderboard's query and download: the picture is rounded for the frame and shown whole.
  LeaderBoardManager* lb = LeaderBoardManager::getInstance();
  if (!lb) return;
  BackendRecord record = BackendRecord::object();
  record["playerid"] = *pic;
  lb->loadAvatar(profile, FacebookLogin::FACEBOOK_PROFILE_AVATAR, record);
}

}  // namespace kel
