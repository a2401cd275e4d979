#pragma once
#include <memory>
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
#include "platform/net/Player.h"
#include "platform/net/RoomListener.h"
#include "platform/net/TurnManager.h"
#include "platform/render/Texture.h"
#include "rules/ShotRules.h"

// Scene fields the "CarromOnline" scene sets (each object named after its field, alias
// "CarromGameManager.<field>"): the strikers are not scene objects here, each device creates its own
// "Ball" over the network; the rest is as in the same-device match: slider handles and pads,
// badges, score and name labels, queen and gem items, timer rings, notices, piece templates,
// rest points, the board's background and shadow, the game-over items.

namespace eng {
class Animator;
class Image;
class InputField;
class SpriteRenderer;
class Text;
namespace net {
class NetworkView;
class RoomClient;
struct MessageInfo;
}  // namespace net
}  // namespace eng

namespace kel {

class StrikerAnimator;
class StrikerMover;
class trajectoryScript;

// Runs a match between two players on two devices. The room's master lays out the pieces, draws
// who starts and hands the turn (and the pieces' ownership) from one player to the other; each
// device shoots its own striker, both simulate every shot, the watching device says when all has
// stopped and the shooting device judges the shot with the shot rules and sends the final
// positions. Every message is taken only from the device that may send it (the room service stamps
// the sender).
class CarromGameManager : public eng::Component,
                          public StrikerTurnHost,
                          public eng::net::TurnListener,
                          public eng::net::RoomListener {
 public:
  static CarromGameManager* Instance;
  static constexpr uint32_t kViewId = 1;  // the controller's scene view
  static constexpr const char* kCollectText = "Collect ";
  static constexpr const char* kWaitingText = "Please wait...Waiting for opponent";

  // Scene references.
  eng::Ref<eng::GameObject> strikerMoverDown, strikerMoverUp;
  eng::Ref<eng::SpriteRenderer> strikerStripDownRender, strikerStripUpRender;
  eng::Color enabledColor = eng::Color::White();
  eng::Color disabledColor{1, 1, 1, 0.35f};
  eng::TextureRef whiteCoin, blackCoin;
  eng::Ref<eng::Image> playerCoin, opponentCoin;
  eng::Ref<eng::Text> leftScoreView, rightScoreView;
  eng::Ref<eng::Text> playerNameView, opponentNameView;
  eng::Ref<eng::Text> dealMessage, playerPuckMessage, foulDetail;
  eng::Ref<eng::Animator> dealAnimator, playerPuckAnimator, foulAnimator;
  eng::Ref<eng::Text> queenRecoverLeft, queenRecoverRight;
  eng::Ref<eng::Animator> queenPuckAnimator, queenPuckAnimatorRight;
  eng::Ref<eng::GameObject> redCoinLeft, redCoinRight, gemLeft, gemRight, gem, gemParticleObject;
  eng::Ref<eng::Animator> gemAnimator;
  eng::Ref<eng::Image> playerLoader, opponentLoader;
  eng::Ref<eng::GameObject> whitePuck, blackPuck, redPuck;
  std::vector<CarromCoin> puckPositions;
  eng::Ref<eng::GameObject> restPositionTop, restPositionBottom;
  eng::Ref<eng::GameObject> movementPadBottom, movementPadTop;
  eng::Ref<eng::GameObject> backgroundPattern, boardShadow;
  eng::Ref<eng::GameObject> chatButton, searchingPanel;
  eng::Ref<eng::GameObject> gameOverPanel, gameOverParticle, leftAvatar, rightAvatar;
  eng::Ref<eng::GameObject> adRewardedPanel;
  eng::Ref<eng::Text> rewardMessage;

  // Roles and match state. Participants are kept by actor number (0: nobody yet).
  int player = 0, opponentPlayer = 0;
  int playingPlayer = 0;  // on the master only
  PuckColor::Color playerColor = PuckColor::WHITE, opponentColor = PuckColor::BLACK;
  int playerScore = 0, opponentScore = 0;
  bool playerPutQueen = false;
  bool queenAcquired = false;
  eng::Ref<eng::GameObject> queenPuck;
  int winscore = 0;
  std::vector<std::unique_ptr<Puck>> pucks;
  std::vector<GoaledPuck> goaledColors;
  bool isPlayerTurn = true;
  bool isPlayerStriked = true;
  bool IsGameStarted = false;
  bool IsPlayerWon = false;
  bool isGameOver = false;
  bool deductedCoins = false;
  int wonCoins = 0;
  float OPPONENT_WAITING_TIME = 5;
  float TURN_DELAY = 60;

  eng::Ref<eng::net::TurnManager> turnManager;
  eng::Ref<eng::Image> currentLoader;
  eng::Ref<trajectoryScript> strikerScript;
  eng::Ref<StrikerAnimator> strikerAnimator;
  eng::Ref<StrikerMover> downStrikerMover, upStrikerMover;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // From the matchmaking: this device joined a room that already held the master...
  void OpponentJoined();
  // ...or, on the master, the second participant has arrived.
  void StartGame(const eng::net::Player& newPlayer);

  // The waiting notice, only ever a delayed call by name.
  void WaitingForOpponent();

  // From the striker parts.
  void FinishTurn();            // this device released its shot
  void BeginWaitForOpponent();  // this device watched the other's shot come to rest
  void RoundComplete();         // the watching device said all has stopped: judge the shot
  void MakeStrikerStrike();

  // A rewarded video watched in the match: four times the stake, or the video's own coins.
  void showDoubledCoins(int xp);
  void showCoinRewardPanel(int coins, int xp);

  // Game over with the winner's actor number; also called directly when the opponent leaves.
  void GameOver(int winner);

  bool IsMaster() const;
  // The participant on turn as this device knows it: the master keeps `playingPlayer`; the joiner
  // counts itself from its "PlayerTurn" until it sends "HandleOwnerShip", the master otherwise.
  int OnTurnActor() const;

  // StrikerTurnHost.
  bool GetPlayerTurn() const override { return isPlayerTurn && !isGameOver; }
  void SetPlayerTurn(bool on) override;
  bool PiecesAtRest() const override;
  void RoundComplete(int) override { RoundComplete(); }
  void PieceCaught(eng::GameObject* obj, PuckColor::Color color) override;
  void ShotReleased() override { FinishTurn(); }
  void ShotWatched() override { BeginWaitForOpponent(); }
  void ShotStarting() override;
  bool AimBlocked() const override { return isGameOver || IsChatPannelOpen(); }

  // RoomListener: the creation notifications.
  void OnObjectCreated(eng::net::NetworkView& view) override;

  // FNV-1a over the positions of the pieces on the board, in the order of `pucks`: both devices
  // print it when a shot is judged and when the next shot starts.
  uint64_t BoardHash() const;
  void LogBoardHash(const char* moment) const;

  // TurnListener.
  void OnTurnTimeEnds(int turn) override;

  // ---- Quit and give up, leaving, sharing, the result and the doubled reward (CarromGameManagerExtras.cpp) ----

  static constexpr const char* kQuitMessage = "Do you want to quit the game?";
  static constexpr const char* kQuitButton = "Quit";
  static constexpr const char* kGiveUpMessage = "Do you want to Give Up?";
  static constexpr const char* kGiveUpButton = "Give Up";
  static constexpr const char* kInviteMessage = "Lets play Carrom private match";
  static constexpr const char* kInviteTitle = "Private Match";
  static constexpr int kInviteRecipients = 2;
  static constexpr int kDoubleCoinNeverTaken = 100;  // "double_coin" before the first doubled reward

  eng::Ref<eng::GameObject> quitPanel;
  eng::Ref<eng::Text> quitMessage, quitSubMessage, quitButton;
  eng::Ref<eng::Text> winnercoins;
  eng::Ref<eng::GameObject> home, share, doubleCoins;

  void ShowQuitDialog();
  void QuitGame();  // the dialog's texts: quit before the match has begun, give up after
  void HideQuitDialog();
  void LeaveAndGoHome();  // keeps the seat: the other device wins through the opponent-left path
  void GoBackToMenu();
  void NoInternetOkClicked();
  void PlayOffline();
  void ShareScore();
  void ShareMatchCode();
  void ShareMatchCodeFacebook();
  void CurtainClosed();  // from the game-over curtain
  void OnDoubleCoinsClicked();
  void PlayRewardedAudio();
  void OnCloseRewardedPanel();
  // Once a frame, from Update: the back key opens the quit dialog, and shuts it when it is open.
  void AnswerBackKey();
  // Whether the doubled reward may be offered today: it was last taken on day `taken` of a month
  // (kDoubleCoinNeverTaken: never), and days next to each other by number count as the same.
  static bool DoubleCoinsDayAllows(int taken, int today);

  // ---- The players' pictures and the chat (CarromGameManagerPictures.cpp, CarromGameManagerChat.cpp) ----

  // The longest chat line, in characters: what one bubble holds.
  static constexpr size_t kChatLength = 32;
  bool showCustomMessages = false;  // typed chat in random matches too
  eng::Ref<eng::Image> playerImageView, opponentImageView;
  std::vector<eng::TextureRef> avatars;  // indexed like "Empty:" + index
  eng::Ref<eng::GameObject> chatMessagePanel, sendMessageButton;
  eng::Ref<eng::InputField> messageBox;
  eng::Ref<eng::Text> leftChatText, rightChatText;  // this device's lines, the other's
  eng::Ref<eng::Animator> chatAnimatorLeft, chatAnimatorRight;

  // A participant's "pic" on `profile`: "Empty:" + avatar index, or a social user id whose
  // picture is downloaded. Anything else leaves the picture as it is.
  void setProfilePicture(const eng::net::Player* who, eng::Image* profile);
  void OpenChatWindow();
  void CloseChatWindow();
  bool IsChatPannelOpen() const;
  void sendChatMessage(const eng::GameObject* button);  // a preset: the text of the button's label
  void sendChatMessage();                                // what is typed in `messageBox`
  // A chat text as it is sent and shown: one line of at most kChatLength characters.
  static std::string ChatLine(const std::string& text);

 private:
  void ShowOwnPicture();
  void RegisterChatCalls();
  void OnChatMessage(const eng::net::MessageInfo& from, const std::string& text, int actor);

  // ---- The match ----
  eng::net::RoomClient* client() const;
  eng::net::NetworkView* view() const;
  void RegisterCalls();
  // Match flow.
  void BeginGame(const eng::net::MessageInfo& from, int first);
  void PlayerTurn(const eng::net::MessageInfo& from);
  void HideWaiting();
  void HandleOwnerShip(const eng::net::MessageInfo& from);
  void UpdateLoader(const eng::net::MessageInfo& from, int actor);
  void RoundBegin();
  void NextPlayerTurn();
  void SynchPucks();
  void ChangeOwnerShip(int actor);
  void InstantiatePucks();
  void CreateOwnStriker(bool bottom);
  void BindDots(eng::net::NetworkView& dots);
  void Judge();
  void AddTunrManager();
  void DeductBetCoins();
  void RewardPlayer(int amount);
  // Judging.
  rules::ShotInput ShotFacts() const;
  void Apply(const rules::Action& a, eng::GameObject* piece);
  void DestroyPuck(eng::GameObject* piece);
  eng::GameObject* ReturnPiece(const char* resource);
  void RespawnQueen();
  // Arrivals of the announcements.
  void OnScored(const eng::net::MessageInfo& from, bool playerScored, int actor, int score, eng::Vec3 at, int color);
  void OnLostPoint(const eng::net::MessageInfo& from, int actor, int score);
  void OnAnimateQueen(const eng::net::MessageInfo& from, int actor, eng::Vec3 at);
  void OnQueenAcquired(const eng::net::MessageInfo& from, int actor);
  void OnQueenNotAcquired(const eng::net::MessageInfo& from, int actor);
  void OnGameOverCall(const eng::net::MessageInfo& from, int winner);
  void OnFoul(const eng::net::MessageInfo& from, const std::string& text);
  void OnDestroyQueen(const eng::net::MessageInfo& from);
  // Helpers.
  bool FromTurnDevice(const eng::net::MessageInfo& from, const char* what) const;
  bool FromMaster(const eng::net::MessageInfo& from, const char* what) const;
  bool KnownActor(int actor) const;
  void SetHandleLit(bool lit);
  StrikerMover* OwnMover() const;
  bool bottomSide() const { return IsMaster(); }
  eng::Vec3 OwnBaseline() const;
  eng::Text* ScoreView(bool own) const { return own ? leftScoreView.get() : rightScoreView.get(); }
  void SideQueenNotice(bool own, const char* text);
  void GemAnimation(bool own);

  // The joiner's view of who is on turn: the master from this device's "HandleOwnerShip" until
  // its own "PlayerTurn" arrives, itself from then until it sends "HandleOwnerShip".
  bool joinerOnTurn_ = false;
  bool beganOnce_ = false;
  bool gameOverOnce_ = false;
  bool judging_ = false;  // "AllStopped" arrived: judge once this board is at rest too
};

}  // namespace kel
