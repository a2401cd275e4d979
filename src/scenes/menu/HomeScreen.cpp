/*
 * Builds the home screen's objects in code and hands the ones the menu drives later to
 * MenuManager's fields. BuildHomeScreen runs the section builders in turn; each hangs its objects
 * under `screens` and, apart from the store button, wires its buttons to MenuManager operations.
 * Those listeners hold the manager by reference, so it must outlive the buttons. Whatever depends
 * on the player's state is left hidden or idle here: both menus, the daily strike's glow and its
 * pulse.
 */
#include "scenes/menu/HomeScreen.h"

#include "platform/anim/Animator.h"
#include "platform/engine/Engine.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/StoreManager.h"
#include "scenes/menu/MenuUi.h"
#include "shell/MenuManager.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

// The daily strike's ring fills as the day's wait goes by; full once the challenge can be played.
class StrikeWaitRing : public eng::Component {
 public:
  // Sets the fill once, when the component starts; nothing in this class moves it afterwards, so
  // the ring shows the wait as it stood at that moment.
  void Start() override {
    if (auto* ring = GetComponent<eng::Image>()) ring->fillAmount = MenuManager::MasterStrikeWaitProgress();
  }
};

// Painted on the first call and shared from then on. It is white so that each Image can tint it:
// the faint track and the gold ring use the same picture.
eng::TextureRef RingTexture() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("strike_ring", 128, 128);
    eng::TexturePainter(*tex).Ring({64, 64}, 62, 10, Color::White());
    return tex;
  }();
  return t;
}

void BuildTitle(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  auto* title = Field(Ui(e, "gameTitle", screens, {0.5f, 0}, {0, 290}, {1000, 230}), "gameTitle");
  Label(e, "titleText", title, {0.5f, 0}, {0, 0}, {1000, 130}, "Kelvara", 80, true, kGold);
  Label(e, "subtitleText", title, {0.5f, 0}, {0, 130}, {1000, 70}, "CARROM", 40, true, Color(1, 1, 1, 0.7f));
  m.gameTitle = title;
}

void BuildWallet(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  auto* row = Field(Ui(e, "rewardContainer", screens, {0.5f, 0}, {0, 540}, {1000, 130}), "rewardContainer");
  auto* pill = Panel(e, "coinPill", row, {0, 0.5f}, {0, 0}, {320, 120}, kCard, 60)->gameObject();
  auto* icon = Ui(e, "coinIcon", pill, {0, 0.5f}, {14, 0}, {92, 92})->AddComponent<eng::Image>();
  icon->sprite = CoinIcon();
  // The text starts blank and only the pointer is handed over; no balance is read while building.
  m.coinsText = Label(e, "coinsText", pill, {0, 0.5f}, {116, 0}, {196, 100}, "", 44, true, kGold);
  m.coinsText->alignment = eng::TextAlign::Left;
  Field(m.coinsText->gameObject(), "coinsText");
  Op(e, row, "watchAdClicked", {0.5f, 0.5f}, {10, 0}, {320, 120}, "Free coins", Color::Hex(0xd99a1e),
     [&m] { m.watchAdClicked(); });
  Op(e, row, "FacebooInviteClicked", {1, 0.5f}, {0, 0}, {310, 120}, "Invite", Color::Hex(0x3b6fd8),
     [&m] { m.FacebooInviteClicked(); });
  m.rewardContainer = row;
}

// A column of the big menu buttons; `help` puts the tutorial first. With five buttons the column
// still ends about as far above the bottom bar as it starts below the wallet row.
eng::GameObject* BuildMenu(eng::Engine& e, eng::GameObject* screens, MenuManager& m, bool help) {
  // One name serves as both object name and field name, so the two menus, which occupy the same
  // place, can still be told apart.
  const char* field = help ? "menuPanelHelp" : "menuPanel";
  auto* panel = Field(Ui(e, field, screens, {0.5f, 0}, {0, 740}, {900, 870}), field);
  if (help) Alias(panel, "FacebookLogin", "helpmenuPanel");
  OpenTween(panel);
  float y = 0;
  // Each call returns the current row and moves 180 down, which is a 150-high button and a gap of
  // 30. Five rows start at 0, 180, 360, 540 and 720, and the last ends at 870, the panel's height;
  // four rows end at 690. The order of the calls is the order on screen.
  auto next = [&y] {
    float at = y;
    y += 180;
    return Vec2{0, at};
  };
  if (help)
    Op(e, panel, "HelpItemClicked", {0.5f, 0}, next(), {860, 150}, "Learn to Play", kAccent,
       [&m] { m.HelpItemClicked(); });
  // Only the top button gets the accent colour, so this one turns quiet when the tutorial stands
  // above it.
  Op(e, panel, "OnMultiplyerClicked", {0.5f, 0}, next(), {860, 150}, "Play Online", help ? kQuiet : kAccent,
     [&m] { m.OnMultiplyerClicked(); });
  Op(e, panel, "OnComputerClicked", {0.5f, 0}, next(), {860, 150}, "Play vs Computer", kQuiet,
     [&m] { m.OnComputerClicked(); });
  Op(e, panel, "OnPlayWithFriendsClicked", {0.5f, 0}, next(), {860, 150}, "Play with Friends", kQuiet,
     [&m] { m.OnPlayWithFriendsClicked(); });
  Op(e, panel, "OnOfflineClicked", {0.5f, 0}, next(), {860, 150}, "Pass and Play", kQuiet,
     [&m] { m.OnOfflineClicked(); });
  panel->SetActive(false);  // the login controller opens the right one
  return panel;
}

// An icon button of the bottom bar, named after its field and answering to its operation.
eng::GameObject* BarButton(eng::Engine& e, eng::GameObject* bar, const std::string& field,
                           const std::string& op, float x, const eng::TextureRef& icon,
                           const std::string& caption, std::function<void()> onClick,
                           bool highlight = false) {
  // The empty caption keeps MakeButton from adding a label child, which leaves index 0 free for
  // the glow below. The visible caption is added at the end, at the button's lower edge.
  auto* b = MakeButton(e, field, bar, {0, 0}, {x, 0}, {190, 190}, "", kCard, std::move(onClick));
  auto* o = Field(b->gameObject(), field);
  Alias(o, "MenuManager", op);
  // The bare operation name is stored next to the "MenuManager." form, so the button can be found
  // by either.
  o->aliases.push_back(op);
  if (highlight) {
    // Child 0: the glow that marks the challenge as ready.
    auto* glow = Ui(e, "highlight", o, {0.5f, 0.5f}, {0, 0}, {190, 190})->AddComponent<eng::Image>();
    glow->color = Color(kGold.r, kGold.g, kGold.b, 0.45f);
    // Matches the corner radius MakeButton gives a button this high: the smaller of 95 and 40.
    glow->cornerRadius = 40;
    glow->raycastTarget = false;
    glow->gameObject()->SetActive(false);
  }
  if (highlight) {
    // The track is the whole circle, faint; the ring has the same place and size and covers only
    // the part of the wait that has passed.
    auto* track = Ui(e, "waitTrack", o, {0.5f, 0}, {0, 12}, {112, 112})->AddComponent<eng::Image>();
    track->sprite = RingTexture();
    track->color = Color(1, 1, 1, 0.15f);
    track->raycastTarget = false;
    auto* ring = Ui(e, "waitRing", o, {0.5f, 0}, {0, 12}, {112, 112})->AddComponent<eng::Image>();
    ring->sprite = RingTexture();
    ring->color = kGold;
    // A radial fill makes fillAmount an angle measured from the top: 0.25 shows a quarter of the
    // circle.
    ring->type = eng::Image::Type::Filled;
    ring->fillMethod = eng::Image::FillMethod::Radial360;
    ring->fillOrigin = eng::Image::kRadialTop;
    ring->raycastTarget = false;
    ring->gameObject()->AddComponent<StrikeWaitRing>();
  }
  // Centred in the wait ring: 20 plus half of 96 and 12 plus half of 112 both give 68.
  auto* pic = Ui(e, "icon", o, {0.5f, 0}, {0, 20}, {96, 96})->AddComponent<eng::Image>();
  pic->sprite = icon;
  pic->raycastTarget = false;
  if (!caption.empty()) Label(e, "caption", o, {0.5f, 1}, {0, -8}, {190, 56}, caption, 36, true, kInk);
  return o;
}

void BuildBottomBar(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  // Five buttons of 190 stand 212 or 213 apart, leaving gaps of 22 or 23; the last starts at 850
  // and ends at 1040, the bar's width.
  auto* bar = Ui(e, "bottomBar", screens, {0.5f, 1}, {0, -40}, {1040, 190});
  m.settingsButton = BarButton(e, bar, "settingsButton", "ShowSettings", 0, GearIcon(), "Settings",
                               [&m] { m.ShowSettings(); });
  m.leaderBoardButton = BarButton(e, bar, "leaderBoardButton", "ShowLeaderBoard", 212, TrophyIcon(), "Ranks",
                                  [&m] { m.ShowLeaderBoard(); });
  // The store is looked up at the press rather than captured, so a press without a StoreManager
  // does nothing.
  m.shopIcon = BarButton(e, bar, "shopIcon", "ShowStrore", 425, ShopIcon(), "Store", [] {
    if (auto* store = StoreManager::instance) store->ShowStrore();
  });
  Alias(m.shopIcon, "StoreManager", "ShowStrore");
  m.helpButton = BarButton(e, bar, "helpButton", "LaunchHelpMode", 637, BookIcon(), "Learn",
                           [&m] { m.LaunchHelpMode(); });

  // The daily strike: its highlight (child 0) and pulse start only when the challenge is ready.
  m.masterStrikeIcon = BarButton(
      e, bar, "masterStrikeIcon", "LaunchMasterStrike", 850, TargetIcon(), "",
      [&m] { m.LaunchMasterStrike(); }, true);
  auto* pulse = m.masterStrikeIcon->AddComponent<eng::Animator>();
  eng::AnimState beat{.name = "pulse"};
  beat.tweens.push_back(
      {.kind = eng::TweenKind::ScaleTo, .duration = 0.6f, .value = {1.08f, 1.08f, 1}, .loop = true});
  pulse->AddState(beat);
  pulse->defaultState = "pulse";
  // The looping state is already the default, so enabling the animator is all it takes to start
  // the pulse.
  pulse->SetEnabled(false);
  m.masterStrikerAnimator = pulse;
  Alias(m.masterStrikeIcon, "MenuManager", "masterStrikerAnimator");
  // Made here instead of through BarButton's caption because the menu keeps a pointer to this
  // label, and BarButton returns only the button.
  m.masterStrikeLable = Field(Label(e, "masterStrikeLable", m.masterStrikeIcon, {0.5f, 1}, {0, -8}, {190, 56},
                                    "Daily", 36, true, kGold)
                                  ->gameObject(),
                              "masterStrikeLable");
}

}  // namespace

void BuildHomeScreen(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  BuildTitle(e, screens, m);
  BuildWallet(e, screens, m);
  m.menuPanel = BuildMenu(e, screens, m, false);
  m.menuPanelHelp = BuildMenu(e, screens, m, true);
  BuildBottomBar(e, screens, m);
}

}  // namespace kel
