/*
 * Drives the striker shop through its real panel: each test stores a profile, opens the panel,
 * presses buttons by name and then checks both what is shown and what is stored. The fixture swaps
 * in an in-memory settings store before building the panel, so tests start from known values.
 * Given writes a profile and Open makes the panel derive its states from it, so Open has to follow
 * Given. A purchase takes two presses, one to choose a striker and one to confirm. Expected
 * balances rest on a fresh profile showing 5000 coins and 15 gems.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "profile/StoreManager.h"
#include "profile/StoredKeys.h"
#include "scenes/menu/StorePanel.h"

using namespace kel;

namespace {

constexpr float kFrame = 1.f / 60.f;

// The store panel as the menu builds it, over an in-memory store set up per case. Its strikers:
// 0 free, 1 1500 coins, 2 10 gems, 3 2000 coins, 4 20 gems, 5 5000 coins, 6 35 gems, 7 12000 coins.
class StoreTest : public ::testing::Test {
 protected:
  // The order matters: the settings store is in place before the panel is built, and a frame runs
  // before StoreManager::instance is read. The count is asserted because the tests index strikers
  // 0 to 7 directly.
  void SetUp() override {
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    engine_.MakeCurrent();
    auto* canvas = engine_.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    engine_.BeginBuild();
    BuildStorePanel(engine_, canvas);
    engine_.EndBuild();
    engine_.Frame(kFrame);
    sm_ = StoreManager::instance;
    ASSERT_NE(sm_, nullptr);
    ASSERT_GE(sm_->strikers.size(), 8u);
  }
  void TearDown() override { eng::Prefs::Install(nullptr); }

  // Stored settings of a case, on a store whose frames are all off as the panel is built; absent
  // values stay missing.
  void Given(std::optional<std::string> owned, std::optional<int> equipped, std::optional<int> coins = {},
             std::optional<int> gems = {}) {
    // Drawing never takes the frame off a striker that is not in use, so a frame left by the
    // previous row of a table would still be on in the next one.
    for (StoreManager::Striker& s : sm_->strikers) s.selector->gameObject()->SetActive(false);
    eng::Prefs::DeleteAll();
    if (owned) eng::Prefs::SetString(keys::STRIKERS, *owned);
    if (equipped) eng::Prefs::SetInt(keys::STRIKER, *equipped);
    if (coins) eng::Prefs::SetInt(keys::COINS, *coins);
    if (gems) eng::Prefs::SetInt(keys::GEMS, *gems);
  }
  // Finds a button by its object name, which is the handler's name plus, where it takes one, the
  // index after a colon. A failed assertion here leaves only this helper, and the test goes on.
  void Tap(const std::string& name) {
    eng::GameObject* o = engine_.FindNamed(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->GetComponent<eng::Button>()->Press()) << name;
  }
  void Open() {
    sm_->ShowStrore();
    engine_.Frame(kFrame);
  }
  void Buy(int index) {
    Tap("StoreManager.BoughtStriker:" + std::to_string(index));
    Tap("StoreManager.BuyStriker");
  }
  std::vector<StrikerState> States() const {
    std::vector<StrikerState> out;
    for (size_t i = 0; i < 8; ++i) out.push_back(sm_->strikers[i].state);
    return out;
  }
  // An object that cannot be found counts as not active. Parents are taken into account, so
  // something inside a closed panel is not active either.
  bool Active(const char* name) const {
    auto* o = engine_.FindNamed(name, true);
    return o && o->activeInHierarchy();
  }

  eng::Engine engine_;
  StoreManager* sm_ = nullptr;
};

TEST_F(StoreTest, StatesDerivedFromTheStoredList) {
  struct Case {
    const char* what;
    std::optional<std::string> owned;
    std::optional<int> equipped;
    std::vector<StrikerState> states;
  };
  // Pieces are split at colons. In "2:x:5" the x is skipped, 2 and 5 are owned, and 5 is in use
  // because it is the stored choice. A choice outside the list, 99 or -1, falls back to striker 0.
  // Lists such as "3" that leave 0 out still show it as EQIP, even with 0 as the stored choice.
  const Case cases[] = {
      {"fresh profile", std::nullopt, std::nullopt, {EQIPPED, BUY, BUY, BUY, BUY, BUY, BUY, BUY}},
      {"empty list", "", 2, {BUY, BUY, EQIPPED, BUY, BUY, BUY, BUY, BUY}},
      {"bought 3", "0:3", 3, {EQIP, BUY, BUY, EQIPPED, BUY, BUY, BUY, BUY}},
      {"duplicates", "0:2:2", 0, {EQIPPED, BUY, EQIP, BUY, BUY, BUY, BUY, BUY}},
      {"list without 0", "3", 0, {EQIP, BUY, BUY, EQIP, BUY, BUY, BUY, BUY}},
      {"not a list", "abc", std::nullopt, {EQIP, BUY, BUY, BUY, BUY, BUY, BUY, BUY}},
      {"bad piece skipped", "2:x:5", 5, {EQIP, BUY, EQIP, BUY, BUY, EQIPPED, BUY, BUY}},
      {"indices past the list", "0:99:-3", 99, {EQIPPED, BUY, BUY, BUY, BUY, BUY, BUY, BUY}},
      {"equipped below 0", "0:4", -1, {EQIPPED, BUY, BUY, BUY, EQIP, BUY, BUY, BUY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Given(c.owned, c.equipped);
    Open();
    EXPECT_EQ(States(), c.states);
    for (size_t i = 0; i < 8; ++i) {
      const StoreManager::Striker& s = sm_->strikers[i];
      // A striker for sale shows its price and the currency picture. An owned one shows neither,
      // and only its button picture tells in use from ready to equip.
      if (s.state == BUY) {
        EXPECT_EQ(s.text->text, std::to_string(s.price));
        EXPECT_TRUE(s.coinImage->gameObject()->activeSelf());
        EXPECT_EQ(s.buttonImage->sprite, sm_->buySprite);
      } else {
        EXPECT_EQ(s.text->text, "");
        EXPECT_FALSE(s.coinImage->gameObject()->activeSelf());
        EXPECT_EQ(s.buttonImage->sprite, s.state == EQIPPED ? sm_->inUseSprite : sm_->useSprite);
      }
    }
  }
}

TEST_F(StoreTest, PurchasesTable) {
  struct Case {
    const char* what;
    std::optional<std::string> owned;
    std::optional<int> equipped, coins, gems;
    int index;
    int coinsAfter, gemsAfter;
    std::string ownedAfter;
  };
  // Worked example: striker 4 costs 20 gems, so 30 gems become 10, the 100 coins stay, and "0:2:2"
  // is saved as "0:2:4". Saving drops duplicates and unreadable pieces but keeps the unknown index
  // 9. For a fresh profile the price comes off the starting balance: 5000 - 2000 = 3000 coins, or
  // 15 - 10 = 5 gems.
  const Case cases[] = {
      {"coins from a fresh profile", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3, 3000, 15,
       "0:3"},
      {"gems from a fresh profile", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2, 5000, 5,
       "0:2"},
      {"duplicates dropped", "0:2:2", 2, 100, 30, 4, 100, 10, "0:2:4"},
      {"empty list", "", 2, 2000, 0, 3, 0, 0, "3"},
      {"unknown indices kept", "0:9", 0, 2500, 0, 3, 500, 0, "0:9:3"},
      {"bad pieces dropped", "0:zz", 0, 1500, 0, 1, 0, 0, "0:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Given(c.owned, c.equipped, c.coins, c.gems);
    Open();
    Tap("StoreManager.BoughtStriker:" + std::to_string(c.index));
    ASSERT_TRUE(Active("buyConfirmDialog"));
    const StoreManager::Striker& s = sm_->strikers[c.index];
    EXPECT_EQ(sm_->buyMessage->text,
              "Buy this striker for " + std::to_string(s.price) + (s.buyMode == GEM ? " gems?" : " coins?"));
    Tap("StoreManager.BuyStriker");
    EXPECT_FALSE(Active("buyConfirmDialog"));
    // Only the currency that was paid is compared with its "after" column. The other must be
    // exactly as the case stored it, and -1 on both sides means its key is still missing: a
    // purchase must not write a balance it did not touch.
    EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), s.buyMode == COIN ? c.coinsAfter : c.coins.value_or(-1));
    EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), s.buyMode == GEM ? c.gemsAfter : c.gems.value_or(-1));
    EXPECT_EQ(s.buyMode == GEM ? sm_->gemText->text : sm_->coinsText->text,
              std::to_string(s.buyMode == GEM ? c.gemsAfter : c.coinsAfter));
    EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, "?"), c.ownedAfter);
    EXPECT_EQ(eng::Prefs::GetInt(keys::STRIKER, -1), c.index);
    for (size_t i = 0; i < 8; ++i) {
      const StoreManager::Striker& e = sm_->strikers[i];
      // Buying also equips: the new striker, and no other, is in use and has the frame.
      EXPECT_EQ(e.state == EQIPPED, static_cast<int>(i) == c.index) << i;
      EXPECT_EQ(e.selector->gameObject()->activeSelf(), static_cast<int>(i) == c.index) << i;
    }
  }
}

TEST_F(StoreTest, BuyingStriker3TurnsStriker0ToEquip) {
  Open();
  Buy(3);
  EXPECT_EQ(sm_->strikers[0].state, EQIP);
  EXPECT_EQ(sm_->strikers[0].buttonImage->sprite, sm_->useSprite);
  // A second confirmation without a new press pays nothing more.
  sm_->BuyStriker();
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 3000);
  // Reopening derives the same states from what was stored.
  Open();
  EXPECT_EQ(States(), (std::vector<StrikerState>{EQIP, BUY, BUY, EQIPPED, BUY, BUY, BUY, BUY}));
}

TEST_F(StoreTest, TooLittleShowsWhatIsMissingAndChangesNothing) {
  struct Case {
    int index;
    std::optional<int> coins, gems;
    const char* message;
  };
  // The message gives the gap between price and balance: 20 - 15 = 5 gems, 12000 - 5000 = 7000
  // coins, 2000 - 1999 = 1 coin. The wording stays plural even for 1.
  const Case cases[] = {
      {4, std::nullopt, std::nullopt, "You need 5 more gems"},
      {7, std::nullopt, std::nullopt, "You need 7000 more coins"},
      {3, 1999, std::nullopt, "You need 1 more coins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Given(std::nullopt, std::nullopt, c.coins, c.gems);
    Open();
    Tap("StoreManager.BoughtStriker:" + std::to_string(c.index));
    EXPECT_TRUE(Active("noCoinsPanel"));
    EXPECT_FALSE(Active("buyConfirmDialog"));
    EXPECT_EQ(sm_->coinsMessage->text, c.message);
    Tap("StoreManager.CloseBuyCoins");
    EXPECT_FALSE(Active("noCoinsPanel"));
    sm_->BuyStriker();  // nothing is waiting for confirmation
    // The refusal must write nothing, not even defaults: missing keys stay missing, which the -1
    // comparisons check for both balances.
    EXPECT_FALSE(eng::Prefs::HasKey(keys::STRIKERS));
    EXPECT_FALSE(eng::Prefs::HasKey(keys::STRIKER));
    EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), c.coins.value_or(-1));
    EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), c.gems.value_or(-1));
  }
}

TEST_F(StoreTest, EquippingAnOwnedStrikerCostsNothing) {
  Given("0:3:5", 3, 800, 2);
  Open();
  // For an owned striker the first press is enough: it is equipped at once, with no confirmation,
  // and the frame leaves striker 3.
  Tap("StoreManager.BoughtStriker:5");
  EXPECT_EQ(eng::Prefs::GetInt(keys::STRIKER, -1), 5);
  EXPECT_EQ(States(), (std::vector<StrikerState>{EQIP, BUY, BUY, EQIP, BUY, EQIPPED, BUY, BUY}));
  EXPECT_FALSE(sm_->strikers[3].selector->gameObject()->activeSelf());
  EXPECT_FALSE(Active("buyConfirmDialog"));
  Tap("StoreManager.BoughtStriker:5");  // already in use: nothing happens
  Tap("StoreManager.BoughtStriker:0");
  EXPECT_EQ(eng::Prefs::GetInt(keys::STRIKER, -1), 0);
  EXPECT_EQ(eng::Prefs::GetInt(keys::COINS, -1), 800);
  EXPECT_EQ(eng::Prefs::GetInt(keys::GEMS, -1), 2);
  EXPECT_EQ(eng::Prefs::GetStringOr(keys::STRIKERS, "?"), "0:3:5");
}

// Drawing turns the frame on for the striker in use and leaves every other entry's as it was:
// only equipping another striker takes the frame off the one that was in use.
TEST_F(StoreTest, TheFrameIsLeftAsItWasForStrikersNotInUse) {
  Given("0:3:5", 5);
  auto frame = [&](int i) { return sm_->strikers[i].selector->gameObject(); };
  // Set after Given, which turns all frames off, and before Open, which must leave these two on.
  // The expected list is therefore 1 and 3 from here, plus 5 from drawing.
  frame(1)->SetActive(true);  // to buy
  frame(3)->SetActive(true);  // owned
  Open();
  ASSERT_EQ(States(), (std::vector<StrikerState>{EQIP, BUY, BUY, EQIP, BUY, EQIPPED, BUY, BUY}));
  const std::vector<bool> shown = {false, true, false, true, false, true, false, false};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frame(i)->activeSelf(), shown[i]) << i;

  Tap("StoreManager.BoughtStriker:0");
  EXPECT_TRUE(frame(0)->activeSelf());
  EXPECT_FALSE(frame(5)->activeSelf());  // no longer in use
  EXPECT_TRUE(frame(1)->activeSelf());
  EXPECT_TRUE(frame(3)->activeSelf());
}

TEST_F(StoreTest, CancelAndCloseLeaveTheStoreAsItWas) {
  Open();
  EXPECT_TRUE(Active("storePanel"));
  EXPECT_EQ(sm_->coinsText->text, "5000");
  EXPECT_EQ(sm_->gemText->text, "15");
  Tap("StoreManager.BoughtStriker:1");
  Tap("StoreManager.CanceBuyStriker");
  EXPECT_FALSE(Active("buyConfirmDialog"));
  // Called directly because no button exists for these indices. Both must be ignored without
  // reading outside the striker list.
  sm_->BoughtStriker(99);  // no such striker
  sm_->BoughtStriker(-1);
  Tap("StoreManager.CloseStore");
  EXPECT_FALSE(Active("storePanel"));
  // The 5000 and 15 shown above are defaults used for display. Opening, cancelling and closing
  // must not write them to the store.
  EXPECT_FALSE(eng::Prefs::HasKey(keys::COINS));
  EXPECT_FALSE(eng::Prefs::HasKey(keys::STRIKERS));
}

}  // namespace
