// What the services keep in their state folder: a state opened again on the
// same file (a services process killed and started again) serves the same
// accounts, strategies, investors and records; a frame cut by the kill is
// dropped, a damaged file is refused with the reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sandbox/core/sandbox_state.h"

namespace sandbox {
namespace {

namespace fs = std::filesystem;

// Writes account, strategy, investor and order records through one SandboxState, lets it go out of
// scope, and opens the same file with another to see what comes back. FillLife makes the standard
// contents and returns the surviving strategy's id, which the tests then look up in the second
// state. Read and Write handle the file as raw bytes, so a test can search it, cut it short or
// damage it between two lives. KeepRecordsIn has to run on a state before the changes that are to
// be kept, and its result tells whether an existing file was accepted.
class StateRecordsTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so test processes running side by side
  // do not share a file. The removal clears what an earlier run with the same process id may have
  // left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvel-state-records-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "records"; }

  // A life that makes an account, two strategies (one deleted), an investor and a day of orders.
  int FillLife(SandboxState& state) {
    std::string error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void and
    // this one returns an id.
    EXPECT_TRUE(state.KeepRecordsIn(file(), &error)) << error;
    state.RegisterUser("13700137000", "kept", "digest");
    InvestorRecord investor;
    investor.user_id = 1001;
    investor.trade_account = "880099";
    investor.gateway = "ctp";
    investor.auth_code = "key";
    const int investor_id = state.CreateInvestor(investor).investor_id;
    state.UpdateInvestor(investor_id, [](InvestorRecord& i) { i.status = 1; });
    StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "留存";
    strategy.run_type = 3;
    strategy.init_cash = 1e6;
    strategy.investor_id = investor_id;
    const StrategyRecord made = state.CreateStrategy(strategy);
    state.OpenRecords(made, {"sh600000"});
    // Each order goes in by its own UpdateRecords call, so the kept records must add up over
    // several changes.
    for (int id = 1; id <= 3; ++id) {
      state.UpdateRecords(made.strategy_id, [&](StrategyRecords& r) {
        datacenter::StrategyOrder order;
        order.set_strategy_id(made.strategy_id);
        order.set_order_id(id);
        order.set_symbol("sh600000");
        order.set_volume(100);
        order.set_status(1);
        r.orders.push_back(order);
      });
    }
    // The first fills, the second is cancelled: changes in place.
    state.UpdateRecords(made.strategy_id, [](StrategyRecords& r) {
      r.orders[0].set_status(3);
      r.orders[0].set_trade_volume(100);
      r.orders[0].set_trade_price(10.5);
      r.orders[1].set_status(5);
      // The capital less the first order's fill: 1,000,000 - 100 * 10.5 = 998,950. The balance is
      // dereferenced unchecked, so the records must hold one by now.
      r.balance->set_balance(998950);
    });
    // Made straight after the kept strategy, so its id is expected to be the kept id plus one; the
    // restart test looks for it there.
    const int gone = state.CreateStrategy(strategy).strategy_id;
    state.DeleteStrategy(gone);
    return made.strategy_id;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // caller opens a state on it.
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  fs::path dir_;
};

// Searches the raw bytes for each secret, then reads the investor's two back through a new state:
// they must be stored in a recoverable form, not simply left out.
TEST_F(StateRecordsTest, TheFileHoldsNoPasswordAuthCodeOrApiKeyInClear) {
  std::string apikey;
  int investor_id = 0;
  {
    SandboxState life;
    std::string error;
    ASSERT_TRUE(life.KeepRecordsIn(file(), &error)) << error;
    InvestorRecord investor;
    investor.user_id = 1001;
    investor.trade_password = "pass-in-clear-9913";
    investor.auth_code = "auth-in-clear-7741";
    investor_id = life.CreateInvestor(investor).investor_id;
    StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.investor_id = investor_id;
    apikey = life.CreateStrategy(strategy).apikey;
  }
  const std::string bytes = Read(file());
  for (const std::string& secret :
       {std::string("pass-in-clear-9913"), std::string("auth-in-clear-7741"), apikey})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  SandboxState next;
  std::string error;
  ASSERT_TRUE(next.KeepRecordsIn(file(), &error)) << error;
  ASSERT_TRUE(next.FindInvestor(investor_id));
  EXPECT_EQ(next.FindInvestor(investor_id)->trade_password, "pass-in-clear-9913");
  EXPECT_EQ(next.FindInvestor(investor_id)->auth_code, "auth-in-clear-7741");
}

TEST_F(StateRecordsTest, ANewStateOnTheSameFileServesWhatTheLastOneKept) {
  int strategy_id = 0;
  std::string apikey;
  {
    SandboxState life;
    strategy_id = FillLife(life);
    apikey = life.FindStrategy(strategy_id)->apikey;
  }  // no orderly close: the file is all the next life has
  SandboxState next;
  std::string error;
  ASSERT_TRUE(next.KeepRecordsIn(file(), &error)) << error;
  const auto strategy = next.FindStrategy(strategy_id);
  ASSERT_TRUE(strategy);
  EXPECT_EQ(strategy->name, "留存");
  EXPECT_EQ(strategy->apikey, apikey);
  EXPECT_FALSE(next.FindStrategy(strategy_id + 1)) << "a deleted strategy came back";
  ASSERT_TRUE(next.FindInvestor(strategy->investor_id));
  EXPECT_EQ(next.FindInvestor(strategy->investor_id)->status, 1);
  EXPECT_EQ(next.FindInvestor(strategy->investor_id)->auth_code, "key");
  EXPECT_TRUE(next.FindUserByLogin("13700137000"));
  const auto records = next.Records(strategy_id);
  // Three orders, not five: the fill and the cancellation must come back as changes to orders 1
  // and 2, not as further entries.
  ASSERT_EQ(records.orders.size(), 3u);
  EXPECT_EQ(records.orders[0].status(), 3);
  EXPECT_EQ(records.orders[0].trade_volume(), 100);
  EXPECT_DOUBLE_EQ(records.orders[0].trade_price(), 10.5);
  EXPECT_EQ(records.orders[1].status(), 5);
  EXPECT_EQ(records.orders[2].status(), 1);
  ASSERT_TRUE(records.balance);
  EXPECT_DOUBLE_EQ(records.balance->balance(), 998950);
  EXPECT_EQ(records.universe, std::vector<std::string>{"sh600000"});
  // New ids continue above the kept ones.
  StrategyRecord more;
  more.user_id = 1001;
  // With the kept id n and the deleted one n + 1, the new id must be at least n + 2, so a deleted
  // strategy's id is not handed out again.
  EXPECT_GT(next.CreateStrategy(more).strategy_id, strategy_id + 1);
}

// A kill mid-write cuts the last frame anywhere: every earlier frame stays, the cut one goes.
TEST_F(StateRecordsTest, AFrameCutByAKillIsDroppedAndTheRestServed) {
  int strategy_id = 0;
  size_t before_last = 0;
  {
    SandboxState life;
    strategy_id = FillLife(life);
    // Taken while the state is still open, so the bytes added after this point belong to the one
    // update below.
    before_last = fs::file_size(file());
    life.UpdateRecords(strategy_id, [](StrategyRecords& r) { r.orders[2].set_status(5); });
  }
  const std::string whole = Read(file());
  ASSERT_GT(whole.size(), before_last);
  // The first cut removes the last change whole, the later ones leave part of it, seven bytes more
  // each time. The full length is excluded, so at least one byte is missing in each round. Every
  // round starts from the saved copy, whatever the previous opening did to the file.
  for (size_t cut = before_last; cut < whole.size(); cut += 7) {
    Write(file(), whole.substr(0, cut));
    SandboxState next;
    std::string error;
    ASSERT_TRUE(next.KeepRecordsIn(file(), &error)) << "cut at " << cut << ": " << error;
    const auto records = next.Records(strategy_id);
    ASSERT_EQ(records.orders.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(records.orders[2].status(), 1) << "cut at " << cut;
  }
}

TEST_F(StateRecordsTest, ADamagedFileIsRefusedWithItsReason) {
  {
    SandboxState life;
    FillLife(life);
  }
  const std::string whole = Read(file());
  struct Case {
    const char* name;
    std::string text;
  };
  std::string flipped = whole;
  // XOR with a nonzero value changes the byte whatever it was. It sits in the middle because
  // damage there must be refused, unlike a short tail.
  flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x5a);
  // The last case replaces bytes 40 to 139 and keeps the length, so the size alone cannot reveal
  // it. It needs a file of at least 140 bytes, as substr throws beyond the end.
  const Case cases[] = {
      {"not a records file", "garbage\n" + whole},
      {"a byte changed inside", flipped},
      {"pages overwritten", whole.substr(0, 40) + std::string(100, 'X') + whole.substr(140)},
  };
  for (const auto& c : cases) {
    Write(file(), c.text);
    SandboxState next;
    std::string error;
    EXPECT_FALSE(next.KeepRecordsIn(file(), &error)) << c.name;
    // The message must carry both the reason and the path, so that whoever reads it knows which
    // file to look at.
    EXPECT_NE(error.find("is damaged"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(file().string()), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace sandbox
