/*
 * Turns symbols into display records built from the current reference data, and keeps those of the
 * universe in one map shared behind a mutex. Loading builds its records without the lock and takes
 * it just to merge them, so readers are not held up by lookups and text conversion.
 */
#include "strategy/symbol_data.h"

#include <spdlog/spdlog.h>
#include <zov/text_encoding.h>

#include <cmath>
#include <mutex>

#include "net/reference_data.h"
#include "strategy/strategy_core.h"

namespace quorvel::strategy {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;

namespace {

std::mutex g_instruments_mutex;
std::map<std::string, SymbolDataPtr> g_universe_instruments;

}  // namespace

int32_t PriceDigitsOfTick(double tick) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(tick > 0) || tick >= 1) return 0;
  return static_cast<int32_t>(std::floor(std::log10(1.0 / tick))) + 1;
}

void SetGbkText(const std::string& utf8, std::string& gbk, std::u16string& wide) {
  gbk = zov::Utf8ToGbk(utf8);
  // Converted back from the GBK bytes rather than from the input, so both forms hold the same text
  // even where a character has no GBK code.
  wide = zov::Utf8ToUtf16(zov::GbkToUtf8(gbk));
}

// The first table that knows the symbol wins: stocks, then instruments, then market symbols. A
// stock keeps the symbol asked for, the others take the table's own spelling, and an unknown
// symbol gives null.
SymbolDataPtr BuildSymbolData(const ReferenceData& data, const std::string& symbol) {
  auto out = std::make_shared<SymbolData>();
  out->symbol = symbol;
  if (const stStocks* stock = data.FindStock(symbol)) {
    out->code = stock->code;
    SetGbkText(stock->name, out->name, out->wide_name);
    SetGbkText(stock->industry, out->industry, out->wide_industry);
    out->price_digits = 2;
  } else if (const stInstrumentData* contract = data.FindInstrument(symbol)) {
    out->symbol = contract->symbol;
    out->code = contract->symbol;
    SetGbkText(contract->name, out->name, out->wide_name);
    out->price_digits = PriceDigitsOfTick(contract->price_tick);
  } else if (const stMarketSymbolData* market = data.FindMarketSymbol(symbol)) {
    out->symbol = market->symbol;
    out->code = market->symbol;
    SetGbkText(market->cname, out->name, out->wide_name);
    out->price_digits = market->decimal;
  } else {
    return nullptr;
  }
  return out;
}

// Hands out a copy of the map, so callers can iterate without the lock; the records are still
// shared.
std::map<std::string, SymbolDataPtr> UniverseInstruments() {
  std::lock_guard lock(g_instruments_mutex);
  return g_universe_instruments;
}

void StrategyCore::LoadUniverseInstruments(const std::vector<std::string>& symbols) {
  const auto data = CurrentReferenceData();
  std::vector<SymbolDataPtr> built;
  for (const std::string& symbol : symbols) {
    SymbolDataPtr record = BuildSymbolData(*data, symbol);
    if (!record) continue;
    if (data->FindStock(symbol) == nullptr && data->FindInstrument(symbol) != nullptr) {
      // A diagnostic of each futures instrument loaded: one line per contract at start-up.
      spdlog::debug("future {}---->{}", record->symbol, record->price_digits);
    }
    built.push_back(std::move(record));
  }
  std::lock_guard lock(g_instruments_mutex);
  // Keyed by the record's symbol, which may differ from the one requested. Existing keys are
  // replaced and the rest stay, so repeated loads add up.
  for (auto& record : built) g_universe_instruments[record->symbol] = std::move(record);
}

}  // namespace quorvel::strategy
