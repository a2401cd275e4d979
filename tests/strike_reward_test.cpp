// The strike challenge's payout on a balance near the top of the range.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "modes/MasterStrikeManager.h"
#include "platform/engine/Engine.h"
#include "platform/store/Prefs.h"
#include "profile/StoredKeys.h"

namespace kel {
namespace {

// The challenge's controller alone, its reward shown and waiting for the collect button.
class StrikeReward : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Prefs::Install(std::make_unique<eng::MemoryPrefsStore>());
    engine_.MakeCurrent();
    manager_ = engine_.CreateObject("MasterStrikeManager")->AddComponent<MasterStrikeManager>();
  }
  void TearDown() override { eng::Prefs::Install(nullptr); }

  eng::Engine engine_;
  MasterStrikeManager* manager_ = nullptr;
};

// The coins and gems go on with the clamped addition every payout uses: a plain int sum wrapped a
// balance of 2,147,483,600 round to a negative one.
TEST_F(StrikeReward, StopsAtTheTopOfTheBalance) {
  struct Case {
    const char* what;
    MasterStrikeManager::RewardType type;
    const char* key;
    int balance, amount, paid;
  };
  const Case cases[] = {
      {"coins past the top", MasterStrikeManager::COINS, keys::COINS, 2147483600, 7500, INT_MAX},
      {"gems past the top", MasterStrikeManager::GEMS, keys::GEMS, INT_MAX - 3, 25, INT_MAX},
      {"coins to the top exactly", MasterStrikeManager::COINS, keys::COINS, INT_MAX - 500, 500, INT_MAX},
      {"coins well below it", MasterStrikeManager::COINS, keys::COINS, 100, 500, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Prefs::SetInt(c.key, c.balance);
    manager_->reward = {c.type, c.amount};
    manager_->isShownRewarded = true;
    manager_->isRewardCollected = false;
    manager_->CollectReward();
    EXPECT_EQ(eng::Prefs::GetInt(c.key, -1), c.paid);
  }
}

}  // namespace
}  // namespace kel
