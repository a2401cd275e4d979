#pragma once
#include <string>

#include "platform/engine/Component.h"

namespace eng {
class Animator;
class GameObject;
}  // namespace eng

namespace kel {

// The settings list of the maker's other games; each opens its page in the store.
class MoreGamesHandler : public eng::Component {
 public:
  eng::GameObject* panel = nullptr;
  eng::Animator* anim = nullptr;  // the menu's screen transition; looked up when left unset

  void Start() override;

  void ShowMoreGames();
  void GoBackToMenu();
  void OpenPlayStoreGame(const std::string& androidpackageId);
  void OpenAppstoreStoreGame(const std::string& appIdentifier);

  // "com.maker.ludo" as the list shows it: "Ludo".
  static std::string DisplayName(const std::string& packageId);
};

}  // namespace kel
