#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/BackendSync.h"
#include "profile/Balance.h"  // the payouts that report to the board add with AddClamped

namespace kel {

// XP, levels, the backend copy of the profile and the leaderboard panel. One object for the whole
// run: the copy that the menu scene brings each time it is loaded again hands its labels and panel
// to the survivor, has the level worked out again and goes.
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
  int LEADER_BOARD_PAGE_SIZE = 100;
  // How long saves that found the backend down wait before they are tried again.
  float SAVE_RETRY_SECONDS = 30;

  // Scene references; they go empty when their scene ends.
  eng::Ref<eng::Text> xpText;     // "1200/2900"
  eng::Ref<eng::Text> levelText;  // the level number
  eng::Ref<eng::Text> logView;    // optional on-screen log

  // The leaderboard panel of the menu scene.
  std::vector<eng::Ref<eng::Text>> titles;  // tab titles: 0 all time, 1 today, 2 last seven days
  std::vector<eng::Color> states;           // title colours: 0 selected, 1 not selected
  eng::Ref<eng::Text> selectedText;
  eng::Ref<eng::GameObject> listItem;  // entry template: "Rank", "Name", "Points", "Avatar"
  eng::Ref<eng::RectTransform> parentContainer;
  std::vector<eng::TextureRef> avatars;  // indexed like the stored "avatar"
  eng::Ref<eng::GameObject> loader;
  eng::Ref<eng::Text> playerName;
  eng::Ref<eng::Text> playerRank;
  eng::Ref<eng::Text> playerPoint;
  eng::Ref<eng::Image> playerImage;
  eng::Ref<eng::GameObject> playerItem;
  eng::Ref<eng::GameObject> fb;  // sign-in prompt shown in place of the own row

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

  // Backend saves; each does nothing for a player who is not signed in. A save that finds the
  // backend down waits on the device and goes when it answers again (BackendSync).
  void UpdatePlayerCoins(int coins);
  static void synchPlayerCoins(int coins);
  void UpdatePlayerDetails();
  void UpdatePlayerDetail(const std::string& name, int avatar);
  void saveXpAndLevels(int xp, int delta);
  void UpdatePlayerStriker();
  void Clear();
  // The restore after a login or at start-up while signed in. Saves of the player that still wait
  // are newer than the backend's copy: they go first, and the restore reads what they leave.
  void GetUserScore();
  void GetUserDataCallback(const std::vector<BackendRecord>& records, long long total,
                           const BackendResponse& response);
  // True while a restore after a login is on its way or has failed: every save is dropped.
  bool SavesBlocked() const;
  // The signed-in player's saves that the backend has not taken yet.
  size_t SavesWaiting() const { return sync_.Waiting(); }
  // Sends what waits (the backend may answer again).
  void SendWaitingSaves() { sync_.SendWaiting(); }

  // The leaderboard panel.
  void LoadData();
  void GetAllTimeLeaderBoard();
  void GetTodaysLeaderBoard();
  void GetWeeklyLeaderBoard();
  void ResetLoaderFlag();
  void loadAvatar(eng::Image* view, int avatarId, const BackendRecord& record);
  void fetchProfilePic(const std::string& url, eng::Image* picture);
  static std::string getPlayerFormattedPoints(const BackendRecord& record);
  // Drag-end handlers of the list's scroll view.
  static void OnEndDrag(const eng::GameObject* view);
  static void ScrollDragEnd(const eng::GameObject* view);

  void logMessage(const std::string& message);
  // An integer from a backend record: a JSON integer or its decimal text; nullopt otherwise.
  static std::optional<long long> FieldNumber(const BackendRecord& value);
  // FieldNumber within [lo, hi] (both within int's range); nullopt otherwise.
  static std::optional<int> FieldInt(const BackendRecord& value, long long lo, long long hi);

 private:
  void HandOverTo(LeaderBoardManager& survivor);
  // setLevelAndXP without asking the menu; false when there is no level table.
  bool WorkOutLevel();
  // Saves the player's record under `name` with `points` and the profile `fields`, unless saves
  // are held back; `note`, when given, is logged with it.
  void Save(const std::string& name, long long points, BackendRecord fields, const std::string& note = {});
  bool SaveAllowed();
  void OnSaveAnswer(const BackendResponse& response, bool kept);
  void BalancesChanged();
  void SaveChangedBalances();
  void OnSavesDrained();
  void RestoreRecord(const BackendRecord& record);
  void SelectTab(int index, const char* mode);
  void GetPlayerRank(const std::string& mode, int generation);
  void GetLeaderBoard(const std::string& mode, int generation);
  void FillList(const std::vector<BackendRecord>& records);
  void ClearList();
  bool kept_ = false;
  // Bumped by every tab change and hand-over: answers of an older request are dropped.
  int listGeneration_ = 0;
  BackendSync sync_;
  // A restore waits for the player's waiting saves to go; its failure was told once already.
  bool restoreWaits_ = false;
  bool restoreWaitFailed_ = false;
  bool toldSavesWait_ = false;  // the player has been told that saves wait
  eng::PrefsWatch balanceWatch_;
  // The coins, gems and owned strikers the last save sent or the restore brought; null until then.
  BackendRecord sentBalances_;
};

}  // namespace kel
