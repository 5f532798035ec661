// Wire rules the callers rely on, pinned as golden bytes: implicit presence,
// optional presence, oneofs, packing, open enums, unknown fields and the
// UTF-8 check of string fields.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "datacenter.pb.h"
#include "datafeed.pb.h"
#include "hex_bytes.h"
#include "message_push.pb.h"
#include "strategy.pb.h"
#include "strategy_center.pb.h"
#include "ticks.pb.h"

namespace {

using quorvel::proto::testing::Hex;

// A row pairs a function that builds and serialises one message with the expected bytes as Hex
// prints them: two upper-case digits per byte, separated by spaces.
struct GoldenRow {
  const char* name;
  std::function<std::string()> serialise;
  const char* hex;
};

TEST(WireRules, GoldenBytes) {
  const GoldenRow rows[] = {
      {"oneof push with STOPPING",
       [] {
         // Reading the bytes: 1A is field 3 with wire type 2 (3 << 3 | 2), 02 is the length of the
         // sub-message, and 08 03 inside it is field 1 as a varint of 3.
         strategy_center::PushMessage push;
         push.mutable_action_status()->set_status(strategy_center::STOPPING);
         return push.SerializeAsString();
       },
       "1A 02 08 03"},
      {"all-zero request is empty",
       [] {
         strategy_center::UserLoginReq req;
         req.set_login_type(0);
         req.set_login_id("");
         return req.SerializeAsString();
       },
       ""},
      {"message without fields is empty",
       [] { return strategy_center::GetRunningStateReq().SerializeAsString(); }, ""},
      {"zero enum member never travels",
       [] {
         strategy_center::ActionStatusPush push;
         push.set_status(strategy_center::STARTING);
         return push.SerializeAsString();
       },
       ""},
      {"double 0.0 is omitted",
       [] {
         strategy::CreateOrderReq req;
         req.set_price(0.0);
         return req.SerializeAsString();
       },
       ""},
      {"double -0.0 is written",
       [] {
         strategy::CreateOrderReq req;
         // -0.0 == 0.0 holds in C++, yet the field is written, because the serialiser looks at the
         // bit pattern and not at the value. The sign bit lands in the last of the eight
         // little-endian bytes, 80.
         req.set_price(-0.0);
         return req.SerializeAsString();
       },
       "39 00 00 00 00 00 00 00 80"},
      {"negative int32 takes ten bytes",
       [] {
         strategy::CreateOrderReq req;
         // A negative int32 is sign-extended to 64 bits before varint coding. Seven bits per byte
         // make nine full bytes of FF and a tenth, 01, for the one bit left over.
         req.set_strategy_id(-1);
         return req.SerializeAsString();
       },
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"optional double 0.0 is written",
       [] {
         datacenter::StockXdxrRecord record;
         // A field with explicit presence records that it was set apart from its value, so the
         // default value still travels: tag 31 is field 6 with wire type 1, followed by eight zero
         // bytes.
         record.set_fenhong(0.0);
         return record.SerializeAsString();
       },
       "31 00 00 00 00 00 00 00 00"},
      {"fields in ascending number order",
       [] {
         strategy::CreateOrderReq req;
         // The setters run out of order on purpose, so the row would fail if the output followed
         // call order. The character 'B' travels as the varint 42 (66 decimal) under tag 28.
         req.set_volume(5);         // field 8
         req.set_symbol("rb2501");  // field 3
         req.set_buysell('B');      // field 5
         req.set_strategy_id(7);    // field 1
         return req.SerializeAsString();
       },
       "08 07 1A 06 72 62 32 35 30 31 28 42 40 05"},
      {"empty sub-message set in a oneof is written",
       [] {
         strategy_center::PushMessage push;
         // The mutable_ call alone selects the oneof member, so the receiver can tell which one
         // was meant even though its length is 0.
         push.mutable_strategy_auth();
         return push.SerializeAsString();
       },
       "0A 00"},
      {"second oneof member replaces the first",
       [] {
         message_push::PushMessage push;
         push.mutable_heartbeat_req();
         // Selecting this member clears heartbeat_req, so only one record of the oneof is left to
         // write.
         push.mutable_subscriber_req()->add_channels("a");
         return push.SerializeAsString();
       },
       "1A 03 0A 01 61"},
      {"repeated floats are packed",
       [] {
         datacenter::KLineData bar;
         // One tag and one byte length, 08, cover both floats. They follow as four little-endian
         // bytes each: 1.0f is 00 00 80 3F and -2.0f is 00 00 00 C0.
         bar.add_datas(1.0f);
         bar.add_datas(-2.0f);
         return bar.SerializeAsString();
       },
       "12 08 00 00 80 3F 00 00 00 C0"},
      {"repeated strings one record each",
       [] {
         datafeed::DepthMarketSub sub;
         sub.set_action(1);
         // Length-delimited values cannot be packed, so tag 12 is repeated for each string.
         sub.add_symbol("a");
         sub.add_symbol("b");
         return sub.SerializeAsString();
       },
       "08 01 12 01 61 12 01 62"},
      {"empty list writes nothing", [] { return datafeed::DepthMarketSub().SerializeAsString(); }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Hex(row.serialise()), row.hex);
  }
}

// Default values are omitted on the wire, so a reply with code 0 and no message is zero bytes
// long. Callers must therefore parse an empty payload as a normal reply and not treat it as a
// missing one.
TEST(WireRules, EmptyReplyMeansSuccess) {
  strategy_center::UserLoginRsp rsp;
  rsp.set_code(42);
  ASSERT_TRUE(rsp.ParseFromString(""));  // parse clears first
  EXPECT_EQ(rsp.code(), 0);
  EXPECT_TRUE(rsp.message().empty());

  strategy_center::QueryStrategyListRsp list;
  ASSERT_TRUE(list.ParseFromString(""));
  EXPECT_EQ(list.strategy_info_size(), 0);
}

TEST(WireRules, NegativeZeroAndNegativeIntsReadBack) {
  strategy::CreateOrderReq req;
  req.set_price(-0.0);
  req.set_strategy_id(-123456);
  strategy::CreateOrderReq back;
  ASSERT_TRUE(back.ParseFromString(req.SerializeAsString()));
  // An equality check against 0.0 would pass even if the sign were lost, so the sign bit is tested
  // directly.
  EXPECT_TRUE(std::signbit(back.price()));
  EXPECT_EQ(back.strategy_id(), -123456);
}

TEST(WireRules, OptionalPresenceSurvives) {
  datacenter::StockXdxrRecord record;
  record.set_fenhong(0.0);
  datacenter::StockXdxrRecord back;
  ASSERT_TRUE(back.ParseFromString(record.SerializeAsString()));
  EXPECT_TRUE(back.has_fenhong());
  EXPECT_FALSE(back.has_peigujia());
  // Clearing removes the presence as well as the value, so unlike setting 0.0 it leaves nothing to
  // write.
  back.clear_fenhong();
  EXPECT_EQ(back.SerializeAsString(), "");
}

TEST(WireRules, UnknownEnumValueIsKept) {
  // ActionStatusPush.status = 9, a value the schema does not list.
  const std::string wire("\x08\x09", 2);
  strategy_center::ActionStatusPush push;
  ASSERT_TRUE(push.ParseFromString(wire));
  EXPECT_EQ(static_cast<int>(push.status()), 9);
  EXPECT_EQ(push.SerializeAsString(), wire);
}

TEST(WireRules, UnknownFieldFollowsKnownFields) {
  // Field 99 (varint 5) from a newer service build, placed before field 1.
  const std::string wire("\x98\x06\x05\x08\x07", 5);
  strategy::CreateOrderReq req;
  ASSERT_TRUE(req.ParseFromString(wire));
  EXPECT_EQ(req.strategy_id(), 7);
  // 98 06 is the tag of field 99: 99 << 3 is 792, which needs two varint bytes. The unknown field
  // is kept but written after the known ones, so the output is not byte-equal to the input.
  EXPECT_EQ(Hex(req.SerializeAsString()), "08 07 98 06 05");

  strategy::CreateOrderReq copy(req);
  EXPECT_EQ(copy.SerializeAsString(), req.SerializeAsString());

  strategy::CreateOrderReq merged;
  merged.MergeFrom(req);
  merged.MergeFrom(req);
  // Merging twice overwrites the known scalar but appends the unknown record each time, which is
  // why field 99 appears twice.
  EXPECT_EQ(Hex(merged.SerializeAsString()), "08 07 98 06 05 98 06 05");

  req.Clear();
  EXPECT_EQ(req.SerializeAsString(), "");
}

TEST(WireRules, MergeKeepsTargetWhereSourceIsZero) {
  strategy::CreateOrderReq target;
  target.set_symbol("rb2501");
  target.set_volume(3);
  strategy::CreateOrderReq source;
  // Without presence, a field set to 0 looks the same as one never set, so a merge cannot reset
  // the target's volume to zero.
  source.set_volume(0);
  source.set_price(3500.0);
  target.MergeFrom(source);
  EXPECT_EQ(target.symbol(), "rb2501");
  EXPECT_EQ(target.volume(), 3);
  EXPECT_EQ(target.price(), 3500.0);
}

TEST(WireRules, Utf8IsCheckedInStringsOnly) {
  struct Row {
    const char* name;
    int field;  // field number in UserLoginRsp: 2 is bytes, 4 is string
    bool parses;
  };
  const Row rows[] = {{"bytes field takes GBK", 2, true}, {"string field refuses GBK", 4, false}};
  const std::string gbk("\xD6\xD0\xCE\xC4", 4);  // "中文" in GBK, not UTF-8
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string wire;
    // The tag fits in one byte only for field numbers up to 15: field 2 gives 0x12 and field 4
    // gives 0x22. The length byte below likewise needs a size under 128.
    wire += static_cast<char>((row.field << 3) | 2);
    wire += static_cast<char>(gbk.size());
    wire += gbk;
    strategy_center::UserLoginRsp rsp;
    EXPECT_EQ(rsp.ParseFromString(wire), row.parses);
    if (row.parses) {
      EXPECT_EQ(rsp.message(), gbk);
    }
  }
}

TEST(WireRules, MalformedFrameFailsToParse) {
  datafeed::DF_ApiReply reply;
  // Field 3 announces five bytes but only one follows.
  EXPECT_FALSE(reply.ParseFromString(std::string("\x1A\x05\x08", 3)));  // length past the end
}

}  // namespace
