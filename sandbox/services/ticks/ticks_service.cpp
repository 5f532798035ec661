/*
 * Answers two unary gRPC calls whose data is generated while the request runs, so no tick or bar
 * is kept between calls. Both handlers are registered in the constructor and follow one path:
 * check the request, have the generator produce the data for the symbol's demo profile, drop what
 * lies after the exchange's present time, and copy the rest into the reply. Bad input is answered
 * with InvalidArgument before any generating starts.
 */
#include "sandbox/services/ticks/ticks_service.h"

#include <algorithm>

#include "sandbox/market/kline_period.h"
#include "ticks.pb.h"

namespace sandbox {

namespace {
// Longest K-line range one request may ask for, in days.
constexpr int64_t kMaxRangeDays = 1500;
// Cap for intraday periods. GetKLineData moves the start date up to it instead of refusing the
// request.
constexpr int64_t kMaxIntradayDays = 400;
}  // namespace

TicksService::TicksService(const DemoData* demo, const TickGenerator* generator, const zov::IClock* clock)
    : GrpcSandboxService("ticks_server", "ticks_server", "ticks.Ticks"),
      demo_(demo),
      generator_(generator),
      clock_(clock) {
  router_.Unary<ticks::TicksReq, ticks::TicksRsp>(
      "GetTicks", [this](const auto& req, auto& rsp, const CallInfo&) {
        // ParseYmd gives 0 for text that is no date, so 0 is never passed on as a day.
        const int day = ParseYmd(req.date());
        if (day == 0) return RpcStatus::InvalidArgument("date \"" + req.date() + "\" is not YYYYMMDD");
        if (req.symbol().empty()) return RpcStatus::InvalidArgument("symbol is empty");
        rsp.set_date(req.date());
        rsp.set_symbol(req.symbol());
        const auto generated = generator_->DayTicks(req.symbol(), demo_->ProfileOf(req.symbol()), day);
        rsp.mutable_ticks()->Reserve(static_cast<int>(generated.size()));
        const int64_t now_ms = NowOnExchangeMs();
        for (const auto& t : generated) {
          // Both sides are exchange wall time in milliseconds. A tick stamped exactly now is kept,
          // and a day still to come gives Ok with no ticks.
          if (t.timestamp_ms > now_ms) continue;
          auto* out = rsp.add_ticks();
          out->set_timestamp(t.timestamp_ms);
          out->set_price(t.price);
          out->set_volume(t.volume);
          out->set_a1_v(t.ask_volume);
          out->set_a1_p(t.ask_price);
          out->set_b1_p(t.bid_price);
          out->set_b1_v(t.bid_volume);
          out->set_position(t.position);
        }
        return RpcStatus::Ok();
      });

  router_.Unary<ticks::KLineDataReq, ticks::KLineDataRsp>(
      "GetKLineData", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (req.symbol().empty()) return RpcStatus::InvalidArgument("symbol is empty");
        auto period = KLinePeriod::Parse(req.ktype());
        if (!period) return RpcStatus::InvalidArgument(period.message());
        const int first = ParseYmd(req.start_dt());
        const int last = ParseYmd(req.end_dt());
        if (first == 0 || last == 0) {
          return RpcStatus::InvalidArgument("start_dt \"" + req.start_dt() + "\" or end_dt \"" +
                                            req.end_dt() + "\" is not YYYYMMDD");
        }
        // Very long ranges give their most recent part: generating is work per tick.
        const int64_t max_days = period->intraday() ? kMaxIntradayDays : kMaxRangeDays;
        // The subtraction needs day numbers: 20240301 - 20240229 is 72 as integers but one day on
        // the calendar. An intraday request starting 1000 days before its end is moved to start
        // 400 days before it.
        const int from =
            static_cast<int>(std::max<int64_t>(DaysFromCivil(first), DaysFromCivil(last) - max_days));
        const int first_kept = CivilFromDays(from);
        rsp.set_symbol(req.symbol());
        rsp.set_ktype(req.ktype());
        const int64_t now_s = NowOnExchangeMs() / 1000;
        for (const auto& bar : period->Bars(*generator_, req.symbol(), demo_->ProfileOf(req.symbol()),
                                            first_kept, last, now_s)) {
          // Bars are stamped in seconds, not milliseconds as ticks are, hence the division above.
          if (bar.timestamp_s > now_s) continue;
          auto* out = rsp.add_kline();
          out->set_timestamp(bar.timestamp_s);
          out->set_open(bar.open);
          out->set_close(bar.close);
          out->set_high(bar.high);
          out->set_low(bar.low);
          // The reply's volume is 32 bits wide, so a bar of 3,000,000,000 is sent as 2147483647
          // instead of wrapping to a negative number.
          out->set_volume(static_cast<int32_t>(std::min<int64_t>(bar.volume, INT32_MAX)));
        }
        return RpcStatus::Ok();
      });
}

TicksService::~TicksService() {
  // The handlers capture `this` and read this class's members, so the stop comes before the base
  // destructor, when those members are already gone.
  Stop();
}

}  // namespace sandbox
