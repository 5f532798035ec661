// Market information for the market pages: news, finance, ex-rights, pools.
#include "call_unary.h"
#include "detail/service_links.h"
#include "net/data_center_client.h"

using quorvel::net::StockFinanceSummary;

namespace dc = datacenter;
using quorvel::net::detail::CallUnary;
using quorvel::net::detail::kNotConnected;
using Stub = dc::DataCenter::StubInterface;

namespace {

// A market-information call succeeded: the call itself, then the reply's own code.
template <typename Reply>
bool ReplyOk(const zov::Result<Reply>& rsp, std::string* error) {
  // Must come first: the reply can be read only when the call itself has succeeded.
  if (!rsp) {
    if (error) *error = rsp.message();
    return false;
  }
  // A call that went through can still carry a refusal, which shows only in the reply's own code.
  if (rsp->err_code() != 0) {
    if (error) *error = rsp->err_msg();
    return false;
  }
  return true;
}

}  // namespace

// Returns 0 on success and -1 on failure. The optional outputs may be null, and has_more is
// written only on success.
int CDataCenterClient::GetNewsBySymbol(const std::string& symbol, std::vector<NewsEntry>& entries,
                                       bool* has_more, int limit, int64_t before_time, std::string* error) {
  // Cleared before the link is tested, so that a failure leaves an empty list and not the news of
  // an earlier symbol.
  entries.clear();
  auto link = Snapshot();
  if (!link) return -1;
  dc::GetNewsBySymbolReq req;
  req.set_symbol(symbol);
  req.set_limit(limit);
  req.set_before_time(before_time);
  auto rsp = CallUnary(link, &Stub::GetNewsBySymbol, req, call_timeout_ms_);
  if (!ReplyOk(rsp, error)) return -1;
  entries.reserve(rsp->items_size());
  for (const auto& item : rsp->items()) {
    // Matched by position, so the order must follow the fields of NewsEntry.
    entries.push_back({item.id(), item.symbol(), item.title(), item.summary(), item.url(), item.source(),
                       item.source_id(), static_cast<int32_t>(item.category()), item.publish_time(),
                       item.ingest_time()});
  }
  if (has_more) *has_more = rsp->has_more();
  return 0;
}

// Fills the summary only after the reply has been accepted; on failure it keeps what it held.
int CDataCenterClient::GetStockFinance(const std::string& symbol, StockFinanceSummary& summary,
                                       bool* from_cache, std::string* error) {
  auto link = Snapshot();
  if (!link) return -1;
  dc::GetStockFinanceReq req;
  req.set_symbol(symbol);
  auto rsp = CallUnary(link, &Stub::GetStockFinance, req, call_timeout_ms_);
  if (!ReplyOk(rsp, error)) return -1;
  const dc::StockFinanceInfo& info = rsp->info();  // all-zero default when absent
  // The requested symbol stands in when the reply names none.
  summary.symbol = rsp->symbol().empty() ? symbol : rsp->symbol();
  summary.code = rsp->code();
  summary.total_shares = info.zongguben();
  summary.float_shares = info.liutongguben();
  summary.net_assets_per_share = info.meigujingzichan();
  // Guards the division, since an absent info gives 0 shares; the field then keeps its earlier
  // value. A profit of 500 over 1000 shares gives 0.5 per share.
  if (info.zongguben() > 1e-6) summary.earnings_per_share = info.jinglirun() / info.zongguben();
  // Scaled to percent: a profit of 50 on net assets of 400 gives 12.5.
  if (info.jingzichan() > 1e-6) summary.roe_percent = info.jinglirun() / info.jingzichan() * 100.0;
  if (from_cache) *from_cache = rsp->from_cache();
  return 0;
}

// Like the news call, empties its list first and writes both flags only on success, so they need
// initial values if read after a -1.
int CDataCenterClient::GetStockXdxr(const std::string& symbol, std::vector<XdxrEvent>& events,
                                    bool* from_cache, bool* skipped_non_ashare, std::string* error) {
  events.clear();
  auto link = Snapshot();
  if (!link) return -1;
  dc::GetStockXdxrReq req;
  req.set_symbol(symbol);
  auto rsp = CallUnary(link, &Stub::GetStockXdxr, req, call_timeout_ms_);
  if (!ReplyOk(rsp, error)) return -1;
  events.reserve(rsp->records_size());
  for (const auto& r : rsp->records()) {
    events.push_back({r.year(), r.month(), r.day(), r.category(), r.name(), r.fenhong(), r.peigujia(),
                      r.songzhuangu(), r.peigu(), r.suogu()});
  }
  if (from_cache) *from_cache = rsp->from_cache();
  if (skipped_non_ashare) *skipped_non_ashare = rsp->skipped_non_ashare();
  return 0;
}

// Appends by value through the overload below. Its result is dropped: on failure the pool stays
// empty and rows is unchanged.
void CDataCenterClient::GetZndpStocks(const std::string& zndp_type, std::vector<stZndpStockData>& rows,
                                      int strategy_id) {
  std::vector<std::shared_ptr<stZndpStockData>> pool;
  GetZndpStocks(zndp_type, pool, strategy_id, nullptr);
  rows.reserve(rows.size() + pool.size());
  // The records can be moved from, because the local pool is their only owner.
  for (auto& record : pool) rows.push_back(std::move(*record));
}

// Joins the four lists of the reply into one pool, appended to what is there. On failure it
// returns false and leaves the pool untouched.
bool CDataCenterClient::GetZndpStocks(const std::string& zndp_type,
                                      std::vector<std::shared_ptr<stZndpStockData>>& pool, int strategy_id,
                                      std::string* error) {
  dc::GetZndpStocksReq req;
  req.set_zndp_type(zndp_type);
  req.set_strategy_id(strategy_id);
  auto rsp = CallUnary(Snapshot(), &Stub::GetZndpStocks, req, call_timeout_ms_);
  if (!rsp) {
    if (error) {
      // A missing link gets its own text. Otherwise the call's message is used, or the number if
      // that is empty: code 14 without a message reads "状态码 14".
      if (rsp.code() == kNotConnected) {
        *error = "未连接数据中心";
      } else {
        *error = rsp.message().empty() ? "状态码 " + std::to_string(rsp.code()) : rsp.message();
      }
    }
    return false;
  }
  pool.reserve(pool.size() + rsp->zndp_stocks1_size() + rsp->zndp_stocks2_size() + rsp->zndp_stocks3_size() +
               rsp->zndp_stocks4_size());
  // The list an entry came from is the only source of its two marks, so the caller passes them in.
  const auto append = [&pool](const auto& list, int32_t bullbear, int32_t diff) {
    for (const auto& s : list) {
      auto record = std::make_shared<stZndpStockData>();
      record->symbol = s.symbol();
      record->bullbear = bullbear;
      record->diff = diff;
      pool.push_back(std::move(record));
    }
  };
  // The lists map to bullbear and diff as (1,1), (1,0), (2,1) and (2,0), the same value ranges the
  // sample strategy assigns to its own records.
  append(rsp->zndp_stocks1(), 1, 1);
  append(rsp->zndp_stocks2(), 1, 0);
  append(rsp->zndp_stocks3(), 2, 1);
  append(rsp->zndp_stocks4(), 2, 0);
  return true;
}
