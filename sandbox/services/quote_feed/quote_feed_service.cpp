#include "sandbox/services/quote_feed/quote_feed_service.h"

#include <algorithm>

#include "datafeed.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/market/kline_period.h"
#include "zov/time_text.h"

namespace sandbox {
namespace {

constexpr int64_t kMaxIntradayDays = 400;
constexpr int64_t kMaxDailyDays = 3660;

int SecondsPeriod(const std::string& ktype) {
  if (ktype == "5s") return 5;
  if (ktype == "15s") return 15;
  if (ktype == "30s") return 30;
  return 0;
}

void FillDepth(const QuoteSnapshot& quote, datafeed::DepthMarketPush* out) {
  out->set_source(1);
  out->set_symbol(quote.symbol);
  out->set_timestamp(quote.timestamp_ms / 1000);
  out->set_updatemillisec(static_cast<int32_t>(quote.timestamp_ms % 1000));
  out->set_openprice(quote.open);
  out->set_highprice(quote.high);
  out->set_lowprice(quote.low);
  out->set_lastprice(quote.last);
  out->set_volume(quote.volume);
  out->set_turnover(quote.turnover);
  out->set_avgprice(quote.volume > 0 ? quote.turnover / static_cast<double>(quote.volume) : quote.last);
  out->set_openinterest(quote.open_interest);
  out->set_precloseprice(quote.pre_close);
  // Five levels a side, a price tick apart; deeper levels hold more.
  constexpr int kLevels = 5;
  for (int level = 0; level < kLevels; ++level) {
    const double step = quote.price_tick * level;
    out->add_askprice(quote.ask + step);
    out->add_askvolume(quote.ask_volume + 100 * level);
    out->add_bidprice(quote.bid > step ? quote.bid - step : 0);
    out->add_bidvolume(quote.bid > step ? quote.bid_volume + 100 * level : 0);
  }
  out->set_outervolume(quote.outer_volume);
  out->set_innervolume(quote.inner_volume);
  const int64_t day_s = quote.timestamp_ms / 1000;
  const int ymd = CivilFromDays(day_s / 86400);
  out->set_actionday(std::to_string(ymd));
  char time_text[16];
  const int64_t in_day = ((day_s % 86400) + 86400) % 86400;
  std::snprintf(time_text, sizeof time_text, "%02d:%02d:%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  out->set_updatetime(time_text);
  if (quote.pre_close > 0) out->set_risespeed((quote.last - quote.pre_close) / quote.pre_close * 100.0);
}

}  // namespace

QuoteFeedService::QuoteFeedService(const DemoData* demo, const TickGenerator* generator,
                                   std::shared_ptr<const QuoteBoard> board, SandboxLog* log,
                                   QuoteFeedOptions options)
    : demo_(demo),
      generator_(generator),
      board_(std::move(board)),
      log_(log),
      options_(std::move(options)),
      server_(SessionHandlers(
          mu_, sessions_,
          [this](WebSocketServer::ConnectionId id, const std::string& bytes) { OnFrame(id, bytes); })) {}

QuoteFeedService::~QuoteFeedService() {
  Stop();
}

zov::Result<int> QuoteFeedService::Start(const std::string& host, int port) {
  auto bound = server_.Start(host, port);
  if (!bound) return bound;
  std::lock_guard lock(mu_);
  if (!pusher_.joinable()) {
    stopping_ = false;
    pusher_ = std::thread([this] { PushLoop(); });
    kline_worker_ = std::thread([this] { KLineLoop(); });
  }
  return bound;
}

void QuoteFeedService::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  kline_wake_.notify_all();
  if (pusher_.joinable()) pusher_.join();
  if (kline_worker_.joinable()) kline_worker_.join();
  server_.Stop();
  std::lock_guard lock(mu_);
  sessions_.clear();
  kline_queue_.clear();
}

void QuoteFeedService::SetPushInterval(int interval_ms) {
  {
    std::lock_guard lock(mu_);
    options_.push_interval_ms = interval_ms;
  }
  wake_.notify_all();
}

int QuoteFeedService::LoggedInCount() const {
  std::lock_guard lock(mu_);
  int count = 0;
  for (const auto& [id, session] : sessions_) count += session.logged_in ? 1 : 0;
  return count;
}

void QuoteFeedService::PushLoop() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (options_.push_interval_ms <= 0) {
      wake_.wait(lock);
      continue;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(options_.push_interval_ms));
    if (stopping_) break;
    lock.unlock();
    PushNow();
    lock.lock();
  }
}

void QuoteFeedService::KLineLoop() {
  std::unique_lock lock(mu_);
  while (true) {
    kline_wake_.wait(lock, [this] { return stopping_ || !kline_queue_.empty(); });
    if (stopping_) return;
    auto [id, request] = std::move(kline_queue_.front());
    kline_queue_.pop_front();
    lock.unlock();
    server_.Send(id, KLineReply(request));
    lock.lock();
  }
}

void QuoteFeedService::PushNow() {
  std::map<WebSocketServer::ConnectionId, std::vector<std::string>> targets;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, session] : sessions_) {
      if (session.logged_in && !session.symbols.empty()) targets[id] = session.symbols;
    }
  }
  std::map<std::string, std::string> frames;  // one quote per symbol per round
  for (const auto& [id, symbols] : targets) {
    for (const auto& symbol : symbols) {
      auto it = frames.find(symbol);
      if (it == frames.end()) {
        datafeed::DF_ApiReply reply;
        reply.set_api(datafeed::DEPTH_MARKET_PUSH);
        FillDepth(board_->Quote(symbol), reply.mutable_depth_market());
        it = frames.emplace(symbol, reply.SerializeAsString()).first;
      }
      server_.Send(id, it->second);
    }
  }
}

void QuoteFeedService::SetSubscribeSpoiler(SubscribeSpoiler spoiler) {
  std::lock_guard lock(mu_);
  spoiler_ = std::move(spoiler);
}

void QuoteFeedService::OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes) {
  datafeed::DF_ApiRequest request;
  if (!request.ParseFromString(bytes)) return;  // the protocol has no error reply
  bool logged_in = false;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    logged_in = it->second.logged_in;
  }
  switch (request.api()) {
    case datafeed::USER_LOGIN: {
      const auto& login = request.user_login();
      const bool ok =
          login.login_id() == options_.login_id && DigestEquals(login.password(), options_.password);
      if (!ok) {
        // No refusal form exists: the feed hangs up and says why in its own log.
        log_->Info(options_.name + " refused login of \"" + login.login_id() + "\"");
        server_.Close(id);
        return;
      }
      {
        std::lock_guard lock(mu_);
        sessions_[id].logged_in = true;
      }
      datafeed::DF_ApiReply reply;
      reply.set_api(datafeed::USER_LOGIN);
      reply.mutable_user_login()->set_login_id(login.login_id());
      reply.mutable_user_login()->set_login_time(LoginTimeText(board_->clock().WallMs()));
      server_.Send(id, reply.SerializeAsString());
      return;
    }
    case datafeed::DEPTH_MARKET_PUSH: {
      if (!logged_in) return;
      const auto& sub = request.depth_market();
      std::vector<std::string> added;
      SubscribeSpoiler spoiler;
      {
        std::lock_guard lock(mu_);
        spoiler = spoiler_;
        auto& symbols = sessions_[id].symbols;
        if (sub.action() == 1) {
          // The client sends its whole list each time: it replaces the previous one.
          symbols.clear();
          for (const auto& symbol : sub.symbol()) {
            if (!symbol.empty() && std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) {
              symbols.push_back(symbol);
            }
          }
          added = symbols;
        } else {
          for (const auto& symbol : sub.symbol())
            symbols.erase(std::remove(symbols.begin(), symbols.end(), symbol), symbols.end());
        }
      }
      if (spoiler && !added.empty()) {
        for (std::string& frame : spoiler(added)) server_.Send(id, std::move(frame));
      }
      // No replay of the day: each symbol goes straight to real-time pushes.
      for (const auto& symbol : added) {
        for (int status :
             {static_cast<int>(datafeed::REPEAT_PUSH), static_cast<int>(datafeed::REALTIME_PUSH)}) {
          datafeed::DF_ApiReply notice;
          notice.set_api(datafeed::CHANGE_PUSH_STATUS);
          notice.mutable_change_push_status()->set_symbol(symbol);
          notice.mutable_change_push_status()->set_status(status);
          notice.mutable_change_push_status()->set_count(0);
          server_.Send(id, notice.SerializeAsString());
        }
        datafeed::DF_ApiReply first;
        first.set_api(datafeed::DEPTH_MARKET_PUSH);
        FillDepth(board_->Quote(symbol), first.mutable_depth_market());
        server_.Send(id, first.SerializeAsString());
      }
      if (!added.empty()) {
        datafeed::DF_ApiReply complete;
        complete.set_api(datafeed::CHANGE_PUSH_STATUS);
        complete.mutable_change_push_status()->set_status(datafeed::PUSH_COMPLETE);
        server_.Send(id, complete.SerializeAsString());
      }
      return;
    }
    case datafeed::KLINE_DATA_REQ: {
      if (!logged_in) return;
      {
        std::lock_guard lock(mu_);
        kline_queue_.emplace_back(id, request.kline_data_req().SerializeAsString());
      }
      kline_wake_.notify_all();
      return;
    }
    default:
      return;
  }
}

namespace {
// Bars still ahead of the present are not known yet, whatever range is asked.
void TrimBarsAfter(std::vector<GenBar>& bars, int64_t wall_ms) {
  const int64_t now_s = wall_ms / 1000 + zov::kExchangeUtcOffsetSeconds;
  while (!bars.empty() && bars.back().timestamp_s > now_s) bars.pop_back();
}
}  // namespace

std::string QuoteFeedService::KLineReply(const std::string& request_bytes) const {
  datafeed::KLineDataReq req;
  req.ParseFromString(request_bytes);
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::KLINE_DATA_RSP);
  auto* rsp = reply.mutable_kline_data_rsp();
  rsp->set_symbol(req.symbol());
  rsp->set_ktype(req.ktype());
  rsp->set_market_id(req.market_id());
  if (req.symbol().empty()) return reply.SerializeAsString();

  const MarketProfile profile = demo_->ProfileOf(req.symbol());
  const int seconds = SecondsPeriod(req.ktype());
  auto period = KLinePeriod::Parse(req.ktype() == "M" ? std::string("1M") : req.ktype());
  if (seconds == 0 && !period) return reply.SerializeAsString();  // unknown period: no bars
  const bool intraday = seconds > 0 || period->intraday();
  const int64_t now_s = board_->clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds;
  auto bars_between = [&](int first, int last) {
    return seconds > 0 ? generator_->SecondBars(req.symbol(), profile, first, last, seconds)
                       : period->Bars(*generator_, req.symbol(), profile, first, last, now_s);
  };

  std::vector<GenBar> bars;
  int first = ParseYmd(req.start_dt());
  int last = ParseYmd(req.end_dt());
  if (first != 0 && last != 0) {
    const int64_t max_days = intraday ? kMaxIntradayDays : kMaxDailyDays;
    const int64_t from = std::max<int64_t>(DaysFromCivil(first), DaysFromCivil(last) - max_days);
    bars = bars_between(CivilFromDays(from), last);
    TrimBarsAfter(bars, board_->clock().WallMs());
  } else {
    const int wanted = std::clamp(req.count() > 0 ? req.count() : 2000, 1, options_.max_kline_count);
    last = board_->ExchangeDate();
    const int64_t max_days = seconds > 0 ? 3 : (intraday ? kMaxIntradayDays : kMaxDailyDays);
    int64_t span = seconds > 0 ? 1 : 8;
    while (true) {
      bars = bars_between(CivilFromDays(DaysFromCivil(last) - span), last);
      if (static_cast<int>(bars.size()) >= wanted || span >= max_days) break;
      span = std::min<int64_t>(span * 2, max_days);
    }
    TrimBarsAfter(bars, board_->clock().WallMs());
    if (static_cast<int>(bars.size()) > wanted) bars.erase(bars.begin(), bars.end() - wanted);
  }
  for (const auto& bar : bars) {
    auto* out = rsp->add_kline();
    out->set_timestamp(bar.timestamp_s);
    out->set_open(bar.open);
    out->set_close(bar.close);
    out->set_high(bar.high);
    out->set_low(bar.low);
    out->set_volume(static_cast<int32_t>(std::min<int64_t>(bar.volume, INT32_MAX)));
    out->set_buy_volume(bar.volume / 2);
    out->set_sell_volume(bar.volume - bar.volume / 2);
  }
  return reply.SerializeAsString();
}

}  // namespace sandbox
