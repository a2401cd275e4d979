/*
 * Builds the hidden screen where the player picks an arena and plays for its stake. BuildCities
 * fills a carousel with city cards and a list of cities in the same order; the Quick Play button
 * later uses the carousel's selected index to look up that list. Card taps and Quick Play both end
 * in the manager's OnPlayGameClicked. The screen, its highlights and its optional controls are
 * stored in the manager, whose lifetime must cover that of the button callbacks.
 */
#include "scenes/menu/MultiplayerScreen.h"

#include <array>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/menu/MenuUi.h"
#include "shell/Carousel.h"
#include "shell/CoinFormat.h"
#include "shell/LevelManager.h"
#include "shell/MenuManager.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace menu_ui;

namespace {

struct Arena {
  City city;
  const char* name;
  Color tint;
};

// Indexed together with the highlight, field and operation arrays in BuildStakeChips, so the order
// and the count of four must match there.
constexpr std::array<const char*, 4> kStakeNames = {"250", "500", "1000", "2500"};
const Color kDotOff(1, 1, 1, 0.3f);

// The dots under the arenas: the one of the card in the middle is gold.
class StripDots : public eng::Component {
 public:
  eng::Ref<Carousel> strip;
  std::vector<eng::Image*> dots;  // children of this object

  // Runs each frame and recolours the whole row, so no event from the carousel is needed. With 6
  // dots and index 2 the third turns gold; an index outside the row leaves them all dim.
  void Update() override {
    if (!strip) return;
    const int selected = strip->SelectedIndex();
    for (int i = 0; i < static_cast<int>(dots.size()); ++i) dots[i]->color = i == selected ? kGold : kDotOff;
  }
};

// The arenas on a strip that snaps to one card: a swipe brings the next city to the middle, a tap
// on a card plays it. Gives the strip and its cities, card by card.
Carousel* BuildCities(eng::Engine& e, eng::GameObject* panel, MenuManager& m, std::vector<City>& cities) {
  // The order here sets the order of the cards, the dots and the cities list.
  const Arena arenas[] = {
      {DELHI, "Delhi", Color::Hex(0xc8553d)},   {DUBAI, "Dubai", Color::Hex(0xd99a1e)},
      {LONDON, "London", Color::Hex(0x3b6fd8)}, {THAILAND, "Thailand", Color::Hex(0x2fb36d)},
      {SYDNEY, "Sydney", Color::Hex(0x1f9bb5)}, {NEWYORK, "New York", Color::Hex(0x8a4fd8)},
  };
  auto* strip = Ui(e, "cities", panel, {0.5f, 0}, {0, 500}, {1080, 800});
  auto* carousel = strip->AddComponent<Carousel>();
  carousel->Spacing = {40, 0};
  for (const Arena& a : arenas) {
    // Each card is made at the strip's centre, and nothing here spreads them out; the carousel
    // gets them through Elements along with its spacing. The city is copied into the callback
    // because the table is local.
    auto* b = Op(e, strip, "OnPlayGameClicked:" + std::to_string(a.city), {0.5f, 0.5f}, {0, 0}, {600, 760},
                 "", a.tint, [&m, city = a.city] { m.OnPlayGameClicked(city); });
    b->clickAfterDrag = false;  // the drag moved the strip
    auto* card = b->gameObject();
    card->GetComponent<eng::Image>()->cornerRadius = 48;
    Label(e, "cityName", card, {0.5f, 0}, {0, 60}, {560, 110}, a.name, 76, true, Color::White());
    auto* disc =
        Panel(e, "emblem", card, {0.5f, 0}, {0, 210}, {260, 260}, Color(1, 1, 1, 0.16f), 130)->gameObject();
    // The emblem, like the icon and stake chip below, lets presses through, so a tap on it still
    // reaches the card's button.
    disc->GetComponent<eng::Image>()->raycastTarget = false;
    auto* icon = Ui(e, "icon", disc, {0.5f, 0.5f}, {0, 0}, {170, 170})->AddComponent<eng::Image>();
    icon->sprite = CoinIcon();
    icon->raycastTarget = false;
    Label(e, "stakeCaption", card, {0.5f, 1}, {0, -150}, {560, 56}, "Entry", 40, false, Color(1, 1, 1, 0.8f));
    auto* chip =
        Panel(e, "stake", card, {0.5f, 1}, {0, -40}, {340, 100}, Color(0, 0, 0, 0.3f), 50)->gameObject();
    chip->GetComponent<eng::Image>()->raycastTarget = false;
    auto* coin = Ui(e, "coin", chip, {0, 0.5f}, {14, 0}, {72, 72})->AddComponent<eng::Image>();
    coin->sprite = CoinIcon();
    coin->raycastTarget = false;
    // The stake shown is worked out from the city by GetBetFromCity, so the card keeps no second
    // copy of the number.
    auto* stake = Label(e, "stakeText", chip, {0, 0.5f}, {100, 0}, {220, 80},
                        CompactCoins(static_cast<int>(GetBetFromCity(a.city))), 48, true, kGold);
    stake->alignment = eng::TextAlign::Left;
    // The card and its city are added in the same pass, which keeps carousel index and list index
    // equal. Skipping one of the two would make Quick Play start the wrong arena.
    carousel->Elements.push_back(card->GetComponent<eng::RectTransform>());
    cities.push_back(a.city);
  }
  const int count = static_cast<int>(carousel->Elements.size());
  // Each dot has a 44-wide cell, so six cards give a row of 264. The dots are 20 wide and start 2
  // into their cell, the last one at 222.
  auto* row = Ui(e, "cityDots", panel, {0.5f, 0}, {0, 1340}, {count * 44.f, 24});
  auto* dots = row->AddComponent<StripDots>();
  dots->strip.reset(carousel);
  for (int i = 0; i < count; ++i) {
    auto* dot =
        Panel(e, "cityDot:" + std::to_string(i), row, {0, 0.5f}, {i * 44.f + 2, 0}, {20, 20}, kDotOff, 10);
    dot->raycastTarget = false;
    dots->dots.push_back(dot);
  }
  return carousel;
}

// The stake chips: a highlight for the chosen one, nothing more.
void BuildStakeChips(eng::Engine& e, eng::GameObject* panel, MenuManager& m) {
  auto* row = Ui(e, "stakeRow", panel, {0.5f, 0}, {0, 1440}, {1000, 140});
  // These four arrays are read with one index: entry i gives the manager's slot, the highlight's
  // name, the button's operation name and the method it calls. A new stake needs an entry in each,
  // in kStakeNames and in the loop's count.
  eng::GameObject** highlights[] = {&m.bet250Selected, &m.bet500Selected, &m.bet1000Selected,
                                    &m.bet2500Selected};
  const char* fields[] = {"bet250Selected", "bet500Selected", "bet1000Selected", "bet2500Selected"};
  const char* ops[] = {"bet250Coins", "bet500Coins", "bet1000Coins", "bet1500Coins"};
  void (MenuManager::*calls[])() = {&MenuManager::bet250Coins, &MenuManager::bet500Coins,
                                    &MenuManager::bet1000Coins, &MenuManager::bet1500Coins};
  for (int i = 0; i < 4; ++i) {
    // Chips are 235 wide and 255 apart, so they start at 0, 255, 510 and 765, and the last ends at
    // 1000, the row's width.
    auto* b = Op(e, row, ops[i], {0, 0.5f}, {i * 255.f, 0}, {235, 130}, "", kCard,
                 [&m, call = calls[i]] { (m.*call)(); });
    // The highlight is a full gold panel, not an outline. The face, made after it and 16 smaller
    // each way, covers its middle and leaves an 8-unit gold border.
    auto* ring = Panel(e, fields[i], b->gameObject(), {0.5f, 0.5f}, {0, 0}, {235, 130}, kGold, 40);
    ring->raycastTarget = false;
    Field(ring->gameObject(), fields[i]);
    // No chip starts out chosen. While the ring is off, the button and the face have the same
    // colour, so no border shows.
    ring->gameObject()->SetActive(false);
    *highlights[i] = ring->gameObject();
    auto* face = Panel(e, "face", b->gameObject(), {0.5f, 0.5f}, {0, 0}, {219, 114}, kCard, 34);
    face->raycastTarget = false;
    Label(e, "amount", face->gameObject(), {0.5f, 0.5f}, {0, 0}, {200, 100}, kStakeNames[i], 44, true, kGold);
  }
}

}  // namespace

void BuildMultiplayerScreen(eng::Engine& e, eng::GameObject* screens, MenuManager& m) {
  auto* panel = Field(Ui(e, "betPanel", screens, {0.5f, 0}, {0, 0}, {1080, 1920}), "betPanel");
  panel->GetComponent<eng::RectTransform>()->Stretch();
  OpenTween(panel);
  m.betPanel = panel;

  Op(e, panel, "GoBackToMenu", {0, 0}, {40, 300}, {200, 120}, "Back", kQuiet, [&m] { m.GoBackToMenu(); });
  m.screenTitle =
      Label(e, "screenTitle", panel, {0.5f, 0}, {0, 300}, {600, 120}, "MULTIPLAYER", 72, true, kGold);
  Field(m.screenTitle->gameObject(), "screenTitle");
  Label(e, "pickCity", panel, {0.5f, 0}, {0, 420}, {1000, 60}, "Pick an arena: the winner takes both stakes",
        36, false, Color(1, 1, 1, 0.75f));
  // BuildCities must fill this before the Quick Play callback below copies it; a copy taken
  // earlier would be empty.
  std::vector<City> cities;
  eng::Ref<Carousel> strip(BuildCities(e, panel, m, cities));
  BuildStakeChips(e, panel, m);

  // Plays the arena on the card in the middle, the one whose entry the player sees, with the
  // same balance test as a tap on the card.
  auto* play = Op(
      e, panel, "playButton", {0.5f, 1}, {0, -140}, {600, 140}, "Quick Play", kAccent, [&m, strip, cities] {
        // The carousel is looked up at the time of the click. If it is gone, index 0 is used,
        // which is Delhi, and an index outside the list also gives Delhi. Index 2, for example,
        // plays London.
        const int shown = strip ? strip->SelectedIndex() : 0;
        m.OnPlayGameClicked(shown >= 0 && shown < static_cast<int>(cities.size()) ? cities[shown] : DELHI);
      });
  m.playButton = Field(play->gameObject(), "playButton");

  // Room shortcuts of the random-match screen stay hidden; the private-match panel has its own.
  m.joinPanel = Field(Ui(e, "joinPanel", panel, {0.5f, 1}, {0, -420}, {800, 120}), "joinPanel");
  m.joinPanel->SetActive(false);
  m.createRoomButton = Field(Op(e, panel, "createRoomButton", {0.5f, 1}, {0, -420}, {600, 130}, "Create Room",
                                kQuiet, [&m] { m.OnCreateRoomClicked(); })
                                 ->gameObject(),
                             "createRoomButton");
  m.createRoomButton->SetActive(false);

  // The player-count picker, for rooms of more than two; shown only when the scene asks for it.
  auto* pick =
      Field(Panel(e, "dropDown", panel, {1, 0}, {-40, 300}, {300, 120}, kCard, 40)->gameObject(), "dropDown");
  auto* caption = Label(e, "caption", pick, {0.5f, 0.5f}, {0, 0}, {280, 100}, "", 40, true);
  // The dropdown shares its object with the panel, so hiding dropDown's object hides the whole
  // picker. Its caption starts empty, and no options are added here.
  m.dropDown = pick->AddComponent<eng::Dropdown>();
  m.dropDown->captionText.reset(caption);
  m.dropDown->onValueChanged.AddListener([&m](int index) { m.OnPlayerSelected(index); });
  pick->SetActive(false);
  // Hidden last, once the children are built; showing the screen again is left to whoever holds
  // betPanel.
  panel->SetActive(false);
}

}  // namespace kel
