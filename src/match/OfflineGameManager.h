#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/CarromCoin.h"
#include "match/GoaledPuck.h"
#include "match/Puck.h"
#include "match/PuckColor.h"
#include "mechanics/StrikerTurnHost.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"
#include "rules/ShotRules.h"
#include "shell/LevelManager.h"

// Scene fields the "CarromOffline" scene sets (each object named after its field, alias
// "OfflineGameManager.<field>"):
//   playerStriker, opponentStriker      the strikers (OfflineStriker + OfflineStrikerAnimator on each)
//   strikerMoverDown, strikerMoverUp    the slider handles (StrikerMover, SpriteRenderer, TouchTarget)
//   strikerStripDownRender, strikerStripUpRender   the slider strips' SpriteRenderers
//   enabledColor, disabledColor         slider tints of the side on turn / the waiting side
//   whiteCoin, blackCoin                badge pictures; playerCoin, opponentCoin the badges (Image)
//   leftScoreView, rightScoreView       score labels of Player 1 / Player 2 (Text)
//   playerNameView, opponentNameView    name labels (Text)
//   foulDetail (Text), foulAnimator (Animator with trigger "foul")
//   queenRecoverLeft/Right (Text), queenPuckAnimator/queenPuckAnimatorRight (Animator, trigger "show")
//   redCoinLeft, redCoinRight           where a pocketed queen's display copy flies
//   playerLoader, opponentLoader        the timer rings (filled Image)
//   whitePuck, blackPuck, redPuck, redPuckOffline   piece templates (PieceTemplate.h)
//   puckPositions                       the start layout, one piece template per entry
//   restPositionTop, restPositionBottom, movementPadBottom
//   gameOverPanel, gameOverPartilce, leftAvatar, rightAvatar (cards with a GameOverAnimator), home, share
//   quitPanel
//   playerAvatar, opponentAvatar        the corners' pictures (Image); playerCardName/opponentCardName
//   (Text) and playerCardPicture/opponentCardPicture (Image) on the game-over cards
// Buttons: OnQuitClicked, OnCancelQuitClicked, LeaveAndGoHome, ShareScore (needs a ShareManager in the
// scene), and CurtainClosed from the curtain's CurtainAnimator.
// The waiting side's striker has its touch target (child 0) switched off until its turn begins.
// In COMPUTER_MODE Player 2 (and, in a run that seats it, Player 1) is a ComputerPlayer: its handle
// and striker never answer a finger, its time never runs out, and the player's record against its
// level is kept (RecordComputerMatch) when the match ends or the player quits it.

namespace eng {
class Animator;
class Image;
class SpriteRenderer;
class Text;
}  // namespace eng

namespace kel {

class ComputerPlayer;
class OfflineStrikerAnimator;
class StrikerMover;

// Runs a match between two people sharing one device: Player 1 (white) at the bottom, Player 2
// (black) at the top. Lays out the pieces, runs the turns and their timer, judges every shot with
// the shot rules and ends the match.
class OfflineGameManager : public eng::Component, public StrikerTurnHost {
 public:
  static OfflineGameManager* Instance;

  static constexpr const char* kShareText = "I'm playing Kelvara.\nDownload today and join me!\n";

  struct OfflinePlayer {
    PuckColor::Color color;
    int score = 0;
    bool playerPutQueen = false;
    explicit OfflinePlayer(PuckColor::Color c) : color(c) {}
  };

  // Scene references.
  eng::Ref<eng::GameObject> playerStriker, opponentStriker;
  eng::Ref<eng::GameObject> strikerMoverDown, strikerMoverUp;
  eng::Ref<eng::SpriteRenderer> strikerStripDownRender, strikerStripUpRender;
  eng::Color enabledColor = eng::Color::White();
  eng::Color disabledColor{1, 1, 1, 0.35f};
  eng::TextureRef whiteCoin, blackCoin;
  eng::Ref<eng::Image> playerCoin, opponentCoin;
  eng::Ref<eng::Text> leftScoreView, rightScoreView;
  eng::Ref<eng::Text> playerNameView, opponentNameView;
  eng::Ref<eng::Text> foulDetail;
  eng::Ref<eng::Animator> foulAnimator;
  eng::Ref<eng::Text> queenRecoverLeft, queenRecoverRight;
  eng::Ref<eng::Animator> queenPuckAnimator, queenPuckAnimatorRight;
  eng::Ref<eng::GameObject> redCoinLeft, redCoinRight;
  eng::Ref<eng::Image> playerLoader, opponentLoader;
  eng::Ref<eng::GameObject> whitePuck, blackPuck, redPuck, redPuckOffline;
  std::vector<CarromCoin> puckPositions;
  eng::Ref<eng::GameObject> restPositionTop, restPositionBottom;
  eng::Ref<eng::GameObject> movementPadBottom;
  eng::Ref<eng::GameObject> gameOverPanel, gameOverPartilce, leftAvatar, rightAvatar, home, share;
  eng::Ref<eng::GameObject> quitPanel;
  eng::Ref<eng::Image> playerAvatar, opponentAvatar;
  eng::Ref<eng::Text> playerCardName, opponentCardName;
  eng::Ref<eng::Image> playerCardPicture, opponentCardPicture;

  // Match state.
  OfflinePlayer player{PuckColor::WHITE};
  OfflinePlayer opponentPlayer{PuckColor::BLACK};
  OfflinePlayer* playingPlayer = &player;
  std::vector<std::unique_ptr<Puck>> pucks;
  std::vector<GoaledPuck> goaledColors;
  int winscore = 0;
  bool queenAcquired = false;
  eng::Ref<eng::GameObject> queenPuck;
  bool isPlayerTurn = true;
  bool isGameOver = false;

  // Turn timer.
  float startTime = 0;
  float fillAmount = 1;
  bool timesUp = false;
  // The shot has been released: the clock stands (the ring keeps its fill) until the next turn.
  bool timerStopped = false;
  eng::Ref<eng::Image> currentLoader;

  // Cached from the slider handles when the scene starts.
  eng::Ref<StrikerMover> downStrikerMover, upStrikerMover;

  // The computer on each side, when one plays it (set up when the scene starts).
  eng::Ref<ComputerPlayer> bottomComputer, topComputer;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Set-up.
  void InstantiatePucks();
  void InstantiateOpponetStriker();
  // firstPlayer 0: Player 1 opens (what this mode always does); 1: Player 2.
  void BeginGame(int firstPlayer);

  // Turns.
  void PlayerTurn();
  void RoundBegin();
  void NextPlayerTurn();
  void UpdateLoader();
  void EnableStrikerHandler();
  void DisableStrikerHandler();
  void MoveStrikerHandlerToCenter();

  // The shot.
  void GoaledColor(GoaledPuck goaled);
  void RoundComplete(float delay);
  Foul IsFoul();
  bool IsQueenGoaled() const;
  bool IsQueenPresent() const;
  bool HasStrikedAnyPucksToHole() const { return !goaledColors.empty(); }
  bool IsGameOver();
  void RespawnQueen();
  void DestroyPuck(eng::GameObject* piece);
  void QueenAcquired();
  void ShowFoulMessage();
  void PlayerScoredPoint(const OfflinePlayer& p);
  void OpponentScoredPoint(const OfflinePlayer& p);
  void PlayerLostPoint(const OfflinePlayer& p);

  // The end.
  void GameOver(const OfflinePlayer& winner);
  void CurtainClosed();

  // Buttons.
  void OnQuitClicked();
  void OnCancelQuitClicked();
  void LeaveAndGoHome();
  void GoBackToMenu();
  void ShareScore();

  OfflinePlayer& otherPlayer() { return playingPlayer == &player ? opponentPlayer : player; }
  // The rules' facts about the players as the turn stands (what the computer searches with).
  rules::ShotInput TurnFacts() const { return ShotFacts(0); }
  ComputerPlayer* SideComputer(bool bottom) const;
  // The name shown for a side: "Player 1", "Player 2", or the computer's ("Computer (Hard)").
  std::string SideName(bool bottom) const;
  bool bottomOnTurn() const { return playingPlayer == &player; }

  // StrikerTurnHost: what the striker parts ask of the match.
  bool GetPlayerTurn() const override { return isPlayerTurn && !isGameOver; }
  void SetPlayerTurn(bool on) override;
  bool PiecesAtRest() const override;
  void RoundComplete(int delay) override { RoundComplete(static_cast<float>(delay)); }
  void PieceCaught(eng::GameObject* obj, PuckColor::Color color) override {
    GoaledColor(GoaledPuck(obj, color));
  }

 private:
  rules::ShotInput ShotFacts(float delay) const;
  void Apply(const rules::Action& a);
  void ApplyStrikerPlayer(const rules::PlayerState& s);
  eng::GameObject* SideStriker(bool bottom) const;
  OfflineStrikerAnimator* SideAnimator(bool bottom) const;
  eng::GameObject* SideHandle(bool bottom) const;
  void SetHandleLit(bool bottom, bool lit);
  void SetStrikerTouchable(bool bottom, bool on);
  eng::Text* ScoreView(const OfflinePlayer& p) const;
  void ShowScore(const OfflinePlayer& p);
  void SideQueenNotice(bool bottom, const char* text);
  // A new piece from `tmpl` at S's handle, gliding to the centre and counted on the board.
  eng::GameObject* ReturnFromHandle(const eng::GameObject* tmpl);
  void ReturnToCentre(eng::GameObject* piece);
  eng::GameObject* Register(eng::GameObject* piece);
  void SeatComputers();
  void ShowSide(bool bottom);
  void LogComputerShot(const rules::Verdict& v) const;
  // A match of the player against the computer: the computer's level, else nothing.
  std::optional<ComputerLevel> RecordedLevel() const;

  // A judged turn that is about to pass: nothing may raise the turn flag again until it has.
  bool turnPassPending_ = false;
  // The player's record got this match's result (a game over or a quit).
  bool recorded_ = false;
};

}  // namespace kel
