#pragma once
// Records of the data centre's market-information operations.

#include <cstdint>
#include <string>

struct NewsEntry {
  int64_t id = 0;
  std::string symbol;
  std::string title;
  std::string summary;
  std::string url;
  std::string source;
  std::string source_id;
  int32_t category = 0;
  int64_t publish_time = 0;
  int64_t ingest_time = 0;
};

struct XdxrEvent {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t category = 0;
  std::string name;
  double fenhong = 0;
  double peigujia = 0;
  double songzhuangu = 0;
  double peigu = 0;
  double suogu = 0;
};

// What the market-information panel shows of a stock's finances.
namespace quorvel::net {

struct StockFinanceSummary {
  std::string symbol;
  std::string code;
  double total_shares = 0;
  double float_shares = 0;
  double net_assets_per_share = 0;
  double earnings_per_share = 0;
  double roe_percent = 0;
};

}  // namespace quorvel::net

// One row of a stock pool.
struct stZndpStockData {
  std::string symbol;
  std::string code;
  std::string name;
  int32_t bullbear = 0;  // 1 bull, 2 bear
  int32_t diff = 0;
  double jgjk = 0;
  // Tags the market watch copies from the reference data; never sent.
  int32_t hotspot_rank = 0;  // 1 is the top; 0 not ranked
  bool in_zov = false;
  bool in_index = false;
  bool in_position = false;
  bool in_rd1 = false;
  bool in_rd2 = false;
  bool in_rd3 = false;
  bool in_rd4 = false;
  bool in_rd5 = false;
};
