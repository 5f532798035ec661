// Walks every rpc of the strategy, data and trading centres' schemas, as
// their descriptors list them, against the guard tables: a call without a
// token, with another user's token and with the owner's. A new rpc, or a
// field naming a user's object that the table does not check, fails here.
// Beside it: a connection that reuses a closed connection's port, strategy id
// 0, a trade account number another user holds, every writer of shared data
// and every report of a process's exit.

#include <arpa/inet.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datacenter.grpc.pb.h"
#include "live_world.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/core/session_guard.h"
#include "sandbox_gw_strategy_center.pb.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

namespace sandbox::testing {
namespace {

namespace pb = google::protobuf;

// Request fields that name a user's object wherever they appear.
const std::set<std::string> kOwnerFields = {"strategy_id", "investor_id", "account_id", "user_id"};

// Rpcs that write: none of them may be open to anyone.
bool Writes(const std::string& rpc) {
  for (const char* verb : {"Update", "Upsert", "Publish", "Delete"}) {
    if (rpc.rfind(verb, 0) == 0) return true;
  }
  return false;
}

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
    if (row->second.access == RpcRule::kOpen && Writes(method.name())) {
      gaps.push_back(method.name() + ": writes while open");
      continue;
    }
    if (row->second.access == RpcRule::kOperator) continue;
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
  // Refused for want of a proof: no login, no key, no operator credential.
  bool Unproven() const {
    return NotLoggedIn() || code == kCodeNotLoggedIn || status == grpc::UNAUTHENTICATED ||
           (status == grpc::PERMISSION_DENIED && status_text == kTextOperatorOnly) ||
           (code == kCodeOtherUser && (text.empty() || text == kTextOperatorOnly));
  }
  bool Accepted() const { return status == grpc::OK && code == 0; }
  std::string Describe() const {
    return "status " + std::to_string(status) + " " + status_text + ", code " + std::to_string(code) + " " +
           text;
  }
};

// What a call carries to prove its sender.
struct Proof {
  std::string token;
  std::string api_key;
  std::string operator_key;
};

// One unary call by method path; the reply is read as `method`'s output.
Answer Call(grpc::Channel& channel, const std::string& path, const pb::MethodDescriptor& method,
            const pb::Message& request, const Proof& proof) {
  grpc::GenericStub stub(std::shared_ptr<grpc::Channel>(&channel, [](grpc::Channel*) {}));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
  if (!proof.token.empty()) context.AddMetadata(kSessionTokenMetadata, proof.token);
  if (!proof.api_key.empty()) context.AddMetadata(kApiKeyMetadata, proof.api_key);
  if (!proof.operator_key.empty()) context.AddMetadata(kOperatorKeyMetadata, proof.operator_key);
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

Answer Call(grpc::Channel& channel, const std::string& path, const pb::MethodDescriptor& method,
            const pb::Message& request, const std::string& token) {
  return Call(channel, path, method, request, Proof{token, {}, {}});
}

// A connected socket from 127.0.0.1:`local_port` (0: any) to `address`, closed
// with a reset so that its port is free again at once; -1 when the port stays
// held for 10 s. A later connection from the same port is what a client the
// kernel hands that port to would make.
int ConnectFrom(const std::string& address, int local_port) {
  const auto colon = address.rfind(':');
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(static_cast<uint16_t>(local_port));
    inet_pton(AF_INET, "127.0.0.1", &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
      return fd;
    ::close(fd);
    // The old connection is still being closed: wait for its port.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int LocalPort(int fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  return ntohs(local.sin_port);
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
  // A pool of the strategy's own: the market watch's pools are the shared writers' walk.
  if (const auto* type = request.GetDescriptor()->FindFieldByName("zndp_type"))
    reflection->SetString(&request, type, "stgyzndp");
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

// Everything a walk sends through `table` at `service`: each row of one of
// `access` whose request names something, filled with `objects`.
struct WalkedCall {
  std::string rpc;
  std::string path;
  const pb::MethodDescriptor* reply;
  std::unique_ptr<pb::Message> request;
};

std::vector<WalkedCall> CallsOf(const Schema& schema, const std::set<RpcRule::Access>& access,
                                const Objects& objects, pb::DynamicMessageFactory& factory) {
  const pb::ServiceDescriptor* replies =
      std::string(schema.service) == "strategy_center" ? Schemas()[1].schema : nullptr;
  std::vector<WalkedCall> out;
  for (int i = 0; i < schema.schema->method_count(); ++i) {
    const pb::MethodDescriptor& method = *schema.schema->method(i);
    auto row = schema.table.find(method.name());
    if (row == schema.table.end() || access.count(row->second.access) == 0) continue;
    std::unique_ptr<pb::Message> request(factory.GetPrototype(method.input_type())->New());
    Fill(*request, row->second, objects);
    if (NamedObjects(*request, row->second).empty()) continue;
    const pb::MethodDescriptor* answered = replies ? replies->FindMethodByName(method.name()) : nullptr;
    out.push_back({method.name(), "/" + std::string(schema.path) + "/" + method.name(),
                   answered ? answered : &method, std::move(request)});
  }
  return out;
}

// On a connection: a login, the strategy's authorisation and a gateway's
// stream announcing its investor and strategy, as a client of each service does.
void ProveOn(const std::shared_ptr<grpc::Channel>& channel, LiveWorld& world, const std::string& service,
             const Objects& objects) {
  const std::string key = world.world->state().FindStrategy(objects.strategy_id)->apikey;
  if (service == "strategy_center") {
    auto stub = strategy_center::StrategyCenterService::NewStub(channel);
    grpc::ClientContext login_context;
    strategy_center::UserLoginReq login;
    login.set_login_id("13800138000");
    login.set_password(PasswordDigest("13800138000", "quorvel123"));
    strategy_center::UserLoginRsp logged;
    ASSERT_TRUE(stub->UserLogin(&login_context, login, &logged).ok());
    ASSERT_EQ(logged.code(), 0);
    grpc::ClientContext context;
    auto stream = stub->PushStream(&context);
    for (int frame_kind = 0; frame_kind < 2; ++frame_kind) {
      sandbox_gw::strategy_center::PushMessage hello;
      if (frame_kind == 0) {
        hello.mutable_strategy_auth()->set_strategy_id(objects.strategy_id);
        hello.mutable_strategy_auth()->set_apikey(key);
      } else {
        hello.mutable_investor_auth()->set_investor_id(objects.investor_id);
        hello.mutable_investor_auth()->set_apikey("walk-key");
      }
      strategy_center::PushMessage frame;  // the gateways' members ride as unknown fields
      frame.ParseFromString(hello.SerializeAsString());
      ASSERT_TRUE(stream->Write(frame));
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (world.world->strategy_center().OpenInvestorStreams(objects.investor_id) == 0 &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(world.world->strategy_center().OpenInvestorStreams(objects.investor_id), 1);
    context.TryCancel();
    (void)stream->Finish();
  } else if (service == "trading_center") {
    auto stub = strategy::StrategyService::NewStub(channel);
    grpc::ClientContext context;
    strategy::StrategyAuthReq auth;
    auth.set_apikey(key);
    strategy::StrategyAuthRsp authorised;
    ASSERT_TRUE(stub->StrategyAuth(&context, auth, &authorised).ok());
    ASSERT_EQ(authorised.code(), 0);
  } else {
    auto stub = datacenter::DataCenter::NewStub(channel);
    grpc::ClientContext context;
    context.AddMetadata(kSessionTokenMetadata, world.world->state().OpenSession(1001));
    datacenter::GetStrategyOrdersReq orders;
    orders.set_strategy_id(objects.strategy_id);
    datacenter::GetStrategyOrdersRsp read;
    ASSERT_TRUE(stub->GetStrategyOrders(&context, orders, &read).ok());
  }
}

// A login, an authorisation or a gateway's stream on a connection that has
// closed is nobody's: a new connection from the same port, carrying no proof,
// is refused every owned call and every report on the same objects.
TEST_F(RpcGuardWalkTest, AConnectionReusingAClosedConnectionsPortIsNobody) {
  const Objects objects = FreshObjectsOf(1001);
  for (const auto& schema : Schemas()) {
    SCOPED_TRACE(schema.schema->full_name());
    const std::string address = world_.world->Address(schema.service);
    int port = 0;
    {
      const int fd = ConnectFrom(address, 0);
      ASSERT_GE(fd, 0);
      port = LocalPort(fd);
      ProveOn(grpc::CreateInsecureChannelFromFd(address, fd), world_, schema.service, objects);
    }
    const int fd = ConnectFrom(address, port);
    ASSERT_GE(fd, 0) << "port " << port << " never came free";
    auto reused = grpc::CreateInsecureChannelFromFd(address, fd);
    pb::DynamicMessageFactory factory;
    std::vector<std::string> faults;
    for (auto& call : CallsOf(schema, {RpcRule::kOwned, RpcRule::kKeyOnly}, objects, factory)) {
      const Answer answer = Call(*reused, call.path, *call.reply, *call.request, Proof{});
      if (!answer.Unproven()) faults.push_back(call.rpc + " from a reused port: " + answer.Describe());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

// A process's exit is told by that process, with its own key on the call:
// no login, not even the owner's, and no other object's key will do.
TEST_F(RpcGuardWalkTest, EveryReportNeedsItsOwnKey) {
  const Objects objects = FreshObjectsOf(1001);
  const Objects another = FreshObjectsOf(1001);
  const Caller owner = Login("strategy_center", "13800138000", "quorvel123");
  auto& state = world_.world->state();
  int walked = 0;
  for (const auto& schema : Schemas()) {
    SCOPED_TRACE(schema.schema->full_name());
    pb::DynamicMessageFactory factory;
    std::vector<std::string> faults;
    for (auto& call : CallsOf(schema, {RpcRule::kKeyOnly}, objects, factory)) {
      ++walked;
      const bool of_strategy = call.request->GetDescriptor()->FindFieldByName("strategy_id") != nullptr;
      const std::string own_key = of_strategy ? state.FindStrategy(objects.strategy_id)->apikey : "walk-key";
      const std::string other_key = state.FindStrategy(another.strategy_id)->apikey;
      auto channel = Channel(schema.service);
      const struct {
        const char* name;
        Proof proof;
        bool accepted;
      } rows[] = {
          {"no proof", {}, false},
          {"the owner's login", {owner.token, {}, {}}, false},
          {"another object's key", {{}, other_key, {}}, false},
          {"its own key", {{}, own_key, {}}, true},
      };
      for (const auto& row : rows) {
        const Answer answer = Call(*channel, call.path, *call.reply, *call.request, row.proof);
        if (answer.Accepted() != row.accepted)
          faults.push_back(call.rpc + " with " + row.name + ": " + answer.Describe());
      }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
  EXPECT_EQ(walked, 2);  // ReportStrategyProcessExited, ReportInvestorProcessExited
}

// Shared reference data is the operator's to write: every user's login, a
// made-up credential and none at all are refused, and nothing changes.
TEST_F(RpcGuardWalkTest, EveryWriterOfSharedDataNeedsTheOperator) {
  const Caller user = Login("data_center", "13900139000", "sandbox456");
  const std::string operator_key = world_.world->state().EnsureOperatorKey();
  const auto* service =
      datacenter::GetStrategyUniverseReq::descriptor()->file()->FindServiceByName("DataCenter");
  const GuardTable table = DataCentreGuardTable();
  pb::DynamicMessageFactory factory;
  std::vector<std::string> faults;
  std::vector<std::string> walked;
  for (int i = 0; i < service->method_count(); ++i) {
    const pb::MethodDescriptor& method = *service->method(i);
    const RpcRule& rule = table.at(method.name());
    std::unique_ptr<pb::Message> request(factory.GetPrototype(method.input_type())->New());
    if (method.name() == "PublishZndpStocks") {  // a market-watch pool, not a strategy's own
      request->GetReflection()->SetString(
          request.get(), request->GetDescriptor()->FindFieldByName("zndp_type"), "hs300.week");
    } else if (rule.access != RpcRule::kOperator) {
      continue;
    }
    walked.push_back(method.name());
    const std::string path = "/datacenter.DataCenter/" + method.name();
    const struct {
      const char* name;
      Proof proof;
      bool accepted;
    } rows[] = {
        {"no proof", {}, false},
        {"a user's login", {user.token, {}, {}}, false},
        {"a made-up credential", {user.token, {}, "not-the-operator"}, false},
        {"the operator's credential", {{}, {}, operator_key}, true},
    };
    for (const auto& row : rows) {
      const Answer answer = Call(*user.channel, path, method, *request, row.proof);
      if (answer.Accepted() != row.accepted || (!row.accepted && !answer.Unproven()))
        faults.push_back(method.name() + " with " + row.name + ": " + answer.Describe());
    }
  }
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(walked, (std::vector<std::string>{
                        "UpdateInstruments", "UpdateProductTradingTime", "UpdateDepthMarket",
                        "UpdateMarginRate", "UpdateCommissionRate", "UpdateHS300Stocks", "UpdateSymbolInfo",
                        "PublishZndpStocks", "UpdateStockDetail", "UpdateStockNames", "UpsertNewsBySymbol"}));
}

// Zero names no one's strategy or investor: a writer given it is refused, so
// no user writes records that another reads back under the same zero.
TEST_F(RpcGuardWalkTest, AWriterNamingStrategyZeroIsRefused) {
  const Caller user = Login("data_center", "13900139000", "sandbox456");
  std::vector<std::string> faults;
  for (const auto& schema : Schemas()) {
    SCOPED_TRACE(schema.schema->full_name());
    pb::DynamicMessageFactory factory;
    auto channel = Channel(schema.service);
    Objects zero = FreshObjectsOf(1002);
    zero.strategy_id = 0;
    zero.investor_id = 0;
    for (int i = 0; i < schema.schema->method_count(); ++i) {
      const pb::MethodDescriptor& method = *schema.schema->method(i);
      auto row = schema.table.find(method.name());
      if (row == schema.table.end() || row->second.access != RpcRule::kOwned) continue;
      if (!Writes(method.name()) && method.name() != "SubmitQuickOrder") continue;
      std::unique_ptr<pb::Message> request(factory.GetPrototype(method.input_type())->New());
      Fill(*request, row->second, zero);
      bool names_zero = false;
      for (const auto& owned : row->second.fields) {
        names_zero = names_zero || (owned.kind != OwnedKind::kUser &&
                                    request->GetDescriptor()->FindFieldByName(owned.field) != nullptr);
      }
      if (!names_zero) continue;
      if (const auto* type = request->GetDescriptor()->FindFieldByName("zndp_type"))
        request->GetReflection()->SetString(request.get(), type, "stgyzndp");
      const pb::MethodDescriptor* reply = std::string(schema.service) == "strategy_center"
                                              ? Schemas()[1].schema->FindMethodByName(method.name())
                                              : &method;
      const Answer answer = Call(*channel, "/" + std::string(schema.path) + "/" + method.name(),
                                 reply ? *reply : method, *request, user.token);
      if (answer.Accepted()) faults.push_back(method.name() + " on id 0: " + answer.Describe());
    }
  }
  EXPECT_EQ(faults, std::vector<std::string>{});
}

// A quick order (strategy 0) is its investor's user's; so is an account number,
// with its snapshot read or pushed.
TEST_F(RpcGuardWalkTest, QuickOrdersAndAccountNumbersAnswerOnlyTheirOwner) {
  auto& state = world_.world->state();
  const Objects mine = FreshObjectsOf(1001);
  world_.live.board->SetPrice("sh600000", 10.0);
  const std::string my_token = state.OpenSession(1001);
  const std::string their_token = state.OpenSession(1002);
  auto trading = strategy::StrategyService::NewStub(Channel("trading_center"));
  auto context = [](const std::string& token) {
    auto c = std::make_unique<grpc::ClientContext>();
    c->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(10));
    c->AddMetadata(kSessionTokenMetadata, token);
    return c;
  };
  strategy::SubmitQuickOrderReq submit;
  submit.set_investor_id(mine.investor_id);
  submit.set_symbol("sh600000");
  submit.set_price(9.0);  // below the market: it rests
  submit.set_volume(100);
  strategy::SubmitQuickOrderRsp submitted;
  ASSERT_TRUE(trading->SubmitQuickOrder(context(my_token).get(), submit, &submitted).ok());
  ASSERT_EQ(submitted.code(), 0) << submitted.message();

  strategy::CancelOrderReq cancel;
  cancel.set_order_id(submitted.order_id());
  strategy::CancelOrderRsp cancelled;
  ASSERT_TRUE(trading->CancelOrder(context(their_token).get(), cancel, &cancelled).ok());
  EXPECT_NE(cancelled.code(), 0) << "another user cancelled a quick order";
  strategy::GetQuickOrdersReq list;
  list.set_investor_id(mine.investor_id);
  strategy::GetQuickOrdersRsp listed;
  ASSERT_TRUE(trading->GetQuickOrders(context(my_token).get(), list, &listed).ok());
  ASSERT_EQ(listed.orders_size(), 1);
  EXPECT_EQ(listed.orders(0).status(), 1);  // still working

  // Another user's investor with the same account number is refused.
  auto center = strategy_center::StrategyCenterService::NewStub(Channel("strategy_center"));
  strategy_center::CreateTradeInvestorReq create;
  create.set_user_id(1002);
  create.set_trade_account(mine.account);
  create.set_gateway("ctp");
  strategy_center::CreateTradeInvestorRsp created;
  ASSERT_TRUE(center->CreateTradeInvestor(context(their_token).get(), create, &created).ok());
  EXPECT_NE(created.code(), 0) << "a second user registered the account number";
  EXPECT_EQ(state.TradeAccountOwner(mine.account), 1001);

  auto data = datacenter::DataCenter::NewStub(Channel("data_center"));
  datacenter::GetLiveAccountSnapshotReq snapshot;
  snapshot.set_account_id(mine.account);
  datacenter::GetLiveAccountSnapshotRsp read;
  const grpc::Status theirs = data->GetLiveAccountSnapshot(context(their_token).get(), snapshot, &read);
  EXPECT_FALSE(theirs.ok() && read.has_data()) << "another user read the account's snapshot";
  ASSERT_TRUE(data->GetLiveAccountSnapshot(context(my_token).get(), snapshot, &read).ok());
  EXPECT_TRUE(read.has_data());

  WsTestClient stranger;
  ASSERT_TRUE(stranger.Connect(world_.world->Address("message_center")));
  ASSERT_EQ(LoginPush(stranger, "13900139000", "sandbox456").code(), 0);
  const auto subscribed = SubscribePush(stranger, "accountsnapshot." + mine.account);
  EXPECT_EQ(subscribed.success_channels_size(), 0);

  // The owner still cancels it.
  ASSERT_TRUE(trading->CancelOrder(context(my_token).get(), cancel, &cancelled).ok());
  EXPECT_EQ(cancelled.code(), 0) << cancelled.message();
}

}  // namespace
}  // namespace sandbox::testing
