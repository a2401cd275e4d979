#pragma once
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/render/Texture.h"

namespace kel {

enum GameMode {
  MULTIPLAYER = 0,
  JOIN_ROOM = 1,
  CREATE_ROOM = 2,
  HELP_MODE = 3,
  OFFLINE_MODE = 4,
  COMPUTER_MODE = 5,  // the player at the bottom against the computer at the top
};

// How strongly the computer plays.
enum ComputerLevel { COMPUTER_EASY = 0, COMPUTER_MEDIUM = 1, COMPUTER_HARD = 2 };

// The stake each player puts up; the value is the number of coins.
enum Bet { NO_BET = 0, BET_250 = 250, BET_500 = 500, BET_2500 = 2500, BET_5K = 5000, BET_10K = 10000, BET_50K = 50000 };

enum City { DELHI = 0, DUBAI = 1, LONDON = 2, THAILAND = 3, SYDNEY = 4, NEWYORK = 5 };

// The stake of a city's arena; anything that is not a known city plays for 250.
Bet GetBetFromCity(int city);

// Carries the menu's choices into the match scenes and holds the match tunables. One object
// for the whole run: a copy brought by a later scene destroys itself.
class LevelManager : public eng::Component {
 public:
  static LevelManager* instance;
  static LevelManager* getInstance() { return instance; }

  // Scene values (public, may be set on the scene object).
  bool canShowRateUsPanel = true;
  GameMode gameMode = MULTIPLAYER;
  Bet gameBet = BET_250;
  City city = DELHI;
  std::vector<eng::TextureRef> strikers;
  std::string roomName;
  ComputerLevel computerLevel = COMPUTER_MEDIUM;  // in COMPUTER_MODE
  std::string serviceVersion = "carrom_v1";
  float turnTime = 60;
  float showOfflineMatchButton = 1;
  float opponentWaitingTime = 5;
  int maxPlayer = 2;
  int initialMaxCoins = 7500;
  int initilaMaxGems = 10;
  int initialMinCoins = 500;
  int rateUsIntervals = 0;

  void Awake() override;
  void OnDestroy() override;

  void setGameMode(GameMode mode) { gameMode = mode; }
  void setGameBet(Bet bet) { gameBet = bet; }
  void SetPlayerImage(eng::TextureRef image) { playerAvatar = std::move(image); }
  eng::TextureRef GetPlayerImage() const { return playerAvatar; }
  void SetFacebookImage(eng::TextureRef image) { fbImage = std::move(image); }
  eng::TextureRef GetFacebookImage() const { return fbImage; }

  // Arms the rate prompt unless the player has already chosen to rate.
  void showRateUs();
  // Whether the rate prompt shows now; answering true records today's day of the month.
  bool canShowRateUs();
  bool rateUsArmed() const { return showRateUsFlag; }

 private:
  bool showRateUsFlag = false;
  eng::TextureRef playerAvatar;
  eng::TextureRef fbImage;
};

}  // namespace kel
