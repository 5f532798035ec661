// The worker tasks behind the typed posts: each calls one facade, packs the
// outcome into its record and posts it to the owner window.

#include <spdlog/spdlog.h>

#include "mainframe/worker/worker_task_queue.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"

namespace quorvel::mainframe {

using quorvel::net::ResultScope;

// An exception from the client is caught in PostResultTask and still reaches the window as a
// failed result, so the lambda needs no handler of its own.
void WorkerTaskQueue::PostStartupStrategy(int32_t strategy_id) {
  PostGrpcTask(
      [strategy_id](GrpcBoolResult* result) {
        std::string error;
        result->ok = CStrategyCenterClient::Instance()->StartupStrategy(strategy_id, error);
        // Copied whether or not the call succeeded, so a message may accompany ok; the investor
        // tasks below clear it on success.
        result->message = error;
      },
      0);
}

void WorkerTaskQueue::PostStopStrategy(int32_t strategy_id) {
  PostGrpcTask([strategy_id](GrpcBoolResult* result) { StopStrategyTask(strategy_id, result); }, 0);
}

void WorkerTaskQueue::PostStartupTradeInvestor(int32_t user_id, int32_t investor_id) {
  PostGrpcTask(
      [user_id, investor_id](GrpcBoolResult* result) {
        std::string message;
        result->ok = CStrategyCenterClient::Instance()->StartupTradeInvestor(user_id, investor_id, message);
        // Whatever text the call left behind is dropped on success, so a non-empty message here
        // means failure.
        result->message = result->ok ? std::string() : message;
      },
      0);
}

void WorkerTaskQueue::PostStopTradeInvestor(int32_t user_id, int32_t investor_id) {
  PostGrpcTask(
      [user_id, investor_id](GrpcBoolResult* result) {
        std::string message;
        result->ok = CStrategyCenterClient::Instance()->StopTradeInvestor(user_id, investor_id, message);
        result->message = result->ok ? std::string() : message;
      },
      0);
}

// Uses Post directly, not PostGrpcTask: if the client throws, RunLoop logs it, the record is freed
// and the owner gets no message at all.
void WorkerTaskQueue::PostLoadStrategyLogs(int32_t strategy_id) {
  Post([this, strategy_id] {
    auto record = std::make_unique<LogLoadResult>();
    record->ownerId = strategy_id;
    auto client = CDataCenterClient::Instance();
    if (client->IsConnected()) {
      client->GetStrategyLogs(strategy_id, record->logs, 100);
      // Means that the client was connected when the task ran. A strategy without logs therefore
      // arrives as ok with an empty list.
      record->ok = true;
    } else {
      record->message = "GetStrategyLogs failed";
    }
    PostToOwner(kMsgStrategyLogsLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostLoadInvestorLogs(int32_t investor_id) {
  Post([this, investor_id] {
    auto record = std::make_unique<LogLoadResult>();
    // Carries the request's id back, since the selection may have changed by the time the record
    // arrives.
    record->ownerId = investor_id;
    auto client = CDataCenterClient::Instance();
    if (client->IsConnected()) {
      client->GetInvestorLogs(investor_id, record->logs);
      record->ok = true;
    } else {
      record->message = "GetInvestorLogs failed";
    }
    PostToOwner(kMsgInvestorLogsLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostDeleteStrategyLogs(int32_t strategy_id) {
  Post([this, strategy_id] {
    auto record = std::make_unique<LogDeleteResult>();
    record->strategyId = strategy_id;
    std::string error;
    record->ok = CDataCenterClient::Instance()->DeleteStrategyLogs(strategy_id, &error);
    // The error text goes to the log only; the window learns the outcome from ok, and the record
    // is posted in both cases.
    if (!record->ok) spdlog::warn("删除策略日志失败 {}: {}", strategy_id, error);
    PostToOwner(kMsgStrategyLogsDeleted, std::move(record));
  });
}

void WorkerTaskQueue::PostDeleteInvestorLogs(int32_t investor_id) {
  // Nothing is posted back, so the lambda doesn't capture this and the window isn't told how the
  // delete ended.
  Post([investor_id] {
    std::string error;
    if (!CDataCenterClient::Instance()->DeleteInvestorLogs(investor_id, &error)) {
      spdlog::warn("删除交易账户日志失败 {}: {}", investor_id, error);
    }
  });
}

void WorkerTaskQueue::PostLoadStrategyData(int32_t strategy_id, std::string text1, std::string text2,
                                           std::string text3, std::string text4) {
  Post([this, strategy_id, t1 = std::move(text1), t2 = std::move(text2), t3 = std::move(text3),
        t4 = std::move(text4)] {
    auto record = std::make_unique<StrategyDataResult>();
    record->strategyId = strategy_id;
    // The four texts pass through untouched to the receiver. The lambda isn't mutable, so its
    // captures are const and are copied here; a std::move would copy all the same.
    record->text1 = t1;
    record->text2 = t2;
    record->text3 = t3;
    record->text4 = t4;
    auto client = CDataCenterClient::Instance();
    // Must be opened before the six calls, whose own return values are not looked at. A failing
    // call doesn't stop the later ones: the record is posted with whatever was filled, and failure
    // carries the text.
    quorvel::net::CallFailureScope failures;
    client->GetStrategyUniverse(strategy_id, record->universe);
    client->GetStrategyBalance(strategy_id, record->balance);
    client->GetStrategyPosition(strategy_id, record->positions);
    client->GetStrategyOrders(strategy_id, record->orders, {}, {}, ResultScope::kUnspecified);
    client->GetStrategyHolds(strategy_id, record->holds, {}, {}, ResultScope::kUnspecified);
    client->GetStrategyDailyPl(strategy_id, record->dailyPl, &record->initCash);
    if (failures.failed()) record->failure = failures.text();
    PostToOwner(kMsgStrategyDataLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostStrategyListRefresh(int32_t user_id) {
  Post([this, user_id] {
    auto record = std::make_unique<StrategyListRefreshResult>();
    record->userId = user_id;
    // One call fills the five lists by run mode and the byId index together, so they come from the
    // same answer.
    record->ok = CStrategyCenterClient::Instance()->QueryStrategyListByRunMode(
        user_id, record->research, record->backtest, record->papertrading, record->livetrading,
        record->stockselection, record->byId);
    PostToOwner(kMsgStrategyListRefreshed, std::move(record));
  });
}

void WorkerTaskQueue::PostLoadNews(std::string symbol) {
  // Numbers the request so that only the newest one counts. If the counter stands at 4, a first
  // post gets 5 and a second 6; when the first task runs it sees 6 and returns without a network
  // call. The number is taken on the calling thread, so it follows the order of the posts.
  const int64_t seq = news_seq_.fetch_add(1) + 1;
  Post([this, seq, symbol = std::move(symbol)] {
    if (news_seq_.load() != seq) return;
    auto record = std::make_unique<NewsResult>();
    record->symbol = symbol;
    // The client answers 0 for success; any other value leaves ok false, with message as the place
    // for the reason.
    record->ok = CDataCenterClient::Instance()->GetNewsBySymbol(symbol, record->items, &record->hasMore, 30,
                                                                0, &record->message) == 0;
    if (news_seq_.load() != seq) return;  // superseded while in flight: freed here
    PostToOwner(kMsgNewsLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostLoadStockXdxr(std::string symbol) {
  // A counter of its own, so that asking for news or finance data doesn't cancel this request. It
  // is checked before the call to spare the work and after it to drop a late answer.
  const int64_t seq = ex_rights_seq_.fetch_add(1) + 1;
  Post([this, seq, symbol = std::move(symbol)] {
    if (ex_rights_seq_.load() != seq) return;
    auto record = std::make_unique<StockXdxrResult>();
    record->symbol = symbol;
    record->ok =
        CDataCenterClient::Instance()->GetStockXdxr(symbol, record->records, &record->fromCache,
                                                    &record->skippedNonAShare, &record->message) == 0;
    if (ex_rights_seq_.load() != seq) return;
    PostToOwner(kMsgStockXdxrLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostLoadStockFinance(std::string symbol) {
  // Same scheme as PostLoadNews: when several symbols are clicked through quickly, the tasks still
  // queued for the earlier ones return at the first check.
  const int64_t seq = finance_seq_.fetch_add(1) + 1;
  Post([this, seq, symbol = std::move(symbol)] {
    if (finance_seq_.load() != seq) return;
    auto record = std::make_unique<StockFinanceResult>();
    record->symbol = symbol;
    record->ok = CDataCenterClient::Instance()->GetStockFinance(symbol, record->summary, &record->fromCache,
                                                                &record->message) == 0;
    if (finance_seq_.load() != seq) return;
    PostToOwner(kMsgStockFinanceLoaded, std::move(record));
  });
}

void WorkerTaskQueue::PostLoadZndpStocks(int32_t strategy_id) {
  // Keyed by strategy id, not by a running number. After posts for 7, 8 and 7 again, the task for
  // 8 is dropped but both tasks for 7 may run and post, which gives the same strategy's rows
  // twice.
  latest_zndp_strategy_id_.exchange(strategy_id);
  Post([this, strategy_id] {
    if (latest_zndp_strategy_id_.load() != strategy_id) return;
    auto record = std::make_unique<ZndpStocksResult>();
    record->strategyId = strategy_id;
    std::vector<stZndpStockData> rows;
    CDataCenterClient::Instance()->GetZndpStocks("stgyzndp", rows, strategy_id);
    // Each row is moved into a shared object of its own, so the receiver can hand rows on without
    // copying them.
    for (auto& row : rows) record->stocks.push_back(std::make_shared<stZndpStockData>(std::move(row)));
    // Checked again because another strategy may have been chosen while the call was in flight;
    // its rows must not be replaced by these.
    if (latest_zndp_strategy_id_.load() != strategy_id) return;
    PostToOwner(kMsgZndpStocksLoaded, std::move(record));
  });
}

}  // namespace quorvel::mainframe
