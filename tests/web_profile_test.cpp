// The signed-in player end to end: the real `kelvara` program, headless, against kelvara-social and
// kelvara-backend on loopback. Each test plays a script the way a player would and then looks at
// what the services hold.
#include <gtest/gtest.h>
#include <httplib.h>
#undef DELETE

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/backend/RequestSigning.h"
#include "support/LiveServices.h"
#include "support/ScriptedRun.h"
#include "support/SignedHttpHeaders.h"

namespace kel {
namespace {

using nlohmann::json;

// Script lines, one command each.
std::string Tap(const std::string& name) { return json{{"tap", name}}.dump(); }
std::string Wait() { return json{{"wait_web", 20}}.dump(); }  // until every web call is answered
std::string Dump(const std::vector<std::string>& items) { return json{{"dump", items}}.dump(); }
// The sign-in dialog, as a new player fills it in.
std::string SignIn(const std::string& name) {
  return Tap("FacebookLogin.Login") + "\n" +
         json{{"text", "SocialDialogs.nameInput"}, {"value", name}}.dump() + "\n" +
         Tap("SocialDialogs.SignIn") + "\n" + Wait();
}

class WebProfile : public testing::ScriptedRun {
 protected:
  void SetUp() override {
    ScriptedRun::SetUp();
    ASSERT_TRUE(services.started);
    config = (dir / "kelvara.json").string();
    ASSERT_TRUE(services.WriteGameConfig(config));
  }

  // The script on this test's device; every run starts with the menu and its first web calls.
  std::vector<json> Play(const std::vector<std::string>& lines, std::vector<std::string> extra = {}) {
    // The level table loads a second after start; XP awarded before then would not count.
    std::string script = Wait() + "\n{\"seconds\": 1.5}\n";
    for (const std::string& line : lines) script += line + "\n";
    extra.insert(extra.begin(), {"--config", config});
    return Run(script, extra);
  }

  // A signed call to the backend, as the game makes it.
  json Backend(const std::string& path, const json& body, const std::string& token = "") {
    const std::string text = body.dump();
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    eng::SignedHeaders h = eng::SignRequest(services.publicKey, services.privateKey, "POST", path, text, now,
                                            eng::RandomNonce());
    httplib::Client c(services.backendUrl());
    auto r = c.Post(path.c_str(), testing::SignedHttpHeaders(h, token), text, "application/json");
    if (!r) {
      ADD_FAILURE() << "no answer from the backend to " << path;
      return json::object();
    }
    return json::parse(r->body, nullptr, false);
  }
  json Own(const std::string& playerId) {
    json r = Backend("/list", {{"table", "highscores"}, {"source", "kelvara"}, {"playerid", playerId}});
    return r.value("records", json::array()).empty() ? json() : r["records"][0];
  }
  json Rank(const std::string& playerId, const std::string& mode) {
    return Backend(
        "/rank",
        {{"table", "highscores"}, {"source", "kelvara"}, {"playerid", playerId}, {"mode", mode}})["record"];
  }
  // A profile saved by another device of that player.
  void Seed(const std::string& name, long long xp, json fields) {
    auto who = services.SignIn(name);
    json r = Backend("/save",
                     {{"table", "highscores"},
                      {"playername", name},
                      {"playerid", who.id},
                      {"points", xp},
                      {"source", "kelvara"},
                      {"fields", fields}},
                     who.token);
    ASSERT_TRUE(r.value("success", false)) << r.dump();
  }

  testing::LiveServices services;
  std::string config;
};

TEST_F(WebProfile, ANewSocialPlayerGetsHisFirstNamePictureAndBackendRecord) {
  auto out = Play({SignIn("Asha Rao"), Dump({"pref:name", "pref:avatar", "text:FacebookLogin.playerName",
                                             "image:FacebookLogin.uPic", "active:FacebookLogin.loginPanel",
                                             "active:FacebookLogin.profilePanel"})});
  ASSERT_EQ(out.size(), 1u);
  const json& d = out[0];
  EXPECT_EQ(d["pref:name"], "Asha");
  EXPECT_EQ(d["pref:avatar"], -1);
  EXPECT_EQ(d["text:FacebookLogin.playerName"], "Asha");
  ASSERT_TRUE(d["image:FacebookLogin.uPic"].is_object()) << d.dump();
  EXPECT_EQ(d["image:FacebookLogin.uPic"]["width"], 100);  // the social picture, asked 100 x 100
  EXPECT_FALSE(d["active:FacebookLogin.loginPanel"]);
  EXPECT_TRUE(d["active:FacebookLogin.profilePanel"]);

  const json record = Own(services.SignIn("Asha Rao").id);
  ASSERT_TRUE(record.is_object()) << "the first name's save made no backend record";
  EXPECT_EQ(record["playername"], "Asha");
  EXPECT_EQ(record["points"], 0);
  EXPECT_EQ(record["fields"]["avatar"], "-1");
  // The balances and the striker the profile showed, which the next start restores.
  EXPECT_EQ(record["fields"]["coins"], "5000");
  EXPECT_EQ(record["fields"]["gems"], "15");
  EXPECT_EQ(record["fields"]["strikers"], "0");
}

TEST_F(WebProfile, OnlyAnXpAwardCountsTowardsTheDayBoards) {
  // Sharing pays 500 coins and 30 XP: one save for the XP (with its delta), one for the coins.
  auto out =
      Play({SignIn("Dev Shah"), Tap("MenuManager.FacebooInviteClicked"), Tap("MenuManager.ShareFacebook"),
            Tap("SocialDialogs.PostShare"), Wait(), Dump({"pref:coins", "pref:xp"})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["pref:coins"], 5500);
  EXPECT_EQ(out[0]["pref:xp"], 30);
  const std::string id = services.SignIn("Dev Shah").id;
  const json record = Own(id);
  EXPECT_EQ(record["points"], 30);
  EXPECT_EQ(record["fields"]["coins"], "5500");
  EXPECT_FALSE(record["fields"].contains("pointsDelta"));
  EXPECT_EQ(Rank(id, "today")["points"], 30);  // not 60: the coin save carried no delta
  EXPECT_EQ(Rank(id, "last7days")["points"], 30);
}

TEST_F(WebProfile, ASignInOnAFreshDeviceRestoresTheProfile) {
  Seed("Ravi Kumar", 3000,
       {{"coins", "12345"},
        {"avatar", "3"},
        {"levels", "9"},
        {"striker", "2"},
        {"strikers", "1:2"},
        {"gems", "40"},
        {"master_strike_time", "638705664000000000"}});
  auto out =
      Play({SignIn("Ravi Kumar"), Dump({"pref:name", "pref:coins", "pref:xp", "pref:level", "pref:strikers",
                                        "pref:striker", "pref:gems", "pref:avatar", "pref:master_strike_time",
                                        "pref:show_help", "text:FacebookLogin.playerName"})});
  ASSERT_EQ(out.size(), 1u);
  const json& d = out[0];
  EXPECT_EQ(d["pref:name"], "Ravi Kumar");
  EXPECT_EQ(d["pref:coins"], 12345);
  EXPECT_EQ(d["pref:xp"], 3000);
  EXPECT_EQ(d["pref:level"], 6);  // worked out from the XP, never taken from the record
  EXPECT_EQ(d["pref:strikers"], "1:2");
  EXPECT_EQ(d["pref:striker"], 2);
  EXPECT_EQ(d["pref:gems"], 40);
  EXPECT_EQ(d["pref:avatar"], 3);
  EXPECT_EQ(d["pref:master_strike_time"], "638705664000000000");
  EXPECT_EQ(d["pref:show_help"], 0);
  EXPECT_EQ(d["text:FacebookLogin.playerName"], "Ravi Kumar");
  // The restore did not write the fresh device's values back over the record.
  EXPECT_EQ(Own(services.SignIn("Ravi Kumar").id)["fields"]["coins"], "12345");
}

TEST_F(WebProfile, AGuestSendsNothingAndSeesTheSignInPrompt) {
  Seed("Mira", 900, {{"coins", "100"}});
  auto out = Play({Tap("FacebookLogin.PlayAsGuest"), Tap("MenuManager.ShowLeaderBoard"), Wait(),
                   Dump({"active:LeaderBoardManager.fb", "active:LeaderBoardManager.playerItem",
                         "texts:LeaderBoardManager.parentContainer"})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]["active:LeaderBoardManager.fb"]);
  EXPECT_FALSE(out[0]["active:LeaderBoardManager.playerItem"]);
  EXPECT_EQ(out[0]["texts:LeaderBoardManager.parentContainer"], json({"1", "Mira", "900"}));
  json all = Backend("/list", {{"table", "highscores"}, {"source", "kelvara"}});
  EXPECT_EQ(all["total"], 1);  // only the seeded player: the guest has no record
}

TEST_F(WebProfile, ASignedInPlayerInTheTopHundredIsShownInHisOwnRow) {
  Seed("Ana", 5000, {{"avatar", "1"}});
  Seed("Ben", 2000, {{"avatar", "2"}});
  Seed("Cleo", 4000, {{"coins", "7000"}, {"avatar", "4"}});
  Seed("Dan", 1000, {{"avatar", "0"}});
  auto out = Play({SignIn("Cleo"), Tap("MenuManager.ShowLeaderBoard"), Wait(),
                   Dump({"texts:LeaderBoardManager.parentContainer", "text:LeaderBoardManager.playerRank",
                         "text:LeaderBoardManager.playerPoint", "text:LeaderBoardManager.playerName",
                         "active:LeaderBoardManager.fb"})});
  ASSERT_EQ(out.size(), 1u);
  const json& d = out[0];
  EXPECT_EQ(d["texts:LeaderBoardManager.parentContainer"],
            json({"1", "Ana", "5000", "3", "Ben", "2000", "4", "Dan", "1000"}));
  EXPECT_EQ(d["text:LeaderBoardManager.playerRank"], "2");
  EXPECT_EQ(d["text:LeaderBoardManager.playerPoint"], "4000");
  EXPECT_EQ(d["text:LeaderBoardManager.playerName"], "Cleo");
  EXPECT_FALSE(d["active:LeaderBoardManager.fb"]);
}

TEST_F(WebProfile, InvitingTwoFriendsPaysForBoth) {
  services.SignIn("Friend One");
  services.SignIn("Friend Two");
  auto out =
      Play({SignIn("Host"), Tap("MenuManager.FacebooInviteClicked"), Tap("MenuManager.InviteFacebookFriends"),
            Wait(), Tap("SocialDialogs.ToggleFriend:0"), Tap("SocialDialogs.ToggleFriend:1"),
            Tap("SocialDialogs.SendRequest"), Wait(), Dump({"pref:coins", "pref:xp"})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["pref:coins"], 5000 + 2 * 2000);
  EXPECT_EQ(out[0]["pref:xp"], 30);
  EXPECT_EQ(Own(services.SignIn("Host").id)["fields"]["coins"], "9000");
}

TEST_F(WebProfile, AnAppRequestWithARoomCodeOpensThePrivateRoom) {
  auto from = services.SignIn("Zoe");
  auto to = services.SignIn("Yash");
  auto c = services.social.client();
  httplib::Headers auth = {{"Authorization", "Bearer " + from.token}};
  auto r = c.Post("/apprequests", auth,
                  json{{"message", "Play me"}, {"to", {to.id}}, {"data", "4821"}, {"title", "Room"}}.dump(),
                  "application/json");
  ASSERT_TRUE(r && r->status == 200);
  const std::string request = json::parse(r->body)["request"];
  const std::string link = services.socialUrl() + "/applink?request_ids=" + request + "&ref=notif";
  auto out =
      Play({SignIn("Yash"), Dump({"active:MenuManager.roomIdPanel", "text:MenuManager.roomNameField"})},
           {"--app-link", link});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]["active:MenuManager.roomIdPanel"]);
  EXPECT_EQ(out[0]["text:MenuManager.roomNameField"], "4821");
  // The request is used once: it is gone from the service.
  auto gone = c.Get(("/graph/" + request + "_" + to.id).c_str(), {{"Authorization", "Bearer " + to.token}});
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
}

// What a new player does: signs in, looks at the boards, signs out and plays on as a guest.
TEST_F(WebProfile, SignInLeaderboardsSignOut) {
  auto out =
      Play({R"({"prefs": {"coins": 777}})", SignIn("Noor"), Tap("MenuManager.ShowLeaderBoard"), Wait(),
            Tap("MenuManager.OnClickTodaysLeaderBoard"), Wait(),
            Dump({"text:LeaderBoardManager.playerName", "text:LeaderBoardManager.playerRank",
                  "active:LeaderBoardManager.fb"}),
            Tap("MenuManager.HideLeaderBoard"), Tap("MenuManager.ShowSettings"),
            Tap("FacebookLogin.FacebookButtonClick"), Wait(),
            Dump({"pref:name", "pref:avatar", "pref:gems", "pref:coins"}), Tap("MenuManager.ShowLeaderBoard"),
            Wait(), Dump({"active:LeaderBoardManager.fb", "active:LeaderBoardManager.playerItem"})});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["text:LeaderBoardManager.playerName"], "Noor");
  EXPECT_EQ(out[0]["text:LeaderBoardManager.playerRank"], "1");  // nobody else has points today; rank 0 + 1
  EXPECT_FALSE(out[0]["active:LeaderBoardManager.fb"]);
  const std::string guest = out[1]["pref:name"];
  EXPECT_EQ(guest.rfind("Guest", 0), 0u) << guest;
  EXPECT_EQ(out[1]["pref:avatar"], 0);
  EXPECT_EQ(out[1]["pref:gems"], 0);
  EXPECT_EQ(out[1]["pref:coins"], 777);
  EXPECT_TRUE(out[2]["active:LeaderBoardManager.fb"]);
  EXPECT_FALSE(out[2]["active:LeaderBoardManager.playerItem"]);
}

}  // namespace
}  // namespace kel
