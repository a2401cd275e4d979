/*
 * Builds the striker store with its two dialogs and hands the parts to a StoreManager created
 * along with them. The manager gets the button faces first, because the cards take their starting
 * face from it. Each card is paired with an entry in the manager's striker list, and its button
 * passes that entry's index to BoughtStriker. Prices, balances and messages are left as empty
 * labels here, and the panel and dialogs start inactive.
 */
#include "scenes/menu/StorePanel.h"

#include "platform/engine/Engine.h"
#include "platform/render/TextRaster.h"
#include "platform/render/TexturePainter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "profile/StoreManager.h"
#include "scenes/board/StrikerDesigns.h"
#include "scenes/menu/LoginPanels.h"

namespace kel {

using eng::Color;
using eng::Vec2;
using namespace panel_ui;

namespace {

// What one striker costs; its position in kOffers is the index of the striker's design.
struct Offer {
  int price;
  StrikerBuyMode mode;
};

// Striker 0 is everyone's from the start; the rest cost coins or gems.
const Offer kOffers[] = {{0, COIN}, {1500, COIN}, {10, GEM}, {2000, COIN},
                         {20, GEM}, {5000, COIN}, {35, GEM}, {12000, COIN}};

// A button face with its word painted in, since the price label is empty once a striker is owned.
eng::TextureRef Face(const char* name, const char* word, Color top, Color bottom) {
  // The size matches the 300 by 96 image the face is shown on, so the painted corners and word are
  // not stretched.
  auto tex = std::make_shared<eng::Texture>(name, 300, 96);
  eng::TexturePainter p(*tex);
  p.FillRoundedRect({0, 0, 300, 96}, 40, eng::Paint::Linear({0, 0}, top, {0, 96}, bottom));
  // An empty word gives a bare face, as for buying, where the coin icon and price label lie on
  // top.
  if (*word) {
    eng::TextStyle style;
    style.pixelSize = 40;
    style.bold = true;
    auto text = eng::RasterizeText({{word, Color::White()}}, style);
    // Centres the word: a text 120 wide and 40 high goes to x = 90, y = 28.
    p.Composite(*text, (300 - text->width) / 2, (96 - text->height) / 2);
  }
  return tex;
}

// Painted on the first call and then shared by the cards. A radius of 63 around the centre of a
// 128 pixel square leaves one pixel of margin for the edge.
eng::TextureRef SelectorRing() {
  static eng::TextureRef t = [] {
    auto tex = std::make_shared<eng::Texture>("store_selector", 128, 128);
    eng::TexturePainter(*tex).Ring({64, 64}, 63, 8, Color::Hex(0xf5c542));
    return tex;
  }();
  return t;
}

// Returns the card for adding buttons, while the modal around it is what has to be shown and
// hidden; callers reach that through the card's parent(). The message label takes its name from
// the dialog's: "noCoinsPanel" gets "coinsMessage", other names get "buyMessage".
eng::GameObject* Dialog(eng::Engine& e, const std::string& name, eng::GameObject* parent,
                        eng::Text** message) {
  auto* modal = Modal(e, name, parent);
  Alias(modal, "StoreManager", name);
  auto* card = Panel(e, "card", modal, {0.5f, 0.5f}, {0, 0}, {860, 600}, kPanel)->gameObject();
  *message = Label(e, name == "noCoinsPanel" ? "coinsMessage" : "buyMessage", card, {0.5f, 0}, {0, 80},
                   {780, 240}, "", 48, true, kInk);
  Alias((*message)->gameObject(), "StoreManager", (*message)->gameObject()->name);
  modal->SetActive(false);
  return card;
}

}  // namespace

void BuildStorePanel(eng::Engine& e, eng::GameObject* canvas) {
  // Made before the rest because the callbacks below capture this pointer.
  auto* sm = e.CreateObject("StoreManager", canvas)->AddComponent<StoreManager>();
  sm->buySprite = Face("store_buy", "", Color::Hex(0x3fcf83), Color::Hex(0x23945a));
  sm->useSprite = Face("store_use", "USE", Color::Hex(0x4f86e0), Color::Hex(0x2c58a8));
  sm->inUseSprite = Face("store_in_use", "IN USE", Color::Hex(0xf5c542), Color::Hex(0xc9901c));

  auto* panel = e.CreateObject("storePanel", canvas);
  panel->AddComponent<eng::RectTransform>()->Stretch();
  panel->AddComponent<eng::Image>()->color = Color::Hex(0x141d2e);
  OpenTween(panel);
  Alias(panel, "StoreManager", "storePanel");
  sm->storePanel = panel;
  Label(e, "title", panel, {0.5f, 0}, {0, 70}, {900, 110}, "Strikers", 76, true, kGold);
  auto* close = MakeButton(e, "CloseStore", panel, {1, 0}, {-40, 60}, {130, 130}, "X", Color::Hex(0x8a3b32),
                           [sm] { sm->CloseStore(); });
  Alias(close->gameObject(), "StoreManager", "CloseStore");

  auto* balances = Panel(e, "balances", panel, {0.5f, 0}, {0, 200}, {900, 110}, kPanel, 55)->gameObject();
  Ui(e, "coinIcon", balances, {0, 0.5f}, {60, 0}, {70, 70})->AddComponent<eng::Image>()->sprite = CoinIcon();
  sm->coinsText = Label(e, "coinsText", balances, {0, 0.5f}, {150, 0}, {280, 90}, "", 46, true, kGold);
  sm->coinsText->alignment = eng::TextAlign::Left;
  Alias(sm->coinsText->gameObject(), "StoreManager", "coinsText");
  Ui(e, "gemIcon", balances, {0, 0.5f}, {500, 0}, {70, 70})->AddComponent<eng::Image>()->sprite = GemIcon();
  sm->gemText = Label(e, "gemText", balances, {0, 0.5f}, {590, 0}, {260, 90}, "", 46, true, kViolet);
  sm->gemText->alignment = eng::TextAlign::Left;
  Alias(sm->gemText->gameObject(), "StoreManager", "gemText");

  const auto& designs = StrikerDesigns();
  // A card needs both a design and an offer, so the shorter list decides; extra entries in the
  // other get no card.
  const size_t count = std::min(designs.size(), std::size(kOffers));
  for (size_t i = 0; i < count; ++i) {
    // Two columns filled row by row: striker 5 has col 1 and row 2, so its card sits at x = 60 +
    // 500 = 560, y = 350 + 740 = 1090.
    const int col = static_cast<int>(i % 2), row = static_cast<int>(i / 2);
    auto* card = Panel(e, "striker:" + std::to_string(i), panel, {0, 0},
                       {60.f + col * 500, 350.f + row * 370}, {460, 340}, kPanel)
                     ->gameObject();
    StoreManager::Striker s;
    s.price = kOffers[i].price;
    s.buyMode = kOffers[i].mode;
    s.selector = Ui(e, "selector", card, {0.5f, 0}, {0, 14}, {200, 200})->AddComponent<eng::Image>();
    s.selector->sprite = SelectorRing();
    // No striker is marked as chosen while building; the manager holds the ring through the entry.
    s.selector->gameObject()->SetActive(false);
    auto* design = Ui(e, "design", card, {0.5f, 0}, {0, 30}, {168, 168})->AddComponent<eng::Image>();
    design->sprite = designs[i];
    design->raycastTarget = false;

    const std::string op = "BoughtStriker:" + std::to_string(i);
    auto* face = Ui(e, op, card, {0.5f, 1}, {0, -20}, {300, 96})->AddComponent<eng::Image>();
    // Cards start with the buy face, even striker 0 with its price of 0.
    face->sprite = sm->buySprite;
    auto* button = face->gameObject()->AddComponent<eng::Button>();
    const int index = static_cast<int>(i);
    // The index is captured by value, since the loop variable is gone when the press comes.
    button->onClick.AddListener([sm, index] { sm->BoughtStriker(index); });
    Alias(face->gameObject(), "StoreManager", op);
    s.buttonImage = face;
    s.coinImage =
        Ui(e, "coinImage", face->gameObject(), {0, 0.5f}, {36, 0}, {54, 54})->AddComponent<eng::Image>();
    s.coinImage->sprite = s.buyMode == GEM ? GemIcon() : CoinIcon();
    // The icon covers part of the button and must not catch its presses.
    s.coinImage->raycastTarget = false;
    s.text =
        Label(e, "price", face->gameObject(), {0, 0.5f}, {100, 0}, {180, 80}, "", 40, true, Color::White());
    s.text->alignment = eng::TextAlign::Left;
    // Entries are added in loop order, which keeps the index sent by each button equal to the
    // entry's position, given a list that starts empty.
    sm->strikers.push_back(s);
  }

  // Both Dialog calls write to this one variable, so its value must be stored in the manager
  // before the second call replaces it.
  eng::Text* msg = nullptr;
  auto* noCoins = Dialog(e, "noCoinsPanel", canvas, &msg);
  // Dialog returned the card; its parent is the modal with the backdrop.
  sm->noCoinsPanel = noCoins->parent();
  sm->coinsMessage = msg;
  auto* ok = MakeButton(e, "CloseBuyCoins", noCoins, {0.5f, 1}, {0, -70}, {460, 140}, "OK", kAccent,
                        [sm] { sm->CloseBuyCoins(); });
  Alias(ok->gameObject(), "StoreManager", "CloseBuyCoins");

  auto* confirm = Dialog(e, "buyConfirmDialog", canvas, &msg);
  sm->buyConfirmDialog = confirm->parent();
  sm->buyMessage = msg;
  auto* buy = MakeButton(e, "BuyStriker", confirm, {0.5f, 1}, {-200, -70}, {360, 140}, "Buy", kAccent,
                         [sm] { sm->BuyStriker(); });
  Alias(buy->gameObject(), "StoreManager", "BuyStriker");
  auto* cancel = MakeButton(e, "CanceBuyStriker", confirm, {0.5f, 1}, {200, -70}, {360, 140}, "Cancel",
                            Color::Hex(0x5b6b7d), [sm] { sm->CanceBuyStriker(); });
  Alias(cancel->gameObject(), "StoreManager", "CanceBuyStriker");

  // Hidden once complete, to be opened through the manager, which holds the panel.
  panel->SetActive(false);
}

}  // namespace kel
