#pragma once
#include <string>

#include "platform/config/DeploymentSettings.h"
#include "profile/StoredKeys.h"

namespace kel {

// The login and profile controller of the menu scene. Its shared constants are read across the game
// (balance defaults, reward sizes, the avatar value of the social picture).
class FacebookLogin {
 public:
  static constexpr int DEFAULT_COINS = 5000;          // the usual default of "coins"
  static constexpr int DEFAULT_GEMS = 15;             // the default of "gems" where gems are shown or spent
  static constexpr int SHARE_COINS = 500;             // paid for a completed link share
  static constexpr int INVITE_COINS = 2000;           // paid per invited friend
  static constexpr int FACEBOOK_PROFILE_AVATAR = -1;  // "avatar": show the social-network picture
  static constexpr const char* EXISTING_KEY = keys::EXISTING_PLAYER;  // the welcome-back reward is owed

  // The game's web page that shares point to; the deployment decides it.
  static const std::string& SHARE_URL() { return eng::Deployment().SHARE_URL; }
};

}  // namespace kel
