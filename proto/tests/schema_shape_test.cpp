// The shape of the six schemas as the services know them: how many messages
// and rpcs each file holds, and the push envelope's oneof.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "datacenter.pb.h"
#include "datafeed.pb.h"
#include "message_push.pb.h"
#include "strategy.pb.h"
#include "strategy_center.pb.h"
#include "ticks.pb.h"

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

struct ShapeRow {
  const char* file;
  const char* package;
  int messages;
  int rpcs;
};

TEST(SchemaShape, MessageAndRpcCounts) {
  // Touch one class of each file so its descriptor is linked in.
  strategy_center::UserLoginReq a;
  datacenter::ProductReq b;
  strategy::CreateOrderReq c;
  message_push::PushMessage d;
  ticks::TicksReq e;
  datafeed::DF_ApiRequest f;

  const ShapeRow rows[] = {
      {"strategy_center.proto", "strategy_center", 50, 22},
      {"strategy.proto", "strategy", 31, 10},
      {"message_push.proto", "message_push", 26, 0},
      {"ticks.proto", "ticks", 6, 2},
      {"datafeed.proto", "datafeed", 10, 0},
      {"datacenter.proto", "datacenter", 127, 52},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(row.file);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->package(), row.package);
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->message_type_count(), row.messages);
    int rpcs = 0;
    for (int idx = 0; idx < file->service_count(); ++idx) rpcs += file->service(idx)->method_count();
    EXPECT_EQ(rpcs, row.rpcs);
  }
}

TEST(SchemaShape, NestedEntryAndPushEnvelope) {
  const auto* entry = datacenter::UpdateStockNamesReq_Entry::descriptor();
  EXPECT_EQ(entry->full_name(), "datacenter.UpdateStockNamesReq.Entry");

  const auto* push = message_push::PushMessage::descriptor();
  ASSERT_EQ(push->oneof_decl_count(), 1);
  EXPECT_EQ(push->oneof_decl(0)->field_count(), 21);
}

TEST(SchemaShape, StreamsAreBidirectional) {
  for (const char* name :
       {"strategy_center.StrategyCenterService.PushStream", "strategy.StrategyService.PushStream"}) {
    SCOPED_TRACE(name);
    const auto* method = DescriptorPool::generated_pool()->FindMethodByName(name);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->client_streaming());
    EXPECT_TRUE(method->server_streaming());
  }
}

}  // namespace
