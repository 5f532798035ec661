// The real terminal under Xvfb against the sandbox and its simulated CTP
// broker, started as the README starts it, driven with clicks (xdotool): on
// the trade-escrow page, the window maximized, a local "ctp" investor's start
// launches ctp-varnel beside the terminal and the row shows running; a
// remote investor's ticket buys and the sandbox's account holds the
// position; on the live page F5 starts the live strategy bound to the local
// investor, and a buy-open from its order panel goes through the gateway to
// the broker and shows filled in today's orders; the local row's stop ends
// the gateway.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "escrow_test_support.h"
#include "pages/escrow/account_snapshot.h"
#include "program_test_support.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "sandbox/ctp/service/ctp_front_service.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "sandbox/services/trading_center/order_channel_service.h"
#include "simctp/wire_frames.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The running ctp-varnel processes started for `investor_id`, found as the
// launcher finds them.
std::vector<pid_t> GatewayProcesses(int investor_id) {
  const quorvel::launcher::LocalGatewayLauncher finder({}, nullptr);
  return finder.FindGatewayProcesses("ctp-varnel", investor_id);
}

// Red text (the running colour) in a rectangle of the screen.
size_t RedPixels(const std::string& display, const WindowRect& at, int left, int top, int right, int bottom) {
  const WindowCapture shot = CaptureMainWindow(display, left - at.x, top - at.y, right - at.x, bottom - at.y);
  size_t red = 0;
  for (unsigned long pixel : shot.pixels) {
    const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r > 170 && g < 130 && b < 130) ++red;
  }
  return red;
}

// With QUORVEL_TEST_SHOTS set, the screen's picture of the window as a PPM file there.
void Shot(const std::string& display, const std::string& window, const std::string& name) {
  const char* folder = std::getenv("QUORVEL_TEST_SHOTS");
  if (folder == nullptr) return;
  const WindowRect at = WindowGeometry(window, display);
  const WindowCapture shot = CaptureMainWindow(display, -at.x, -at.y, 1920 - at.x, 1080 - at.y);
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  for (unsigned long pixel : shot.pixels) {
    out.put(static_cast<char>((pixel >> 16) & 0xFF));
    out.put(static_cast<char>((pixel >> 8) & 0xFF));
    out.put(static_cast<char>(pixel & 0xFF));
  }
}

// A live strategy of `contract` that does nothing, trading through `investor_id`.
sandbox::StrategyRecord CreateLiveStrategy(sandbox::SandboxState& state, int user_id, int investor_id,
                                           const std::string& contract) {
  sandbox::StrategyRecord strategy;
  strategy.user_id = user_id;
  strategy.run_type = 3;
  strategy.name = "本地网关实盘";
  strategy.freq_type = "1m";
  strategy.init_cash = 1000000;
  strategy.investor_id = investor_id;
  strategy.python_code = "def on_init(context):\n    pass\n";
  strategy = state.CreateStrategy(strategy);
  state.OpenRecords(strategy, {contract});
  return strategy;
}

// The sandbox on a loopback address of its own with the usual ports, its
// simulated CTP broker among them, at `clock`: a morning its futures market
// trades (out of hours the broker's prices stand still and no limit is reached).
struct CtpWorld {
  std::unique_ptr<sandbox::Sandbox> world;
  sandbox::LiveServices live;
  sandbox::CtpFrontService* front = nullptr;
  std::string host;
  CtpWorld(const std::string& source_dir, zov::IClock* clock) {
    for (int attempt = 0; attempt < 3 && !world; ++attempt) {
      host = FindFreeLoopbackAddress();
      if (host.empty()) return;
      sandbox::SandboxOptions options;
      options.host = host;
      options.data_dir = source_dir + "/sandbox/data";
      options.demo_accounts = false;
      options.clock = clock;
      world = std::make_unique<sandbox::Sandbox>(options);
      live = sandbox::AddLiveServices(*world);
      front = sandbox::AddCtpFront(*world, live);
      if (!world->Start().ok()) world.reset();
    }
  }
};

// White text in a rectangle of the screen.
size_t BrightPixels(const std::string& display, const WindowRect& at, int left, int top, int right,
                    int bottom) {
  const WindowCapture shot = CaptureMainWindow(display, left - at.x, top - at.y, right - at.x, bottom - at.y);
  size_t bright = 0;
  for (unsigned long pixel : shot.pixels) {
    if (((pixel >> 16) & 0xFF) > 150 && ((pixel >> 8) & 0xFF) > 150 && (pixel & 0xFF) > 150) ++bright;
  }
  return bright;
}

// Whether the simulated front has received a request of this kind.
bool FrontReceived(sandbox::CtpFrontService& front, quorvel::simctp_wire::Msg msg) {
  for (const auto& request : front.front().Received()) {
    if (request.msg == msg) return true;
  }
  return false;
}

// The strategy's orders in the sandbox, one line each, for a failure's message.
std::string OrdersText(sandbox::SandboxState& state, int32_t strategy_id) {
  std::string orders;
  for (const auto& order : state.Records(strategy_id).orders) {
    orders += order.symbol() + " " + order.order_type() + " " + std::to_string(order.price()) + " status " +
              std::to_string(order.status()) + " " + order.status_msg() + "\n";
  }
  return orders;
}

// The maximized terminal on the 1920x1080 screen, driven by clicks and read by its pixels.
struct EscrowScreen {
  TempHome& home;
  std::string d;  // the display
  std::string window;
  WindowRect at;

  std::string Log() const { return home.ReadLog("quorvel.log"); }
  std::string LogTail() const {
    const std::string text = Log();
    return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
  }
  // The page below the title bar has painted what was asked of it.
  bool Settled() const { return !WaitForStillPixels(d, 0, 40, 1920, 1040).pixels.empty(); }
  void Click(int x, int y) const {
    Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // A click, and its repaint once done (a click that paints nothing waits its limit).
  void ClickPainted(int x, int y, std::chrono::milliseconds limit) const {
    const WindowCapture before = CaptureMainWindow(d, 0, 40, 1920, 1040);
    Click(x, y);
    WaitForRepaint(d, 0, 40, 1920, 1040, before, 0, limit);
  }
  void Press(int x, int y) const {
    Xdo({"mousemove", "--sync", std::to_string(x + 6), std::to_string(y + 4), "sleep", "0.2"});
    ClickPainted(x, y, 3s);
  }
  // Presses (x, y) until done(), pressing again for `wait` after the first
  // press; each try waits as long for done() or one more refusal, as counted
  // by refusals(), and for the page to settle after a refusal.
  template <typename Done, typename Refusals>
  void PressUntil(int x, int y, Done done, Refusals refusals, std::chrono::seconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int attempt = 0; attempt < 20 && !done() && std::chrono::steady_clock::now() < deadline; ++attempt) {
      const size_t refused = refusals();
      Press(x, y);
      WaitUntil([&] { return done() || refusals() > refused; }, wait);
      if (!done()) Settled();
    }
  }
  bool RunningShown() const { return RedPixels(d, at, 995, 363, 1065, 385) > 20; }
  // Today's orders' first row under the list's header (left of the column's
  // scroll bar), `rows_down` rows lower, shows text.
  bool OrderShown(int rows_down = 0) const {
    return BrightPixels(d, at, kFirstOrderRow[0], kFirstOrderRow[1] + 30 * rows_down, kFirstOrderRow[2],
                        kFirstOrderRow[3] + 30 * rows_down) > 40;
  }
  void Shot(const std::string& name) const { quorvel::app::testing::Shot(d, window, name); }

  // Where things are: the rows' status cells and start/stop buttons, a cell
  // of each row, the ticket's edits and buy button, and two order filters.
  static constexpr int kRowY[] = {374, 404};
  // The live page's trade panel: lists, then the ticket, then the report.
  static constexpr int kFirstOrderRow[] = {425, 668, 850, 692};
  static constexpr int kFilterPending[] = {610, 623};
  static constexpr int kFilterFilled[] = {658, 623};
  static constexpr int kOppositePrice[] = {963, 591};
  static constexpr int kMarketPrice[] = {1050, 591};
  // The buy button, and where it sits once a market price shows its row of levels.
  static constexpr int kBuyOpen[] = {990, 622};
  static constexpr int kBuyOpenAtMarket[] = {990, 650};
};

// The local investor's start launches its gateway, which logs in to the
// broker (settlement confirmed) and to the order channel; the row runs.
void StartLocalGateway(const EscrowScreen& screen, sandbox::CtpFrontService& front,
                       sandbox::LiveServices& live, int investor_id) {
  screen.Click(1130, EscrowScreen::kRowY[0]);
  ASSERT_TRUE(WaitUntil([&] { return GatewayProcesses(investor_id).size() == 1; }, 10s)) << screen.Log();
  EXPECT_TRUE(WaitUntil(
      [&] { return FrontReceived(front, quorvel::simctp_wire::Msg::kReqSettlementInfoConfirm); }, 30s));
  EXPECT_TRUE(WaitUntil([&] { return live.order_channel->LoggedInCount() > 0; }, 30s));
  // The gateway's window came up over the terminal; the user brings the terminal back.
  Xdo({"windowraise", screen.window});
  EXPECT_TRUE(WaitUntil([&] { return screen.RunningShown(); }, 10s));
  screen.Shot("02-running");
}

// The remote investor's ticket: a buy of 200 shares at 10.00 fills in its account.
void BuyOnRemoteTicket(const EscrowScreen& screen, sandbox::SandboxState& state, const std::string& account) {
  screen.ClickPainted(850, EscrowScreen::kRowY[1], 5s);
  screen.Click(1391, 167);
  Xdo({"key", "ctrl+a", "type", "600000"});
  screen.Click(1431, 198);
  Xdo({"key", "ctrl+a", "type", "10.00"});
  screen.Click(1431, 228);
  Xdo({"key", "ctrl+a", "type", "200"});
  screen.Shot("03-ticket");
  screen.Click(1345, 342);
  std::optional<pages::AccountSnapshot> snapshot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto json = state.AccountSnapshot(account);
        if (!json) return false;
        auto parsed = pages::ParseAccountSnapshot(*json);
        if (parsed.ok() && !parsed->positions.empty()) snapshot = *parsed;
        return snapshot.has_value();
      },
      10s))
      << screen.Log();
  if (snapshot) {
    EXPECT_EQ(snapshot->positions[0].symbol, "sh600000");
    EXPECT_EQ(snapshot->positions[0].volume, 200);
    ASSERT_TRUE(snapshot->funds.has_value());  // the panel shows the account's funds
    EXPECT_LT(snapshot->funds->available, snapshot->funds->init_balance - 2000);
  }
  EXPECT_TRUE(screen.Settled()) << "the page kept changing";
  screen.Shot("04-bought");
}

// The order panel sits whole under the charts. The user picks the
// strategy's contract in the pool, chooses the opposite price and buys to open:
// the order goes through the local gateway to the broker and fills, and
// today's orders show it filled, under "已成交" and not under "未成交".
void LimitBuyOnLivePage(const EscrowScreen& screen, sandbox::SandboxState& state,
                        sandbox::CtpFrontService& front, int32_t strategy_id) {
  screen.Press(500, 88);  // the first click after the key reaches no control
  screen.Press(150, 662);
  EXPECT_TRUE(screen.Settled()) << "the page kept changing";
  screen.Press(EscrowScreen::kOppositePrice[0], EscrowScreen::kOppositePrice[1]);
  screen.Shot("06-ticket");
  EXPECT_FALSE(screen.OrderShown());
  // Until the contract's first quote reaches the terminal, the ticket answers
  // "无法获取行情价格，请稍后重试。" and places nothing; the user tries again.
  auto no_quote_toasts = [&] {
    const std::string text = screen.Log();
    size_t n = 0;
    for (size_t at = text.find("无法获取行情价格"); at != std::string::npos;
         at = text.find("无法获取行情价格", at + 1)) {
      ++n;
    }
    return n;
  };
  auto any_order = [&] { return !state.Records(strategy_id).orders.empty(); };
  screen.PressUntil(EscrowScreen::kBuyOpen[0], EscrowScreen::kBuyOpen[1], any_order, no_quote_toasts, 10s);
  EXPECT_TRUE(any_order()) << screen.LogTail();
  auto filled = [&] {
    for (const auto& order : state.Records(strategy_id).orders) {
      if (order.status() == 3 && order.trade_volume() == order.volume()) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(filled, 20s)) << OrdersText(state, strategy_id) << screen.LogTail();
  EXPECT_TRUE(FrontReceived(front, quorvel::simctp_wire::Msg::kReqOrderInsert));
  EXPECT_TRUE(WaitUntil([&] { return screen.OrderShown(); }, 5s));
  screen.Shot("07-filled");
  screen.Press(EscrowScreen::kFilterPending[0], EscrowScreen::kFilterPending[1]);
  EXPECT_TRUE(WaitUntil([&] { return !screen.OrderShown(); }, 3s));
  screen.Press(EscrowScreen::kFilterFilled[0], EscrowScreen::kFilterFilled[1]);
  EXPECT_TRUE(WaitUntil([&] { return screen.OrderShown(); }, 3s));
  screen.Shot("08-filter");
}

// Now that the gateway quotes the contract, a market buy-open (its row of
// levels shown, the buttons one row lower) fills as well and adds a row.
void MarketBuyOnLivePage(const EscrowScreen& screen, sandbox::SandboxState& state, int32_t strategy_id) {
  screen.Press(EscrowScreen::kMarketPrice[0], EscrowScreen::kMarketPrice[1]);
  auto market_orders = [&](int status) {
    size_t n = 0;
    for (const auto& order : state.Records(strategy_id).orders) {
      if (order.status() == status && order.order_type() == "MKT") ++n;
    }
    return n;
  };
  // The gateway prices a market order from the quote it holds and refuses it
  // ("错误价格") until the quote it asked for after the first fill arrives,
  // which under load can take a while: press again after such a refusal.
  screen.PressUntil(
      EscrowScreen::kBuyOpenAtMarket[0], EscrowScreen::kBuyOpenAtMarket[1],
      [&] { return market_orders(3) > 0; }, [&] { return market_orders(6); }, 20s);
  EXPECT_EQ(market_orders(3), 1u) << OrdersText(state, strategy_id) << screen.LogTail();
  EXPECT_TRUE(WaitUntil([&] { return screen.OrderShown(1); }, 5s));
  screen.Shot("08b-market");
}

TEST(EscrowProgram, ALocalCtpInvestorRunsItsGatewayFromTheEscrowPage) {
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  const char* source_dir = std::getenv("QUORVEL_SOURCE_DIR");
  if (binary_dir == nullptr || source_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start("1920x1080x24")) GTEST_SKIP() << "Xvfb is not available";

  zov::ShiftedClock morning(LastWeekdayMorningMs());
  CtpWorld ctp(source_dir, &morning);
  auto& [world, live, front, host] = ctp;
  ASSERT_TRUE(world) << "the sandbox did not start";
  const int user_id = world->state().FindUserByLogin("13800138000")->user_id;

  const auto [local, remote] = quorvel::integration::AddCtpEscrowInvestors(world->state(), user_id);
  live.board->SetPrice("sh600000", 10.00);
  // A live strategy of a futures contract, trading through the local investor.
  ASSERT_FALSE(world->demo().main_instruments.empty());
  const std::string contract = world->demo().main_instruments.front();
  const sandbox::StrategyRecord strategy =
      CreateLiveStrategy(world->state(), user_id, local.investor_id, contract);

  // The terminal with ctp-varnel beside it, as the build lays them out; the
  // gateway settings point the CTP front at this sandbox.
  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-escrow"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  const fs::path bin = fs::path(binary_dir) / "bin";
  fs::copy_file(bin / "ctp-varnel", fs::path(home.app_dir) / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", fs::path(home.app_dir) / "ctp-varnel.deploy.yml");
  fs::copy_file(bin / "libthosttraderapi_se.so", fs::path(home.app_dir) / "libthosttraderapi_se.so");
  home.WriteLogin("13800138000", "quorvel123", true, host);
  home.WriteSettings({{7, "6", "top_menu"},
                      {6, "4", "run_type"},
                      {13, std::to_string(strategy.strategy_id), "livetrading_strategy_id"}});
  std::ofstream(home.home + "/.config/quorvel/gateways.yml")
      << "ctp_front_9999: tcp://" << host << ":30001\n";

  auto process = home.Spawn("quorvel", xvfb.display());
  ASSERT_TRUE(process.ok()) << process.message();
  auto log = [&] { return home.ReadLog("quorvel.log"); };
  ASSERT_TRUE(WaitUntil([&] { return Contains(log(), "主窗口已显示"); }, 40s)) << log();
  const std::string d = xvfb.display();
  const std::string window = MaximizeProgramWindow("quorvel", d, 1920);
  ASSERT_FALSE(window.empty()) << "the window was not maximized";
  const EscrowScreen screen{home, d, window, WindowGeometry(window, d)};
  ASSERT_TRUE(screen.Settled()) << "the page kept changing";
  screen.Shot("01-shown");
  EXPECT_FALSE(screen.RunningShown());

  ASSERT_NO_FATAL_FAILURE(StartLocalGateway(screen, *front, live, local.investor_id));
  ASSERT_NO_FATAL_FAILURE(BuyOnRemoteTicket(screen, world->state(), remote.trade_account));

  // On the live page, F5 starts the live strategy bound to the local investor.
  screen.ClickPainted(327, 57, 10s);
  ASSERT_TRUE(PressKeyInWindow(window, d, "F5")) << "the window did not take the focus";
  EXPECT_TRUE(WaitUntil(
      [&] { return world->strategy_center().router().Received("StartupStrategy").size() == 1; }, 10s));
  screen.Shot("05-live");
  LimitBuyOnLivePage(screen, world->state(), *front, strategy.strategy_id);
  MarketBuyOnLivePage(screen, world->state(), strategy.strategy_id);
  screen.ClickPainted(422, 57, 10s);

  // Back on the local row, its stop ends the gateway.
  screen.ClickPainted(850, EscrowScreen::kRowY[0], 5s);
  screen.Click(1130, EscrowScreen::kRowY[0]);
  EXPECT_TRUE(WaitUntil([&] { return GatewayProcesses(local.investor_id).empty(); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return !screen.RunningShown(); }, 5s));
  screen.Shot("09-stopped");

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  for (pid_t pid : GatewayProcesses(local.investor_id)) ::kill(pid, SIGKILL);
  world->Stop();
}
}  // namespace
}  // namespace quorvel::app::testing
