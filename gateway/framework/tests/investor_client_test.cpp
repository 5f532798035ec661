// The strategy-router client against a fake router on loopback.
#include "quorvel/gateway/investor_client.h"

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fake_ws_server.h"
#include "investor.pb.h"
#include "investor_api.pb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::gateway::CInvestorClient;
using quorvel::gateway::IInvestorClientSpi;
using quorvel::gateway::InvestorClientOptions;

// The order core as the client sees it: records every call.
class RecordingCore : public IInvestorClientSpi {
 public:
  // The client calls these overrides from its own I/O thread while the test reads from another, so
  // each one writes through Add.
  void PostServerStatus(int server_index, int status) override {
    Add([&] { statuses_.emplace_back(server_index, status); });
  }
  void OnUserLoginRsp(zov::network::connection_hdl, const investor::UserLoginRsp& reply) override {
    Add([&] { logins_.push_back(reply.code()); });
  }
  void OnCreateOrderReq(zov::network::connection_hdl, const investor::CreateOrderReq& request) override {
    Add([&] { creates_.push_back(request.order_id()); });
  }
  void OnCancelOrderReq(zov::network::connection_hdl, const investor::CancelOrderReq& request) override {
    Add([&] { cancels_.push_back(request.order_id()); });
  }
  void OnSyncAccountReq(zov::network::connection_hdl, const investor::SyncAccountReq& request) override {
    Add([&] { syncs_.push_back(request.request_id()); });
  }

  // The getters hand out copies taken under the lock, so a comparison works on one consistent
  // state even while calls keep arriving.
  std::vector<std::pair<int, int>> Statuses() { return Get(statuses_); }
  std::vector<int> Logins() { return Get(logins_); }
  std::vector<int> Creates() { return Get(creates_); }
  std::vector<int> Cancels() { return Get(cancels_); }
  std::vector<int> Syncs() { return Get(syncs_); }
  bool WaitForStatuses(std::size_t count) {
    return WaitFor([&] { return statuses_.size() >= count; });
  }
  // Counts logins, creates, cancels and syncs together but not statuses. A test that answers the
  // login therefore adds one for that reply: five order requests are awaited as 1 + 5.
  bool WaitForCalls(std::size_t count) {
    return WaitFor(
        [&] { return creates_.size() + cancels_.size() + logins_.size() + syncs_.size() >= count; });
  }

 private:
  // The record and the notification happen under the same mutex that WaitFor checks its predicate
  // with, so a waiter cannot miss a change between its check and its sleep.
  template <class F>
  void Add(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f();
    changed_.notify_all();
  }
  template <class T>
  T Get(const T& field) {
    // The argument is a reference to the member, so nothing is read before the lock is held; the
    // copy is made by the return.
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
  }
  // The predicate runs with mutex_ held and must read the vectors directly; calling one of the
  // getters from it would lock the same mutex twice. On timeout the result is the predicate's last
  // value.
  template <class P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, pred);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // Pairs of server index and status. In these tests the index is 2 and the status 1 on open, 2
  // after an accepted login, 3 on failure and 0 on close.
  std::vector<std::pair<int, int>> statuses_;
  std::vector<int> logins_;
  std::vector<int> creates_;
  std::vector<int> cancels_;
  std::vector<int> syncs_;
};

// EXPECT is used because an ASSERT cannot return from a function with a result; a frame that does
// not parse marks the test failed and the test goes on.
investor::PushMessage Parse(const std::string& bytes) {
  investor::PushMessage m;
  EXPECT_TRUE(m.ParseFromString(bytes));
  return m;
}

std::string LoginReply(int code) {
  investor::PushMessage m;
  m.mutable_user_login_rsp()->set_code(code);
  m.mutable_user_login_rsp()->set_investor_id(99);  // not compared by the client
  return m.SerializeAsString();
}

// Answers every login request with `code`.
zov::network::testing::FakeWsServer::Responder AnswerLogins(int code) {
  // The lambda copies the code, since it is kept by the server after this function returns. Frames
  // other than a login request get no answer.
  return [code](const std::string& frame) -> std::vector<std::string> {
    investor::PushMessage m;
    if (m.ParseFromString(frame) && m.has_user_login_req()) return {LoginReply(code)};
    return {};
  };
}

class InvestorClientTest : public ::testing::Test {
 protected:
  // Identity and back-off are set before Connect, because the login goes out as soon as the link
  // opens. A failed ASSERT in here leaves this helper only, and the test body continues.
  void Start(InvestorClientOptions options = InvestorClientOptions::Ctp()) {
    client_ = std::make_unique<CInvestorClient>(core_, std::move(options));
    client_->SetInvestorId(12);
    client_->SetApiKey("key-12");
    client_->SetReconnectBackoff(20, 200);
    ASSERT_TRUE(client_->Connect(router_.Url(), 0));
    ASSERT_TRUE(client_->StartIoThread());
  }
  // The pointer is null in tests that build their own client. Some tests have already called Stop,
  // so this may be a second call.
  void TearDown() override {
    if (client_) client_->Stop();
  }
  std::vector<investor::PushMessage> Received() {
    std::vector<investor::PushMessage> out;
    for (const auto& f : router_.Frames()) out.push_back(Parse(f));
    return out;
  }

  // Members are destroyed in reverse order: the client goes first, then the core it calls and the
  // router it is connected to.
  zov::network::testing::FakeWsServer router_;
  std::shared_ptr<RecordingCore> core_ = std::make_shared<RecordingCore>();
  std::unique_ptr<CInvestorClient> client_;
};

TEST_F(InvestorClientTest, LogsInOncePerConnectionAndReconnectsUntilStopped) {
  router_.SetResponder(AnswerLogins(0));
  Start();
  // The login status and the login reply reach the core as separate calls, so each needs its own
  // wait before the lists are compared.
  ASSERT_TRUE(core_->WaitForStatuses(2));
  ASSERT_TRUE(core_->WaitForCalls(1));
  EXPECT_EQ(core_->Statuses(), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}}));
  auto frames = Received();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].user_login_req().investor_id(), 12);
  EXPECT_EQ(frames[0].user_login_req().apikey(), "key-12");
  EXPECT_EQ(core_->Logins(), std::vector<int>{0});

  router_.CloseLatest();
  // Two statuses from the first connection plus three more: closed (0), open (1) and logged in
  // (2).
  ASSERT_TRUE(core_->WaitForStatuses(5));
  EXPECT_EQ(core_->Statuses(), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 0}, {2, 1}, {2, 2}}));
  EXPECT_EQ(router_.Connections(), 2);
  ASSERT_TRUE(router_.WaitForFrames(2));
  EXPECT_TRUE(Received()[1].has_user_login_req());

  client_->Stop();
  router_.CloseLatest();
  std::this_thread::sleep_for(150ms);  // several back-off periods
  EXPECT_EQ(router_.Connections(), 2);
  // Still five, so Stop itself reports no {2, 0} to the core.
  EXPECT_EQ(core_->Statuses().size(), 5u);
  EXPECT_EQ(Received().size(), 2u);
}

// A router that stopped (its process frozen) kept the connection open and looked connected:
// orders waited on it for as long as it was stopped. Unanswered pings past the deadline now
// report the link failed and replace the connection.
TEST_F(InvestorClientTest, ARouterThatStopsAnsweringIsReportedAndConnectedToAgain) {
  router_.SetResponder(AnswerLogins(0));
  InvestorClientOptions options = InvestorClientOptions::Ctp();
  // With a ping each 50 ms and a deadline of 300 ms, about six pings go unanswered before the link
  // is given up, so one late answer does not end it.
  options.heartbeat_interval_ms = 50;
  options.heartbeat_deadline_ms = 300;
  Start(options);
  ASSERT_TRUE(core_->WaitForStatuses(2));
  ASSERT_TRUE(router_.WaitForConnections(1));
  router_.SetAnswerPings(false);
  ASSERT_TRUE(router_.WaitForConnections(2));
  // Answers come back only once the second connection exists. Left off, that connection would run
  // into the same deadline and further statuses would follow.
  router_.SetAnswerPings(true);
  ASSERT_TRUE(core_->WaitForStatuses(5));
  const auto statuses = core_->Statuses();
  // A link lost to silence shows up as 3, where a close by the router shows up as 0.
  EXPECT_EQ(statuses[2], std::make_pair(2, 3)) << "reported failed before the new connection";
  EXPECT_EQ(statuses[3], std::make_pair(2, 1));
  EXPECT_EQ(statuses[4], std::make_pair(2, 2));
  EXPECT_FALSE(router_.Pings().empty());
  EXPECT_EQ(router_.Pings().front(), "heartbeat");
}

TEST_F(InvestorClientTest, ApiKeyNeverReachesTheLog) {
  zov::testing::LogCapture log;
  router_.SetResponder(AnswerLogins(0));
  Start();
  ASSERT_TRUE(core_->WaitForCalls(1));
  client_->Stop();
  // Proves that the login line was captured at all; without it, an empty log would pass the check
  // for the key below.
  EXPECT_NE(log.text().find("正在登录"), std::string::npos);
  EXPECT_EQ(log.text().find("key-12"), std::string::npos);
}

// A refusal code such as 5 still goes to the core as a login reply, along with status 3, and the
// connection stays open with no second attempt seen.
TEST_F(InvestorClientTest, RefusedLoginReportsFailureAndKeepsTheConnection) {
  router_.SetResponder(AnswerLogins(5));
  Start();
  ASSERT_TRUE(core_->WaitForStatuses(2));
  ASSERT_TRUE(core_->WaitForCalls(1));
  EXPECT_EQ(core_->Statuses().back(), std::make_pair(2, 3));
  EXPECT_EQ(core_->Logins(), std::vector<int>{5});
  EXPECT_FALSE(client_->IsLoggedIn());
  EXPECT_EQ(router_.Connections(), 1);
}

TEST_F(InvestorClientTest, RequestsReachTheOrderCore) {
  router_.SetResponder(AnswerLogins(0));
  Start();
  ASSERT_TRUE(core_->WaitForCalls(1));

  investor::PushMessage create;
  create.mutable_create_order_req()->set_order_id(1);
  investor::PushMessage cancel;
  cancel.mutable_cancel_order_req()->set_order_id(2);
  investor::PushMessage ignored_push;
  ignored_push.mutable_order_push()->set_order_id(3);
  investor_api::ApiRequest legacy_create;
  legacy_create.set_type(common::CREATE_ORDER);
  legacy_create.mutable_create_order()->set_order_id(4);
  investor_api::ApiRequest legacy_cancel;
  legacy_cancel.set_type(common::CANCEL_ORDER);
  legacy_cancel.mutable_cancel_order()->set_order_id(5);
  legacy_cancel.mutable_cancel_order()->set_symbol("rb2501");
  investor_api::ApiRequest mismatched;  // type and member disagree: ignored
  mismatched.set_type(common::CREATE_ORDER);
  mismatched.mutable_cancel_order()->set_order_id(6);

  // The frames arrive in this order. The empty string parses as a message with no member set, and
  // three 0xff bytes are a varint that never ends, so the parse fails; neither may disturb the
  // frames after it.
  for (const std::string& frame :
       {create.SerializeAsString(), cancel.SerializeAsString(), ignored_push.SerializeAsString(),
        std::string(), std::string("\xff\xff\xff", 3), legacy_create.SerializeAsString(),
        legacy_cancel.SerializeAsString(), mismatched.SerializeAsString()}) {
    router_.SendToLatest(frame);
  }
  // A last marker so that every frame before it has been handled.
  investor::PushMessage marker;
  marker.mutable_cancel_order_req()->set_order_id(100);
  router_.SendToLatest(marker.SerializeAsString());
  // One login reply plus creates 1 and 4 and cancels 2, 5 and 100. Ids 3 and 6 must not show up.
  ASSERT_TRUE(core_->WaitForCalls(1 + 5));
  // The legacy create is handled once (it already reads as a PushMessage);
  // the legacy cancel is recognised by the older envelope.
  EXPECT_EQ(core_->Creates(), (std::vector<int>{1, 4}));
  EXPECT_EQ(core_->Cancels(), (std::vector<int>{2, 5, 100}));
}

TEST_F(InvestorClientTest, OtherGatewaysTakeNoLegacyEnvelopeAndReportNoStatus) {
  router_.SetResponder(AnswerLogins(0));
  Start(InvestorClientOptions::SpOrIb());
  // The login frame shows that a connection exists for SendToLatest. Waiting on statuses would
  // time out here, as these options report none.
  ASSERT_TRUE(router_.WaitForFrames(1));
  investor_api::ApiRequest legacy_cancel;
  legacy_cancel.set_type(common::CANCEL_ORDER);
  legacy_cancel.mutable_cancel_order()->set_order_id(5);
  router_.SendToLatest(legacy_cancel.SerializeAsString());
  investor::PushMessage marker;
  marker.mutable_cancel_order_req()->set_order_id(100);
  router_.SendToLatest(marker.SerializeAsString());
  ASSERT_TRUE(core_->WaitForCalls(2));  // login reply + marker
  EXPECT_EQ(core_->Cancels(), std::vector<int>{100});
  EXPECT_TRUE(core_->Statuses().empty());
}

TEST_F(InvestorClientTest, AccountSyncReachesTheCoreOnlyWhereHandled) {
  struct Row {
    const char* name;
    InvestorClientOptions options;
    std::vector<int> syncs;
  };
  const Row rows[] = {
      {"mt5 or qmt", InvestorClientOptions::Mt5OrQmt(), {4}},
      {"ctp", InvestorClientOptions::Ctp(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has its own router and core, so frame and call counts start at zero and the
    // fixture's members stay unused.
    zov::network::testing::FakeWsServer router;
    router.SetResponder(AnswerLogins(0));
    auto core = std::make_shared<RecordingCore>();
    CInvestorClient client(core, row.options);
    ASSERT_TRUE(client.Connect(router.Url(), 0));
    ASSERT_TRUE(client.StartIoThread());
    ASSERT_TRUE(core->WaitForCalls(1));
    investor::PushMessage sync;
    sync.mutable_sync_account_req()->set_request_id(4);
    router.SendToLatest(sync.SerializeAsString());
    investor::PushMessage marker;
    marker.mutable_cancel_order_req()->set_order_id(100);
    router.SendToLatest(marker.SerializeAsString());
    // Login reply and marker make 2, and a handled sync adds one: 3 calls for the first row, 2 for
    // the second.
    ASSERT_TRUE(core->WaitForCalls(2 + row.syncs.size()));
    EXPECT_EQ(core->Syncs(), row.syncs);
    client.Stop();
  }
}

TEST_F(InvestorClientTest, PushesMadeWhileLoggedOutAreSentAfterTheNextLogin) {
  auto push = [](int order_id) {
    investor::PushMessage m;
    m.mutable_order_push()->set_order_id(order_id);
    m.mutable_order_push()->set_order_status(3);
    return m;
  };
  // Before the first login: queued.
  client_ = std::make_unique<CInvestorClient>(core_);
  // A false result means the frame was not sent now; it is still kept, as the queue length of 1
  // shows.
  EXPECT_FALSE(client_->SendPush(push(1)));
  EXPECT_EQ(client_->QueuedFrames(), 1u);
  // The queue goes away with the client. The one built by Start begins empty, so the order 1 that
  // arrives later comes from the second SendPush.
  client_.reset();

  Start();  // the router does not answer the login yet
  ASSERT_TRUE(router_.WaitForFrames(1));
  EXPECT_FALSE(client_->SendPush(push(1)));
  EXPECT_FALSE(client_->SendPush(push(2)));
  router_.SetResponder(AnswerLogins(0));
  // The responder acts on arriving frames only, and the login request is already in, so its reply
  // has to be sent by hand.
  router_.SendToLatest(LoginReply(0));
  // The login, then pushes 1 and 2 in the order they were made.
  ASSERT_TRUE(router_.WaitForFrames(3));
  auto frames = Received();
  EXPECT_TRUE(frames[0].has_user_login_req());
  EXPECT_EQ(frames[1].order_push().order_id(), 1);
  EXPECT_EQ(frames[2].order_push().order_id(), 2);
  EXPECT_EQ(client_->QueuedFrames(), 0u);

  // Logged in: straight out.
  ASSERT_TRUE(client_->IsLoggedIn());
  EXPECT_TRUE(client_->SendPush(push(3)));
  ASSERT_TRUE(router_.WaitForFrames(4));

  // The router goes away: the push waits for the new connection's login.
  router_.SetResponder(nullptr);
  router_.CloseLatest();
  // Until the close has been noticed the client may still count as logged in, and push 4 could go
  // to the old link instead of the queue.
  ASSERT_TRUE(core_->WaitForStatuses(3));  // {2,0}
  EXPECT_FALSE(client_->SendPush(push(4)));
  // Four frames so far plus the new login. Push 4 must come after the login and stays queued until
  // the reply.
  ASSERT_TRUE(router_.WaitForFrames(5));  // second login, unanswered so far
  EXPECT_TRUE(Received()[4].has_user_login_req());
  EXPECT_EQ(client_->QueuedFrames(), 1u);
  router_.SendToLatest(LoginReply(0));
  ASSERT_TRUE(router_.WaitForFrames(6));
  EXPECT_EQ(Received()[5].order_push().order_id(), 4);
}

TEST_F(InvestorClientTest, StopOnTheIoThreadIsLoggedNotThrown) {
  class StoppingCore : public RecordingCore {
   public:
    CInvestorClient* client = nullptr;
    void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) override {
      // Joining a std::thread from itself throws. The reply is recorded after this call, so the
      // test's wait succeeds only if Stop returned normally.
      client->Stop();  // a join of the I/O thread from itself
      RecordingCore::OnUserLoginRsp(hdl, reply);
    }
  };
  auto core = std::make_shared<StoppingCore>();
  router_.SetResponder(AnswerLogins(0));
  client_ = std::make_unique<CInvestorClient>(core);
  // The client takes the core in its constructor, so the pointer back can be set only now, and it
  // must be set before the I/O thread starts delivering replies.
  core->client = client_.get();
  ASSERT_TRUE(client_->Connect(router_.Url(), 0));
  ASSERT_TRUE(client_->StartIoThread());
  ASSERT_TRUE(core->WaitForCalls(1));
  // The first Stop ran on the I/O thread and could not join it; this second call, from the test's
  // thread, has to finish that work.
  client_->Stop();  // joins from here
}

}  // namespace
