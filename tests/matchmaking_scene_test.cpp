// The online scene's matchmaking in process, against a real kelvara-rooms: what this device tells
// the room service (its participant properties, the private room's rules) and the scene's panels.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "match/MatchmakingManager.h"
#include "platform/net/RoomClient.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"
#include "shell/LevelManager.h"
#include "support/HeadlessGame.h"
#include "support/TwoDevices.h"

namespace {

using kel::testing::TwoDevices;

class OnlineMatchmakingScene : public kel::testing::HeadlessGame {
 protected:
  // The game on the menu, its deployment pointing at the room service on `port`.
  void StartOn(int port) {
    std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(in);
    config["roomsPort"] = port;
    config["backendEndpoint"] = "";
    config["socialEndpoint"] = "";
    std::ofstream((dir / "config.json").string()) << config.dump(2) << "\n";
    kel::Options o = Headless(3);
    o.configPath = (dir / "config.json").string();
    StartGame(o);
  }
  // The online scene in `mode`, run in real time until `done` holds (at most 15 s).
  bool EnterAndRunUntil(kel::GameMode mode, const std::function<bool()>& done) {
    kel::LevelManager::instance->gameMode = mode;
    game->engine().LoadScene("CarromOnline");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      game->Frame(1 / 60.f);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  eng::net::RoomClient& net() { return *game->engine().Get<eng::net::RoomClient>(); }
  bool Active(const std::string& name) {
    auto* o = game->engine().FindNamed(name, true);
    return o && o->activeInHierarchy();
  }
};

struct PicCase {
  std::optional<int> avatar;
  std::string pic;
};

TEST_F(OnlineMatchmakingScene, PublishesTheStoredNameAvatarAndStriker) {
  TwoDevices service;
  ASSERT_TRUE(service.ready()) << service.error();
  StartOn(service.port());
  // Signed out of the social network, the picture is always an avatar index, the default one when
  // none is stored (the fresh profile's case, so it comes first).
  for (const PicCase& c :
       {PicCase{std::nullopt, "Empty:0"}, PicCase{3, "Empty:3"}, PicCase{-1, "Empty:-1"}}) {
    SCOPED_TRACE(c.pic);
    eng::Prefs::SetString(kel::keys::NAME, "Ann");
    eng::Prefs::SetInt(kel::keys::STRIKER, 4);
    if (c.avatar) eng::Prefs::SetInt(kel::keys::AVATAR, *c.avatar);
    ASSERT_TRUE(EnterAndRunUntil(kel::MULTIPLAYER, [&] { return net().InRoom(); }));
    const eng::net::Player* me = net().LocalPlayer();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->NickName(), "Ann");
    const eng::net::Value& pic = me->properties.at("pic");
    ASSERT_NE(pic.get<std::string>(), nullptr);
    EXPECT_EQ(*pic.get<std::string>(), c.pic);
    const eng::net::Value& striker = me->properties.at("striker");
    ASSERT_NE(striker.get<int32_t>(), nullptr);
    EXPECT_EQ(*striker.get<int32_t>(), 4);
    // Back to the menu: the scene's room is left with it, so the next visit searches afresh.
    game->engine().LoadScene("menu");
    game->Frame(1 / 60.f);
    EXPECT_FALSE(net().InRoom());
  }
}

TEST_F(OnlineMatchmakingScene, APrivateRoomIsUnlistedForTwoAndOutlivesAnEmptyMoment) {
  TwoDevices service;
  ASSERT_TRUE(service.ready()) << service.error();
  StartOn(service.port());
  ASSERT_TRUE(EnterAndRunUntil(kel::CREATE_ROOM, [&] { return Active("shareRoomIdPanel"); }));
  ASSERT_TRUE(net().InRoom());
  const eng::net::RoomOptions& rules = net().RoomSettings();
  EXPECT_FALSE(rules.listed);
  EXPECT_TRUE(rules.open);
  EXPECT_EQ(rules.maxPlayers, 2);
  EXPECT_EQ(rules.emptyRoomTtlMs, 120000u);
  const std::string code = *game->LabelText("MatchmakingManager.matchcode");
  EXPECT_EQ(code, net().RoomName());
  EXPECT_EQ(code, std::to_string(kel::MatchmakingManager::Instance->roomId));
  EXPECT_TRUE(net().IsMasterClient());
  EXPECT_EQ(*game->LabelText("MatchmakingManager.searchingText"), "Creating Room...");
}

}  // namespace
