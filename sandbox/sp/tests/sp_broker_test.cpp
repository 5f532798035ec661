// The simulated SP broker through its exports alone: it refuses orders beyond
// the buying power, and with a state folder its books outlive the process
// that placed the orders (a killed gateway finds them at its next login).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sp_sim_controls.h"
#include "spapi/sp_api.h"
#include "zov/testing/temp_dir.h"

namespace {

struct Seen {
  std::mutex mu;
  std::vector<SPApiOrder> reports;
  std::vector<SPApiTrade> trades;
  std::vector<int32_t> failures;  // error codes
  bool account_login = false;
};
Seen* g_seen = nullptr;

void OnReport(int32_t, SPApiOrder* order) {
  std::lock_guard lock(g_seen->mu);
  g_seen->reports.push_back(*order);
}
void OnTrade(int32_t, SPApiTrade* trade) {
  std::lock_guard lock(g_seen->mu);
  g_seen->trades.push_back(*trade);
}
void OnFailed(char, SPApiOrder*, int32_t code, char*) {
  std::lock_guard lock(g_seen->mu);
  g_seen->failures.push_back(code);
}
void OnAccountLogin(char*, int32_t, char*) {
  std::lock_guard lock(g_seen->mu);
  g_seen->account_login = true;
}

void Copy(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// One loaded copy of the library, logged in as "SIMUSER" on account "SPDEMO01".
class Broker {
 public:
  explicit Broker(Seen& seen) {
    g_seen = &seen;
    const std::string path = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin/libspapidllm64.so";
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Broker() {
    if (handle_) ::dlclose(handle_);
  }
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }
  bool LogIn() {
    if (!handle_) return false;
    Get<SPAPI_RegisterOrderReport_t>("SPAPI_RegisterOrderReport")(OnReport);
    Get<SPAPI_RegisterTradeReport_t>("SPAPI_RegisterTradeReport")(OnTrade);
    Get<SPAPI_RegisterOrderRequestFailed_t>("SPAPI_RegisterOrderRequestFailed")(OnFailed);
    Get<SPAPI_RegisterAccountLoginReply_t>("SPAPI_RegisterAccountLoginReply")(OnAccountLogin);
    if (Get<SPAPI_Initialize_t>("SPAPI_Initialize")() != 0) return false;
    char host[] = "127.0.0.1", license[] = "x", app[] = "app", user[] = "SIMUSER", password[] = "pw";
    Get<SPAPI_SetLoginInfo_t>("SPAPI_SetLoginInfo")(host, 8080, license, app, user, password);
    if (Get<SPAPI_Login_t>("SPAPI_Login")() != 0) return false;
    Idle();
    char account[] = "SPDEMO01";
    if (Get<SPAPI_AccountLogin_t>("SPAPI_AccountLogin")(user, account) != 0) return false;
    Idle();
    return true;
  }
  int Add(int ref2, const std::string& prod, int qty, double price) {
    SPApiOrder order{};
    Copy(order.ProdCode, sizeof order.ProdCode, prod);
    Copy(order.Initiator, sizeof order.Initiator, "SIMUSER");
    Copy(order.AccNo, sizeof order.AccNo, "SPDEMO01");
    Copy(order.Ref, sizeof order.Ref, "12");
    Copy(order.Ref2, sizeof order.Ref2, std::to_string(ref2));
    order.BuySell = 'B';
    order.Qty = qty;
    order.Price = price;
    const int code = Get<SPAPI_AddOrder_t>("SPAPI_AddOrder")(&order);
    Idle();
    return code;
  }
  int Delete(int32_t int_order_no) {
    char user[] = "SIMUSER", account[] = "SPDEMO01", prod[] = "HSIH5", cl[] = "";
    const int code = Get<SPAPI_DeleteOrderBy_t>("SPAPI_DeleteOrderBy")(user, account, int_order_no, prod, cl);
    Idle();
    return code;
  }
  void Idle() const { Get<SPSIM_WaitIdle_t>("SPSIM_WaitIdle")(5000); }

 private:
  void* handle_ = nullptr;
};

class SpBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SPSIM_STATE_DIR", dir_.path().c_str(), 1);
    ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
  }
  void TearDown() override { ::unsetenv("SPSIM_STATE_DIR"); }

  zov::testing::TempDir dir_{"sp-broker"};
};

TEST_F(SpBrokerTest, AnOrderBeyondTheBuyingPowerIsRefused) {
  // Probed in a child: the library's books are process-wide.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("SPSIM_STATE_DIR");
    Seen seen;
    Broker broker(seen);
    if (!broker.LogIn()) ::_exit(10);
    // Cash 1,000,000 less the configured positions' margin (HSI 1 x 100,000, MHI 2 x 20,000):
    // 8 more HSI contracts (100,000 each) fit, 9 do not.
    if (broker.Add(1, "HSIH5", 9, 19000) != 0) ::_exit(11);
    if (seen.failures != std::vector<int32_t>{4005}) ::_exit(12);
    if (broker.Add(2, "HSIH5", 8, 19000) != 0 || seen.failures.size() != 1) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 login, 11 add, 12 no refusal 4005, 13 the fitting order refused";
}

TEST_F(SpBrokerTest, ALaterProcessFindsTheBooksOfAKilledOne) {
  // The first process places a resting order and a filled one, then dies without logging out.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Seen seen;
    Broker broker(seen);
    if (!broker.LogIn()) ::_exit(10);
    if (broker.Add(1, "HSIH5", 1, 19000) != 0) ::_exit(11);  // rests below the market
    if (broker.Add(2, "HSIH5", 2, 21000) != 0) ::_exit(12);  // marketable: fills
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

  const pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    Seen seen;
    Broker broker(seen);
    if (!broker.LogIn()) ::_exit(10);
    int32_t resting = 0;
    bool traded = false;
    {
      std::lock_guard lock(seen.mu);
      for (const auto& report : seen.reports) {
        if (std::string(report.Ref2) == "1" && report.Status == 1) resting = report.IntOrderNo;
      }
      for (const auto& trade : seen.trades) {
        if (std::string(trade.Ref2) == "2" && trade.TradedQty == 2 && trade.Status == 9) traded = true;
      }
    }
    if (resting == 0) ::_exit(20);
    if (!traded) ::_exit(21);
    // Asked, the books name both orders of the day and the fill.
    char user[] = "SIMUSER", account[] = "SPDEMO01";
    if (broker.Get<SPAPI_GetOrderCount_t>("SPAPI_GetOrderCount")(user, account) != 2) ::_exit(24);
    SPApiOrder orders[2] = {};
    if (broker.Get<SPAPI_GetOrdersByArray_t>("SPAPI_GetOrdersByArray")(user, account, orders) != 2 ||
        orders[0].IntOrderNo != resting || orders[1].TradedQty != 2)
      ::_exit(25);
    SPApiTrade trade{};
    if (broker.Get<SPAPI_GetTradeCount_t>("SPAPI_GetTradeCount")(user, account) != 1 ||
        broker.Get<SPAPI_GetAllTradesByArray_t>("SPAPI_GetAllTradesByArray")(user, account, &trade) != 1 ||
        std::string(trade.Ref2) != "2" || trade.TradedQty != 2)
      ::_exit(26);
    if (broker.Delete(resting) != 0) ::_exit(22);
    std::lock_guard lock(seen.mu);
    if (seen.reports.back().IntOrderNo != resting || seen.reports.back().Status != 10) ::_exit(23);
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "20 resting order not reported, 21 fill not reported, 22 cancel refused, 23 no deleted report, "
         "24 order count, 25 orders asked, 26 trades asked";
}

}  // namespace
