#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/social/SocialPackage.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace kel {

// Shows the social package's screens in the menu scene: the sign-in dialog, the friend picker and
// the share confirmation. It hands its hooks to the package while it lives and takes them back
// when the scene ends, so no answer ever waits on a dialog that is gone. Closing a dialog with the
// back key is a cancel.
class SocialDialogsHost : public eng::Component {
 public:
  static SocialDialogsHost* instance;
  static constexpr int kRowsPerPage = 6;

  // The sign-in dialog.
  eng::GameObject* signInDialog = nullptr;
  eng::InputField* nameInput = nullptr;
  // The friend picker: a row per friend under `friendList`, `kRowsPerPage` at a time.
  eng::GameObject* friendPicker = nullptr;
  eng::GameObject* friendList = nullptr;
  eng::Text* friendsNote = nullptr;
  eng::GameObject* previousPage = nullptr;
  eng::GameObject* nextPage = nullptr;
  // Makes the row of a friend at a place on its page; the scene decides the look.
  std::function<eng::Toggle*(const eng::SocialFriend& who, int row, int place)> makeFriendRow;
  // The share confirmation.
  eng::GameObject* shareDialog = nullptr;
  eng::Text* shareLink = nullptr;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // The package's hooks.
  void AskName(std::function<void(std::optional<std::string>)> done);
  void PickFriends(const std::vector<eng::SocialFriend>& friends, int maxRecipients,
                   std::function<void(std::optional<std::vector<std::string>>)> done);
  void ConfirmShare(const std::string& link, std::function<void(bool)> done);

  // Buttons.
  void SignIn();
  void CancelSignIn();
  void ToggleFriend(int row);
  void PreviousFriends();
  void NextFriends();
  void SendRequest();
  void CancelRequest();
  void PostShare();
  void CancelShare();

  int ChosenCount() const;
  // A dialog is on screen: the back key is this host's.
  bool AnyOpen() const;
  int Page() const { return page_; }

 private:
  void OnFriendChanged(int row, bool on);
  void ShowPage(int page);
  void ClearFriends();
  void AnswerName(std::optional<std::string> name);
  void AnswerFriends(std::optional<std::vector<std::string>> ids);
  void AnswerShare(bool post);

  std::function<void(std::optional<std::string>)> nameDone_;
  std::function<void(std::optional<std::vector<std::string>>)> friendsDone_;
  std::function<void(bool)> shareDone_;
  std::vector<eng::SocialFriend> friends_;
  std::vector<eng::Toggle*> rows_;
  int maxRecipients_ = 0;
  int page_ = 0;
};

}  // namespace kel
