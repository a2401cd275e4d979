#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Text.h"
#include "profile/BackendSync.h"

namespace kel {

// XP, levels and the backend copy of the profile. One object for the whole run: the copy that
// the menu scene brings each time it is loaded again hands its labels to the survivor, has the
// level worked out again and goes.
class LeaderBoardManager : public eng::Component {
 public:
  static LeaderBoardManager* instance;
  static LeaderBoardManager* getInstance() { return instance; }

  static constexpr const char* QUILLFEN = "kelvara";  // the backend's "source" of our records
  static constexpr const char* KEY_COINS = "coins";
  static constexpr const char* KEY_AVATAR = "avatar";
  static constexpr const char* KEY_LEVEL = "levels";
  static constexpr const char* KEY_STRIKER = "striker";
  static constexpr const char* KEY_STRIKERS = "strikers";
  static constexpr const char* KEY_GEMS = "gems";
  static constexpr const char* KEY_TIME = "master_strike_time";
  static constexpr const char* KEY_XP_DELTA = "pointsDelta";

  // Scene settings.
  std::string LEVELS =
      "200:450:750:1100:2900:4400:6400:9000:12800:17000:22000:27800:34000:41000:48500:56500:65250:74500:"
      "85000:"
      "100000";
  int WIN_MATCH_XP = 50;
  int LOST_MATCH_XP = 25;
  int REWARDED_AD_XP = 20;
  int INVITE_FRIEND_XP = 30;
  int FACEBOOK_SHARE_XP = 30;

  // Scene references; they go empty when their scene ends.
  eng::Ref<eng::Text> xpText;     // "1200/2900"
  eng::Ref<eng::Text> levelText;  // the level number
  eng::Ref<eng::Text> logView;    // optional on-screen log

  // The parsed level table; absent until loaded.
  std::optional<std::vector<int>> levels;
  bool loadingFromServer = false;
  bool dataLoaded = false;  // a leaderboard list has loaded since the menu opened

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void fillLevels();
  void createLevels();
  void setLevelAndXP();
  // Adds an award; the new total, or -1 (and nothing added) while the level table is not loaded.
  int UpdatePlayerPoints(int xps);

  // Backend saves; each does nothing for a player who is not signed in.
  void UpdatePlayerCoins(int coins);
  static void synchPlayerCoins(int coins);
  void UpdatePlayerDetails();
  void UpdatePlayerDetail(const std::string& name, int avatar);
  void saveXpAndLevels(int xp, int delta);
  void UpdatePlayerStriker();
  void Clear();
  void GetUserScore();
  void ResetLoaderFlag();

  void logMessage(const std::string& message);

 private:
  void HandOverTo(LeaderBoardManager& survivor);
  // setLevelAndXP without asking the menu; false when there is no level table.
  bool WorkOutLevel();
  BackendRecord Record(const std::string& name, long long points) const;
  void Save(const BackendRecord& record);
  static void UpdateUserDetailCallback(const BackendResponse& response);
  bool kept_ = false;
};

}  // namespace kel
