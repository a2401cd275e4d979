#pragma once
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/engine/Component.h"
#include "platform/render/Texture.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace kel {

enum StrikerState { BUY = 0, EQIP = 1, EQIPPED = 2 };
enum StrikerBuyMode { COIN = 0, GEM = 1 };

// The striker store of the menu: each striker is bought once, with coins or gems, and one owned
// striker is equipped; its index is the striker picture every match shows.
class StoreManager : public eng::Component {
 public:
  struct Striker {
    eng::Text* text = nullptr;          // price label
    eng::Image* selector = nullptr;     // frame around the equipped striker
    eng::Image* buttonImage = nullptr;  // the entry's button face
    eng::Image* coinImage = nullptr;    // currency icon beside the price
    StrikerState state = BUY;
    int price = 0;
    StrikerBuyMode buyMode = COIN;
  };

  static StoreManager* instance;

  std::vector<Striker> strikers;  // entry i is striker index i
  eng::TextureRef buySprite, useSprite, inUseSprite;
  eng::GameObject* storePanel = nullptr;
  eng::GameObject* noCoinsPanel = nullptr;
  eng::Text* coinsMessage = nullptr;
  eng::GameObject* buyConfirmDialog = nullptr;
  eng::Text* buyMessage = nullptr;
  eng::Text* coinsText = nullptr;
  eng::Text* gemText = nullptr;
  eng::Animator* anim = nullptr;
  int clickedStriker = -1;
  int strikerIndex = -1;

  void Awake() override;
  void OnDestroy() override;

  void ShowStrore();
  void CloseStore();
  void BoughtStriker(int index);
  void BuyStriker();
  void CanceBuyStriker();
  void CloseBuyCoins();
  void EquipStriker(int index);
  void OnStrikerPurchased(int index);
  void UpdateButtonStates();
  void UpdateButtonText();
  // Deletes every stored setting: the next start is a first run.
  void Clear();

 private:
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(strikers.size()); }
  void Draw(Striker& s);
  void ShowBalances();
  eng::PrefsWatch balanceWatch_;
};

}  // namespace kel
