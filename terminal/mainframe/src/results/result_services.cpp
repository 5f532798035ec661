/*
 * Lets the result handlers reach the data centre through the IResultDataCenter interface instead
 * of calling the client singleton themselves. Each call looks up the client instance again and
 * hands ids and output arguments straight through, so the adapter holds no state and the return
 * values are the client's own. The class sits in an unnamed namespace, so other code gets one
 * through the factory at the end, which passes ownership to the caller.
 */
#include "mainframe/results/result_services.h"

#include "net/data_center_client.h"

namespace quorvel::mainframe {

namespace {

class DataCenterResults final : public IResultDataCenter {
 public:
  bool GetStrategyBalance(int32_t id, std::shared_ptr<T_Balance>& balance) override {
    return CDataCenterClient::Instance()->GetStrategyBalance(id, balance);
  }
  bool GetStrategyUniverse(int32_t id, std::vector<std::string>& symbols) override {
    return CDataCenterClient::Instance()->GetStrategyUniverse(id, symbols);
  }
  void GetBacktestOrders(int32_t id, std::vector<Py_StrategyOrderPtr>& orders) override {
    CDataCenterClient::Instance()->GetBacktestOrders(id, orders);
  }
  void GetBacktestCloseOrders(int32_t id, std::vector<std::shared_ptr<T_Hold>>& holds) override {
    CDataCenterClient::Instance()->GetBacktestCloseOrders(id, holds);
  }
  void GetBacktestPositions(int32_t id, std::vector<std::shared_ptr<T_Position>>& positions) override {
    CDataCenterClient::Instance()->GetBacktestPositions(id, positions);
  }
  bool GetBacktestBalance(int32_t id, std::shared_ptr<T_Balance>& balance) override {
    return CDataCenterClient::Instance()->GetBacktestBalance(id, balance);
  }
  int GetBacktestReturns(int32_t id, std::vector<DailyPlEntry>& items, double* init_cash) override {
    return CDataCenterClient::Instance()->GetBacktestReturns(id, items, init_cash);
  }
  // The client's call takes a fourth argument that the interface does not offer; it is passed as
  // null here.
  bool GetZndpStocks(const std::string& pool_type, std::vector<std::shared_ptr<stZndpStockData>>& pool,
                     int32_t id) override {
    return CDataCenterClient::Instance()->GetZndpStocks(pool_type, pool, id, nullptr);
  }
};

}  // namespace

std::unique_ptr<IResultDataCenter> MakeDataCenterResults() {
  return std::make_unique<DataCenterResults>();
}

}  // namespace quorvel::mainframe
