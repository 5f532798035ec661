// Walks every rpc of the strategy, data and trading centres' schemas, as
// their descriptors list them, against the guard tables: a call without a
// token, with another user's token and with the owner's. A new rpc, or a
// field naming a user's object that the table does not check, fails here.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "datacenter.pb.h"
#include "live_world.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/core/session_guard.h"
#include "sandbox_gw_strategy_center.pb.h"
#include "strategy.pb.h"
#include "strategy_center.pb.h"

namespace sandbox::testing {
namespace {

namespace pb = google::protobuf;

// Request fields that name a user's object wherever they appear.
const std::set<std::string> kOwnerFields = {"strategy_id", "investor_id", "account_id", "user_id"};

// What the table misses for one schema: rpcs without a row, streams not
// marked as such, and owner fields a row does not check. An open rpc may
// carry ids when its request proves them with an api key.
std::vector<std::string> TableGaps(const pb::ServiceDescriptor& schema, const GuardTable& table) {
  std::vector<std::string> gaps;
  for (int i = 0; i < schema.method_count(); ++i) {
    const pb::MethodDescriptor& method = *schema.method(i);
    auto row = table.find(method.name());
    if (row == table.end()) {
      gaps.push_back(method.name() + ": no row");
      continue;
    }
    const bool stream = method.client_streaming() || method.server_streaming();
    if (stream != (row->second.access == RpcRule::kStream)) {
      gaps.push_back(method.name() + ": stream rule mismatch");
      continue;
    }
    if (stream) continue;
    const pb::Descriptor& request = *method.input_type();
    if (row->second.access == RpcRule::kOpen && request.FindFieldByName("apikey") != nullptr) continue;
    for (int f = 0; f < request.field_count(); ++f) {
      const std::string& name = request.field(f)->name();
      if (kOwnerFields.count(name) == 0) continue;
      bool listed = false;
      for (const auto& owned : row->second.fields) listed = listed || owned.field == name;
      if (!listed) gaps.push_back(method.name() + ": " + name + " unchecked");
    }
  }
  return gaps;
}

struct Answer {
  grpc::StatusCode status = grpc::OK;
  std::string status_text;
  int code = 0;
  std::string text;

  // A reply whose code field has no text beside it carries the code alone.
  bool NotLoggedIn() const {
    return ((status == grpc::UNAUTHENTICATED || status == grpc::PERMISSION_DENIED) &&
            status_text == kTextSessionUnknown) ||
           (code == kCodeNotLoggedIn && (text == kTextSessionUnknown || text.empty()));
  }
  bool RefusedAsMissing() const {
    if ((status == grpc::PERMISSION_DENIED && status_text == kTextOtherUsersData) ||
        (code == kCodeOtherUser && (text == kTextOtherUsersData || text.empty())))
      return true;
    for (const char* missing : {kTextStrategyMissing, kTextInvestorMissing}) {
      if ((status == grpc::NOT_FOUND && status_text == missing) ||
          (code == kCodeNotFound && (text == missing || text.empty())))
        return true;
    }
    return false;
  }
  std::string Describe() const {
    return "status " + std::to_string(status) + " " + status_text + ", code " + std::to_string(code) + " " +
           text;
  }
};

// One unary call by method path; the reply is read as `method`'s output.
Answer Call(grpc::Channel& channel, const std::string& path, const pb::MethodDescriptor& method,
            const pb::Message& request, const std::string& token) {
  grpc::GenericStub stub(std::shared_ptr<grpc::Channel>(&channel, [](grpc::Channel*) {}));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  if (!token.empty()) context.AddMetadata("x-session-token", token);
  grpc::Slice slice(request.SerializeAsString());
  grpc::ByteBuffer sent(&slice, 1);
  grpc::CompletionQueue queue;
  auto reader = stub.PrepareUnaryCall(&context, path, sent, &queue);
  reader->StartCall();
  grpc::ByteBuffer received;
  grpc::Status status;
  reader->Finish(&received, &status, reinterpret_cast<void*>(1));
  void* tag = nullptr;
  bool ok = false;
  queue.Next(&tag, &ok);
  queue.Shutdown();
  while (queue.Next(&tag, &ok)) {
  }
  Answer answer{status.error_code(), status.error_message()};
  if (!status.ok()) return answer;
  std::vector<grpc::Slice> slices;
  (void)received.Dump(&slices);
  std::string bytes;
  for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
  pb::DynamicMessageFactory factory;
  std::unique_ptr<pb::Message> reply(factory.GetPrototype(method.output_type())->New());
  reply->ParseFromString(bytes);
  const auto* descriptor = reply->GetDescriptor();
  for (const char* name : {"code", "error_code", "err_code"}) {
    const auto* field = descriptor->FindFieldByName(name);
    if (field != nullptr && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT32)
      answer.code = reply->GetReflection()->GetInt32(*reply, field);
  }
  for (const char* name : {"message", "err_msg"}) {
    const auto* field = descriptor->FindFieldByName(name);
    if (field != nullptr && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING && !field->is_repeated())
      answer.text = reply->GetReflection()->GetString(*reply, field);
  }
  return answer;
}

// The objects a row's fields name, all of one user.
struct Objects {
  int user_id = 0;
  int strategy_id = 0;
  int investor_id = 0;
  std::string account;
};

void Fill(pb::Message& request, const RpcRule& rule, const Objects& objects) {
  const auto* reflection = request.GetReflection();
  for (const auto& owned : rule.fields) {
    const auto* field = request.GetDescriptor()->FindFieldByName(owned.field);
    if (field == nullptr) continue;
    int id = 0;
    switch (owned.kind) {
      case OwnedKind::kStrategy:
        id = objects.strategy_id;
        break;
      case OwnedKind::kInvestor:
        id = objects.investor_id;
        break;
      case OwnedKind::kUser:
        id = objects.user_id;
        break;
      case OwnedKind::kTradeAccount:
        break;
    }
    if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING)
      reflection->SetString(&request, field, owned.kind == OwnedKind::kTradeAccount ? objects.account : "");
    else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT32)
      reflection->SetInt32(&request, field, id);
    else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64)
      reflection->SetInt64(&request, field, id);
  }
}

struct Caller {
  std::shared_ptr<grpc::Channel> channel;
  std::string token;
};

class RpcGuardWalkTest : public ::testing::Test {
 protected:
  // Logs `login` in at the strategy centre on a channel of its own (whose
  // connection the login then binds, as the terminal's does).
  Caller Login(const std::string& service, const std::string& login, const std::string& password) {
    Caller caller{Channel(service), {}};
    strategy_center::UserLoginReq req;
    req.set_login_id(login);
    req.set_password(PasswordDigest(login, password));
    // The login goes to the strategy centre; other services see the token only.
    auto center = service == "strategy_center" ? caller.channel : Channel("strategy_center");
    grpc::GenericStub stub(center);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    grpc::Slice slice(req.SerializeAsString());
    grpc::ByteBuffer sent(&slice, 1);
    grpc::CompletionQueue queue;
    auto reader =
        stub.PrepareUnaryCall(&context, "/strategy_center.StrategyCenterService/UserLogin", sent, &queue);
    reader->StartCall();
    grpc::ByteBuffer received;
    grpc::Status status;
    reader->Finish(&received, &status, reinterpret_cast<void*>(1));
    void* tag = nullptr;
    bool ok = false;
    queue.Next(&tag, &ok);
    queue.Shutdown();
    while (queue.Next(&tag, &ok)) {
    }
    EXPECT_TRUE(status.ok()) << status.error_message();
    std::vector<grpc::Slice> slices;
    (void)received.Dump(&slices);
    std::string bytes;
    for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    strategy_center::UserLoginRsp rsp;
    rsp.ParseFromString(bytes);
    caller.token = rsp.session_token();
    EXPECT_FALSE(caller.token.empty());
    return caller;
  }
  std::shared_ptr<grpc::Channel> Channel(const std::string& service) {
    // A channel of its own each time: no shared connection, so no shared login.
    grpc::ChannelArguments args;
    args.SetInt("grpc.use_local_subchannel_pool", 1);
    return grpc::CreateCustomChannel(world_.world->Address(service), grpc::InsecureChannelCredentials(),
                                     args);
  }
  Objects FreshObjectsOf(int user_id) {
    static int accounts = 0;
    Objects objects;
    objects.user_id = user_id;
    objects.account = "77" + std::to_string(user_id) + std::to_string(++accounts);
    objects.investor_id = world_.AddInvestor(user_id, "walk-key", objects.account).investor_id;
    objects.strategy_id = world_.AddStrategy(user_id, 100000, objects.investor_id).strategy_id;
    return objects;
  }

  // Calls every owned rpc of `schema` at `service` three ways; returns what
  // was let through that should not have been, or refused that should not.
  // `replies`: the revision the service answers in, when it serves two.
  std::vector<std::string> Walk(const std::string& service, const std::string& path,
                                const pb::ServiceDescriptor& schema, const GuardTable& table,
                                const pb::ServiceDescriptor* replies) {
    std::vector<std::string> faults;
    Caller owner = Login(service, "13800138000", "quorvel123");
    Caller other = Login(service, "13900139000", "sandbox456");
    pb::DynamicMessageFactory factory;
    for (int i = 0; i < schema.method_count(); ++i) {
      const pb::MethodDescriptor& method = *schema.method(i);
      auto row = table.find(method.name());
      if (row == table.end() || row->second.access != RpcRule::kOwned) continue;
      const std::string full = "/" + path + "/" + method.name();
      std::unique_ptr<pb::Message> request(factory.GetPrototype(method.input_type())->New());
      Fill(*request, row->second, FreshObjectsOf(1001));
      const bool names_something = !NamedObjects(*request, row->second).empty();

      const pb::MethodDescriptor* answered = replies ? replies->FindMethodByName(method.name()) : nullptr;
      const pb::MethodDescriptor& reply = answered ? *answered : method;
      Answer anonymous = Call(*Channel(service), full, reply, *request, "");
      if (!anonymous.NotLoggedIn())
        faults.push_back(method.name() + " without a token: " + anonymous.Describe());
      Answer forged = Call(*Channel(service), full, reply, *request, "not-a-session");
      if (!forged.NotLoggedIn())
        faults.push_back(method.name() + " with a made-up token: " + forged.Describe());
      if (names_something) {
        Answer theirs = Call(*other.channel, full, reply, *request, other.token);
        if (!theirs.RefusedAsMissing())
          faults.push_back(method.name() + " with another user's token: " + theirs.Describe());
      }
      Answer mine = Call(*owner.channel, full, reply, *request, owner.token);
      // A request that names nothing (an older revision's empty one) is the handler's to answer.
      if (mine.NotLoggedIn() || (names_something && mine.RefusedAsMissing()) ||
          mine.status == grpc::PERMISSION_DENIED)
        faults.push_back(method.name() + " with the owner's token: " + mine.Describe());
    }
    return faults;
  }

  LiveWorld world_;
};

struct Schema {
  const char* service;  // the sandbox's service name
  const char* path;     // the method path's service part
  const pb::ServiceDescriptor* schema;
  GuardTable table;
};

std::vector<Schema> Schemas() {
  return {
      {"strategy_center", "strategy_center.StrategyCenterService",
       strategy_center::UserLoginReq::descriptor()->file()->FindServiceByName("StrategyCenterService"),
       StrategyCentreGuardTable()},
      {"strategy_center", "strategy_center.StrategyCenterService",
       sandbox_gw::strategy_center::QueryTradeInvestorReq::descriptor()->file()->FindServiceByName(
           "StrategyCenterService"),
       StrategyCentreGuardTable()},
      {"data_center", "datacenter.DataCenter",
       datacenter::GetStrategyUniverseReq::descriptor()->file()->FindServiceByName("DataCenter"),
       DataCentreGuardTable()},
      {"trading_center", "strategy.StrategyService",
       strategy::CreateOrderReq::descriptor()->file()->FindServiceByName("StrategyService"),
       TradingCentreGuardTable()},
  };
}

TEST_F(RpcGuardWalkTest, EveryRpcOfTheSchemasHasARowCheckingItsOwnerFields) {
  for (const auto& schema : Schemas()) {
    ASSERT_NE(schema.schema, nullptr) << schema.path;
    SCOPED_TRACE(schema.schema->full_name());
    EXPECT_EQ(TableGaps(*schema.schema, schema.table), std::vector<std::string>{});
  }
}

TEST_F(RpcGuardWalkTest, EveryOwnedRpcNeedsTheOwnersSession) {
  for (const auto& schema : Schemas()) {
    SCOPED_TRACE(schema.schema->full_name());
    const pb::ServiceDescriptor* replies =
        std::string(schema.service) == "strategy_center" ? Schemas()[1].schema : nullptr;
    EXPECT_EQ(Walk(schema.service, schema.path, *schema.schema, schema.table, replies),
              std::vector<std::string>{});
  }
}

// The walk itself: a table that leaves an rpc out, or lets one through
// unchecked, is caught by both halves.
TEST_F(RpcGuardWalkTest, APlantedUncheckedRpcIsFound) {
  const auto* schema =
      datacenter::GetStrategyUniverseReq::descriptor()->file()->FindServiceByName("DataCenter");
  GuardTable planted = DataCentreGuardTable();
  planted.erase("GetStrategyBalance");
  planted["GetStrategyOrders"] = RpcRule{RpcRule::kOpen, {}};
  planted["GetLiveAccountSnapshot"] = RpcRule{RpcRule::kOwned, {}};
  EXPECT_EQ(
      TableGaps(*schema, planted),
      (std::vector<std::string>{"GetStrategyBalance: no row", "GetStrategyOrders: strategy_id unchecked",
                                "GetLiveAccountSnapshot: account_id unchecked"}));

  // A router guarded by the planted table, serving the rpc it let through.
  RpcRouter router("datacenter.DataCenter");
  router.SetOwnershipGuard(SessionOwnershipGuard(world_.world->state(), planted));
  router.Unary<datacenter::GetStrategyOrdersReq, datacenter::GetStrategyOrdersRsp>(
      "GetStrategyOrders", [](const auto&, auto&, const CallInfo&) { return RpcStatus::Ok(); });
  router.Unary<datacenter::GetStrategyBalanceReq, datacenter::GetStrategyBalanceRsp>(
      "GetStrategyBalance", [](const auto&, auto&, const CallInfo&) { return RpcStatus::Ok(); });
  auto port = router.Start("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  auto channel =
      grpc::CreateChannel("127.0.0.1:" + std::to_string(*port), grpc::InsecureChannelCredentials());
  const auto* orders = schema->FindMethodByName("GetStrategyOrders");
  datacenter::GetStrategyOrdersReq request;
  request.set_strategy_id(FreshObjectsOf(1002).strategy_id);
  // Let through without a token: what the walk reports as a fault.
  EXPECT_FALSE(
      Call(*channel, "/datacenter.DataCenter/GetStrategyOrders", *orders, request, "").NotLoggedIn());
  // The rpc without a row is served to nobody.
  const auto* balance = schema->FindMethodByName("GetStrategyBalance");
  datacenter::GetStrategyBalanceReq balance_request;
  const Answer unlisted =
      Call(*channel, "/datacenter.DataCenter/GetStrategyBalance", *balance, balance_request, "");
  EXPECT_TRUE(unlisted.text == kTextRpcUnlisted || unlisted.status_text == kTextRpcUnlisted)
      << unlisted.Describe();
  router.Stop();
}

}  // namespace
}  // namespace sandbox::testing
