// The strategy centre through real gRPC channels: digest logins, one user's
// strategies closed to another, verification codes that never leave by reply.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "message_push.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/sandbox.h"
#include "sandbox/testing/session_channel.h"
#include "strategy_center.grpc.pb.h"
#include "test_support.h"

namespace sandbox {
namespace {

namespace sc = ::strategy_center;
using testing::OwnChannel;

// Runs a whole Sandbox in each fixture test and calls its strategy centre over gRPC, then compares
// the replies with the sandbox's own state, message bus and log. Connect gives a client its own
// channel and token holder, and Login fills that holder, so calls made after it on the same stub
// act as that user. Two clients in one test can therefore be two users, or one user and a caller
// without a login. Many refusals arrive as a nonzero reply code on a call whose gRPC status is OK,
// so tests check both. Time for code expiry comes from a clock the tests advance.
constexpr const char* kDemoLogin = "13800138000";
constexpr const char* kDemoPassword = "quorvel123";
constexpr const char* kOtherLogin = "13900139000";
constexpr const char* kOtherPassword = "sandbox456";

class StrategyCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SandboxOptions options = SandboxOptions::ForTests();
    // The sandbox gets the address of the fixture's clock, so a test can pass minutes of sandbox
    // time without waiting. Call deadlines still run on the system clock.
    options.clock = &clock_;
    world_ = std::make_unique<Sandbox>(options);
    ASSERT_TRUE(world_->Start().ok());
  }

  // A client of its own; after a login on it, its calls carry that login's token.
  std::unique_ptr<sc::StrategyCenterService::Stub> Connect() {
    // The holder starts empty and is shared by the channel and the fixture: Login writes the token
    // into it later, and the channel picks it up without being rebuilt.
    auto holder = std::make_shared<testing::SessionTokenHolder>();
    grpc::ChannelArguments args;
    // Without a local pool, gRPC may let channels with the same target and arguments share one
    // connection; here each client keeps its own.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    auto stub = sc::StrategyCenterService::NewStub(
        testing::SessionChannel(world_->Address("strategy_center"),
                                std::shared_ptr<const testing::SessionTokenHolder>(holder), args));
    // Keyed by the stub's address. An entry outlives its stub, but if a later stub lands on the
    // same address, this assignment replaces the old holder with the new one.
    tokens_[stub.get()] = holder;
    return stub;
  }

  // Hashes the password together with the login before sending, then returns the reply as it came.
  // Only an OK call with reply code 0 stores a token, so a refused login leaves an earlier one in
  // place. Pass status_out where the gRPC status matters, since a failed call otherwise shows only
  // as a default reply, whose code is 0.
  sc::UserLoginRsp Login(sc::StrategyCenterService::Stub& stub, const std::string& login,
                         const std::string& password, grpc::Status* status_out = nullptr) {
    grpc::ClientContext context;
    // A service that hangs ends the call after three seconds of real time instead of blocking the
    // whole test run.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(3));
    sc::UserLoginReq request;
    request.set_login_id(login);
    request.set_password(PasswordDigest(login, password));
    sc::UserLoginRsp reply;
    grpc::Status status = stub.UserLogin(&context, request, &reply);
    if (status_out != nullptr) *status_out = status;
    if (auto it = tokens_.find(&stub); it != tokens_.end() && status.ok() && reply.code() == 0)
      it->second->Set(reply.session_token());
    return reply;
  }

  // Creates a strategy as the logged-in user of `stub` and returns its id.
  int CreateStrategy(sc::StrategyCenterService::Stub& stub, int user_id, const std::string& name) {
    // The id is found by listing the user's strategies and matching the name, so a name should be
    // used once per user within a test. 0 means that no such strategy was listed, which callers
    // check for.
    grpc::ClientContext context;
    sc::CreateStrategyReq request;
    request.set_user_id(user_id);
    request.set_run_type(sc::PAPER_TRADING);
    request.set_name(name);
    request.set_init_cash(1'000'000);
    request.set_freq_type("1m");
    sc::CreateStrategyRsp reply;
    EXPECT_TRUE(stub.CreateStrategy(&context, request, &reply).ok());
    EXPECT_EQ(reply.code(), 0) << reply.message();
    // A ClientContext serves a single call, so the second request needs a new one.
    grpc::ClientContext list_context;
    sc::QueryStrategyListReq list_request;
    list_request.set_user_id(user_id);
    sc::QueryStrategyListRsp list;
    EXPECT_TRUE(stub.QueryStrategyList(&list_context, list_request, &list).ok());
    for (const auto& info : list.strategy_info()) {
      if (info.name() == name) return info.strategy_id();
    }
    return 0;
  }

  // Declared before world_ because members are destroyed in reverse order: the sandbox holds a
  // pointer to this clock and must go first.
  zov::ManualClock clock_{1'734'400'000'000};
  // Creates a strategy of the demo user and starts it; its id.
  int CreateAndStart(sc::StrategyCenterService::Stub& stub, const sc::CreateStrategyReq& create) {
    grpc::ClientContext context;
    sc::CreateStrategyRsp created;
    EXPECT_TRUE(stub.CreateStrategy(&context, create, &created).ok());
    // Read from the sandbox's state as the last strategy of user 1001. The stub must be logged in
    // as that user, and the creation must have succeeded, since back() needs a list that is not
    // empty.
    const int id = world_->state().StrategiesOf(1001).back().strategy_id;
    grpc::ClientContext start_context;
    sc::StartupStrategyReq start;
    start.set_strategy_id(id);
    sc::StartupStrategyRsp started;
    EXPECT_TRUE(stub.StartupStrategy(&start_context, start, &started).ok());
    // A failure here is recorded but does not stop the caller, which is why the tests using this
    // helper assert HasFailure() is false straight after it.
    EXPECT_EQ(started.code(), 0) << started.message();
    return id;
  }

  std::unique_ptr<Sandbox> world_;
  std::map<const sc::StrategyCenterService::Stub*, std::shared_ptr<testing::SessionTokenHolder>> tokens_;
};

// Ids kept in the state folder: a sandbox started again (the demo accounts made alike in
// every life) hands out no strategy, investor or order id its last life gave.
TEST(SandboxIds, ALifeAfterARestartNeverRepeatsAnId) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quorvel-sandbox-ids-" + std::to_string(::getpid()));
  // The folder is removed and not made again, so KeepIdsIn has to succeed with a path whose parent
  // does not exist yet.
  fs::remove_all(dir);
  const fs::path file = dir / "ids";
  int demo_strategy = 0;
  int last_strategy = 0;
  int last_investor = 0;
  {
    SandboxState state;
    demo_strategy = state.CreateStrategy({}).strategy_id;  // made before the file is named
    // Stands in for the demo investor: like the demo strategy, it is made before the ids file is
    // named and so takes its number from a fresh counter.
    state.CreateInvestor({});
    std::string error;
    ASSERT_TRUE(state.KeepIdsIn(file, true, &error)) << error;
    last_strategy = state.CreateStrategy({}).strategy_id;
    last_investor = state.CreateInvestor({}).investor_id;
    // Order ids are noted per strategy. The two different values, 12 and 3, would show a mix-up
    // between the strategies after the restart.
    state.NoteOrderId(demo_strategy, 12);
    state.NoteOrderId(last_strategy, 3);
    EXPECT_GT(last_strategy, demo_strategy);
  }
  // Owner read and write and nothing else, that is mode 0600. The mask drops the set-id and sticky
  // bits from the comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  SandboxState again;
  EXPECT_EQ(again.CreateStrategy({}).strategy_id, demo_strategy);  // the demo's, as in every life
  again.CreateInvestor({});
  std::string error;
  // The order matters: the demo entries come first and repeat their old ids, then naming the file
  // lifts the counters above what the last life gave out.
  ASSERT_TRUE(again.KeepIdsIn(file, true, &error)) << error;
  EXPECT_EQ(again.LastOrderId(demo_strategy), 12);
  EXPECT_EQ(again.LastOrderId(last_strategy), 3);
  // One above the last life's highest id, though this state has itself made only the demo strategy
  // so far.
  EXPECT_EQ(again.CreateStrategy({}).strategy_id, last_strategy + 1);
  EXPECT_EQ(again.CreateInvestor({}).investor_id, last_investor + 1);

  // Without investors kept (the caller's own ids) the investor counter is the caller's.
  SandboxState caller;
  // With false as the second argument the file must not move the investor counter, so 700 stays.
  // The strategy counter is still shared: `again` took last_strategy + 1, so the next one here is
  // last_strategy + 2, which also shows that an id reaches the file while the state that gave it
  // is still alive.
  caller.SetNextInvestorId(700);
  ASSERT_TRUE(caller.KeepIdsIn(file, false, &error)) << error;
  EXPECT_EQ(caller.CreateInvestor({}).investor_id, 700);
  EXPECT_EQ(caller.CreateStrategy({}).strategy_id, last_strategy + 2);
  fs::remove_all(dir);
}

TEST_F(StrategyCenterTest, LoginChecksTheDigest) {
  struct Row {
    const char* name;
    std::string login;
    std::string password;
    bool accepted;
  };
  // The digest covers the login as typed, so "demo" and the mobile number give different digests
  // for the same password, and the account must accept both.
  const Row rows[] = {
      {"mobile and right password", kDemoLogin, kDemoPassword, true},
      {"login name and right password", "demo", kDemoPassword, true},
      {"wrong password", kDemoLogin, "quorvel124", false},
      {"unknown login", "13700000000", kDemoPassword, false},
      {"empty password", kDemoLogin, "", false},
  };
  // One client for all rows: the refusals come after accepted logins on the same stub, so an
  // earlier session must not help a wrong password through.
  auto stub = Connect();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    grpc::Status status;
    auto reply = Login(*stub, row.login, row.password, &status);
    // A refused login is still a completed call; the refusal is in the reply's code and message.
    ASSERT_TRUE(status.ok()) << status.error_message();
    if (row.accepted) {
      EXPECT_EQ(reply.code(), 0);
      EXPECT_EQ(reply.user_id(), 1001);
      EXPECT_EQ(reply.user_name(), "演示用户");
    } else {
      EXPECT_NE(reply.code(), 0);
      // The same text for a wrong password and an unknown login, so the reply does not tell which
      // accounts exist.
      EXPECT_EQ(reply.message(), "账号或密码错误");
      EXPECT_EQ(reply.user_id(), 0);
    }
  }
}

// A service stopped and started again on its port answers as before (the
// fault drill restarts services this way); twice, to pass the first start.
TEST_F(StrategyCenterTest, StopAndStartAgainOnThePortAnswers) {
  auto& service = world_->strategy_center();
  // Read before the first Stop, since each restart has to ask for this same port.
  const int port = service.Port();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    service.Stop();
    auto started = service.Start("127.0.0.1", port);
    ASSERT_TRUE(started.ok()) << started.message();
    EXPECT_EQ(*started, port);
    // A new client for each round, so the check does not depend on how an older channel recovers
    // from the lost connection.
    auto stub = Connect();
    EXPECT_EQ(Login(*stub, kDemoLogin, kDemoPassword).code(), 0);
  }
}

// Fills the request by hand because Login would hash the password. It is the right password for
// the account, so the refusal can only be about its form.
TEST_F(StrategyCenterTest, PlainPasswordInsteadOfDigestIsRefused) {
  auto stub = Connect();
  grpc::ClientContext context;
  sc::UserLoginReq request;
  request.set_login_id(kDemoLogin);
  request.set_password(kDemoPassword);  // a client that forgot to hash
  sc::UserLoginRsp reply;
  ASSERT_TRUE(stub->UserLogin(&context, request, &reply).ok());
  EXPECT_NE(reply.code(), 0);
}

// Each block below is one attempt by the second user on a strategy of the first. Naming another
// user's id in a listing is refused with a gRPC status, while the calls that name the strategy
// complete and carry a nonzero code.
TEST_F(StrategyCenterTest, SecondUserCannotTouchFirstUsersStrategy) {
  auto owner = Connect();
  ASSERT_EQ(Login(*owner, kDemoLogin, kDemoPassword).code(), 0);
  const int strategy_id = CreateStrategy(*owner, 1001, "双均线");
  ASSERT_GT(strategy_id, 0);

  auto other = Connect();
  ASSERT_EQ(Login(*other, kOtherLogin, kOtherPassword).code(), 0);

  {  // listing the owner's strategies by naming the owner's id
    grpc::ClientContext context;
    sc::QueryStrategyListReq request;
    request.set_user_id(1001);
    sc::QueryStrategyListRsp reply;
    grpc::Status status = other->QueryStrategyList(&context, request, &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(reply.strategy_info_size(), 0);
  }
  {  // listing their own
    grpc::ClientContext context;
    sc::QueryStrategyListReq request;
    request.set_user_id(1002);
    sc::QueryStrategyListRsp reply;
    // The second user's own listing succeeds and is empty, so the refusal above was about the id
    // asked for, and the owner's strategy does not leak into this list.
    ASSERT_TRUE(other->QueryStrategyList(&context, request, &reply).ok());
    EXPECT_EQ(reply.strategy_info_size(), 0);
  }
  {  // reading the code without the api key
    grpc::ClientContext context;
    sc::GetCodeReq request;
    request.set_strategy_id(strategy_id);
    sc::GetCodeRsp reply;
    ASSERT_TRUE(other->GetCode(&context, request, &reply).ok());
    EXPECT_NE(reply.code(), 0);
    EXPECT_TRUE(reply.python_code().empty());
  }
  {  // starting
    grpc::ClientContext context;
    sc::StartupStrategyReq request;
    request.set_strategy_id(strategy_id);
    sc::StartupStrategyRsp reply;
    ASSERT_TRUE(other->StartupStrategy(&context, request, &reply).ok());
    EXPECT_NE(reply.code(), 0);
  }
  {  // changing the code
    grpc::ClientContext context;
    sc::ModifyCodeReq request;
    request.set_strategy_id(strategy_id);
    request.set_python_code("print('mine now')");
    sc::ModifyCodeRsp reply;
    ASSERT_TRUE(other->ModifyCode(&context, request, &reply).ok());
    EXPECT_NE(reply.code(), 0);
  }
  {  // deleting
    grpc::ClientContext context;
    sc::CloseStrategyReq request;
    request.set_strategy_id(strategy_id);
    sc::CloseStrategyRsp reply;
    ASSERT_TRUE(other->CloseStrategy(&context, request, &reply).ok());
    EXPECT_NE(reply.code(), 0);
  }
  // Looks at the state itself, not at replies: the strategy still exists, was not started (a
  // started one has run_status 1) and does not hold the other user's code.
  auto kept = world_->state().FindStrategy(strategy_id);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->run_status, 0);
  EXPECT_NE(kept->python_code, "print('mine now')");

  {  // the owner still can, and the delete takes
    grpc::ClientContext context;
    sc::CloseStrategyReq request;
    request.set_strategy_id(strategy_id);
    sc::CloseStrategyRsp reply;
    // The same request that was refused above succeeds for the owner, so it was the caller and not
    // the request that was turned away.
    ASSERT_TRUE(owner->CloseStrategy(&context, request, &reply).ok());
    EXPECT_EQ(reply.code(), 0);
    EXPECT_FALSE(world_->state().FindStrategy(strategy_id).has_value());
  }
}

TEST_F(StrategyCenterTest, CallsWithoutLoginAreRefused) {
  // No Login follows, so the token holder stays empty.
  auto stub = Connect();
  grpc::ClientContext context;
  sc::QueryStrategyListReq request;
  request.set_user_id(1001);
  sc::QueryStrategyListRsp reply;
  EXPECT_EQ(stub->QueryStrategyList(&context, request, &reply).error_code(),
            grpc::StatusCode::UNAUTHENTICATED);

  grpc::ClientContext create_context;
  sc::CreateStrategyReq create;
  create.set_user_id(1001);
  create.set_name("x");
  sc::CreateStrategyRsp created;
  // Creating without a login is refused in the reply's message on an OK call, unlike the listing
  // above, which fails with a gRPC status.
  ASSERT_TRUE(stub->CreateStrategy(&create_context, create, &created).ok());
  EXPECT_EQ(created.message(), "请先登录");
}

TEST_F(StrategyCenterTest, StrategyLifecycleForItsOwner) {
  auto stub = Connect();
  ASSERT_EQ(Login(*stub, kDemoLogin, kDemoPassword).code(), 0);
  const int id = CreateStrategy(*stub, 1001, "回测一号");
  ASSERT_GT(id, 0);

  // A new strategy gets the default source with its universe filled in.
  grpc::ClientContext code_context;
  sc::GetCodeReq get;
  get.set_strategy_id(id);
  sc::GetCodeRsp code;
  ASSERT_TRUE(stub->GetCode(&code_context, get, &code).ok());
  EXPECT_EQ(code.code(), 0);
  // The default source must contain this exact text, quotes and spacing included; a change to the
  // template's formatting shows up here.
  EXPECT_NE(code.python_code().find("set_universe(['sh600000', 'sz000001', 'sh600519'])"), std::string::npos);

  grpc::ClientContext modify_context;
  sc::ModifyCodeReq modify;
  modify.set_strategy_id(id);
  modify.set_python_code("def init(context):\n    pass\n");
  sc::ModifyCodeRsp modified;
  ASSERT_TRUE(stub->ModifyCode(&modify_context, modify, &modified).ok());
  EXPECT_EQ(modified.code(), 0);

  grpc::ClientContext start_context;
  sc::StartupStrategyReq start;
  start.set_strategy_id(id);
  sc::StartupStrategyRsp started;
  ASSERT_TRUE(stub->StartupStrategy(&start_context, start, &started).ok());
  EXPECT_EQ(started.code(), 0);

  grpc::ClientContext list_context;
  sc::QueryStrategyListReq list_request;
  list_request.set_user_id(1001);
  sc::QueryStrategyListRsp list;
  ASSERT_TRUE(stub->QueryStrategyList(&list_context, list_request, &list).ok());
  // Exactly one, so the demo user must start without strategies. The indexed checks below rely on
  // it.
  ASSERT_EQ(list.strategy_info_size(), 1);
  EXPECT_EQ(list.strategy_info(0).run_status(), 1);
  EXPECT_EQ(list.strategy_info(0).python_code(), "def init(context):\n    pass\n");
  EXPECT_EQ(list.strategy_info(0).apikey().size(), 32u);
  // Paper strategies start with their capital as balance.
  EXPECT_DOUBLE_EQ(list.strategy_info(0).total_assets(), 1'000'000);

  // The start went out on the strategy's status channel.
  bool published = false;
  // The history holds events of other channels too, so the loop looks for at least one on this
  // strategy's channel. The contents of the frame are left to the backtest and stock selection
  // tests.
  for (const auto& event : world_->bus().History())
    published |= event.channel == "stgystatus." + std::to_string(id);
  EXPECT_TRUE(published);

  // A different client holding the api key may read the code (gateway/runner).
  auto runner = Connect();
  grpc::ClientContext key_context;
  sc::GetCodeReq by_key;
  by_key.set_strategy_id(id);
  by_key.set_apikey(list.strategy_info(0).apikey());
  sc::GetCodeRsp keyed;
  ASSERT_TRUE(runner->GetCode(&key_context, by_key, &keyed).ok());
  EXPECT_EQ(keyed.code(), 0);
}

TEST_F(StrategyCenterTest, StartingABacktestLeavesConsistentResults) {
  auto stub = Connect();
  ASSERT_EQ(Login(*stub, kDemoLogin, kDemoPassword).code(), 0);
  // Built by hand because the fixture's CreateStrategy makes paper strategies only and sets no
  // dates.
  sc::CreateStrategyReq create;
  create.set_user_id(1001);
  create.set_run_type(sc::BACKTEST);
  create.set_name("服务端回测");
  create.set_start_dt("2024-11-01");
  create.set_end_dt("2024-11-29");
  create.set_init_cash(500'000);
  const int id = CreateAndStart(*stub, create);
  ASSERT_FALSE(HasFailure());

  // Read as soon as the start call has returned, without waiting: the backtest must be finished
  // and stored before its reply goes out.
  const auto records = world_->state().Records(id);
  ASSERT_TRUE(records.backtest_summary.has_value());
  ASSERT_TRUE(records.backtest_returns.has_value());
  // 1 November 2024 is a Friday and four full weeks follow up to the 29th: 1 + 4 * 5 = 21.
  EXPECT_EQ(records.backtest_returns->daily_pl_list_size(), 21);  // weekdays of November 2024
  double net = 0;
  for (const auto& day : records.backtest_returns->daily_pl_list())
    net += day.long_pl() + day.short_pl() - day.commission();
  // The backtest page's P/L curve ends at the balance's profit.
  EXPECT_NEAR(net, records.backtest_summary->profit(), 0.01);
  // Equity is the starting capital plus the profit, so a profit of 1,200 would mean an equity of
  // 501,200.
  EXPECT_NEAR(records.backtest_summary->equity() - 500'000, records.backtest_summary->profit(), 1e-6);
  EXPECT_EQ(records.backtest_returns->timestamps_size(), records.backtest_returns->strategy_returns_size());
  // The benchmark moves from its first trade of the run, as the console report counts it.
  const auto benchmark =
      world_->generator().DailyBars("sh000300", world_->demo().ProfileOf("sh000300"), 20241101, 20241129);
  ASSERT_FALSE(benchmark.empty());
  ASSERT_GT(records.backtest_returns->benchmark_returns_size(), 0);
  // The first return is measured from the day's open, not from its close: an open of 100 and a
  // close of 101 give 0.01 where a close-based series would begin at 0.
  EXPECT_NEAR(records.backtest_returns->benchmark_returns(0), benchmark[0].close / benchmark[0].open - 1,
              1e-12);
  // Back to 0 without a stop call: a backtest ends by itself, while a started paper strategy stays
  // at 1.
  EXPECT_EQ(world_->state().FindStrategy(id)->run_status, 0);

  bool finished = false;
  std::vector<std::string> pushed_lines;
  for (const auto& event : world_->bus().History()) {
    message_push::PushMessage frame;
    frame.ParseFromString(event.frame);
    // The channel is compared along with the status, because the history is shared and another
    // strategy's frame must not count.
    finished |= event.channel == "stgystatus." + std::to_string(id) &&
                frame.strategy_status_push().status() == message_push::BACKTEST_FINISH;
    if (event.channel == "stgylog." + std::to_string(id)) {
      for (const auto& line : frame.strategy_log_push().logs()) pushed_lines.push_back(line.log());
    }
  }
  EXPECT_TRUE(finished);
  // The run's log lines are stored and pushed on the strategy's log channel, the same lines.
  std::vector<std::string> stored_lines;
  for (const auto& entry : world_->state().Records(id).logs) stored_lines.push_back(entry.log());
  ASSERT_EQ(pushed_lines.size(), 2u);
  // Compared as whole lists, so a line that was only stored, only pushed, or put in another order
  // fails.
  EXPECT_EQ(pushed_lines, stored_lines);
  // rfind with position 0 tries only the start of the string, so a result of 0 means that the line
  // begins with this prefix.
  EXPECT_EQ(pushed_lines[0].rfind("回测开始: ", 0), 0u);
  EXPECT_EQ(pushed_lines[1].rfind("回测完成: ", 0), 0u);
}

TEST_F(StrategyCenterTest, StartingAStockSelectionStoresItsPicksAndStops) {
  auto stub = Connect();
  ASSERT_EQ(Login(*stub, kDemoLogin, kDemoPassword).code(), 0);
  sc::CreateStrategyReq create;
  create.set_user_id(1001);
  create.set_run_type(sc::STOCK_SELECTION);
  create.set_name("均线选股");
  const int id = CreateAndStart(*stub, create);
  ASSERT_FALSE(HasFailure());

  const auto records = world_->state().Records(id);
  // The picks are stored as the strategy's universe: at least one, at most 20, each with an
  // exchange prefix.
  ASSERT_FALSE(records.universe.empty());
  EXPECT_LE(records.universe.size(), 20u);
  for (const std::string& symbol : records.universe) {
    EXPECT_TRUE(symbol.rfind("sh", 0) == 0 || symbol.rfind("sz", 0) == 0) << symbol;
  }
  EXPECT_EQ(world_->state().FindStrategy(id)->run_status, 0);

  // UPDATE_UNIVERSE, then STOPPED, on the strategy's status channel.
  std::vector<int> statuses;
  for (const auto& event : world_->bus().History()) {
    message_push::PushMessage frame;
    frame.ParseFromString(event.frame);
    if (event.channel == "stgystatus." + std::to_string(id))
      statuses.push_back(frame.strategy_status_push().status());
  }
  // Guards the index below: size() - 2 is unsigned and would wrap on a shorter list. Only the last
  // two entries are compared, so earlier statuses may come before them.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], message_push::UPDATE_UNIVERSE);
  EXPECT_EQ(statuses.back(), message_push::STOPPED);
}

TEST_F(StrategyCenterTest, VerificationCodeGoesToTheLogNeverToAReply) {
  auto stub = Connect();
  const std::string mobile = "13712345678";
  // The call is made raw to keep the reply's bytes, which are searched for the code later; a
  // parsed message alone would show only the fields a test thinks to read.
  sandbox::testing::RawReply raw;
  {
    sc::GetMobileValidCodeReq request;
    request.set_mobile(mobile);
    request.set_operate_type(1);
    // The channel is a temporary that lives until the end of the full expression, so it is still
    // there while the call runs.
    raw = sandbox::testing::CallRaw(OwnChannel(world_->Address("strategy_center")).get(),
                                    "/strategy_center.StrategyCenterService/GetMobileValidCode",
                                    request.SerializeAsString());
    ASSERT_TRUE(raw.status.ok());
    sc::GetMobileValidCodeRsp reply;
    ASSERT_TRUE(reply.ParseFromString(raw.bytes));
    EXPECT_EQ(reply.code(), 0);
    EXPECT_TRUE(reply.validcode().empty());
  }
  const auto texts = world_->log().TextMessages();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].mobile, mobile);
  const auto digits_at = texts[0].text.find_first_of("0123456789");
  ASSERT_NE(digits_at, std::string::npos);
  // Takes six characters from the first digit on, so the message text must not carry any other
  // digit before the code.
  const std::string code = texts[0].text.substr(digits_at, 6);
  EXPECT_EQ(raw.bytes.find(code), std::string::npos);

  std::vector<std::string> replies;
  {  // a wrong code is refused
    grpc::ClientContext context;
    sc::RegisterUserReq request;
    request.set_mobile(mobile);
    // Switches to another value in the one case where the real code is "000000", so the attempt is
    // wrong whatever code was drawn.
    request.set_validcode(code == "000000" ? "111111" : "000000");
    request.set_user_name("新用户");
    request.set_password(PasswordDigest(mobile, "pw-1"));
    sc::RegisterUserRsp reply;
    ASSERT_TRUE(stub->RegisterUser(&context, request, &reply).ok());
    // The failed attempt must not use up the code: the next block registers with the same one.
    EXPECT_EQ(reply.message(), "验证码错误或已过期");
    replies.push_back(reply.SerializeAsString());
  }
  {  // the right one registers
    grpc::ClientContext context;
    sc::RegisterUserReq request;
    request.set_mobile(mobile);
    request.set_validcode(code);
    request.set_user_name("新用户");
    request.set_password(PasswordDigest(mobile, "pw-1"));
    sc::RegisterUserRsp reply;
    ASSERT_TRUE(stub->RegisterUser(&context, request, &reply).ok());
    EXPECT_EQ(reply.code(), 0) << reply.message();
    replies.push_back(reply.SerializeAsString());
  }
  auto login = Login(*stub, mobile, "pw-1");
  EXPECT_EQ(login.code(), 0);
  replies.push_back(login.SerializeAsString());
  for (const auto& bytes : replies) EXPECT_EQ(bytes.find(code), std::string::npos);
  // Nothing the service logged besides the text message carries the code.
  int lines_with_code = 0;
  // Each comparison adds 0 or 1. The expected total is one, the line of the text message itself,
  // so a second line repeating the code fails the test.
  for (const auto& line : world_->log().Lines()) lines_with_code += line.find(code) != std::string::npos;
  EXPECT_EQ(lines_with_code, 1);
}

TEST_F(StrategyCenterTest, CodeExpiresAfterFiveMinutesAndServesOnce) {
  auto stub = Connect();
  // Requests a code and cuts it out of the newest text message, as the reply does not carry it.
  // Taking the last message only works while requests are made one after another.
  auto request_code = [&](const std::string& mobile, int purpose) {
    grpc::ClientContext context;
    sc::GetMobileValidCodeReq request;
    request.set_mobile(mobile);
    request.set_operate_type(purpose);
    sc::GetMobileValidCodeRsp reply;
    EXPECT_TRUE(stub->GetMobileValidCode(&context, request, &reply).ok());
    EXPECT_EQ(reply.code(), 0) << reply.message();
    const std::string text = world_->log().TextMessages().back().text;
    return text.substr(text.find_first_of("0123456789"), 6);
  };
  // Resets the demo account's password and returns the reply code, 0 when accepted. It needs no
  // login: the code stands as proof.
  auto reset = [&](const std::string& code, const std::string& password) {
    grpc::ClientContext context;
    sc::ResetPasswordReq request;
    request.set_mobile(kDemoLogin);
    request.set_validcode(code);
    request.set_password(PasswordDigest(kDemoLogin, password));
    sc::ResetPasswordRsp reply;
    EXPECT_TRUE(stub->ResetPassword(&context, request, &reply).ok());
    return reply.code();
  };

  std::string code = request_code(kDemoLogin, 2);
  // 300,001 ms, one millisecond past the five minutes.
  clock_.Advance(5 * 60 * 1000 + 1);
  EXPECT_NE(reset(code, "new-1"), 0) << "expired code accepted";

  code = request_code(kDemoLogin, 2);
  // 240,000 ms after the second request. The clock is by then nine minutes past the first one, so
  // the lifetime has to be counted from when each code was issued.
  clock_.Advance(4 * 60 * 1000);
  EXPECT_EQ(reset(code, "new-2"), 0);
  EXPECT_NE(reset(code, "new-3"), 0) << "code served twice";
  // Also shows that the refused third reset changed nothing: the password is still the one set by
  // the accepted reset.
  EXPECT_EQ(Login(*stub, kDemoLogin, "new-2").code(), 0);
  EXPECT_NE(Login(*stub, kDemoLogin, kDemoPassword).code(), 0);
  // The other login of the account held the old password and is gone.
  EXPECT_NE(Login(*stub, "demo", kDemoPassword).code(), 0);
}

TEST_F(StrategyCenterTest, CodeRequestsCheckThePurpose) {
  struct Row {
    const char* name;
    std::string mobile;
    int purpose;
    std::string message;
  };
  // Purpose 1 is registration and needs an unused number; 2 is a password reset and needs a known
  // one. Each row breaks one such rule and must get its own message.
  const Row rows[] = {
      {"register an existing number", kDemoLogin, 1, "该手机号已注册"},
      {"reset an unknown number", "13600000000", 2, "该手机号未注册"},
      {"not a number", "abc", 1, "手机号格式不正确"},
  };
  auto stub = Connect();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    grpc::ClientContext context;
    sc::GetMobileValidCodeReq request;
    request.set_mobile(row.mobile);
    request.set_operate_type(row.purpose);
    sc::GetMobileValidCodeRsp reply;
    ASSERT_TRUE(stub->GetMobileValidCode(&context, request, &reply).ok());
    EXPECT_EQ(reply.message(), row.message);
  }
  // A refusal has to come before anything is sent, so none of the rows may leave a text message
  // behind.
  EXPECT_TRUE(world_->log().TextMessages().empty());
}

TEST_F(StrategyCenterTest, InvestorsBelongToTheirUser) {
  auto owner = Connect();
  ASSERT_EQ(Login(*owner, kDemoLogin, kDemoPassword).code(), 0);
  grpc::ClientContext create_context;
  sc::CreateTradeInvestorReq create;
  create.set_user_id(1001);
  create.set_broker_id("9999");
  create.set_trade_account("000123");
  create.set_trade_password("secret");
  create.set_gateway("ctp");
  sc::CreateTradeInvestorRsp created;
  ASSERT_TRUE(owner->CreateTradeInvestor(&create_context, create, &created).ok());
  ASSERT_EQ(created.code(), 0);
  const auto investors = world_->state().InvestorsOf(1001);
  // The demo user must start without investors, as the id is taken from the only entry.
  ASSERT_EQ(investors.size(), 1u);
  const int investor_id = investors[0].investor_id;
  // The request did not set this field, so the value is the service's default.
  EXPECT_EQ(investors[0].remote_local, "local");

  auto other = Connect();
  ASSERT_EQ(Login(*other, kOtherLogin, kOtherPassword).code(), 0);
  grpc::ClientContext update_context;
  sc::UpdateTradeInvestorReq update;
  update.set_investor_id(investor_id);
  // The second user gives their own id here, matching their login, so the refusal has to come from
  // looking up who owns the investor.
  update.set_user_id(1002);
  update.set_trade_account("hijacked");
  update.set_gateway("ctp");
  sc::UpdateTradeInvestorRsp updated;
  ASSERT_TRUE(other->UpdateTradeInvestor(&update_context, update, &updated).ok());
  EXPECT_NE(updated.code(), 0);
  grpc::ClientContext delete_context;
  sc::DeleteTradeInvestorReq del;
  del.set_investor_id(investor_id);
  del.set_user_id(1002);
  sc::DeleteTradeInvestorRsp deleted;
  ASSERT_TRUE(other->DeleteTradeInvestor(&delete_context, del, &deleted).ok());
  EXPECT_NE(deleted.code(), 0);
  // Neither the update nor the delete took effect: the investor is still there with its old
  // account number.
  EXPECT_EQ(world_->state().FindInvestor(investor_id)->trade_account, "000123");

  grpc::ClientContext start_context;
  sc::StartupTradeInvestorReq start;
  start.set_user_id(1001);
  start.set_investor_id(investor_id);
  sc::StartupTradeInvestorRsp started;
  ASSERT_TRUE(owner->StartupTradeInvestor(&start_context, start, &started).ok());
  EXPECT_EQ(started.code(), 0);
  grpc::ClientContext list_context;
  sc::QueryTradeInvestorListReq list_request;
  list_request.set_user_id(1001);
  sc::QueryTradeInvestorListRsp list;
  ASSERT_TRUE(owner->QueryTradeInvestorList(&list_context, list_request, &list).ok());
  ASSERT_EQ(list.trade_investors_size(), 1);
  // The status is read back through the listing, so the start must show to the client and not only
  // in the start call's reply.
  EXPECT_EQ(list.trade_investors(0).status(), 1);
  EXPECT_EQ(list.trade_investors(0).gateway(), "ctp");
}

TEST_F(StrategyCenterTest, InjectedFaultsReachTheClient) {
  auto stub = Connect();
  auto& router = world_->strategy_center().router();

  // Limited to one use: the first login gets the injected code and message, the second the real
  // answer.
  router.InjectFault("UserLogin", RpcFault{.reply_code = 7, .reply_message = "维护中", .times = 1});
  auto refused = Login(*stub, kDemoLogin, kDemoPassword);
  EXPECT_EQ(refused.code(), 7);
  EXPECT_EQ(refused.message(), "维护中");
  EXPECT_EQ(Login(*stub, kDemoLogin, kDemoPassword).code(), 0) << "fault outlived its one use";

  // No number of uses is given here, so the fault is removed with ClearFaults before the next one
  // is set.
  router.InjectFault("UserLogin", RpcFault{.status_code = 14, .status_message = "down"});
  grpc::Status status;
  Login(*stub, kDemoLogin, kDemoPassword, &status);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
  router.ClearFaults();

  // A delay longer than the client's deadline ends the call by the deadline.
  router.InjectFault("UserLogin", RpcFault{.delay_ms = 2000, .times = 1});
  grpc::ClientContext context;
  // 100 ms against a delay of 2,000 ms, both outside the manual clock. The wide gap keeps a slow
  // machine from changing the outcome.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
  sc::UserLoginReq request;
  sc::UserLoginRsp reply;
  EXPECT_EQ(stub->UserLogin(&context, request, &reply).error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);

  // What was received is on record, in order.
  const auto received = router.ReceivedAs<sc::UserLoginReq>("UserLogin");
  // Four logins were sent and only one got through without a fault, so at least three on record
  // means that calls answered by a fault are recorded too.
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(received[0].login_id(), kDemoLogin);
  EXPECT_EQ(received[0].password(), PasswordDigest(kDemoLogin, kDemoPassword));
}

TEST_F(StrategyCenterTest, UnknownRpcIsUnimplemented) {
  // Called by path on a bare channel, since the generated stub offers no method for a name outside
  // the service definition.
  auto channel = OwnChannel(world_->Address("strategy_center"));
  auto raw = sandbox::testing::CallRaw(channel.get(), "/strategy_center.StrategyCenterService/NoSuchRpc", "");
  EXPECT_EQ(raw.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  // UserLogin exists, but under another service name, so the router must match the full path and
  // not only its last part.
  raw = sandbox::testing::CallRaw(channel.get(), "/other.Service/UserLogin", "");
  EXPECT_EQ(raw.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

}  // namespace
}  // namespace sandbox
