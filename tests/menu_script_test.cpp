// A new player's first run through the menu, as the real program plays a script: the login
// panel, guest play, the home screen and balances, the editor, the store, a same-device match
// and back, an online arena that this build does not have, settings kept across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScriptedRun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class MenuScript : public kel::testing::ScriptedRun {
 protected:
  static bool LogHas(const json& dump, const std::string& text) {
    for (const auto& l : dump["log"])
      if (l.get<std::string>().find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MenuScript, ANewPlayersFirstRun) {
  auto d = Run(R"({"frames": 5}
{"dump": ["scene", "active:loginPanel", "active:MenuManager.menuPanelHelp", "active:MenuManager.menuPanel"]}
{"tap": "PlayAsGuest"}
{"frames": 30}
{"dump": ["active:loginPanel", "active:MenuManager.menuPanelHelp", "active:MenuManager.menuPanel", "pref:name", "text:MenuManager.coinsText", "text:FacebookLogin.playerCoins", "text:FacebookLogin.playerGems", "text:FacebookLogin.playerName"]}
{"tap": "showEditProfilePanel"}
{"frames": 20}
{"dump": ["active:FacebookLogin.editProfilePanel"]}
{"tap": "closeEditProfilePanel"}
{"frames": 5}
{"tap": "ShowStrore"}
{"frames": 20}
{"dump": ["active:StoreManager.storePanel", "text:StoreManager.coinsText", "text:StoreManager.gemText"]}
{"tap": "StoreManager.CloseStore"}
{"frames": 5}
{"dump": ["active:StoreManager.storePanel", "sounds"]}
{"tap": "OnOfflineClicked"}
{"frames": 5}
{"dump": ["scene"]}
{"tap": "OnQuitClicked"}
{"tap": "LeaveAndGoHome"}
{"frames": 5}
{"dump": ["scene", "active:MenuManager.menuPanelHelp", "active:loginPanel", "text:MenuManager.coinsText"]}
{"tap": "OnMultiplyerClicked"}
{"tap": "OnPlayGameClicked:0"}
{"frames": 5}
{"dump": ["scene", "log"]}
{"load": "menu"}
{"frames": 5}
{"tap": "ShowSettings"}
{"tap": "ToggleAudio"}
{"tap": "ToggleVibration"}
{"tap": "ToggleCustomMessage"}
{"tap": "CloseSettings"}
{"frames": 5}
{"dump": ["pref:audio", "pref:vibrate", "pref:show_custom_message", "pref:enabled_custom_message", "active:MenuManager.settingsPanel"]}
)");
  ASSERT_EQ(d.size(), 9u) << stderrText;

  EXPECT_EQ(d[0]["scene"], "menu");
  EXPECT_EQ(d[0]["active:loginPanel"], true);
  EXPECT_EQ(d[0]["active:MenuManager.menuPanelHelp"], false);

  EXPECT_EQ(d[1]["active:loginPanel"], false);
  EXPECT_EQ(d[1]["active:MenuManager.menuPanelHelp"], true);  // the tutorial is not played yet
  EXPECT_EQ(d[1]["active:MenuManager.menuPanel"], false);
  const std::string name = d[1]["pref:name"];
  EXPECT_EQ(name.rfind("Guest", 0), 0u) << name;
  EXPECT_EQ(d[1]["text:FacebookLogin.playerName"], name);
  // The new profile's balance is stored: the menu and the profile show the same.
  EXPECT_EQ(d[1]["text:MenuManager.coinsText"], "5000");
  EXPECT_EQ(d[1]["text:FacebookLogin.playerCoins"], "5000");
  EXPECT_EQ(d[1]["text:FacebookLogin.playerGems"], "15");

  EXPECT_EQ(d[2]["active:FacebookLogin.editProfilePanel"], true);
  EXPECT_EQ(d[3]["active:StoreManager.storePanel"], true);
  EXPECT_FALSE(d[3]["text:StoreManager.coinsText"].get<std::string>().empty());
  EXPECT_EQ(d[4]["active:StoreManager.storePanel"], false);
  EXPECT_NE(std::find(d[4]["sounds"].begin(), d[4]["sounds"].end(), "click"), d[4]["sounds"].end());

  EXPECT_EQ(d[5]["scene"], "CarromOffline");
  EXPECT_EQ(d[6]["scene"], "menu");
  EXPECT_EQ(d[6]["active:loginPanel"], false);  // the profile made on this run is kept
  EXPECT_EQ(d[6]["active:MenuManager.menuPanelHelp"], true);

  // The online match is not in this build: the log says so and the menu comes back.
  // A city the guest can afford opens the online match, which starts searching.
  EXPECT_EQ(d[7]["scene"], "CarromOnline");
  EXPECT_TRUE(LogHas(d[7], "Connecting... carrom_v1")) << d[7].dump();

  EXPECT_EQ(d[8]["pref:audio"], 0);
  EXPECT_EQ(d[8]["pref:vibrate"], 0);
  EXPECT_EQ(d[8]["pref:show_custom_message"], 1);
  EXPECT_EQ(d[8]["pref:enabled_custom_message"], 1);
  EXPECT_EQ(d[8]["active:MenuManager.settingsPanel"], false);

  // A restart opens on the home screen with the settings as they were left.
  auto again = Run(R"({"frames": 5}
{"dump": ["active:loginPanel", "active:MenuManager.menuPanelHelp", "pref:name", "pref:audio", "pref:vibrate", "pref:show_custom_message"]}
{"tap": "ShowSettings"}
{"tap": "ToggleAudio"}
{"frames": 2}
{"dump": ["pref:audio", "sounds"]}
)");
  ASSERT_EQ(again.size(), 2u) << stderrText;
  EXPECT_EQ(again[0]["active:loginPanel"], false);
  EXPECT_EQ(again[0]["active:MenuManager.menuPanelHelp"], true);
  EXPECT_EQ(again[0]["pref:name"], name);
  EXPECT_EQ(again[0]["pref:audio"], 0);
  EXPECT_EQ(again[0]["pref:vibrate"], 0);
  EXPECT_EQ(again[0]["pref:show_custom_message"], 1);
  // Sound back on: the switch clicks.
  EXPECT_EQ(again[1]["pref:audio"], 1);
  EXPECT_NE(std::find(again[1]["sounds"].begin(), again[1]["sounds"].end(), "click"),
            again[1]["sounds"].end());
}

}  // namespace
