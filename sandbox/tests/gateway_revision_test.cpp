// The gateways' revision of the strategy centre on the same port: their
// extra rpcs, the investor push stream and the stop request.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "message_push.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/core/session_guard.h"
#include "sandbox/sandbox.h"
#include "sandbox/testing/session_channel.h"
#include "sandbox_gw_strategy_center.pb.h"
#include "strategy_center.grpc.pb.h"
#include "test_support.h"

namespace sandbox {
namespace {

namespace sc = ::strategy_center;
namespace gw = ::sandbox_gw::strategy_center;
using testing::CallAs;
using testing::OwnChannel;

// Runs a whole sandbox and talks to its strategy centre from two sides: a logged-in terminal stub,
// and gateway channels that announce an investor on PushStream. The fixture logs in and creates
// the one investor its tests share; a test then drives streams or calls by path and checks the
// reply, the stored state and the bus history. Gateway messages travel through the terminal's
// generated types by serialising one and parsing it as the other. Registration happens on the
// server's side, so tests that depend on an open stream first wait until it is counted. The demo
// account tests build their own sandbox instead.
constexpr const char* kPath = "/strategy_center.StrategyCenterService/";

// GoogleTest builds a new fixture for each test, so the sandbox and its investor start fresh every
// time. Rows looped over inside one test do share them, and have to restore what they change.
class GatewayRevisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp ends it and keeps the test body from running, so the tests can
    // rely on the login and the investor being there.
    ASSERT_TRUE(world_.Start().ok());
    // The terminal: its calls carry its login's token.
    auto token = std::make_shared<testing::SessionTokenHolder>();
    grpc::ChannelArguments args;
    // Channels to one address may otherwise share a connection through gRPC's global subchannel
    // pool. The local pool keeps the terminal's connection apart from the gateways' connections,
    // which these tests treat as different callers.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // The channel gets the holder while it is still empty, because the login itself has to travel
    // over this channel. The token is put into the same shared object once the reply is in.
    terminal_channel_ = testing::SessionChannel(
        world_.Address("strategy_center"), std::shared_ptr<const testing::SessionTokenHolder>(token), args);
    terminal_ = sc::StrategyCenterService::NewStub(terminal_channel_);
    grpc::ClientContext context;
    sc::UserLoginReq login;
    login.set_login_id("13800138000");
    login.set_password(PasswordDigest("13800138000", "quorvel123"));
    sc::UserLoginRsp reply;
    ASSERT_TRUE(terminal_->UserLogin(&context, login, &reply).ok());
    // An OK status only says that the rpc went through. The centre's own verdict is the reply's
    // code, where 0 is success, so both are checked.
    ASSERT_EQ(reply.code(), 0);
    token->Set(reply.session_token());

    grpc::ClientContext create_context;
    sc::CreateTradeInvestorReq create;
    create.set_user_id(1001);
    create.set_trade_account("8800123");
    create.set_trade_password("broker-pw");
    create.set_auth_code("AUTH-0001");
    create.set_gateway("ctp");
    sc::CreateTradeInvestorRsp created;
    ASSERT_TRUE(terminal_->CreateTradeInvestor(&create_context, create, &created).ok());
    // Reads the id from the state rather than from the reply. at(0) throws if no investor was
    // stored, so a creation that stored nothing stops here and no test runs with id 0.
    investor_id_ = world_.state().InvestorsOf(1001).at(0).investor_id;
  }

  // Opens the push stream as a gateway and announces the investor.
  std::unique_ptr<grpc::ClientReaderWriter<sc::PushMessage, sc::PushMessage>> OpenGatewayStream(
      sc::StrategyCenterService::Stub& stub, grpc::ClientContext* context, const std::string& apikey) {
    // The stream uses the caller's context until it is finished, so the context has to outlive the
    // returned stream. That is why it is passed in and not created here.
    auto stream = stub.PushStream(context);
    gw::PushMessage hello;
    hello.mutable_investor_auth()->set_investor_id(investor_id_);
    hello.mutable_investor_auth()->set_apikey(apikey);
    // The terminal's envelope carries member 5 as an unknown field, byte for byte.
    sc::PushMessage frame;
    frame.ParseFromString(hello.SerializeAsString());
    // A successful Write means that the frame was handed to gRPC, not that the centre accepted the
    // key. Callers learn that from WaitForStreams, or from a Read that fails.
    EXPECT_TRUE(stream->Write(frame));
    return stream;
  }

  // The text of the last INVESTOR_START_FAILED published for the investor
  // after `from` events of the bus, if any was.
  std::optional<std::string> StartFailedSince(size_t from) {
    // Stays empty when nothing matches, which callers can tell apart from a failure published
    // without a text.
    std::optional<std::string> why;
    const auto history = world_.bus().History();
    // `from` is a history size taken earlier, and so the index of the first newer event: with 7
    // events before, the search starts at index 7.
    for (size_t i = from; i < history.size(); ++i) {
      message_push::PushMessage pushed;
      pushed.ParseFromString(history[i].frame);
      // The channel has to name this investor and the status has to be the failed start. A later
      // match overwrites an earlier one, so the last text is returned.
      if (history[i].channel == "investorstatus." + std::to_string(investor_id_) &&
          pushed.investor_status_push().status() == message_push::INVESTOR_START_FAILED)
        why = pushed.investor_status_push().message();
    }
    return why;
  }

  // Polls because the server registers and drops streams on its own threads, after the client's
  // call has returned. It gives up after 200 tries 5 ms apart, about one second. The count must
  // match exactly: two open streams do not satisfy a wait for one.
  bool WaitForStreams(int count) {
    for (int tries = 0; tries < 200; ++tries) {
      if (world_.strategy_center().OpenInvestorStreams(investor_id_) == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Declared first and therefore destroyed last: the stub and the channel are gone before the
  // sandbox that serves them.
  Sandbox world_{SandboxOptions::ForTests()};
  std::shared_ptr<grpc::Channel> terminal_channel_;
  std::unique_ptr<sc::StrategyCenterService::Stub> terminal_;
  // Set by SetUp from the stored investor; the helpers build channel names and frames from it.
  int investor_id_ = 0;
};

// Follows a stop from the terminal's unary call to a frame on another connection, the gateway's
// stream, and to an event on the bus.
TEST_F(GatewayRevisionTest, StopOfTheInvestorReachesItsGatewayStream) {
  // This channel has no login behind it. The gateway identifies itself by the key in its first
  // frame.
  auto gateway_channel = OwnChannel(world_.Address("strategy_center"));
  auto gateway = sc::StrategyCenterService::NewStub(gateway_channel);
  grpc::ClientContext context;
  // Bounds the blocking Read below: if no push comes, the call ends after five seconds and Read
  // returns false, where it would otherwise hang the test.
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  auto stream = OpenGatewayStream(*gateway, &context, "AUTH-0001");
  // The stop must not overtake the announcement. Until the stream is counted under the investor,
  // the stop has no stream to reach.
  ASSERT_TRUE(WaitForStreams(1));

  grpc::ClientContext stop_context;
  sc::StopTradeInvestorReq stop;
  stop.set_user_id(1001);
  stop.set_investor_id(investor_id_);
  sc::StopTradeInvestorRsp stopped;
  ASSERT_TRUE(terminal_->StopTradeInvestor(&stop_context, stop, &stopped).ok());
  EXPECT_EQ(stopped.code(), 0);

  sc::PushMessage received;
  ASSERT_TRUE(stream->Read(&received));
  gw::PushMessage push;
  // The reverse of the trick in OpenGatewayStream: the bytes received in the terminal's type are
  // parsed again as the gateways' type, which makes action_status readable.
  ASSERT_TRUE(push.ParseFromString(received.SerializeAsString()));
  // Checked before the status, since reading a member that is not set would just give its default
  // value.
  ASSERT_EQ(push.message_type_case(), gw::PushMessage::kActionStatus);
  EXPECT_EQ(push.action_status().status(), gw::STOPPING);

  // The message centre's route gets the stop as well.
  bool published = false;
  for (const auto& event : world_.bus().History()) {
    message_push::PushMessage frame;
    frame.ParseFromString(event.frame);
    // The |= keeps an earlier match, so events that follow the right one cannot reset the result.
    published |= event.channel == "investorstatus." + std::to_string(investor_id_) &&
                 frame.investor_status_push().status() == message_push::INVESTOR_STOPPING;
  }
  EXPECT_TRUE(published);
  // Half-closes the gateway's side first, so the server sees the end of the frames and can end the
  // call with OK. Finish waits for that status.
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
}

// Sends one log line on an announced stream and looks for it in the investor's stored log and on
// the bus.
TEST_F(GatewayRevisionTest, InvestorLogLinesAreStoredAndPublished) {
  auto gateway_channel = OwnChannel(world_.Address("strategy_center"));
  auto gateway = sc::StrategyCenterService::NewStub(gateway_channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  auto stream = OpenGatewayStream(*gateway, &context, "AUTH-0001");
  gw::PushMessage logs;
  logs.mutable_investor_log()->set_investor_id(investor_id_);
  auto* line = logs.mutable_investor_log()->add_logs();
  line->set_level(2);
  line->set_log("柜台连接成功");
  sc::PushMessage frame;
  frame.ParseFromString(logs.SerializeAsString());
  ASSERT_TRUE(stream->Write(frame));
  // The line goes out before the half-close, and Finish returns only when the server has ended the
  // call. The checks below therefore read the state at once, without polling.
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());

  const auto stored = world_.state().InvestorLogs(investor_id_);
  // Exactly one entry also shows that the announcement frame itself left no line in the log.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].log(), "柜台连接成功");
  EXPECT_EQ(stored[0].level(), 2);
  bool published = false;
  for (const auto& event : world_.bus().History())
    published |= event.channel == "investorlog." + std::to_string(investor_id_);
  EXPECT_TRUE(published);
}

// A gateway that cannot log in to its broker is not running: its investor is
// stopped, the terminal told the start failed, and the gateway told to stop.
TEST_F(GatewayRevisionTest, AGatewayThatCannotLogInIsNotRunning) {
  // The first row is the counterexample: a successful connection sent the same way must leave the
  // investor running. The other rows carry different failure texts, and `failed` selects what is
  // expected of each.
  const struct {
    const char* line;
    bool failed;
  } rows[] = {{"柜台连接成功", false},
              {"认证失败, ErrorID=63, ErrorMsg=CTP:客户端认证失败", true},
              {"交易账户设置无效: 应用名称 超过 CTP 字段长度 10", true},
              {"登录失败, ErrorID=3", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // A failing row leaves the status at 0, so each row first puts the investor back to 1. Only
    // then does a final 0 prove that this row's line stopped it. The status text is not reset
    // here.
    world_.state().UpdateInvestor(investor_id_, [](InvestorRecord& r) { r.status = 1; });
    // Taken before the stream opens, so that failures published for earlier rows are not counted
    // for this one.
    const size_t published_before = world_.bus().History().size();
    auto gateway = sc::StrategyCenterService::NewStub(OwnChannel(world_.Address("strategy_center")));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    auto stream = OpenGatewayStream(*gateway, &context, "AUTH-0001");
    ASSERT_TRUE(WaitForStreams(1));
    gw::PushMessage logs;
    logs.mutable_investor_log()->set_investor_id(investor_id_);
    // The level stays at its default in every row, which leaves the text as the only difference
    // between a failure and a success.
    logs.mutable_investor_log()->add_logs()->set_log(row.line);
    sc::PushMessage frame;
    frame.ParseFromString(logs.SerializeAsString());
    ASSERT_TRUE(stream->Write(frame));
    // Only a failing row expects a push. In the successful row this Read would block until the
    // deadline.
    if (row.failed) {
      sc::PushMessage received;
      ASSERT_TRUE(stream->Read(&received));
      gw::PushMessage push;
      ASSERT_TRUE(push.ParseFromString(received.SerializeAsString()));
      EXPECT_EQ(push.action_status().status(), gw::STOPPING);
    }
    stream->WritesDone();
    // Ends the call at once from the client's side, so its final status may be a cancellation and
    // is discarded.
    context.TryCancel();
    (void)stream->Finish();
    // The server drops the stream in its own time. The count must be back at 0 before the next
    // row, whose wait for 1 would otherwise be met by this old stream.
    EXPECT_TRUE(WaitForStreams(0));
    EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status, row.failed ? 0 : 1);
    EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status_text, row.failed ? row.line : "");
    const auto why = StartFailedSince(published_before);
    // Checks both directions: a failing row has to publish its failure, and the successful row
    // must publish none.
    EXPECT_EQ(why.has_value(), row.failed);
    if (why) {
      EXPECT_EQ(*why, row.line);  // the row says why
    }
  }
}

// The terminal asks the centre to start the investor only after it launched
// the gateway, so the gateway's failed login may come first: that start
// request must not make the investor running. The next one may.
TEST_F(GatewayRevisionTest, ALoginFailureBeforeTheStartRequestKeepsTheInvestorStopped) {
  // Kept in a variable because the same text must come back unchanged in the refused start's
  // message and in the published failure.
  const std::string line = "认证失败, ErrorID=63 [CTP:客户端认证失败]";
  auto gateway = sc::StrategyCenterService::NewStub(OwnChannel(world_.Address("strategy_center")));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  auto stream = OpenGatewayStream(*gateway, &context, "AUTH-0001");
  ASSERT_TRUE(WaitForStreams(1));
  gw::PushMessage logs;
  logs.mutable_investor_log()->set_investor_id(investor_id_);
  logs.mutable_investor_log()->add_logs()->set_log(line);
  sc::PushMessage frame;
  frame.ParseFromString(logs.SerializeAsString());
  ASSERT_TRUE(stream->Write(frame));
  sc::PushMessage received;
  // Waiting for this push fixes the order the test is about: the centre has handled the failed
  // login before the start request is sent.
  ASSERT_TRUE(stream->Read(&received));  // STOPPING
  stream->WritesDone();
  context.TryCancel();
  (void)stream->Finish();

  // Used for two starts. Each call makes its own ClientContext, since a context serves a single
  // rpc and cannot be reused.
  auto start = [&] {
    grpc::ClientContext start_context;
    sc::StartupTradeInvestorReq request;
    request.set_user_id(1001);
    request.set_investor_id(investor_id_);
    sc::StartupTradeInvestorRsp reply;
    EXPECT_TRUE(terminal_->StartupTradeInvestor(&start_context, request, &reply).ok());
    return reply;
  };
  // Taken after the failed login has been answered, so the check below looks for a failure
  // published for the start request and not for the log line.
  const size_t published_before = world_.bus().History().size();
  const auto refused = start();
  // The refusal is a code in a reply whose status is OK; the lambda has already checked the
  // status.
  EXPECT_NE(refused.code(), 0);
  EXPECT_EQ(refused.message(), line);
  EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status, 0);
  EXPECT_EQ(StartFailedSince(published_before), std::optional<std::string>(line));

  // The failure answers one start request; the user's next start is a new try.
  EXPECT_EQ(start().code(), 0);
  // The accepted start sets the investor running and also clears the failure text kept from the
  // login.
  EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status, 1);
  EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status_text, "");
}

// Here the refusal is the stream's final gRPC status, not a code in a reply, and the stream must
// not stay registered.
TEST_F(GatewayRevisionTest, WrongOrEmptyApiKeyEndsTheStream) {
  for (const char* key : {"not-the-key", ""}) {
    SCOPED_TRACE(key);
    auto gateway = sc::StrategyCenterService::NewStub(OwnChannel(world_.Address("strategy_center")));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    auto stream = OpenGatewayStream(*gateway, &context, key);
    sc::PushMessage ignored;
    // Read returns false because the stream ended without a frame. The reason is available only
    // from Finish.
    EXPECT_FALSE(stream->Read(&ignored));
    const auto status = stream->Finish();
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(status.error_message(), "投资者认证失败");
    EXPECT_EQ(world_.strategy_center().OpenInvestorStreams(investor_id_), 0);
  }
}

// The gateway's word is its key on each call: its stream vouches for the
// stream's frames, not for other calls on the same connection.
TEST_F(GatewayRevisionTest, QueryTradeInvestorAndTheExitReportOnlyWithTheGatewaysKey) {
  // Callers are tried from least to most entitled: no stream and no key, an open stream but no key
  // on the call, a wrong key, and the right key. Only the last gets the investor.
  auto stranger = OwnChannel(world_.Address("strategy_center"));
  gw::QueryTradeInvestorReq query;
  query.set_investor_id(investor_id_);
  grpc::Status status;
  auto refused = CallAs<gw::QueryTradeInvestorRsp>(stranger.get(), std::string(kPath) + "QueryTradeInvestor",
                                                   query, &status);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
  EXPECT_FALSE(refused.has_trade_investor());

  auto gateway_channel = OwnChannel(world_.Address("strategy_center"));
  auto gateway = sc::StrategyCenterService::NewStub(gateway_channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
  auto stream = OpenGatewayStream(*gateway, &context, "AUTH-0001");
  // With the stream known to be accepted, the refusal below cannot be put down to an announcement
  // still on its way.
  ASSERT_TRUE(WaitForStreams(1));
  auto unkeyed = CallAs<gw::QueryTradeInvestorRsp>(gateway_channel.get(),
                                                   std::string(kPath) + "QueryTradeInvestor", query, &status);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
  EXPECT_FALSE(unkeyed.has_trade_investor());
  auto wrong = testing::ApiKeyChannel(world_.Address("strategy_center"), "AUTH-0002");
  CallAs<gw::QueryTradeInvestorRsp>(wrong.get(), std::string(kPath) + "QueryTradeInvestor", query, &status);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
  auto keyed = testing::ApiKeyChannel(world_.Address("strategy_center"), "AUTH-0001");
  auto reply = CallAs<gw::QueryTradeInvestorRsp>(keyed.get(), std::string(kPath) + "QueryTradeInvestor",
                                                 query, &status);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(reply.trade_investor().trade_account(), "8800123");
  EXPECT_EQ(reply.trade_investor().gateway(), "ctp");

  gw::ReportInvestorProcessExitedReq exited;
  exited.set_investor_id(investor_id_);
  exited.set_process_id(4242);
  exited.set_reporter_host("TESTHOST");
  exited.set_gateway("ctp");
  // Marks the investor as running, so that a wrongly accepted exit report would show as a change
  // from 1 to 0.
  world_.state().UpdateInvestor(investor_id_, [](InvestorRecord& r) { r.status = 1; });
  // Neither the connection that announced the investor nor the owner's login tells of its exit.
  for (auto* channel : {gateway_channel.get(), terminal_channel_.get()}) {
    auto refused_report = CallAs<gw::ReportInvestorProcessExitedRsp>(
        channel, std::string(kPath) + "ReportInvestorProcessExited", exited, &status);
    // This rpc refuses with a code inside an OK reply, unlike QueryTradeInvestor above, which
    // refuses with the status.
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(refused_report.code(), kCodeNotLoggedIn);
  }
  // The refused reports must leave no trace, neither in the status nor in the log.
  EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status, 1);
  EXPECT_TRUE(world_.state().InvestorLogs(investor_id_).empty());
  // The same request as in the loop; only the channel differs, so the key alone decides.
  auto report = CallAs<gw::ReportInvestorProcessExitedRsp>(
      keyed.get(), std::string(kPath) + "ReportInvestorProcessExited", exited, &status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(report.code(), 0);
  EXPECT_TRUE(report.status_updated());
  EXPECT_EQ(world_.state().FindInvestor(investor_id_)->status, 0);
  stream->WritesDone();
  stream->Finish();
}

TEST_F(GatewayRevisionTest, SharedRpcsAnswerWithTheGatewaysFields) {
  grpc::ClientContext context;
  sc::CreateStrategyReq create;
  create.set_user_id(1001);
  create.set_name("网关视角");
  create.set_run_type(sc::LIVE_TRADING);
  create.set_investor_id(investor_id_);
  sc::CreateStrategyRsp terminal_reply;
  ASSERT_TRUE(terminal_->CreateStrategy(&context, create, &terminal_reply).ok());
  ASSERT_EQ(terminal_reply.code(), 0) << terminal_reply.message();
  // The gateways' build reads the new id from field 3.
  gw::CreateStrategyRsp gw_reply;
  ASSERT_TRUE(gw_reply.ParseFromString(terminal_reply.SerializeAsString()));
  // An absent number reads as 0 in protobuf, so a reply without the id would fail here, before the
  // id is used in the calls below.
  ASSERT_GT(gw_reply.strategy_id(), 0);

  gw::GetRunningStateReq state_request;
  state_request.set_strategy_id(gw_reply.strategy_id());
  grpc::Status status;
  // Uses the gateways' message types on the terminal's logged-in channel. CallAs takes the rpc's
  // path, so the types are not tied to the terminal's stub.
  auto state = CallAs<gw::GetRunningStateRsp>(terminal_channel_.get(), std::string(kPath) + "GetRunningState",
                                              state_request, &status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(state.code(), 0);
  EXPECT_EQ(state.run_status(), 0);

  gw::RenameReq rename;
  rename.set_strategy_id(gw_reply.strategy_id());
  rename.set_name("改名后");
  auto renamed =
      CallAs<gw::RenameRsp>(terminal_channel_.get(), std::string(kPath) + "Rename", rename, &status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(renamed.code(), 0);
  // Looks the strategy up in the state, since a reply code of 0 alone would not show that the new
  // name was stored.
  EXPECT_EQ(world_.state().FindStrategy(gw_reply.strategy_id())->name, "改名后");
}

// The fixture creates a single investor and this request names a different id. The call itself
// succeeds and the refusal is read from the reply's message.
TEST_F(GatewayRevisionTest, LiveStrategyNeedsAnInvestorOfTheSameUser) {
  grpc::ClientContext context;
  sc::CreateStrategyReq create;
  create.set_user_id(1001);
  create.set_name("无账户实盘");
  create.set_run_type(sc::LIVE_TRADING);
  create.set_investor_id(999999);
  sc::CreateStrategyRsp reply;
  ASSERT_TRUE(terminal_->CreateStrategy(&context, create, &reply).ok());
  EXPECT_EQ(reply.message(), "交易托管账号不存在");
}

TEST(DemoAccountsTest, EveryGatewayKindAnnouncesItselfWithItsDemoKey) {
  SandboxOptions options = SandboxOptions::ForTests();
  // Has to be set before the sandbox is constructed from these options.
  options.demo_accounts = true;
  Sandbox world(options);
  ASSERT_TRUE(world.Start().ok());
  const auto investors = world.state().InvestorsOf(1001);
  ASSERT_EQ(investors.size(), 5u);
  for (const auto& investor : investors) {
    SCOPED_TRACE(investor.gateway);
    EXPECT_EQ(investor.status, 0);
    auto gateway = sc::StrategyCenterService::NewStub(OwnChannel(world.Address("strategy_center")));
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    auto stream = gateway->PushStream(&context);
    gw::PushMessage hello;
    hello.mutable_investor_auth()->set_investor_id(investor.investor_id);
    hello.mutable_investor_auth()->set_apikey("demo-" + investor.gateway + "-apikey");
    sc::PushMessage frame;
    frame.ParseFromString(hello.SerializeAsString());
    ASSERT_TRUE(stream->Write(frame));
    bool open = false;
    // The same polling as WaitForStreams, written out because this test has no fixture: at most
    // 200 waits of 5 ms, and no wait once the stream is open.
    for (int tries = 0; tries < 200 && !open; ++tries) {
      open = world.strategy_center().OpenInvestorStreams(investor.investor_id) == 1;
      if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(open);
    context.TryCancel();
  }
  // Stored reports and orders come with them.
  int reports = 0, orders = 0;
  for (const auto& strategy : world.state().StrategiesOf(1001)) {
    const auto records = world.state().Records(strategy.strategy_id);
    reports += records.backtest_summary.has_value() ? 1 : 0;
    orders += static_cast<int>(records.orders.size());
    // Only run types 0 and 4 may have an empty universe. A strategy of run type 1 without one
    // makes all three conditions true and fails.
    EXPECT_FALSE(records.universe.empty() && strategy.run_type != 0 && strategy.run_type != 4)
        << strategy.name;
  }
  // Both numbers are totals over all strategies of the user, so a change to the demo data has to
  // be matched here.
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(orders, 4);
}

// The demo CTP investor logs in: every field fits the width the CTP API gives
// it (the gateway refuses a longer one before it connects).
TEST(DemoAccountsTest, TheCtpInvestorsFieldsFitTheBrokersWidths) {
  SandboxOptions options = SandboxOptions::ForTests();
  options.demo_accounts = true;
  Sandbox world(options);
  // Loads the data without starting the services, since only the stored fields are examined.
  ASSERT_TRUE(world.Load().ok());
  int checked = 0;
  for (const auto& investor : world.state().InvestorsOf(1001)) {
    if (investor.gateway != "ctp") continue;
    ++checked;
    const struct {
      const char* field;
      // A reference into `investor`, valid because the table is rebuilt for each investor and used
      // only inside the loop body.
      const std::string& value;
      size_t width;
    } rows[] = {{"broker_id", investor.broker_id, 10},
                {"trade_account", investor.trade_account, 12},
                {"trade_password", investor.trade_password, 40},
                {"app_name", investor.app_name, 10},
                {"app_id", investor.app_id, 32},
                {"auth_code", investor.auth_code, 16}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.field);
      EXPECT_FALSE(row.value.empty());
      // size() counts bytes, not characters. Four Chinese characters take 12 bytes in UTF-8 and
      // would not fit a width of 10, while a value of exactly 10 bytes passes.
      EXPECT_LE(row.value.size(), row.width) << row.value;
    }
  }
  // Without this the test would pass when the loop finds no such investor and checks nothing.
  EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace sandbox
