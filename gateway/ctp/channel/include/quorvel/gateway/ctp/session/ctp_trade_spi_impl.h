#pragma once
// CtpTradeSpiImpl: the gateway's one CTP trading session. It owns the trader
// API instance, runs front connection → authentication → login → settlement
// confirmation → start-up queries, offers the order, query and transfer
// requests, and receives every CTP callback, handing copies to the core's
// worker thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctp_api/trader_api.h"

namespace quorvel::gateway::ctp {

class CStrategyCenter;

struct CtpInsertResult {
  int32_t front_id = 0;
  int32_t session_id = 0;
  int32_t order_ref = 0;
  int32_t result = -1;
};

class CtpTradeSpiImpl : public CThostFtdcTraderSpi, public std::enable_shared_from_this<CtpTradeSpiImpl> {
 public:
  explicit CtpTradeSpiImpl(std::shared_ptr<CStrategyCenter> core);
  ~CtpTradeSpiImpl() override;

  // The flow directory is "./<account>/" for a plain account name only.
  static bool IsPlainAccountName(const std::string& account);
  void SetConnection(std::string flow_directory, std::string front_address);
  // False (and nothing stored) when a value is longer than its CTP field.
  bool SetLoginInfo(std::string broker_id, std::string user_id, std::string password,
                    std::string product_info, std::string app_id, std::string auth_code,
                    std::string mac_address, std::string* error = nullptr);

  void Connect();
  void Disconnect();

  void QryTradingAccount(bool refresh);
  void QryInvestorPositionDetail(bool refresh);
  void RequestPositionDetailRefresh();
  void QryInstrument();
  void ReqQryInstrumentCommissionRate(const std::string& instrument);
  void QryDepthMarketData(const std::string& instrument);
  void QryInvestor();
  void QryAccountregister();
  // The trading day's orders, then its trades; the core reconciles its journal with both.
  void QryOrder();
  void QryTrade();
  // The FrontID, SessionID and OrderRef the next InsertOrder will use (result -1 without an API).
  CtpInsertResult NextInsertKey() const;
  // `tag` (0: none) goes out as the order's RequestID, which the front keeps in its order records.
  CtpInsertResult InsertOrder(const std::string& exchange_id, const std::string& instrument, char offset,
                              char direction, double price, int volume, int tag = 0);
  int CancelOrder(const std::string& exchange_id, const std::string& instrument, int front_id, int session_id,
                  const std::string& order_ref);
  int TransferBankToFuture(const std::string& bank_password, const std::string& fund_password,
                           const std::string& currency, double amount,
                           std::shared_ptr<CThostFtdcAccountregisterField> account);
  int TransferFutureToBank(const std::string& bank_password, const std::string& fund_password,
                           const std::string& currency, double amount,
                           std::shared_ptr<CThostFtdcAccountregisterField> account);

  int32_t FrontId() const { return front_id_; }
  int32_t SessionId() const { return session_id_; }
  int32_t TradingDay() const { return trading_day_; }
  const std::string& front_address() const { return front_address_; }

  // CThostFtdcTraderSpi
  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*, CThostFtdcRspInfoField*, int,
                                  bool) override;
  void OnRspQryTradingAccount(CThostFtdcTradingAccountField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryInvestor(CThostFtdcInvestorField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryInstrumentCommissionRate(CThostFtdcInstrumentCommissionRateField*, CThostFtdcRspInfoField*,
                                        int, bool) override;
  void OnRspQryInstrument(CThostFtdcInstrumentField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryInvestorPositionDetail(CThostFtdcInvestorPositionDetailField*, CThostFtdcRspInfoField*, int,
                                      bool) override;
  void OnRspQryAccountregister(CThostFtdcAccountregisterField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryOrder(CThostFtdcOrderField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspQryTrade(CThostFtdcTradeField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspOrderAction(CThostFtdcInputOrderActionField*, CThostFtdcRspInfoField*, int, bool) override;
  void OnRspError(CThostFtdcRspInfoField*, int, bool) override;
  void OnRtnOrder(CThostFtdcOrderField*) override;
  void OnRtnTrade(CThostFtdcTradeField*) override;
  void OnErrRtnOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField*) override;
  void OnErrRtnOrderAction(CThostFtdcOrderActionField*, CThostFtdcRspInfoField*) override;
  void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField*) override;
  void OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField*) override;
  void OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField*) override;
  void OnRspFromBankToFutureByFuture(CThostFtdcReqTransferField*, CThostFtdcRspInfoField*, int,
                                     bool) override;

 private:
  int NextRequestId() { return ++request_id_; }
  void RetryAfterFlowControl(const char* name, int code, std::function<void()> task);
  void PostToCore(std::function<void(CtpTradeSpiImpl&)> step);
  void Authenticate();
  void PositionAnswerComplete();
  int Transfer(bool to_futures, const std::string& bank_password, const std::string& fund_password,
               const std::string& currency, double amount, const CThostFtdcAccountregisterField* account);
  void TransferNotice(CThostFtdcRspTransferField* transfer, const char* text);
  template <class Record, class Handler>
  void HandReject(const char* prefix, Record* record, CThostFtdcRspInfoField* info, Handler handler);

  std::string flow_directory_;
  std::string front_address_;
  std::string broker_id_, user_id_, password_, product_info_, app_id_, auth_code_, mac_address_;
  std::atomic<int32_t> trading_day_{0};
  std::atomic<int32_t> front_id_{0};
  std::atomic<int32_t> session_id_{0};
  std::atomic<int32_t> order_ref_{0};
  std::atomic<int32_t> request_id_{0};
  std::atomic<bool> auto_login_{true};
  mutable std::recursive_mutex api_mutex_;
  CThostFtdcTraderApi* api_ = nullptr;
  std::weak_ptr<CStrategyCenter> core_;
  // Answer lists, filled on the callback thread and handed over whole.
  std::vector<std::shared_ptr<CThostFtdcInstrumentField>> instruments_;
  std::vector<std::shared_ptr<CThostFtdcDepthMarketDataField>> quotes_;
  std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>> details_;
  std::vector<std::shared_ptr<CThostFtdcAccountregisterField>> registers_;
  std::vector<std::shared_ptr<CThostFtdcInstrumentCommissionRateField>> rates_;
  std::vector<std::shared_ptr<CThostFtdcOrderField>> queried_orders_;
  std::vector<std::shared_ptr<CThostFtdcTradeField>> queried_trades_;
  std::atomic<bool> query_failed_{false};
  std::vector<std::shared_ptr<CThostFtdcOrderField>> held_orders_;  // worker: orders awaiting the trades
  std::atomic<bool> account_refresh_{false};
  std::atomic<bool> position_refresh_{false};
  std::atomic<bool> settlement_confirmed_{false};
  std::atomic<bool> position_refresh_queued_{false};
};

}  // namespace quorvel::gateway::ctp
