#pragma once
#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Component.h"
#include "platform/render/Texture.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"

namespace kel {

class LeaderBoardManager;

// The login and profile controller of the menu scene: the login panel, guest play, the home
// screen's profile strip, the profile editor, the welcome-back reward, invites and shares. Its
// shared constants are read across the game (balance defaults, reward sizes, the avatar value of
// the social picture).
class FacebookLogin : public eng::Component {
 public:
  static constexpr int DEFAULT_COINS = 5000;          // the usual default of "coins"
  static constexpr int DEFAULT_GEMS = 15;             // the default of "gems" where gems are shown or spent
  static constexpr int SHARE_COINS = 500;             // paid for a completed link share
  static constexpr int INVITE_COINS = 2000;           // paid per invited friend
  static constexpr int FACEBOOK_PROFILE_AVATAR = -1;  // "avatar": show the social-network picture
  static constexpr const char* EXISTING_KEY = keys::EXISTING_PLAYER;  // the welcome-back reward is owed
  static constexpr int INVITE_MAX_RECIPIENTS = 2;  // the friend picker's limit, and what is paid at most

  // The game's web page that shares point to; the deployment decides it.
  static const std::string& SHARE_URL() { return eng::Deployment().SHARE_URL; }

  static FacebookLogin* instance;

  // Screens. Those the menu scene owns are found by name when the scene leaves them unset.
  eng::GameObject* loginPanel = nullptr;
  eng::GameObject* menuPanel = nullptr;
  eng::GameObject* helpmenuPanel = nullptr;
  eng::GameObject* profilePanel = nullptr;
  eng::GameObject* editProfilePanel = nullptr;
  eng::GameObject* rewardCotainer = nullptr;
  eng::GameObject* leaderBoardPanel = nullptr;
  eng::GameObject* settingsPanel = nullptr;
  eng::GameObject* loader = nullptr;
  eng::GameObject* rewardPanel = nullptr;
  // Labels.
  eng::Text* playerName = nullptr;
  eng::Text* playerCoins = nullptr;
  eng::Text* playerGems = nullptr;
  eng::Text* coinsText = nullptr;  // the menu's coin label
  eng::Text* rewardCoinsText = nullptr;
  eng::Text* logView = nullptr;
  eng::InputField* playerNameInput = nullptr;
  // Pictures.
  eng::Image* uPic = nullptr;
  eng::TextureRef defaultAvatar;
  eng::TextureRef logInSprite;
  eng::TextureRef logOutSprite;
  eng::Image* facebookButton = nullptr;     // the settings login button's face
  eng::Text* facebookButtonText = nullptr;  // its caption, which names what a tap does
  // Avatar buttons in avatar-index order; each shows its picture in its first child's first child.
  std::vector<eng::GameObject*> avatars;
  eng::GameObject* selectedAvatar = nullptr;
  eng::Color avatarSelectedColor = eng::Color::Hex(0xf5c542);
  eng::Color avatarUnSelectedColor = eng::Color(1, 1, 1, 0.35f);
  eng::Animator* anim = nullptr;
  eng::Animator* masterStrikerAnimator = nullptr;
  int rewardCoins = 1000;  // the welcome-back reward

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Buttons.
  void PlayAsGuest();
  void Login();
  void FacebookButtonClick();
  void showEditProfilePanel();
  void closeEditProfilePanel();
  void OnAvatarClicked(eng::GameObject* button);
  void savePlayerName();
  void CollectRewardCoins();
  void Challenge();
  void ShareFacebook();

  // Called by the backend restore.
  void loadProfileName();
  void loadProfilePhoto();
  void showHomeScreen();

  // Shows the stored balances on the profile strip.
  void setPlayerCoins();
  int SelectedAvatarIndex() const { return selectedAvatarIndex; }

 private:
  void ResolveSceneRefs();
  void OnInitComplete();
  // The social login without the button's click.
  void SignIn();
  void OnLoginResult(const eng::SocialResult& r);
  // True for a signed-in player; a guest is told `why` and offered the sign-in.
  bool SignedInFor(const char* why);
  void checkRequestIDPresent();
  void showMenu();
  void setPlayerImage(int index);
  void Highlight(int index, bool untintPrevious);
  void SavePlayerAvatar(const eng::TextureRef& picture);
  void SetLoginButtonFace();
  void ShowLoginFace(bool signedIn);
  void OnProfilePicture(const eng::TextureRef& picture);
  void OnAppRequest(const eng::SocialResult& answer);
  void ShowName(const std::string& name);
  void LogOnScreen(const std::string& message);
  void PaySocialReward(int paid, int LeaderBoardManager::*xp);
  std::string GuestName();
  eng::GameObject* AvatarButton(int index) const;
  static eng::Image* AvatarPicture(eng::GameObject* button);

  int selectedAvatarIndex = 0;
  int lastRewardCoin = 0;
  eng::PrefsWatch balanceWatch_;
};

}  // namespace kel
