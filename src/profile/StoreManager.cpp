/*
 * Sells and equips strikers, with the balances, the owned list and the equipped index kept in the
 * stored settings. ShowStrore works out each entry's state from them and draws it. BoughtStriker
 * then equips an owned striker, or checks the balance and leaves the choice in strikerIndex for
 * the confirmation. BuyStriker takes the price and calls OnStrikerPurchased, which extends the
 * owned list and equips the striker. The entry states are a working copy that EquipStriker updates
 * along with the stored index.
 */
#include "profile/StoreManager.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/store/Prefs.h"
#include "profile/FacebookLogin.h"
#include "profile/LeaderBoardManager.h"
#include "profile/MenuCalls.h"
#include "profile/StoredKeys.h"
#include "profile/StrikerList.h"
#include "shell/AudioManager.h"
#include "shell/UiSetters.h"

namespace kel {

StoreManager* StoreManager::instance = nullptr;

namespace {

void ShowImage(eng::Image* img, bool on) {
  if (img) img->gameObject()->SetActive(on);
}

// The labels and the price check both read through here, so a balance not stored yet has the same
// default in both.
int Balance(StrikerBuyMode mode) {
  return mode == GEM ? eng::Prefs::GetInt(keys::GEMS, FacebookLogin::DEFAULT_GEMS)
                     : eng::Prefs::GetInt(keys::COINS, FacebookLogin::DEFAULT_COINS);
}

void SendStriker() {
  if (auto* lb = LeaderBoardManager::getInstance()) lb->UpdatePlayerStriker();
}

}  // namespace

void StoreManager::Awake() {
  instance = this;
  balanceWatch_ = eng::PrefsWatch([this](const std::string& key) {
    // An empty key names no single setting, so the balances are drawn again for it too.
    if (key == keys::COINS || key == keys::GEMS || key.empty()) ShowBalances();
  });
}

void StoreManager::OnDestroy() {
  // The watch's callback captures this, so it must not outlive the component.
  balanceWatch_ = {};
  if (instance == this) instance = nullptr;
}

void StoreManager::ShowStrore() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // States come before the drawing, because Draw only reads the state. The panel is shown last,
  // once its entries are up to date.
  UpdateButtonStates();
  UpdateButtonText();
  ShowBalances();
  SetActive(storePanel, true);
}

// The labels would otherwise show nothing until the first purchase.
void StoreManager::ShowBalances() {
  if (coinsText) coinsText->text = menu_calls::CoinText(Balance(COIN));
  if (gemText) gemText->text = menu_calls::CoinText(Balance(GEM));
}

// A purchase changed a balance that the profile strip under the store shows.
void StoreManager::CloseStore() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  if (anim) anim->SetTrigger("fade");
  SetActive(storePanel, false);
  if (auto* fb = FacebookLogin::instance) fb->setPlayerCoins();
}

// An equipped index outside the list reads as striker 0, the reader's default.
void StoreManager::UpdateButtonStates() {
  int equipped = eng::Prefs::GetInt(keys::STRIKER, 0);
  // Only the local copy is corrected; the stored index stays as it is.
  if (!Valid(equipped)) equipped = 0;
  const std::string list = eng::Prefs::GetStringOr(keys::STRIKERS, "0");
  const std::vector<int> owned = ParseStrikerList(list);
  for (int i = 0; i < static_cast<int>(strikers.size()); ++i) {
    const bool isOwned = std::find(owned.begin(), owned.end(), i) != owned.end();
    // With the list "0:2:5" and striker 2 equipped, 2 is EQIPPED, 0 and 5 are EQIP and the rest
    // are BUY. With an empty list, the equipped striker alone is not for sale.
    if (list.empty())
      strikers[i].state = i == equipped ? EQIPPED : BUY;
    else if (isOwned)
      strikers[i].state = i == equipped ? EQIPPED : EQIP;
    else
      strikers[i].state = i == 0 ? EQIP : BUY;  // striker 0 is always usable
  }
}

// Only the striker in use turns its frame on; equipping another turns that one's off
// (EquipStriker). Other states leave the frame as the scene or the last equip left it.
void StoreManager::Draw(Striker& s) {
  switch (s.state) {
    case EQIPPED:
      if (s.text) s.text->text.clear();
      ShowImage(s.coinImage, false);
      if (s.buttonImage) s.buttonImage->sprite = inUseSprite;
      ShowImage(s.selector, true);
      break;
    case EQIP:
      if (s.text) s.text->text.clear();
      ShowImage(s.coinImage, false);
      if (s.buttonImage) s.buttonImage->sprite = useSprite;
      break;
    case BUY:
      if (s.text) s.text->text = std::to_string(s.price);
      ShowImage(s.coinImage, true);
      if (s.buttonImage) s.buttonImage->sprite = buySprite;
      break;
  }
}

void StoreManager::UpdateButtonText() {
  for (Striker& s : strikers) Draw(s);
}

// Handles a press on an entry in any state: an owned striker is equipped at once, the equipped one
// is left alone, and one for sale leads to the confirmation or to the message about missing money.
void StoreManager::BoughtStriker(int index) {
  if (!Valid(index)) {
    eng::Log::Warn("BoughtStriker: no striker ", index);
    return;
  }
  clickedStriker = index;
  Striker& s = strikers[index];
  if (s.state == EQIP) {
    AudioManager::Play(AudioManager::PLAY_CLICK);
    EquipStriker(index);
    return;
  }
  if (s.state == EQIPPED) return;
  // Holds the choice while the confirmation is open; BuyStriker and CanceBuyStriker both reset it
  // to -1.
  strikerIndex = index;
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const int balance = Balance(s.buyMode);
  const char* unit = s.buyMode == GEM ? " gems" : " coins";
  if (balance < s.price) {
    strikerIndex = -1;  // nothing to confirm: a stray confirmation must not buy on credit
    // A price of 500 against a balance of 320 gives "You need 180 more coins". The subtraction is
    // done in long long, as a negative balance could take it past the range of int.
    if (coinsMessage)
      coinsMessage->text =
          "You need " + std::to_string(static_cast<long long>(s.price) - balance) + " more" + unit;
    SetActive(noCoinsPanel, true);
  } else {
    if (buyMessage) buyMessage->text = "Buy this striker for " + std::to_string(s.price) + unit + "?";
    SetActive(buyConfirmDialog, true);
  }
}

void StoreManager::BuyStriker() {
  SetActive(buyConfirmDialog, false);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // Also stops a confirmation with nothing pending, since -1 is not a valid index.
  if (!Valid(strikerIndex)) return;
  const int index = strikerIndex;
  strikerIndex = -1;  // one confirmation pays once
  // The price, the owned list and the equipped striker are one purchase: all stored, or none.
  eng::PrefsBatch purchase;
  const Striker& s = strikers[index];
  // The balance is read again at payment, so a change made while the dialog was open is kept.
  const int left = Balance(s.buyMode) - s.price;
  if (s.buyMode == GEM) {
    eng::Prefs::SetInt(keys::GEMS, left);
    if (gemText) gemText->text = menu_calls::CoinText(left);
  } else {
    eng::Prefs::SetInt(keys::COINS, left);
    if (coinsText) coinsText->text = menu_calls::CoinText(left);
  }
  AudioManager::Play(AudioManager::PLAY_COIN_COLLECT);
  // The batch lives until this method returns, so the list and the equipped index written in this
  // call belong to it as well.
  OnStrikerPurchased(index);
}

void StoreManager::CanceBuyStriker() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  SetActive(buyConfirmDialog, false);
  strikerIndex = -1;
}

void StoreManager::CloseBuyCoins() { SetActive(noCoinsPanel, false); }

// Indices past the store's list stay in the stored list: ownership only grows.
void StoreManager::OnStrikerPurchased(int index) {
  const std::string existing = eng::Prefs::GetStringOr(keys::STRIKERS, "0");
  std::string result;
  // With empty stored text there is nothing to merge, so the new index becomes the whole list.
  if (existing.empty()) {
    result = std::to_string(index);
    eng::Prefs::SetString(keys::STRIKERS, result);
  } else {
    eng::Log::Info("existingStriers: ", existing);
    std::vector<int> kept;
    // Rebuilds the list without repeats, in its old order: "0:2:2" with 5 bought becomes "0:2:5".
    for (int key : ParseStrikerList(existing)) {
      eng::Log::Info("key: ", key);
      if (std::find(kept.begin(), kept.end(), key) == kept.end()) kept.push_back(key);
    }
    if (std::find(kept.begin(), kept.end(), index) == kept.end()) {
      kept.push_back(index);
      result = JoinStrikerList(kept);
      eng::Prefs::SetString(keys::STRIKERS, result);
    } else {
      // Already owned: the stored text is not rewritten, and the joined list serves only the log
      // line below.
      result = JoinStrikerList(kept);
    }
  }
  eng::Log::Info("Strikers: ", result);
  EquipStriker(index);
  eng::Prefs::SetInt(keys::STRIKER, index);
  SendStriker();
}

// Makes the entry the only one in state EQIPPED, stores its index and passes the change to the
// leaderboard. An index outside the list changes nothing.
void StoreManager::EquipStriker(int index) {
  if (!Valid(index)) return;
  Striker& s = strikers[index];
  s.state = EQIPPED;
  Draw(s);
  eng::Prefs::SetInt(keys::STRIKER, index);
  // Checks every other entry instead of remembering the last one, so none is left marked as
  // equipped.
  for (int i = 0; i < static_cast<int>(strikers.size()); ++i) {
    if (i == index || strikers[i].state != EQIPPED) continue;
    Striker& other = strikers[i];
    other.state = EQIP;
    Draw(other);
    // Draw does not touch the frame in state EQIP, so it has to be switched off here.
    ShowImage(other.selector, false);
  }
  SendStriker();
}

void StoreManager::Clear() { eng::Prefs::DeleteAll(); }

}  // namespace kel
