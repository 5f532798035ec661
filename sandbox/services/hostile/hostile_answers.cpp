#include "sandbox/services/hostile/hostile_answers.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "datacenter.pb.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/data_center/data_center_service.h"
#include "sandbox/services/strategy_center/strategy_center_service.h"
#include "sandbox/services/ticks/ticks_service.h"
#include "ticks.pb.h"

namespace sandbox {
namespace {

constexpr int kRepeatedEntryField = 3;    // `kline` of KLineDataRsp, `ticks` of TicksRsp
constexpr int64_t kSilentMs = 3'600'000;  // ends early when the sandbox stops

// Appends `count` copies of `entry`, each with its time moved on by `step`,
// as wire bytes: building them as messages would cost the peer gigabytes.
template <class Entry>
void AppendEntries(std::string& reply, Entry entry, int64_t count, int64_t step) {
  std::string bytes;
  google::protobuf::io::StringOutputStream stream(&bytes);
  {
    google::protobuf::io::CodedOutputStream out(&stream);
    const int64_t first = entry.timestamp();
    for (int64_t idx = 0; idx < count; ++idx) {
      entry.set_timestamp(first + idx * step);
      out.WriteTag(google::protobuf::internal::WireFormatLite::MakeTag(
          kRepeatedEntryField, google::protobuf::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
      out.WriteVarint32(static_cast<uint32_t>(entry.ByteSizeLong()));
      entry.SerializeWithCachedSizes(&out);
    }
  }
  reply += bytes;
}

// The tick server's GetTicks with `spoil` applied to each real reply.
void SpoilTicks(RpcRouter& router, std::function<void(ticks::TicksRsp&)> spoil) {
  router.WrapUnary("GetTicks",
                   [spoil = std::move(spoil)](const RpcRouter::RawUnary& inner, const std::string& request,
                                              std::string* reply, const CallInfo& info) {
                     RpcStatus status = inner(request, reply, info);
                     if (!status.ok()) return status;
                     ticks::TicksRsp real;
                     real.ParseFromString(*reply);
                     spoil(real);
                     real.SerializeToString(reply);
                     return status;
                   });
}

// Every fifth tick of a day.
void SpoilEveryFifth(RpcRouter& router, std::function<void(ticks::Tick&)> spoil) {
  SpoilTicks(router, [spoil = std::move(spoil)](ticks::TicksRsp& reply) {
    for (int idx = 0; idx < reply.ticks_size(); idx += 5) spoil(*reply.mutable_ticks(idx));
  });
}

// The cases whose replies are well formed and wrong as data.
void ArmSpoiledData(RpcRouter& ticks_router, HostileCase which, int64_t count) {
  switch (which) {
    case HostileCase::kNegativeTicks:
      SpoilEveryFifth(ticks_router, [](ticks::Tick& tick) { tick.set_price(-3500); });
      return;
    case HostileCase::kZeroTicks:
      SpoilEveryFifth(ticks_router, [](ticks::Tick& tick) { tick.set_price(0); });
      return;
    case HostileCase::kVolumeMinTicks:
      SpoilEveryFifth(ticks_router,
                      [](ticks::Tick& tick) { tick.set_volume(std::numeric_limits<int32_t>::min()); });
      return;
    case HostileCase::kTripledTicks:
      SpoilTicks(ticks_router, [](ticks::TicksRsp& reply) {
        const int size = reply.ticks_size();
        for (int copy = 0; copy < 2; ++copy) {
          for (int idx = 0; idx < size; ++idx) *reply.add_ticks() = reply.ticks(idx);
        }
        std::mt19937 order(20240102);
        std::shuffle(reply.mutable_ticks()->begin(), reply.mutable_ticks()->end(), order);
      });
      return;
    case HostileCase::kTinyTicks:
      ticks_router.WrapUnary("GetTicks", [count](const RpcRouter::RawUnary& inner, const std::string& request,
                                                 std::string* reply, const CallInfo& info) {
        RpcStatus status = inner(request, reply, info);
        if (!status.ok()) return status;
        ticks::TicksRsp real;
        real.ParseFromString(*reply);
        ticks::Tick tick;
        tick.set_timestamp(real.ticks_size() > 0 ? real.ticks(real.ticks_size() - 1).timestamp() + 1 : 1);
        AppendEntries(*reply, tick, count, 1);
        return status;
      });
      return;
    case HostileCase::kTinyBars:
    case HostileCase::kZeroBar:
      ticks_router.WrapUnary("GetKLineData",
                             [which, count](const RpcRouter::RawUnary& inner, const std::string& request,
                                            std::string* reply, const CallInfo& info) {
                               RpcStatus status = inner(request, reply, info);
                               if (!status.ok()) return status;
                               ticks::KLineDataRsp real;
                               real.ParseFromString(*reply);
                               if (real.kline_size() == 0) return status;
                               if (which == HostileCase::kZeroBar) {
                                 ticks::KLine* bar = real.mutable_kline(real.kline_size() / 2);
                                 bar->set_open(0);
                                 bar->set_low(0);
                                 real.SerializeToString(reply);
                                 return status;
                               }
                               ticks::KLine tiny;
                               tiny.set_timestamp(real.kline(real.kline_size() - 1).timestamp() + 60);
                               AppendEntries(*reply, tiny, count, 60);
                               return status;
                             });
      return;
    default:
      return;
  }
}

}  // namespace

void ArmHostileCase(Sandbox& world, HostileCase which, int64_t count) {
  RpcRouter& ticks_router = world.ticks().router();
  RpcRouter& centre_router = world.data_center().router();
  switch (which) {
    case HostileCase::kSilent: {
      RpcFault silent;
      silent.delay_ms = static_cast<int>(kSilentMs);
      ticks_router.InjectFault("*", silent);
      centre_router.InjectFault("*", silent);
      return;
    }
    case HostileCase::kSilentLogin: {
      RpcFault silent;
      silent.delay_ms = static_cast<int>(kSilentMs);
      world.strategy_center().router().InjectFault("UserLogin", silent);
      return;
    }
    case HostileCase::kHugeBars:
    case HostileCase::kFarFutureBar:
      ticks_router.WrapUnary(
          "GetKLineData", [which, count](const RpcRouter::RawUnary& inner, const std::string& request,
                                         std::string* reply, const CallInfo& info) {
            RpcStatus status = inner(request, reply, info);
            if (!status.ok()) return status;
            ticks::KLineDataRsp real;
            real.ParseFromString(*reply);
            ticks::KLine bar = real.kline_size() > 0 ? real.kline(real.kline_size() - 1) : ticks::KLine();
            if (bar.close() == 0)
              bar.set_open(3500), bar.set_high(3510), bar.set_low(3490), bar.set_close(3505);
            if (which == HostileCase::kFarFutureBar) {
              bar.set_timestamp(253402214400);  // 9999-12-31 00:00
              AppendEntries(*reply, bar, 1, 0);
            } else {
              bar.set_timestamp(bar.timestamp() + 60);
              AppendEntries(*reply, bar, count, 60);
            }
            return status;
          });
      return;
    case HostileCase::kHugeTicks:
      ticks_router.WrapUnary("GetTicks", [count](const RpcRouter::RawUnary& inner, const std::string& request,
                                                 std::string* reply, const CallInfo& info) {
        RpcStatus status = inner(request, reply, info);
        if (!status.ok()) return status;
        ticks::TicksRsp real;
        real.ParseFromString(*reply);
        ticks::Tick tick = real.ticks_size() > 0 ? real.ticks(0) : ticks::Tick();
        AppendEntries(*reply, tick, count, 1);
        return status;
      });
      return;
    case HostileCase::kNegativeTicks:
    case HostileCase::kZeroTicks:
    case HostileCase::kVolumeMinTicks:
    case HostileCase::kTripledTicks:
    case HostileCase::kTinyTicks:
    case HostileCase::kTinyBars:
    case HostileCase::kZeroBar:
      ArmSpoiledData(ticks_router, which, count);
      return;
    case HostileCase::kBadTerms:
      centre_router.WrapUnary("GetInstruments",
                              [](const RpcRouter::RawUnary& inner, const std::string& request,
                                 std::string* reply, const CallInfo& info) {
                                RpcStatus status = inner(request, reply, info);
                                if (!status.ok()) return status;
                                datacenter::GetInstrumentsRsp real;
                                real.ParseFromString(*reply);
                                for (auto& instrument : *real.mutable_instruments()) {
                                  instrument.set_price_tick(std::numeric_limits<double>::quiet_NaN());
                                  instrument.set_multiple(-10);
                                  instrument.set_long_margin_ratio(std::numeric_limits<double>::infinity());
                                  instrument.set_short_margin_ratio(-1);
                                }
                                real.SerializeToString(reply);
                                return status;
                              });
      return;
  }
}

}  // namespace sandbox
