// The online match's chat and the players' pictures, in process: the game on the "CarromOnline"
// scene against a real kelvara-rooms, and a bare room client of the test's own in the seat of the
// other device, so the test both speaks as the other player and hears what this device sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "match/CarromGameManager.h"
#include "mechanics/TrajectoryScript.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/social/SocialPackage.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/Avatars.h"
#include "profile/StoredKeys.h"
#include "scenes/online/ChatPanel.h"
#include "shell/LevelManager.h"
#include "support/HeadlessGame.h"
#include "support/TwoDevices.h"

namespace {

using kel::CarromGameManager;
using kel::testing::TwoDevices;

constexpr auto kDeadline = std::chrono::seconds(15);

// A 3x2 24-bit BMP: a picture that is not square, so a crop would show in its size.
std::string WideBmp() {
  const int w = 3, h = 2, row = 12;  // 9 bytes of pixels, padded to 12
  const int size = 54 + row * h;
  std::string b(54, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  put32(34, row * h);
  for (int y = 0; y < h; ++y) b += std::string("\x00\x00\xff\x00\xff\x00\xff\x00\x00\x00\x00\x00", row);
  return b;
}

// Answers picture queries with an address and the download with WideBmp(), on the next frame.
struct SocialLog {
  std::vector<std::string> graph, fetched;
  std::deque<std::function<void()>> pending;
};
class PictureSocial : public eng::OfflineSocialPackage {
 public:
  explicit PictureSocial(std::shared_ptr<SocialLog> log) : log_(std::move(log)) {}
  bool IsInitialized() const override { return true; }
  void API(const std::string& query, eng::GraphMethod, eng::SocialCallback cb) override {
    log_->graph.push_back(query);
    eng::SocialResult r;
    r.resultDictionary["data"] = R"({"url":"https://pics.test/wide.bmp"})";
    r.rawResult = R"({"data":{"url":"https://pics.test/wide.bmp"}})";
    log_->pending.push_back([cb, r] { cb(r); });
  }
  void FetchPicture(const std::string& url, eng::PictureCallback cb) override {
    log_->fetched.push_back(url);
    log_->pending.push_back([cb] { cb("", WideBmp()); });
  }

 private:
  std::shared_ptr<SocialLog> log_;
};

// The other device: a room client with the controller's scene view, hearing the chat.
struct OtherDevice {
  struct Line {
    int sender;
    std::string text;
    int actor;
  };
  eng::Engine engine;
  eng::net::RoomClient* net = nullptr;
  eng::net::NetworkView* view = nullptr;
  std::vector<Line> heard;

  OtherDevice() {
    net = &engine.AddSubsystem<eng::net::RoomClient>(engine);
    auto* o = engine.CreateObject("CarromGameManager");
    view = o->AddComponent<eng::net::NetworkView>();
    view->viewId = CarromGameManager::kViewId;
    view->RegisterRpc<std::string, int>(
        "ShowMessage", [this](const eng::net::MessageInfo& m, const std::string& text, int actor) {
          heard.push_back({m.sender, text, actor});
        });
    Frame();
  }
  void Frame() {
    engine.MakeCurrent();
    engine.Frame(1 / 60.f);
  }
  void Say(const std::string& text, int actor) { view->Rpc("ShowMessage", eng::net::RpcTarget::All, text, actor); }
};

class OnlineChat : public kel::testing::HeadlessGame {
 protected:
  void SetUp() override {
    HeadlessGame::SetUp();
    eng::SocialPackage::Install(std::make_unique<PictureSocial>(social));
    ASSERT_TRUE(service.ready()) << service.error();
    std::ifstream in(std::string(KELVARA_SOURCE_DIR) + "/config/kelvara.json");
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(in);
    config["roomsPort"] = service.port();
    config["backendEndpoint"] = "";
    config["socialEndpoint"] = "";
    std::ofstream((dir / "config.json").string()) << config.dump(2) << "\n";
    kel::Options o = Headless(5);
    o.configPath = (dir / "config.json").string();
    StartGame(o);
  }
  void TearDown() override {
    other.reset();
    game.reset();
    eng::SocialPackage::Install(nullptr);
    HeadlessGame::TearDown();
  }

  // One frame of every party, the social answers included.
  // The game's engine is the current one after it: the test's own calls into the game need that.
  void Pump() {
    if (other) other->Frame();
    game->Frame(1 / 60.f);
    while (!social->pending.empty()) {
      auto next = std::move(social->pending.front());
      social->pending.pop_front();
      next();
    }
    // Frames at the pace of real ones: the room service drops a device that streams faster.
    next_ += std::chrono::microseconds(16667);
    const auto now = std::chrono::steady_clock::now();
    if (next_ < now) next_ = now;
    std::this_thread::sleep_until(next_);
  }
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (done()) return true;
    }
    return false;
  }
  void PumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) Pump();
  }

  eng::net::RoomClient& net() { return *game->engine().Get<eng::net::RoomClient>(); }
  CarromGameManager& gm() { return *CarromGameManager::Instance; }

  // The scene in `mode`, this device in a room of its own.
  void Enter(kel::GameMode mode) {
    kel::LevelManager::instance->gameMode = mode;
    game->engine().LoadScene("CarromOnline");
    ASSERT_TRUE(PumpUntil([&] { return net().InRoom() && CarromGameManager::Instance; }));
  }
  // The other device joins this device's room with `pic` as its picture; the match begins.
  void OtherJoins(const std::string& pic = "Empty:1") {
    other = std::make_unique<OtherDevice>();
    ASSERT_TRUE(other->net->Connect("127.0.0.1", static_cast<uint16_t>(service.port()), net().version()));
    ASSERT_TRUE(PumpUntil([&] { return other->net->IsConnected(); }));
    game->engine().MakeCurrent();
    other->net->SetLocalPlayerProperties(
        {{eng::net::kNickNameKey, eng::net::Value(std::string("Bo"))}, {"pic", eng::net::Value(pic)}});
    ASSERT_TRUE(other->net->JoinRoom(net().RoomName()));
    ASSERT_TRUE(PumpUntil([&] { return other->net->InRoom() && gm().IsGameStarted; })) << "the match never began";
  }

  std::string Bubble(bool own) {
    const eng::Text* t = own ? gm().leftChatText.get() : gm().rightChatText.get();
    return t ? t->text : "<none>";
  }
  bool BubbleShown(bool own) {
    const eng::Animator* a = own ? gm().chatAnimatorLeft.get() : gm().chatAnimatorRight.get();
    return a && a->gameObject()->activeInHierarchy();
  }
  void HideBubbles() {
    for (auto* a : {gm().chatAnimatorLeft.get(), gm().chatAnimatorRight.get()}) a->gameObject()->SetActive(false);
    gm().leftChatText->text.clear();
    gm().rightChatText->text.clear();
  }

  std::shared_ptr<SocialLog> social = std::make_shared<SocialLog>();
  TwoDevices service;
  std::unique_ptr<OtherDevice> other;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// ---- the panel ----

// Typing is offered in private matches always, in random ones only when allowed: by the menu's
// toggle once the player has touched it (-1: never touched), by the scene's setting until then; the
// presets are there in every case.
TEST_F(OnlineChat, TheTypedLineFollowsTheModeTheMenuToggleAndTheSceneSetting) {
  struct Case {
    kel::GameMode mode;
    bool showCustomMessages;
    int toggle;
    bool typed;
  } cases[] = {{kel::MULTIPLAYER, false, -1, false}, {kel::MULTIPLAYER, true, -1, true},
               {kel::MULTIPLAYER, false, 1, true},   {kel::MULTIPLAYER, true, 0, false},
               {kel::CREATE_ROOM, false, -1, true},  {kel::JOIN_ROOM, false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.showCustomMessages ? " custom" : "") + " toggle " +
                 std::to_string(c.toggle));
    Enter(c.mode == kel::JOIN_ROOM ? kel::CREATE_ROOM : c.mode);  // a code to join needs a room first
    kel::LevelManager::instance->gameMode = c.mode;
    gm().showCustomMessages = c.showCustomMessages;
    eng::Prefs::SetInt(kel::keys::ENABLED_CUSTOM_MESSAGE, c.toggle >= 0 ? 1 : 0);
    eng::Prefs::SetInt(kel::keys::SHOW_CUSTOM_MESSAGE, std::max(c.toggle, 0));
    gm().OpenChatWindow();
    Pump();
    EXPECT_TRUE(gm().IsChatPannelOpen());
    EXPECT_EQ(gm().messageBox->gameObject()->activeInHierarchy(), c.typed);
    EXPECT_EQ(gm().sendMessageButton->activeInHierarchy(), c.typed);
    for (int i = 0; i < static_cast<int>(std::size(kel::kChatPresets)); ++i) {
      auto* preset = game->engine().FindNamed("sendChatMessage:" + std::to_string(i), true);
      ASSERT_NE(preset, nullptr);
      EXPECT_TRUE(preset->activeInHierarchy());
      EXPECT_EQ(preset->GetComponentInChildren<eng::Text>()->text, kel::kChatPresets[i]);
    }
    gm().CloseChatWindow();
    EXPECT_FALSE(gm().IsChatPannelOpen());
  }
}

// While the panel is open this player's striker cannot be taken, even by a press that reaches the
// board; once it is closed it can be again.
TEST_F(OnlineChat, TheOpenPanelHoldsTheStriker) {
  Enter(kel::CREATE_ROOM);
  OtherJoins();
  // The seed's draw gives this device the first turn, so its striker glides in and can be pressed.
  ASSERT_TRUE(PumpUntil([&] { return gm().isPlayerTurn && gm().strikerScript; })) << "not this player's turn";
  PumpFor(1.5);  // the striker glides in
  const eng::Vec3 at = gm().strikerScript->gameObject()->transform.position();
  const eng::Vec2 screen = game->WorldToScreen({at.x, at.y});
  const kel::StrikerTurnHost& host = gm();
  auto press = [&] {
    game->Pointer("down", screen);
    Pump();
    const bool taken = gm().strikerScript->ballIsClicked;
    game->Pointer("up", screen);
    Pump();
    return taken;
  };
  // The panel lets presses through here: what holds the striker is the controller's word.
  std::function<void(eng::GameObject*)> seeThrough = [&](eng::GameObject* o) {
    if (auto* g = o->GetComponent<eng::Graphic>()) g->raycastTarget = false;
    for (eng::GameObject* child : o->children()) seeThrough(child);
  };
  seeThrough(gm().chatMessagePanel.get());
  std::string why;
  EXPECT_FALSE(host.AimBlocked());
  EXPECT_TRUE(press()) << "the striker could not be taken at all";
  ASSERT_TRUE(game->Tap("OpenChatWindow", &why)) << why;  // the button is up once the match began
  Pump();
  EXPECT_TRUE(gm().IsChatPannelOpen());
  EXPECT_TRUE(host.AimBlocked());
  EXPECT_FALSE(press());
  ASSERT_TRUE(game->Tap("CloseChatWindow", &why)) << why;
  PumpFor(0.5);
  EXPECT_FALSE(host.AimBlocked());
  EXPECT_TRUE(press());
}

// ---- sending ----

TEST_F(OnlineChat, AnEmptyTypedLineSendsNothingAndATypedOrPresetLineGoesToBoth) {
  Enter(kel::CREATE_ROOM);
  OtherJoins();
  const int me = net().LocalActor();
  std::string why;
  ASSERT_TRUE(game->Tap("OpenChatWindow", &why)) << why;
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(std::string("\"") + blank + "\"");
    ASSERT_TRUE(game->TypeText("messageBox", blank, &why)) << why;
    ASSERT_TRUE(game->Tap("sendMessageButton", &why)) << why;
    PumpFor(0.4);
    EXPECT_TRUE(gm().IsChatPannelOpen());
    EXPECT_TRUE(other->heard.empty());
    EXPECT_FALSE(BubbleShown(true));
  }

  ASSERT_TRUE(game->TypeText("messageBox", "Nice board", &why)) << why;
  ASSERT_TRUE(game->Tap("sendMessageButton", &why)) << why;
  EXPECT_FALSE(gm().IsChatPannelOpen());
  EXPECT_EQ(gm().messageBox->text(), "");
  ASSERT_TRUE(PumpUntil([&] { return !other->heard.empty(); }));
  EXPECT_EQ(other->heard[0].text, "Nice board");
  EXPECT_EQ(other->heard[0].sender, me);
  EXPECT_EQ(other->heard[0].actor, me);
  EXPECT_EQ(Bubble(true), "Nice board");
  EXPECT_TRUE(BubbleShown(true));
  EXPECT_FALSE(BubbleShown(false));

  // A preset sends its button's label.
  HideBubbles();
  ASSERT_TRUE(game->Tap("OpenChatWindow", &why)) << why;
  ASSERT_TRUE(game->Tap("sendChatMessage:2", &why)) << why;
  EXPECT_FALSE(gm().IsChatPannelOpen());
  ASSERT_TRUE(PumpUntil([&] { return other->heard.size() == 2; }));
  EXPECT_EQ(other->heard[1].text, kel::kChatPresets[2]);
  EXPECT_EQ(Bubble(true), kel::kChatPresets[2]);
  EXPECT_TRUE(BubbleShown(true));
}

// ---- arriving ----

// The bubble is chosen by the sender the room service stamps, never by the number in the message.
TEST_F(OnlineChat, ALineShowsBesideTheDeviceThatSentItWhateverActorItNames) {
  Enter(kel::MULTIPLAYER);
  OtherJoins();
  const int me = net().LocalActor(), them = other->net->LocalActor();
  ASSERT_NE(me, them);
  struct Case {
    const char* what;
    bool fromHere;
    int actor;
  } cases[] = {{"from there, naming itself", false, them},
               {"from there, naming this device", false, me},
               {"from there, naming nobody", false, 0},
               {"from here, naming this device", true, me},
               {"from here, naming the other", true, them}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HideBubbles();
    const std::string text = std::string("line ") + c.what;
    if (c.fromHere)
      gm().GetComponent<eng::net::NetworkView>()->Rpc("ShowMessage", eng::net::RpcTarget::All, text, c.actor);
    else
      other->Say(text, c.actor);
    ASSERT_TRUE(PumpUntil([&] { return BubbleShown(c.fromHere); }));
    EXPECT_EQ(Bubble(c.fromHere), kel::CarromGameManager::ChatLine(text));
    EXPECT_EQ(Bubble(!c.fromHere), "");
    EXPECT_FALSE(BubbleShown(!c.fromHere));
  }
}

// Another device's words are shown as plain text and fit the bubble.
TEST_F(OnlineChat, ThePeersMarkupShowsPlainAndALongLineIsCut) {
  Enter(kel::MULTIPLAYER);
  OtherJoins();
  const std::string marked = "<color=#ff0000>red</color> <b>bold</b>";
  other->Say(marked, other->net->LocalActor());
  ASSERT_TRUE(PumpUntil([&] { return BubbleShown(false); }));
  const eng::Text& bubble = *gm().rightChatText;
  std::string drawn;
  for (const eng::TextRun& r : bubble.Runs()) drawn += r.text;
  EXPECT_EQ(drawn, marked.substr(0, CarromGameManager::kChatLength));

  HideBubbles();
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xc3\xa9";  // "é", two bytes each
  other->Say(accents, other->net->LocalActor());
  ASSERT_TRUE(PumpUntil([&] { return BubbleShown(false); }));
  EXPECT_EQ(Bubble(false), accents.substr(0, 2 * CarromGameManager::kChatLength));
}

// What a chat line may hold, sent or shown: one line, whole characters, no more than a bubble's worth.
TEST(ChatLine, OneLineOfWholeCharactersNoLongerThanABubble) {
  const size_t n = CarromGameManager::kChatLength;
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"short", "Good shot!", "Good shot!"},
      {"exactly full", std::string(n, 'a'), std::string(n, 'a')},
      {"too long", std::string(n + 9, 'b'), std::string(n, 'b')},
      {"line breaks and tabs", "one\ntwo\r\tthree", "one two  three"},
      {"a three-byte character on the edge", std::string(n - 1, 'c') + "\xe2\x82\xac" + "d",
       std::string(n - 1, 'c') + "\xe2\x82\xac"},
      {"broken UTF-8 is left out", "ok\xc3 \xff\x80then", "ok then"},
      {"a sequence cut short at the end", "end\xe2\x82", "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(CarromGameManager::ChatLine(c.in), c.out) << c.what;
}

// ---- pictures ----

// The opponent's picture comes with the match: his avatar, or the social picture of his user id,
// downloaded and shown whole.
TEST_F(OnlineChat, TheOpponentsAvatarOrSocialPictureComesWithTheMatch) {
  Enter(kel::MULTIPLAYER);
  OtherJoins("Empty:3");
  EXPECT_EQ(gm().opponentImageView->sprite, kel::Avatars()[3]);
  EXPECT_TRUE(gm().opponentImageView->gameObject()->activeInHierarchy());

  Enter(kel::MULTIPLAYER);
  OtherJoins("user-42");
  ASSERT_TRUE(PumpUntil([&] { return gm().opponentImageView->sprite && social->fetched.size() == 1; }));
  PumpFor(0.1);
  ASSERT_EQ(social->graph.size(), 1u);
  EXPECT_EQ(social->graph[0], "/user-42/picture?type=square&width=100&height=100&redirect=false");
  EXPECT_EQ(social->fetched[0], "https://pics.test/wide.bmp");
  const eng::TextureRef& shown = gm().opponentImageView->sprite;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 3);
  EXPECT_EQ(shown->height, 2);
  EXPECT_TRUE(gm().opponentImageView->preserveAspect);  // scaled into the frame, not stretched
}

// A "pic" is outside input: only "Empty:" with a valid index or a plain user id is followed.
TEST_F(OnlineChat, APictureThatIsNoAvatarOfTheListNorAUserIdLeavesThePictureAsItIs) {
  Enter(kel::MULTIPLAYER);
  eng::Image& view = *gm().opponentImageView;
  const eng::TextureRef before = view.sprite;
  ASSERT_NE(before, nullptr);
  const int past = static_cast<int>(gm().avatars.size());
  for (const std::string& pic :
       {"Empty:" + std::to_string(past), std::string("Empty:99999999999"), std::string("Empty:-1"),
        std::string("Empty:"), std::string("Empty:2x"), std::string("Empty: 2"), std::string("xEmpty:2"),
        std::string("../me"), std::string("me/friends"), std::string("a?b=c"), std::string(65, 'a'),
        std::string("")}) {
    SCOPED_TRACE(pic);
    eng::net::Player p;
    p.actorNumber = 9;
    p.properties["pic"] = eng::net::Value(pic);
    gm().setProfilePicture(&p, &view);
    PumpFor(0.05);
    EXPECT_EQ(view.sprite, before);
  }
  EXPECT_TRUE(social->graph.empty()) << social->graph[0];
  // A property of another type is no picture either.
  eng::net::Player p;
  p.properties["pic"] = eng::net::Value(int32_t(2));
  gm().setProfilePicture(&p, &view);
  EXPECT_EQ(view.sprite, before);
  // The last index of the list is still one.
  p.properties["pic"] = eng::net::Value("Empty:" + std::to_string(past - 1));
  gm().setProfilePicture(&p, &view);
  EXPECT_EQ(view.sprite, gm().avatars.back());
}

// The own picture at the start: the one chosen on the menu when there is one.
TEST_F(OnlineChat, TheOwnPictureIsTheOneChosenOnTheMenu) {
  Pump();  // the menu is up and has shown its own choice
  auto chosen = std::make_shared<eng::Texture>("chosen", 4, 4);
  kel::LevelManager::instance->SetPlayerImage(chosen);
  Enter(kel::MULTIPLAYER);
  EXPECT_EQ(gm().playerImageView->sprite, chosen);
}

}  // namespace
