// The online match's screen around the shots: the quit and give-up dialog, the ways back to the
// menu and to the same-device match, sharing, the result after the curtain and the doubled reward.
#include <cstdlib>
#include <string>

#include "match/CarromGameManager.h"
#include "platform/config/DeploymentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/RoomClient.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/time/LocalClock.h"
#include "platform/ui/Text.h"
#include "profile/StoredKeys.h"
#include "shell/AdManager.h"
#include "shell/AudioManager.h"
#include "shell/BackKey.h"
#include "shell/CoinFormat.h"
#include "shell/LevelManager.h"
#include "shell/ShareManager.h"

namespace kel {

namespace {

// The bet of the match as whole coins, read from the LevelManager on each call. Without a
// LevelManager it is 0, so the dialog and the result still get a number to print.
int Stake() {
  const LevelManager* level = LevelManager::instance;
  return level ? static_cast<int>(level->gameBet) : 0;
}

// Turns a scene object on or off and skips a reference that is not set, so callers need no check
// of their own.
void Show(const eng::Ref<eng::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}

// Both text shares end here. Without a ShareManager the click leaves only a warning in the log.
void Share(const std::string& text) {
  if (ShareManager::insatnce)
    ShareManager::insatnce->ShareAndroidText(text);
  else
    eng::Log::Warn("CarromGameManager: no ShareManager in the scene; nothing shared");
}

}  // namespace

// ---- Quit and give up ----

void CarromGameManager::ShowQuitDialog() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, true);
  // The texts are chosen anew at each opening, because the match may have begun since the last
  // one.
  QuitGame();
}

void CarromGameManager::QuitGame() {
  // Once the match has begun the stake is gone: leaving is giving up.
  if (quitMessage) quitMessage->text = IsGameStarted ? kGiveUpMessage : kQuitMessage;
  // With a stake of 500 a running match reads "You will lose 500 bet coins"; before the start the
  // line is emptied, which also clears an earlier text.
  if (quitSubMessage)
    quitSubMessage->text = IsGameStarted ? "You will lose " + std::to_string(Stake()) + " bet coins" : "";
  if (quitButton) quitButton->text = IsGameStarted ? kGiveUpButton : kQuitButton;
}

void CarromGameManager::HideQuitDialog() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(quitPanel, false);
}

void CarromGameManager::AnswerBackKey() {
  // The back key runs the same two methods as the buttons, so the click sound and the choice of
  // texts stay the same.
  QuitDialogOnBackKey(quitPanel.get(), [this] { ShowQuitDialog(); }, [this] { HideQuitDialog(); });
}

void CarromGameManager::LeaveAndGoHome() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  AudioManager::Stop(AudioManager::GAME_OVER);
  // The seat is kept, so a rejoin stays possible; the other device sees this player leave.
  if (eng::net::RoomClient* c = client(); c && c->InRoom()) c->LeaveRoom(true);
  // The room is left before the scene changes: MatchmakingManager::OnDestroy leaves a room still
  // held with a plain LeaveRoom(), without the argument passed above.
  GoBackToMenu();
}

void CarromGameManager::GoBackToMenu() {
  // The rating prompt comes only after a match that is both over and won, not when the player
  // leaves early.
  if (isGameOver && IsPlayerWon)
    if (LevelManager* level = LevelManager::getInstance()) level->showRateUs();
  AudioManager::Stop(AudioManager::PLAY_TICK);
  engine().LoadScene("menu");
}

void CarromGameManager::NoInternetOkClicked() { LeaveAndGoHome(); }

void CarromGameManager::PlayOffline() {
  // The search tick may still be running, as this button can appear while no opponent has come.
  // The room is not left here; MatchmakingManager does that when its scene is destroyed.
  AudioManager::Stop(AudioManager::PLAY_TICK);
  AudioManager::Play(AudioManager::PLAY_CLICK);
  engine().LoadScene("CarromOffline");
}

// ---- Sharing ----

void CarromGameManager::ShareScore() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Share("I earned " + std::to_string(wonCoins) +
        " coins.I'm playing the most popular family game - Kelvara.\nDownload today and join me!\n" +
        eng::Deployment().SHARE_URL);
}

void CarromGameManager::ShareMatchCode() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const eng::net::RoomClient* c = client();
  // The room's name is the code a friend types in. Without a room client it is empty, and the text
  // goes out with no code in it.
  const std::string room = c ? c->RoomName() : std::string();
  Share("Join me for a round of Carrom game using the PRIVATE MATCH code " + room +
        ".\nClick on the link to download this awesome,fun game KELVARA!\n" + eng::Deployment().SHARE_URL);
}

void CarromGameManager::ShareMatchCodeFacebook() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  const eng::net::RoomClient* c = client();
  // An empty name here means that the request carries no room to open.
  const std::string room = c ? c->RoomName() : std::string();
  // The friend's app link carries the code as the request's data and opens this room.
  eng::SocialPackage::Get().AppRequest(kInviteMessage, {}, kInviteRecipients, room, kInviteTitle,
                                       [](const eng::SocialResult& r) {
                                         // The callback captures nothing from this object, so an
                                         // answer that arrives after the scene has gone does no
                                         // harm.
                                         if (!r.error.empty())
                                           eng::Log::Warn("Private match invitation: ", r.error);
                                         else
                                           eng::Log::Info("Private match invitation sent");
                                       });
}

// ---- The result ----

bool CarromGameManager::DoubleCoinsDayAllows(int taken, int today) { return std::abs(taken - today) > 1; }

void CarromGameManager::CurtainClosed() {
  const AdManager* ads = AdManager::getInstance();
  const bool videoReady = ads && ads->IsRewardedVideoAvailable();
  // A device with no stored day gets kDoubleCoinNeverTaken, which then goes through the same day
  // test as a real one.
  const int taken = eng::Prefs::GetInt(keys::DOUBLE_COIN, kDoubleCoinNeverTaken);
  // The offer needs a loaded video, a win and a day that passes. Taken on the 14th, it is withheld
  // on the 15th (difference 1) and back on the 16th (difference 2).
  Show(doubleCoins, videoReady && IsPlayerWon && DoubleCoinsDayAllows(taken, eng::LocalClock::DayOfMonth()));
  if (winnercoins) {
    // Both stakes together: a bet of 500 hands 1000 to CompactCoins. The 2LL makes the product
    // 64-bit, so doubling a large int stake cannot overflow.
    winnercoins->text = CompactCoins(2LL * Stake()) + " coins";
    winnercoins->gameObject()->SetActive(true);
  }
  Show(home, true);
  Show(share, true);
}

// ---- The doubled reward ----

void CarromGameManager::OnDoubleCoinsClicked() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  // The day is stored at the click, before the video runs; CurtainClosed reads it back to decide
  // on the next offer.
  eng::Prefs::SetInt(keys::DOUBLE_COIN, eng::LocalClock::DayOfMonth());
  Show(doubleCoins, false);
  AudioManager::Stop(AudioManager::GAME_OVER);
  // The video pays through showDoubledCoins once it has been watched.
  if (AdManager* ads = AdManager::getInstance()) ads->showRewardedVideoToDoubleCoins();
}

void CarromGameManager::PlayRewardedAudio() { AudioManager::Play(AudioManager::PLAY_COIN_COLLECT); }

void CarromGameManager::OnCloseRewardedPanel() {
  AudioManager::Play(AudioManager::PLAY_CLICK);
  Show(adRewardedPanel, false);
}

}  // namespace kel
