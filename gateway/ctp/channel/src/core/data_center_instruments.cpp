/*
 * Fetches the contract list from the data center in one blocking gRPC call and turns it into CTP
 * instrument records. FetchDataCenterInstruments works out the exchange's date once, then passes
 * each returned entry through InstrumentFromDataCenter, which answers null for an entry to leave
 * out. Text fields are cut to their fixed CTP sizes on the way.
 */
#include "quorvel/gateway/ctp/core/data_center_instruments.h"

#include <fmt/format.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>

#include "datacenter.grpc.pb.h"
#include "quorvel/gateway/ctp/core/price_functions.h"
#include "quorvel/gateway/service_links.h"
#include "zov/text_encoding.h"
#include "zov/time_text.h"

namespace quorvel::gateway::ctp {

namespace {
template <size_t N>
void Put(char (&field)[N], const std::string& text, size_t max) {
  // Leaves one byte of the field for the terminator: 12 bytes into a char[9] with max 8 copies 8
  // and ends at index 8.
  const size_t n = std::min({text.size(), max, N - 1});
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}
}  // namespace

std::shared_ptr<CThostFtdcInstrumentField> InstrumentFromDataCenter(const datacenter::Instrument& in,
                                                                    const std::string& today) {
  // 49 is the character code of '1', the class written below.
  if (in.product_class() != 0 && in.product_class() != 49) return nullptr;
  const std::string expire = NormalizeDate(in.expire_date());
  // Both dates are eight digits, so text order is date order; a contract expiring today stays, and
  // so does one whose date could not be read.
  if (!expire.empty() && expire < today) return nullptr;
  auto r = std::make_shared<CThostFtdcInstrumentField>();
  Put(r->InstrumentID, in.instrument_id(), 80);
  Put(r->InstrumentName, CutGbk(zov::Utf8ToGbk(in.instrument_name()), 20), 20);
  Put(r->ExchangeID, in.exchange_id(), 8);
  Put(r->ProductID, in.product_id(), 80);
  Put(r->ExpireDate, expire, 8);
  r->ProductClass = '1';
  r->VolumeMultiple = in.multiple();
  r->PriceTick = in.price_tick();
  r->LongMarginRatio = in.long_margin_ratio();
  r->ShortMarginRatio = in.short_margin_ratio();
  r->IsTrading = 1;
  return r;
}

std::string DataCenterToday(int64_t unix_seconds) {
  // The exchange's calendar date (a contract lasts through its expiry day), not the machine's.
  return zov::FormatLocalTime(unix_seconds, "%Y%m%d");
}

// Returns the number kept, which may be 0, or -1 with an empty list when the call fails.
int FetchDataCenterInstruments(const std::string& address,
                               std::vector<std::shared_ptr<CThostFtdcInstrumentField>>* out,
                               int deadline_seconds) {
  out->clear();
  auto stub = datacenter::DataCenter::NewStub(quorvel::gateway::CreateServiceChannel(address));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(deadline_seconds));
  datacenter::GetInstrumentsReq req;
  datacenter::GetInstrumentsRsp rsp;
  const grpc::Status status = stub->GetInstruments(&context, req, &rsp);
  if (!status.ok()) {
    spdlog::error("[数据中心] 查询合约失败: {} {}", static_cast<int>(status.error_code()),
                  status.error_message());
    return -1;
  }
  const std::string today = DataCenterToday(std::time(nullptr));
  for (const auto& in : rsp.instruments()) {
    if (auto r = InstrumentFromDataCenter(in, today)) out->push_back(std::move(r));
  }
  return static_cast<int>(out->size());
}

}  // namespace quorvel::gateway::ctp
