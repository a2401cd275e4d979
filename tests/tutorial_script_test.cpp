// A new guest takes the tutorial as the real program plays a script: from the menu's tutorial
// button through the welcome panel, the slide, the pull and the shot to the final panel, and on
// to the first match and back to the menu, which then shows its normal home panel.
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

class TutorialScript : public kel::testing::ScriptedRun {
 protected:
  static bool Has(const json& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const json& l) { return l.get<std::string>().find(text) != std::string::npos; });
  }
};

TEST_F(TutorialScript, ANewGuestPlaysTheTutorialFromTheMenuToItsFinalPanel) {
  auto d = Run(R"({"frames": 5}
{"tap": "PlayAsGuest"}
{"frames": 30}
{"dump": ["scene", "active:MenuManager.menuPanelHelp", "pref:show_help"]}
{"tap": "HelpItemClicked"}
{"frames": 5}
{"dump": ["scene", "active:HelpManager.tutorialWelcomePanel", "active:HelpManager.striker", "active:HelpManager.helpPanel", "sounds"]}
{"tap": "ContinueTutorial"}
{"frames": 5}
{"dump": ["text:HelpManager.helpText", "active:HelpManager.dragBubble", "active:HelpManager.dragHelpRight", "active:HelpManager.striker", "active:HelpManager.strikerHandler", "active:HelpManager.tutorialWelcomePanel"]}
{"pointer": "down", "world": [0, -3.17]}
{"frames": 2}
{"pointer": "move", "world": [-0.3, -3.17]}
{"frames": 2}
{"pointer": "move", "world": [-0.6, -3.17]}
{"frames": 2}
{"dump": ["active:HelpManager.dragBubble", "active:HelpManager.dragHelpRight", "active:HelpManager.dragHelpDown", "text:HelpManager.helpText"]}
{"pointer": "up", "world": [-0.6, -3.17]}
{"frames": 2}
{"dump": ["text:HelpManager.helpText", "active:HelpManager.dragHelpDown", "pos:HelpManager.striker"]}
{"pointer": "down", "world": [-0.6, -1.741]}
{"frames": 2}
{"pointer": "move", "world": [-0.6, -2.241]}
{"frames": 2}
{"pointer": "move", "world": [-0.6, -2.741]}
{"frames": 3}
{"dump": ["active:HelpManager.dragHelpDown", "active:HelpStriker.trajectoryDots", "active:HelpManager.hepCompletePanel"]}
{"pointer": "up", "world": [-0.6, -2.741]}
{"seconds": 8}
{"dump": ["active:HelpManager.hepCompletePanel", "active:HelpManager.gameoverPartile", "sounds", "pref:show_help"]}
{"tap": "PlayGame"}
{"frames": 30}
{"dump": ["scene", "pref:show_help", "log", "sounds"]}
{"load": "menu"}
{"frames": 30}
{"dump": ["active:MenuManager.menuPanel", "active:MenuManager.menuPanelHelp"]}
)");
  ASSERT_EQ(d.size(), 9u) << stderrText;

  // The new guest's menu offers the tutorial.
  EXPECT_EQ(d[0]["scene"], "menu");
  EXPECT_EQ(d[0]["active:MenuManager.menuPanelHelp"], true);
  EXPECT_TRUE(d[0]["pref:show_help"].is_null() || d[0]["pref:show_help"] == 1) << d[0].dump();

  // The tutorial opens on its welcome panel, the board still untouchable.
  EXPECT_EQ(d[1]["scene"], "CarromHelp");
  EXPECT_EQ(d[1]["active:HelpManager.tutorialWelcomePanel"], true);
  EXPECT_EQ(d[1]["active:HelpManager.striker"], false);
  EXPECT_EQ(d[1]["active:HelpManager.helpPanel"], false);
  EXPECT_TRUE(Has(d[1]["sounds"], "click")) << d[1].dump();
  EXPECT_TRUE(Has(d[1]["sounds"], "player_turn")) << d[1].dump();

  // Step 1: slide.
  EXPECT_EQ(d[2]["text:HelpManager.helpText"], "Drag the striker left or right");
  EXPECT_EQ(d[2]["active:HelpManager.dragBubble"], true);
  EXPECT_EQ(d[2]["active:HelpManager.dragHelpRight"], true);
  EXPECT_EQ(d[2]["active:HelpManager.striker"], true);
  EXPECT_EQ(d[2]["active:HelpManager.strikerHandler"], true);
  EXPECT_EQ(d[2]["active:HelpManager.tutorialWelcomePanel"], false);

  EXPECT_EQ(d[3]["active:HelpManager.dragBubble"], false);
  EXPECT_EQ(d[3]["active:HelpManager.dragHelpRight"], false);
  EXPECT_EQ(d[3]["active:HelpManager.dragHelpDown"], false);
  EXPECT_EQ(d[3]["text:HelpManager.helpText"], "Drag the striker left or right");

  // Step 2: pull, shown on letting go of the handle.
  EXPECT_EQ(d[4]["text:HelpManager.helpText"], "Now pull the striker down to aim and release");
  EXPECT_EQ(d[4]["active:HelpManager.dragHelpDown"], true);
  EXPECT_NEAR(d[4]["pos:HelpManager.striker"][0].get<double>(), -0.6, 1e-4);
  EXPECT_NEAR(d[4]["pos:HelpManager.striker"][1].get<double>(), -1.741, 1e-4);

  EXPECT_EQ(d[5]["active:HelpManager.dragHelpDown"], false);
  EXPECT_EQ(d[5]["active:HelpStriker.trajectoryDots"], true);
  EXPECT_EQ(d[5]["active:HelpManager.hepCompletePanel"], false);

  // The final panel, with the win sound; the tutorial is not yet marked played.
  EXPECT_EQ(d[6]["active:HelpManager.hepCompletePanel"], true);
  EXPECT_EQ(d[6]["active:HelpManager.gameoverPartile"], true);
  EXPECT_TRUE(Has(d[6]["sounds"], "win")) << d[6].dump();
  EXPECT_TRUE(d[6]["pref:show_help"].is_null() || d[6]["pref:show_help"] == 1) << d[6].dump();

  // The first match. While the build has no online scene the log says so and the menu comes back,
  // now with its normal home panel.
  EXPECT_EQ(d[7]["pref:show_help"], 0);
  EXPECT_TRUE(Has(d[7]["sounds"], "click")) << d[7].dump();
  if (d[7]["scene"] != "CarromOnline") {
    EXPECT_EQ(d[7]["scene"], "menu");
    EXPECT_TRUE(Has(d[7]["log"], "'CarromOnline' is not built")) << d[7].dump();
  }
  // Back in the menu the tutorial is no longer offered first.
  EXPECT_EQ(d[8]["active:MenuManager.menuPanel"], true);
  EXPECT_EQ(d[8]["active:MenuManager.menuPanelHelp"], false);
}

}  // namespace
