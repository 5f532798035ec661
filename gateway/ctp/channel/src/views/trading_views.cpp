/*
 * Turns CTP account, order, trade and position records into display rows, and works out from the
 * same records what can be cancelled or closed. OrderViews and PositionViews keep the newest
 * record for each key next to its row number in a list, so a change can rewrite cells in place.
 * Those row numbers hold only as long as nothing else reorders or deletes rows in the lists.
 * Profit changes and quotes are first collected and then applied in a later call, which merges
 * bursts into one redraw. The close functions at the end build order items and their confirmation
 * text from position details.
 */
#include "quorvel/gateway/ctp/views/trading_views.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "quorvel/gateway/ctp/core/price_functions.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::ctp {
namespace {

// Amounts this close to zero get no sign colour, so rounding noise in a double is not shown as a
// gain or loss.
constexpr double kSignEpsilon = 1e-6;

// CTP text fields are fixed-size arrays. The strnlen bound stops the read at N characters even if
// no terminator is found.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return zov::GbkToUtf8(std::string(text, strnlen(text, N)));
}

ViewCell DirectionWord(char direction) {
  return direction == '0' ? ViewCell{"买", Tint::kRise} : ViewCell{"卖", Tint::kFall};
}
// Every code but '0' is shown as a close, so closing today's and closing yesterday's lots share
// one word.
ViewCell OffsetWord(char offset) {
  return offset == '0' ? ViewCell{"开仓", Tint::kRise} : ViewCell{"平仓", Tint::kFall};
}
ViewCell PositionWord(char direction) {
  return direction == '0' ? ViewCell{"多", Tint::kRise} : ViewCell{"空", Tint::kFall};
}
// A positive result is a gain for either side: a short opened at 100 with a settlement price of 95
// gives 5.
double PriceDifference(const CThostFtdcInvestorPositionDetailField& d) {
  return d.Direction == '0' ? d.SettlementPrice - d.OpenPrice : d.OpenPrice - d.SettlementPrice;
}
// Gives amounts near zero an explicit default tint. MemoryRowList::Update skips kNone, so with
// kNone an earlier red or green would stay on the cell.
Tint GridTint(double value) {
  const Tint tint = SignTint(value);
  return tint == Tint::kNone ? Tint::kGridDefault : tint;
}

}  // namespace

// Writes a span of cells and leaves the others in the row alone; the row itself must already
// exist. With first_column 4 and 7 cells, columns 4 to 10 are written, and a shorter row is
// widened to 11 first.
void MemoryRowList::Update(int row, int first_column, const ViewRow& cells) {
  auto& target = rows[row].cells;
  if (target.size() < first_column + cells.size()) target.resize(first_column + cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    auto& cell = target[first_column + i];
    cell.text = cells[i].text;
    // kNone means that the cell keeps the tint it has.
    if (cells[i].tint != Tint::kNone) cell.tint = cells[i].tint;
  }
}

// Within the pairs '1' and '2', and '3' and '4', the codes differ in whether the order is still
// queueing, which the text leaves out.
std::string OrderStatusText(char status) {
  switch (status) {
    case '0':
      return "全部成交";
    case '1':
    case '2':
      return "部分成交";
    case '3':
    case '4':
      return "未成交";
    case '5':
      return "已撤单";
    case 'b':
      return "尚未触发";
    case 'c':
      return "已触发";
    default:
      return "未知";
  }
}

// A known tick sets the number of decimals. Without one, four decimals are printed and trailing
// zeros removed, so 0.25 goes through 0.2500 back to 0.25. The removal stops at the decimal point,
// so 3500 keeps its own zeros.
std::string FormatPriceForInstrument(const TickLookup& ticks, const std::string& instrument, double value) {
  const double tick = ticks && !instrument.empty() ? ticks(instrument) : 0;
  if (tick > 0) return fmt::format("{:.{}f}", value, TickDecimals(tick));
  std::string text = fmt::format("{:.4f}", value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string MoneyText(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals);
}

Tint SignTint(double value) {
  if (value > kSignEpsilon) return Tint::kStrongRed;
  if (value < -kSignEpsilon) return Tint::kStrongGreen;
  return Tint::kNone;
}

ViewRow AccountCells(const CThostFtdcTradingAccountField& a) {
  // A balance of 0 gives no usable ratio.
  const std::string usage = a.Balance == 0 ? "--" : fmt::format("{:.02f}%", a.CurrMargin / a.Balance * 100);
  return {{MoneyText(a.PreBalance)},
          {MoneyText(a.Balance)},
          {MoneyText(a.Available)},
          {MoneyText(a.PositionProfit), GridTint(a.PositionProfit)},
          {MoneyText(a.CloseProfit), GridTint(a.CloseProfit)},
          {MoneyText(a.CurrMargin)},
          {MoneyText(a.Commission, 2)},
          {MoneyText(a.FrozenMargin)},
          {MoneyText(a.FrozenCommission, 2)},
          {usage},
          {MoneyText(a.WithdrawQuota)}};
}

// Untriggered and triggered conditional orders, 'b' and 'c', match none of the three named filters
// and appear only in the default case.
bool FilterShows(int filter, char status) {
  switch (filter) {
    case kFilterWorking:
      return status >= '1' && status <= '4';
    case kFilterFilled:
      return status == '0';
    case kFilterCancelled:
      return status == '5';
    default:
      return true;
  }
}

// ---- orders and trades ----

OrderViews::OrderViews(IRowList* all, IRowList* working, IRowList* trades, TickLookup ticks)
    : all_(all), working_list_(working), trades_(trades), ticks_(std::move(ticks)) {}

// An order reference can repeat in another session, so the front and session numbers are part of
// the key.
std::string OrderViews::OrderKey(const Order& o) {
  return fmt::format("{}.{}.{}", o.FrontID, o.SessionID,
                     std::string(o.OrderRef, strnlen(o.OrderRef, sizeof o.OrderRef)));
}

std::string OrderViews::TradeKey(const Trade& t) {
  // One row per fill: the exchange's trade id is unique per exchange.
  return fmt::format("{}.{}", std::string(t.ExchangeID, strnlen(t.ExchangeID, sizeof t.ExchangeID)),
                     Trim(std::string(t.TradeID, strnlen(t.TradeID, sizeof t.TradeID))));
}

// The column order matters to OnOrder, which rewrites from column 4 onwards and leaves the first
// four as they were appended.
ViewRow OrderViews::AllOrderCells(const Order& o) const {
  const std::string instrument = Field(o.InstrumentID);
  return {{Field(o.OrderRef)},
          {instrument},
          DirectionWord(o.Direction),
          OffsetWord(o.CombOffsetFlag[0]),
          {OrderStatusText(o.OrderStatus)},
          {FormatPriceForInstrument(ticks_, instrument, o.LimitPrice)},
          {fmt::format("{}", o.VolumeTotalOriginal)},
          {fmt::format("{}", o.VolumeTotal)},
          {fmt::format("{}", o.VolumeTraded)},
          {Field(o.InsertTime)},
          {Field(o.StatusMsg)}};
}

// The record is stored even when the filter hides the order, because SetFilter later rebuilds the
// list from orders_. A row is appended the first time the order passes the filter and updated in
// place after that.
void OrderViews::OnOrder(std::shared_ptr<const Order> order) {
  const std::string key = OrderKey(*order);
  auto [it, fresh] = orders_.try_emplace(key);
  Entry& entry = it->second;
  entry.order = order;
  if (FilterShows(filter_, order->OrderStatus)) {
    const ViewRow cells = AllOrderCells(*order);
    if (entry.row >= 0) {
      // Reference, instrument, direction and offset are columns 0 to 3 and identify the order, so
      // only status, price, volumes, time and message are rewritten.
      all_->Update(entry.row, 4, ViewRow(cells.begin() + 4, cells.end()));
    } else {
      // The count before the append is the index that the new row will get.
      entry.row = all_->Count();
      all_->Append(cells, key);
    }
  }
  // The selection holds a record, not a row, so it has to move to the newer record of the same
  // order.
  if (selected_ && OrderKey(*selected_) == key) selected_ = order;
  // Only '1' and '3' put an order into the working list, and only '0' and '5' take it out. Other
  // statuses leave that list as it stands.
  switch (order->OrderStatus) {
    case '1':
    case '3':
      AddWorking(key, order);
      break;
    case '0':
    case '5':
      RemoveWorking(key);
      break;
    default:
      break;
  }
}

void OrderViews::AddWorking(const std::string& key, const std::shared_ptr<const Order>& o) {
  // The stored record is replaced on every call, so the cancel methods judge the newest status,
  // and the selected copy follows it.
  auto [it, fresh] = working_.insert_or_assign(key, o);
  if (selected_working_key_ == key) selected_working_ = o;
  if (!fresh) return;
  const std::string instrument = Field(o->InstrumentID);
  working_list_->Append({{Field(o->OrderRef)},
                         {instrument},
                         DirectionWord(o->Direction),
                         OffsetWord(o->CombOffsetFlag[0]),
                         {FormatPriceForInstrument(ticks_, instrument, o->LimitPrice)},
                         {fmt::format("{}", o->VolumeTotalOriginal)},
                         {fmt::format("{}", o->VolumeTotal)},
                         {Field(o->InsertTime)}},
                        key);
}

void OrderViews::RemoveWorking(const std::string& key) {
  // A key that is not in the map has no row either, so the scan can be skipped.
  if (working_.erase(key) == 0) return;
  // Only the record is dropped. The key stays, so if the same order becomes working again,
  // AddWorking restores the selection.
  if (selected_working_key_ == key) selected_working_.reset();
  // The row is searched by key because each deletion shifts the rows below it, which would make
  // stored indexes stale.
  for (int row = 0; row < working_list_->Count(); ++row) {
    if (working_list_->KeyAt(row) == key) {
      working_list_->Delete(row);
      return;
    }
  }
}

// A fill reported twice has the same key and updates its row instead of adding a second one.
void OrderViews::OnTrade(std::shared_ptr<const Trade> t) {
  const std::string key = TradeKey(*t);
  const ViewRow cells{{Trim(Field(t->TradeID))},     {Field(t->InstrumentID)},
                      DirectionWord(t->Direction),   OffsetWord(t->OffsetFlag),
                      {fmt::format("{}", t->Price)}, {fmt::format("{}", t->Volume)},
                      {Field(t->TradeTime)},         {Field(t->reserve2)}};
  auto it = trade_rows_.find(key);
  if (it != trade_rows_.end()) {
    trades_->Update(it->second, 4, ViewRow(cells.begin() + 4, cells.end()));
    return;
  }
  trade_rows_[key] = trades_->Count();
  trades_->Append(cells, key);
}

void OrderViews::SetFilter(int filter) {
  filter_ = filter;
  all_->Freeze();
  all_->Clear();
  for (auto& [key, entry] : orders_) {
    // Clearing the list voids every stored index. Hidden orders must hold -1, or OnOrder would
    // later write into a row that belongs to another order.
    entry.row = -1;
    if (!FilterShows(filter_, entry.order->OrderStatus)) continue;
    entry.row = all_->Count();
    all_->Append(AllOrderCells(*entry.order), key);
  }
  all_->Thaw();
}

void OrderViews::SelectOrder(int row) {
  // A negative row clears the selection, while a row past the end leaves it as it was.
  if (row < 0 || row >= all_->Count()) {
    if (row < 0) selected_.reset();
    return;
  }
  auto it = orders_.find(all_->KeyAt(row));
  if (it != orders_.end()) selected_ = it->second.order;
}

void OrderViews::SelectWorkingOrder(int row) {
  if (row < 0 || row >= working_list_->Count()) {
    // The key is cleared along with the record, otherwise AddWorking would select the order again
    // on its next update.
    if (row < 0) {
      selected_working_.reset();
      selected_working_key_.clear();
    }
    return;
  }
  const std::string key = working_list_->KeyAt(row);
  auto it = working_.find(key);
  if (it == working_.end()) return;
  selected_working_ = it->second;
  selected_working_key_ = key;
}

namespace {
// The range covers partly filled and unfilled orders. Filled '0', cancelled '5' and the
// conditional codes 'b' and 'c' fall outside it.
bool Cancellable(const CThostFtdcOrderField& o) {
  return o.OrderStatus >= '1' && o.OrderStatus <= '4';
}
}  // namespace

std::vector<std::shared_ptr<const OrderViews::Order>> OrderViews::CancelSelected() const {
  if (!selected_) return {};
  // The latest record of the selected order decides.
  auto it = orders_.find(OrderKey(*selected_));
  const auto& order = it != orders_.end() ? it->second.order : selected_;
  if (!Cancellable(*order)) return {};
  return {order};
}

// Goes through orders_ and not the visible rows, so orders hidden by the current filter are
// included.
std::vector<std::shared_ptr<const OrderViews::Order>> OrderViews::CancelAll() const {
  std::vector<std::shared_ptr<const Order>> out;
  for (const auto& [key, entry] : orders_) {
    if (Cancellable(*entry.order)) out.push_back(entry.order);
  }
  return out;
}

std::vector<std::shared_ptr<const OrderViews::Order>> OrderViews::CancelSelectedWorking() const {
  if (!selected_working_) return {};
  auto it = working_.find(selected_working_key_);
  if (it == working_.end() || !Cancellable(*it->second)) return {};
  return {it->second};
}

// Limited to working_, which can hold fewer orders than CancelAll considers.
std::vector<std::shared_ptr<const OrderViews::Order>> OrderViews::CancelAllWorking() const {
  std::vector<std::shared_ptr<const Order>> out;
  for (const auto& [key, order] : working_) {
    if (Cancellable(*order)) out.push_back(order);
  }
  return out;
}

// ---- positions ----

PositionViews::PositionViews(IRowList* open, IRowList* closed, TickLookup ticks)
    : open_(open), closed_(closed), ticks_(std::move(ticks)) {}

// These four cells fill columns 7 to 10 of the open list, both on append and in FlushProfit.
ViewRow PositionViews::ProfitCells(const Detail& d) const {
  const double diff = PriceDifference(d);
  // Profit as a percentage of margin: 250 on a margin of 5000 gives 5. A margin at or near zero
  // gives 0 instead of a division by it.
  const double ratio = d.Margin <= 1e-8 ? 0 : d.PositionProfitByTrade / d.Margin * 100;
  return {{FormatPriceForInstrument(ticks_, Field(d.InstrumentID), diff), SignTint(diff)},
          {fmt::format("{:0.0f}", d.PositionProfitByTrade), SignTint(d.PositionProfitByTrade)},
          {fmt::format("{:0.2f}%", ratio), SignTint(ratio)},
          {MoneyText(d.Margin)}};
}

void PositionViews::AppendOpen(const std::string& key, const Detail& d) {
  const std::string instrument = Field(d.InstrumentID);
  // A detail has one open date, so its whole volume falls on one side. Three lots opened on the
  // trading day show 0 and 3 in columns 3 and 4; opened earlier, they show 3 and 0.
  const bool today = std::strncmp(d.OpenDate, d.TradingDay, sizeof d.OpenDate) == 0;
  const std::string volume = fmt::format("{}", d.Volume);
  // The positions are relied on elsewhere: Select reads columns 0, 1, 5, 6 and 7, and FlushProfit
  // writes from column 7.
  ViewRow cells{{instrument},
                PositionWord(d.Direction),
                {volume},
                {today ? "0" : volume},
                {today ? volume : "0"},
                {volume},
                {FormatPriceForInstrument(ticks_, instrument, d.OpenPrice)}};
  for (auto& cell : ProfitCells(d)) cells.push_back(std::move(cell));
  rows_[key] = open_->Count();
  open_->Append(cells, key);
}

// Replaces both lists and all stored details, so a position missing from the snapshot disappears.
// A detail with volume left goes to the open list, the rest go to the closed list, and null
// entries are skipped. Ids still queued in pending_ are kept, and FlushProfit ignores those that
// no longer have a row.
PositionViews::Totals PositionViews::OnSnapshot(const std::vector<std::shared_ptr<Detail>>& details) {
  open_->Freeze();
  closed_->Freeze();
  open_->Clear();
  closed_->Clear();
  details_.clear();
  rows_.clear();
  Totals totals;
  for (const auto& d : details) {
    if (!d) continue;
    if (d->Volume > 0) {
      const std::string key = Trim(Field(d->TradeID));
      details_[key] = d;
      AppendOpen(key, *d);
      totals.profit += d->PositionProfitByTrade;
      continue;
    }
    const std::string instrument = Field(d->InstrumentID);
    const double diff = PriceDifference(*d);
    closed_->Append({{Trim(Field(d->TradeID))},
                     {instrument},
                     PositionWord(d->Direction),
                     {FormatPriceForInstrument(ticks_, instrument, d->OpenPrice)},
                     {FormatPriceForInstrument(ticks_, instrument, d->SettlementPrice)},
                     {FormatPriceForInstrument(ticks_, instrument, diff), SignTint(diff)},
                     {fmt::format("{}", d->CloseVolume)},
                     {fmt::format("{:0.0f}", d->CloseProfitByTrade), SignTint(d->CloseProfitByTrade)},
                     {fmt::format("{:.2f}", d->ExchMargin)},
                     {Field(d->OpenDate)}},
                    "");
    totals.close_profit += d->CloseProfitByTrade;
  }
  // The selected record belongs to the previous snapshot. It is replaced by the new one with the
  // same trade id, or cleared if that position is no longer open.
  if (selected_) {
    auto it = details_.find(Trim(Field(selected_->TradeID)));
    selected_ = it != details_.end() ? it->second : nullptr;
  }
  open_->Thaw();
  closed_->Thaw();
  return totals;
}

void PositionViews::OnDetail(std::shared_ptr<const Detail> d) {
  const std::string key = Trim(Field(d->TradeID));
  details_[key] = d;
  AppendOpen(key, *d);
}

bool PositionViews::QueueProfit(const stFlushPositionDetailPL& flush) {
  // The core sends copies of the changed details: the view never reads a
  // record the core's worker is writing.
  for (const auto& copy : flush.details) {
    if (!copy) continue;
    auto it = details_.find(Trim(Field(copy->TradeID)));
    // A copy replaces only a detail that is already known, and one with no volume left is ignored
    // here.
    if (it != details_.end() && copy->Volume > 0) it->second = copy;
  }
  // True is returned only when the queue goes from empty to filled, so the caller can schedule one
  // flush per batch. Two calls with ids before a flush give true, then false.
  const bool arm = pending_.empty();
  pending_.insert(flush.trade_ids.begin(), flush.trade_ids.end());
  return arm && !pending_.empty();
}

// Redraws the queued rows but sums the profit over all open details, since the total also depends
// on those that did not change. An empty result means that nothing was queued or no row is open,
// which differs from a total of zero.
std::optional<double> PositionViews::FlushProfit() {
  if (pending_.empty()) return std::nullopt;
  std::set<std::string> keys;
  // Swapping empties the queue, so the next QueueProfit that brings ids reports true again.
  keys.swap(pending_);
  open_->Freeze();
  for (const auto& key : keys) {
    auto d = details_.find(key);
    auto row = rows_.find(key);
    // A snapshot may have removed the position after its id was queued.
    if (d == details_.end() || row == rows_.end() || row->second < 0 || row->second >= open_->Count())
      continue;
    open_->Update(row->second, 7, ProfitCells(*d->second));
  }
  open_->Thaw();
  if (open_->Count() == 0) return std::nullopt;
  double sum = 0;
  for (const auto& [key, d] : details_) {
    if (d->Volume > 0) sum += d->PositionProfitByTrade;
  }
  return sum;
}

std::optional<PositionViews::Selection> PositionViews::Select(int row) {
  // An invalid row returns before selected_ is touched, so the earlier selection stays.
  if (row < 0 || row >= open_->Count()) return std::nullopt;
  Selection selection;
  selection.instrument = open_->TextAt(row, 0);
  if (selection.instrument.empty()) return std::nullopt;
  char* end = nullptr;
  const std::string closable = open_->TextAt(row, 5);
  const long volume = std::strtol(closable.c_str(), &end, 10);
  // The text counts only if it is a whole positive number: empty text leaves end at the start, and
  // trailing characters leave it short of the terminator.
  if (end != closable.c_str() && *end == '\0' && volume > 0) selection.volume = static_cast<int>(volume);
  // Cleared before the lookup, so a row without a stored detail does not leave another position
  // selected.
  selected_.reset();
  auto d = details_.find(open_->KeyAt(row));
  if (d == details_.end()) return selection;
  selected_ = d->second;
  // The record's volume takes precedence over the number parsed from the row.
  if (d->second->Volume > 0) selection.volume = d->second->Volume;
  double price = d->second->SettlementPrice;
  if (price <= 1e-9) {
    // No latest price yet: the row's own open price and difference.
    const std::string open_text = open_->TextAt(row, 6), diff_text = open_->TextAt(row, 7);
    char *open_end = nullptr, *diff_end = nullptr;
    const double open = std::strtod(open_text.c_str(), &open_end);
    const double diff = std::strtod(diff_text.c_str(), &diff_end);
    if (open_end != open_text.c_str() && diff_end != diff_text.c_str() && open > 1e-9) {
      // Undoes PriceDifference: with an open price of 100 and a difference of 5, a long gives 105
      // and a short gives 95.
      price = open_->TextAt(row, 1) == "多" ? open + diff : open - diff;
    }
  }
  if (price > 1e-9) selection.price = price;
  return selection;
}

// ---- order entry ----

bool PriceFollower::OnQuote(const stUpdateSymbolPrice& quote, bool timer_running) {
  // Each quote overwrites the one before, so several quotes between two timer calls lead to at
  // most one price change. The return value tells the caller that the timer still has to be
  // started.
  latest_ = quote;
  dirty_ = true;
  return !timer_running;
}

std::optional<stChangeSymbolPrice> PriceFollower::OnTimer(int price_type) {
  if (!dirty_) return std::nullopt;
  // Cleared before the price type is checked, so a quote that arrives under another type is
  // dropped and not delivered after a later switch.
  dirty_ = false;
  if (price_type != 6005 && price_type != 6006) return std::nullopt;
  return static_cast<stChangeSymbolPrice>(latest_);
}

// ---- close commands ----

char CloseOffset(const CThostFtdcInvestorPositionDetailField& d) {
  const std::string exchange(d.ExchangeID, strnlen(d.ExchangeID, sizeof d.ExchangeID));
  // On exchanges that close by open day, lots opened on the current trading day are marked 'T' and
  // older ones 'Y'. Elsewhere one mark, 'C', covers both.
  if (ClosesByOpenDay(exchange)) {
    return std::strncmp(d.OpenDate, d.TradingDay, sizeof d.OpenDate) == 0 ? 'T' : 'Y';
  }
  return 'C';
}

std::vector<CloseItem> BuildCloseItems(
    const std::map<std::string, std::shared_ptr<const CThostFtdcInvestorPositionDetailField>>& details,
    const QuoteLookup& quotes, std::vector<std::string>* skipped) {
  std::vector<CloseItem> items;
  for (const auto& [key, d] : details) {
    const std::string instrument(d->InstrumentID, strnlen(d->InstrumentID, sizeof d->InstrumentID));
    if (d->Volume <= 0 || instrument.empty()) continue;
    // A price of 0 stands for not found yet, and the checks against 1e-9 below rely on it.
    CloseItem item{instrument, d->Direction == '0', CloseOffset(*d), d->Volume, 0};
    if (auto q = quotes ? quotes(instrument) : nullptr) {
      // A long is closed by selling, so its lower limit price comes first, then the bid, then the
      // last price; a short uses the upper limit and the ask. The first positive value wins: limit
      // 0, bid 3498 and last 3500 give 3498 for a long.
      const double candidates[3] = {item.long_position ? q->LowerLimitPrice : q->UpperLimitPrice,
                                    item.long_position ? q->BidPrice1 : q->AskPrice1, q->LastPrice};
      for (double c : candidates) {
        if (c > 1e-9) {
          item.price = c;
          break;
        }
      }
    }
    // Without a usable quote the detail's own settlement price is taken, then its open price. If
    // neither is positive, no order can be priced, so the instrument is reported through skipped
    // and no item is made.
    if (item.price <= 1e-9) item.price = d->SettlementPrice > 1e-9 ? d->SettlementPrice : d->OpenPrice;
    if (item.price <= 1e-9) {
      if (skipped) skipped->push_back(instrument);
      continue;
    }
    items.push_back(item);
  }
  return items;
}

std::string CloseAllConfirmText(const std::vector<CloseItem>& items) {
  std::string lines;
  int total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    total += items[i].volume;
    // The total above still counts every item, but only the first eight are listed. Eleven items
    // give eight lines and a note about 3 more.
    if (i >= 8) continue;
    const char* offset = items[i].offset == 'T' ? "平今" : items[i].offset == 'Y' ? "平昨" : "平仓";
    lines += fmt::format("  {}  {}{}  {} 手 @ {:.2f}\n", items[i].instrument,
                         items[i].long_position ? "多" : "空", offset, items[i].volume, items[i].price);
  }
  if (items.size() > 8) lines += fmt::format("  … 另有 {} 笔\n", items.size() - 8);
  return fmt::format(
      "将对 {} 笔持仓明细发起强制平仓委托，合计 {} 手：\n\n{}\n"
      "多单卖出平仓（跌停价优先），空单买入平仓（涨停价优先）；上期所/能源中心按开仓日区分平今/"
      "平昨。\n\n是否确认一键全平？",
      items.size(), total, lines);
}

std::string AboutText(const std::string& display_name) {
  return fmt::format("{} — 期货交易网关（ctp-varnel）\n\nCTP 期货托管网关。\n\n版本：{}", display_name,
                     "1.0.1.301");
}

}  // namespace quorvel::gateway::ctp
