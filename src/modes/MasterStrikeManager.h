#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mechanics/BoardBody.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "profile/StoredKeys.h"

// Scene fields the "CarromMasterStrike" scene sets (each object named after its field, alias
// "MasterStrikeManager.<field>"):
//   firstPucks, secondPucks, thirdPucks   candidate spots of the three pieces
//   puck                                  the piece template (PieceTemplate.h)
//   chanceSprites, chanceUnAvaibale       one indicator Image per strike; the tint of a used one
//   strikerMoverDown                      the bottom slider handle (MasterStrikeStrikerMover)
//   playerStriker                         the striker (OfflineStriker + MasterStrikeStrikerAnimator)
//   helpPanel, timerPanel, overflowInfoPanel, rewardedPanel
//   quitPanel                             the quit dialog the back key opens
//   helpMessage, timer, rewardMessage (Text)
//   initialMaxCoinsText, initialMaxGemText, initialMinCoinsText, overFlowMaxCoinsText,
//   overFlowMaxGemText, overFlowMinCoinsText, maxCoinsText, maxGemText, minCoinsText (Text)
// Buttons: PlayFree, CollectReward, GoToHome, PlayAgain, OnCancelQuitClicked.

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace kel {

class OfflineStriker;
class StrikerMover;

// The daily strike challenge: three pieces at random spots, one strike for each, a reward by how
// many went in, and a day of waiting counted from the press of play. It also holds the striker's
// turn flag, since no match runs in this scene.
class MasterStrikeManager : public eng::Component, public StrikerTurnHost {
 public:
  static MasterStrikeManager* Instance;
  static constexpr const char* KEY_TIME = keys::MASTER_STRIKE_TIME;
  static constexpr float kGoaledPuckLife = 1;  // seconds a pocketed piece stays in its pocket

  enum RewardType { NONE = 0, COINS = 1, GEMS = 2 };
  struct Reward {
    RewardType type = NONE;
    int amount = 0;
  };

  // Scene references.
  std::vector<eng::Vec3> firstPucks, secondPucks, thirdPucks;
  eng::Ref<eng::GameObject> puck;
  std::vector<eng::Ref<eng::Image>> chanceSprites;
  eng::Color chanceUnAvaibale{0.35f, 0.35f, 0.4f, 0.6f};
  eng::Ref<eng::GameObject> strikerMoverDown;
  eng::Ref<eng::GameObject> playerStriker;
  eng::Ref<eng::GameObject> helpPanel, timerPanel, overflowInfoPanel, rewardedPanel;
  eng::Ref<eng::GameObject> quitPanel;
  eng::Ref<eng::Text> helpMessage, timer, rewardMessage;
  eng::Ref<eng::Text> initialMaxCoinsText, initialMaxGemText, initialMinCoinsText;
  eng::Ref<eng::Text> overFlowMaxCoinsText, overFlowMaxGemText, overFlowMinCoinsText;
  eng::Ref<eng::Text> maxCoinsText, maxGemText, minCoinsText;
  int maxCoins = 7500;
  int maxGems = 25;
  int minCoins = 500;
  int64_t waitMiliSeconds = 86'400'000;

  // Taken from the scene when it starts.
  eng::Ref<StrikerMover> downStrikerMover;
  eng::Ref<BoardBody> ballRB;
  eng::Ref<OfflineStriker> striker;

  // Challenge state.
  std::vector<eng::Ref<BoardBody>> pucks;
  int chance = 0;
  int goaled = 0;
  Reward reward;
  int64_t lasttime = 0;
  bool showHelpTimerPanel = true;
  bool canMoveStriker = true;
  bool isShownRewarded = false;
  // The striker's turn flag: raised when the scene starts and at the end of each move-back.
  bool isPlayerTurn = true;
  // Between the press of play and the end: the only time a strike is accepted.
  bool isPlaying = false;
  bool isRewardCollected = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Start-up.
  void setStrikerSprites();
  void PlacePucks();
  void SetInitialRewards();
  std::string HelpText() const;

  // Readiness and the countdown.
  int64_t RemainingMiliSeconds() const;
  bool isMasterStrikeReady();
  void showTimer();
  void showHelpPanel();

  // Play.
  void PlayFree();
  void AllowContinuePlay();
  bool AllPucksStopped();
  void GoaledPuck(eng::GameObject* piece);
  bool CanMoveStriker() const { return canMoveStriker; }
  void SetPlayerReward();
  void FinishedChance();
  void IsMasterStrikeOver();
  void ShowUserRewards();

  // Buttons.
  void CollectReward();
  void GoToHome();
  void PlayAgain();
  // The quit dialog (the back key): shown, hidden; its leave is GoToHome.
  void OnQuitClicked();
  void OnCancelQuitClicked();

  // StrikerTurnHost: the slider, the striker and its animator ask the challenge.
  bool GetPlayerTurn() const override { return isPlayerTurn && isPlaying && chance > 0; }
  void SetPlayerTurn(bool on) override { isPlayerTurn = on; }
  bool PiecesAtRest() const override;
  void RoundComplete(int /*delay*/) override {}  // the challenge's animator reports by itself
  // The challenge counts pieces only: its striker finds its own way back from a pocket.
  void PieceCaught(eng::GameObject* obj, PuckColor::Color color) override {
    if (color != PuckColor::STRIKER_COLOR) GoaledPuck(obj);
  }

 private:
  int PiecesPlaced() const { return static_cast<int>(pucks.size()); }
};

}  // namespace kel
