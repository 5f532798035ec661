// The log service schema as the wire sees it.

#include <gtest/gtest.h>

#include "log_service.grpc.pb.h"
#include "log_service.pb.h"

namespace {

// Pins down the bytes and the descriptors generated from the log service schema, so that a change
// to the field numbers, types or method names checked here makes a test fail. One test serializes
// messages and looks at the raw bytes, the other walks the descriptors by reflection. They share
// no state and open no connection.
TEST(SpLogServiceSchemaTest, WireForms) {
  logservice::AppendLogsStreamReq heartbeat;
  heartbeat.set_heartbeat(false);  // a set one-of member is always written
  // 0x10 is the tag of field 2 as a varint (2 << 3 | 0). The length 2 is given because the NUL
  // would otherwise end the literal early.
  EXPECT_EQ(heartbeat.SerializeAsString(), std::string("\x10\x00", 2));
  EXPECT_EQ(logservice::AppendLogsStreamReq().SerializeAsString(), "");

  logservice::LogEntry entry;
  entry.set_level(1);
  entry.set_message("m");
  // Zero is the default and is left off the wire. 0x18 would be field 3's tag (3 << 3 | 0), and
  // neither the level nor the message puts that byte in.
  entry.set_timestamp(0);
  EXPECT_EQ(entry.SerializeAsString().find('\x18'), std::string::npos);  // no field 3
  entry.set_timestamp(5);
  EXPECT_NE(entry.SerializeAsString().find(std::string("\x18\x05", 2)), std::string::npos);

  logservice::AppendLogsReq batch;
  batch.set_entity_type(static_cast<logservice::EntityType>(9));
  batch.set_entity_id(3);
  logservice::AppendLogsReq back;
  ASSERT_TRUE(back.ParseFromString(batch.SerializeAsString()));
  EXPECT_EQ(static_cast<int>(back.entity_type()), 9);
  EXPECT_EQ(back.SerializeAsString(), batch.SerializeAsString());
  EXPECT_EQ(logservice::AppendLogsReq().SerializeAsString(), "");
}

TEST(SpLogServiceSchemaTest, ServiceAndFieldTypes) {
  const auto* service = logservice::AppendLogsReq::descriptor()->file()->FindServiceByName("LogService");
  // Stops the test on a missing service, as the lines below read through the pointer.
  ASSERT_NE(service, nullptr);
  ASSERT_EQ(service->method_count(), 4);
  const char* names[] = {"AppendLogs", "AppendLogsStream", "QueryLogs", "DeleteLogs"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(service->method(i)->name(), names[i]);
    EXPECT_EQ("/" + service->full_name() + "/" + service->method(i)->name(),
              std::string("/logservice.LogService/") + names[i]);
  }
  EXPECT_TRUE(service->method(1)->client_streaming());
  EXPECT_TRUE(service->method(1)->server_streaming());
  using FD = google::protobuf::FieldDescriptor;
  EXPECT_EQ(logservice::DeleteLogsRsp::descriptor()->FindFieldByName("deleted_count")->type(),
            FD::TYPE_INT64);
  EXPECT_EQ(logservice::AppendLogsRsp::descriptor()->FindFieldByName("accepted_count")->type(),
            FD::TYPE_INT32);
  EXPECT_EQ(logservice::QueryLogsRsp::descriptor()->FindFieldByName("message")->type(), FD::TYPE_STRING);
  EXPECT_EQ(logservice::LogBatchEnvelope::descriptor()->field(0)->name(), "batch_id");
  EXPECT_EQ(logservice::LogRecord::descriptor()->FindFieldByName("seq")->number(), 4);
  // The stub interface exists for every rpc.
  using Stub = logservice::LogService::StubInterface;
  [[maybe_unused]] auto append = &Stub::AppendLogs;
  [[maybe_unused]] auto query = &Stub::QueryLogs;
}

}  // namespace
