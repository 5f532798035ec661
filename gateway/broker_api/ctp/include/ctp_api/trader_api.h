#pragma once
// The CTP trader API (the broker's libthosttraderapi_se.so) as the CTP
// gateway uses it; the sandbox's simulated library implements it over
// loopback TCP.
//
//   CThostFtdcTraderApi* api = CThostFtdcTraderApi::CreateFtdcTraderApi("./flow/");
//   api->RegisterSpi(&spi);
//   api->RegisterFront(const_cast<char*>("tcp://127.0.0.1:30001"));
//   api->Init();      // returns at once; OnFrontConnected follows on the API's thread
//   ...
//   api->Release();   // blocks until the API's thread is gone; no callback after it
//
// Callbacks come one at a time, in order, on the API's own thread; the
// records they receive are overwritten after each callback. Req* may be
// called from any thread; flow control is answered by the call itself
// (-2 too many unanswered queries, -3 too many requests in the second).

#include "ctp_api/trader_records.h"

// The callbacks keep the API's parameter names, which their empty bodies do not use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CThostFtdcTraderSpi {
 public:
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int nReason) {}
  virtual void OnHeartBeatWarning(int nTimeLapse) {}
  virtual void OnRspAuthenticate(CThostFtdcRspAuthenticateField*, CThostFtdcRspInfoField*, int nRequestID,
                                 bool bIsLast) {}
  virtual void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int nRequestID,
                              bool bIsLast) {}
  virtual void OnRspUserLogout(CThostFtdcUserLogoutField*, CThostFtdcRspInfoField*, int nRequestID,
                               bool bIsLast) {}
  virtual void OnRspOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField*, int nRequestID,
                                bool bIsLast) {}
  virtual void OnRspOrderAction(CThostFtdcInputOrderActionField*, CThostFtdcRspInfoField*, int nRequestID,
                                bool bIsLast) {}
  virtual void OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*, CThostFtdcRspInfoField*,
                                          int nRequestID, bool bIsLast) {}
  virtual void OnRspQryInvestor(CThostFtdcInvestorField*, CThostFtdcRspInfoField*, int nRequestID,
                                bool bIsLast) {}
  virtual void OnRspQryTradingAccount(CThostFtdcTradingAccountField*, CThostFtdcRspInfoField*, int nRequestID,
                                      bool bIsLast) {}
  virtual void OnRspQryInstrumentCommissionRate(CThostFtdcInstrumentCommissionRateField*,
                                                CThostFtdcRspInfoField*, int nRequestID, bool bIsLast) {}
  virtual void OnRspQryInstrument(CThostFtdcInstrumentField*, CThostFtdcRspInfoField*, int nRequestID,
                                  bool bIsLast) {}
  virtual void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField*, CThostFtdcRspInfoField*,
                                       int nRequestID, bool bIsLast) {}
  virtual void OnRspQryInvestorPositionDetail(CThostFtdcInvestorPositionDetailField*, CThostFtdcRspInfoField*,
                                              int nRequestID, bool bIsLast) {}
  virtual void OnRspQryAccountregister(CThostFtdcAccountregisterField*, CThostFtdcRspInfoField*,
                                       int nRequestID, bool bIsLast) {}
  virtual void OnRspQryOrder(CThostFtdcOrderField*, CThostFtdcRspInfoField*, int nRequestID, bool bIsLast) {}
  virtual void OnRspQryTrade(CThostFtdcTradeField*, CThostFtdcRspInfoField*, int nRequestID, bool bIsLast) {}
  virtual void OnRspError(CThostFtdcRspInfoField*, int nRequestID, bool bIsLast) {}
  virtual void OnRtnOrder(CThostFtdcOrderField*) {}
  virtual void OnRtnTrade(CThostFtdcTradeField*) {}
  virtual void OnErrRtnOrderInsert(CThostFtdcInputOrderField*, CThostFtdcRspInfoField*) {}
  virtual void OnErrRtnOrderAction(CThostFtdcOrderActionField*, CThostFtdcRspInfoField*) {}
  virtual void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField*) {}
  virtual void OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField*) {}
  virtual void OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField*) {}
  virtual void OnRspFromBankToFutureByFuture(CThostFtdcReqTransferField*, CThostFtdcRspInfoField*,
                                             int nRequestID, bool bIsLast) {}
  virtual void OnRspFromFutureToBankByFuture(CThostFtdcReqTransferField*, CThostFtdcRspInfoField*,
                                             int nRequestID, bool bIsLast) {}

 protected:
  virtual ~CThostFtdcTraderSpi() = default;
};
#pragma GCC diagnostic pop

class CThostFtdcTraderApi {
 public:
  // A new instance keeping its flow files under `pszFlowPath` (made when missing).
  static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "");
  static const char* GetApiVersion();

  // Stops the API's thread and frees the instance; blocks until no callback runs.
  virtual void Release() = 0;
  virtual void Init() = 0;
  virtual int Join() = 0;
  virtual const char* GetTradingDay() = 0;
  virtual void RegisterFront(char* pszFrontAddress) = 0;
  virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;
  virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
  virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;

  virtual int ReqAuthenticate(CThostFtdcReqAuthenticateField*, int nRequestID) = 0;
  virtual int ReqUserLogin(CThostFtdcReqUserLoginField*, int nRequestID) = 0;
  virtual int ReqUserLogout(CThostFtdcUserLogoutField*, int nRequestID) = 0;
  virtual int ReqOrderInsert(CThostFtdcInputOrderField*, int nRequestID) = 0;
  virtual int ReqOrderAction(CThostFtdcInputOrderActionField*, int nRequestID) = 0;
  virtual int ReqSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField*, int nRequestID) = 0;
  virtual int ReqQryInvestor(CThostFtdcQryInvestorField*, int nRequestID) = 0;
  virtual int ReqQryTradingAccount(CThostFtdcQryTradingAccountField*, int nRequestID) = 0;
  virtual int ReqQryInstrumentCommissionRate(CThostFtdcQryInstrumentCommissionRateField*, int nRequestID) = 0;
  virtual int ReqQryInstrument(CThostFtdcQryInstrumentField*, int nRequestID) = 0;
  virtual int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField*, int nRequestID) = 0;
  virtual int ReqQryInvestorPositionDetail(CThostFtdcQryInvestorPositionDetailField*, int nRequestID) = 0;
  virtual int ReqQryAccountregister(CThostFtdcQryAccountregisterField*, int nRequestID) = 0;
  virtual int ReqQryOrder(CThostFtdcQryOrderField*, int nRequestID) = 0;
  virtual int ReqQryTrade(CThostFtdcQryTradeField*, int nRequestID) = 0;
  virtual int ReqFromBankToFutureByFuture(CThostFtdcReqTransferField*, int nRequestID) = 0;
  virtual int ReqFromFutureToBankByFuture(CThostFtdcReqTransferField*, int nRequestID) = 0;

 protected:
  virtual ~CThostFtdcTraderApi() = default;
};
