/*
 * Fixes the memory layout of what passes between the CTP gateway and the trader library, in
 * requests, replies and pushes. Both sides must be built with the same field order and array
 * sizes, since records cross as raw pointers with no length or version. Request records go into
 * the Req* calls; the others come back through callbacks and must be copied there if they are
 * needed later. Text fields are arrays, so they are filled by a bounded copy, not by assignment.
 * Orders, fills and cancels are tied together by the reference and id fields they share.
 */
#pragma once
// Records, field types and codes of the CTP trader API. Fixed-width
// character fields hold NUL-terminated text (GBK where it is prose); every
// record is plain data, so it is copied with memcpy and zero-filled with memset.

#include <cstdint>

// Eight characters and the NUL: "20241202" fills it exactly.
typedef char TThostFtdcDateType[9];
// "09:00:30" is eight characters, so with its NUL it also fills the array; there is no room for
// milliseconds.
typedef char TThostFtdcTimeType[9];
typedef char TThostFtdcBrokerIDType[11];
typedef char TThostFtdcUserIDType[16];
typedef char TThostFtdcInvestorIDType[13];
typedef char TThostFtdcAccountIDType[13];
typedef char TThostFtdcPasswordType[41];
typedef char TThostFtdcProductInfoType[11];
typedef char TThostFtdcAppIDType[33];
typedef char TThostFtdcAuthCodeType[17];
typedef char TThostFtdcMacAddressType[21];
typedef char TThostFtdcExchangeIDType[9];
// Also used for product ids, so a field of this type does not by itself say which of the two it
// holds.
typedef char TThostFtdcInstrumentIDType[81];
// Holds 20 bytes of text, which is 10 Chinese characters in GBK at two bytes each; cutting at an
// odd byte can split one.
typedef char TThostFtdcInstrumentNameType[21];
// The reference is text of at most 12 characters, although clients commonly count it up as a
// number.
typedef char TThostFtdcOrderRefType[13];
typedef char TThostFtdcOrderSysIDType[21];
typedef char TThostFtdcOrderLocalIDType[13];
typedef char TThostFtdcTraderIDType[21];
typedef char TThostFtdcTradeIDType[21];
typedef char TThostFtdcErrorMsgType[81];
// One character per leg of a combination order, not a single code; an ordinary order uses element
// 0.
typedef char TThostFtdcCombOffsetFlagType[5];
typedef char TThostFtdcCombHedgeFlagType[5];
// Three-letter codes such as "CNY" leave room for just the NUL.
typedef char TThostFtdcCurrencyIDType[4];
typedef char TThostFtdcBankIDType[4];
typedef char TThostFtdcBankBrchIDType[5];
typedef char TThostFtdcBankAccountType[41];
typedef char TThostFtdcTradeCodeType[7];
typedef char TThostFtdcIndividualNameType[51];
typedef char TThostFtdcSystemNameType[41];
typedef char TThostFtdcSerialType[13];
typedef char TThostFtdcReserveType[31];
typedef char TThostFtdcStatusMsgType[81];

// Order statuses.
inline constexpr char THOST_FTDC_OST_AllTraded = '0';
inline constexpr char THOST_FTDC_OST_PartTradedQueueing = '1';
// "Not queueing" means the unfilled rest is no longer waiting in the exchange's book, unlike '1'
// and '3'.
inline constexpr char THOST_FTDC_OST_PartTradedNotQueueing = '2';
inline constexpr char THOST_FTDC_OST_NoTradeQueueing = '3';
inline constexpr char THOST_FTDC_OST_NoTradeNotQueueing = '4';
inline constexpr char THOST_FTDC_OST_Canceled = '5';
// A letter among digits: 'a' - '0' is 49, so a status must not be turned into a table index by
// subtracting '0'.
inline constexpr char THOST_FTDC_OST_Unknown = 'a';
// Directions and offsets.
inline constexpr char THOST_FTDC_D_Buy = '0';
// Has the same value as THOST_FTDC_OF_Close, and all these codes are plain char, so the compiler
// cannot catch a direction passed as an offset.
inline constexpr char THOST_FTDC_D_Sell = '1';
inline constexpr char THOST_FTDC_OF_Open = '0';
inline constexpr char THOST_FTDC_OF_Close = '1';
// Some exchanges, Shanghai among them, keep today's and earlier positions apart, and closing
// today's needs this code rather than the plain close.
inline constexpr char THOST_FTDC_OF_CloseToday = '3';
inline constexpr char THOST_FTDC_OF_CloseYesterday = '4';
// Topic resume modes.
enum THOST_TE_RESUME_TYPE { THOST_TERT_RESTART = 0, THOST_TERT_RESUME = 1, THOST_TERT_QUICK = 2 };

// Disconnect reasons passed to OnFrontDisconnected.
inline constexpr int kCtpReasonReadFailed = 0x1001;
inline constexpr int kCtpReasonWriteFailed = 0x1002;
// The high byte separates the groups: 0x10 for reading and writing, 0x20 for heartbeats and
// messages. A log in decimal shows this one as 8193.
inline constexpr int kCtpReasonHeartbeatTimeout = 0x2001;
inline constexpr int kCtpReasonHeartbeatSendFailed = 0x2002;
inline constexpr int kCtpReasonBadMessage = 0x2003;

// Return codes of every Req* call.
inline constexpr int kCtpRequestSent = 0;
// A negative code means the request did not go out, so no reply with its nRequestID should be
// waited for.
inline constexpr int kCtpNetworkFailure = -1;
// Clears as outstanding queries are answered, while the per-second limit clears with time; a retry
// has to wait for different things.
inline constexpr int kCtpTooManyUnanswered = -2;
inline constexpr int kCtpTooManyPerSecond = -3;

// ErrorID 0 means success. CTP may also pass a null pointer for this record when there is no
// error, so test the pointer before reading it.
struct CThostFtdcRspInfoField {
  int ErrorID;
  // GBK prose, to be converted before it is shown or logged as UTF-8.
  TThostFtdcErrorMsgType ErrorMsg;
};

// Authentication comes before login: the client sends this once the front is connected and logs in
// after a successful reply.
struct CThostFtdcReqAuthenticateField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcAuthCodeType AuthCode;
  TThostFtdcAppIDType AppID;
};

struct CThostFtdcRspAuthenticateField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcAppIDType AppID;
  char AppType;
};

struct CThostFtdcReqUserLoginField {
  TThostFtdcDateType TradingDay;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcPasswordType Password;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcMacAddressType MacAddress;
};

// FrontID and SessionID name this login; together with an OrderRef they identify an order sent
// during it, so keep them for as long as the session lasts.
struct CThostFtdcRspUserLoginField {
  TThostFtdcDateType TradingDay;
  TThostFtdcTimeType LoginTime;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcSystemNameType SystemName;
  int FrontID;
  int SessionID;
  // New orders must use larger references than this one. Compare as numbers: as text, "9" sorts
  // after "10".
  TThostFtdcOrderRefType MaxOrderRef;
};

struct CThostFtdcUserLogoutField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
};

// CTP expects the settlement statement to be confirmed before the day's first order.
struct CThostFtdcSettlementInfoConfirmField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcDateType ConfirmDate;
  TThostFtdcTimeType ConfirmTime;
};

struct CThostFtdcQryTradingAccountField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcCurrencyIDType CurrencyID;
};

// Carries AccountID and no InvestorID, so a reply is matched on the account, which has its own
// type even though the width is the same.
struct CThostFtdcTradingAccountField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcAccountIDType AccountID;
  double PreBalance;
  double Deposit;
  double Withdraw;
  double FrozenMargin;
  double FrozenCommission;
  double CurrMargin;
  double Commission;
  double CloseProfit;
  double PositionProfit;
  double Balance;
  double Available;
  double WithdrawQuota;
  TThostFtdcDateType TradingDay;
  TThostFtdcCurrencyIDType CurrencyID;
};

struct CThostFtdcQryInvestorPositionDetailField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
};

// One row for each opening trade, not for each instrument; a position is the sum of its rows with
// the same instrument and Direction.
struct CThostFtdcInvestorPositionDetailField {
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  char HedgeFlag;
  char Direction;
  TThostFtdcDateType OpenDate;
  TThostFtdcTradeIDType TradeID;
  // The lots still open from that trade; those already closed are in CloseVolume, so a fully
  // closed row can show 0 here.
  int Volume;
  double OpenPrice;
  TThostFtdcDateType TradingDay;
  TThostFtdcExchangeIDType ExchangeID;
  // ByDate measures older lots from the last settlement price, ByTrade from the open price. One
  // lot of 10 units opened yesterday at 3500, with settlements of 3520 and then 3530, has a
  // position profit of 100 by date and 300 by trade.
  double CloseProfitByDate;
  double CloseProfitByTrade;
  double PositionProfitByDate;
  double PositionProfitByTrade;
  double Margin;
  double ExchMargin;
  // A share of the contract value, while MarginRateByVolume is an amount per lot; the two parts
  // add up.
  double MarginRateByMoney;
  double MarginRateByVolume;
  double LastSettlementPrice;
  double SettlementPrice;
  int CloseVolume;
  double CloseAmount;
};

// Blank fields do not filter, so a zero-filled request asks for every instrument; the rows arrive
// one per callback until bIsLast is true.
struct CThostFtdcQryInstrumentField {
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
};

struct CThostFtdcInstrumentField {
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentNameType InstrumentName;
  // The product alone, such as "rb" for instrument "rb2501".
  TThostFtdcInstrumentIDType ProductID;
  char ProductClass;
  int DeliveryYear;
  int DeliveryMonth;
  int MaxMarketOrderVolume;  // the most one order takes; 0 when the front does not say
  int MinMarketOrderVolume;
  int MaxLimitOrderVolume;
  int MinLimitOrderVolume;
  // Units in one lot: at a price of 3500 and a multiple of 10, one lot is worth 35000.
  int VolumeMultiple;
  // The smallest price step; limit prices have to be whole multiples of it.
  double PriceTick;
  TThostFtdcDateType ExpireDate;
  int IsTrading;
  double LongMarginRatio;
  double ShortMarginRatio;
};

struct CThostFtdcQryInstrumentCommissionRateField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcInstrumentIDType InstrumentID;
};

// The fee is turnover times the ByMoney rate plus lots times the ByVolume amount. Two lots at 3500
// with a multiple of 10 turn over 70000; at 0.0001 and 1.5 that gives 7 + 3 = 10. Lots opened and
// closed on the same day use the CloseToday pair.
struct CThostFtdcInstrumentCommissionRateField {
  TThostFtdcInstrumentIDType InstrumentID;  // an instrument or a product id
  char InvestorRange;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  double OpenRatioByMoney;
  double OpenRatioByVolume;
  double CloseRatioByMoney;
  double CloseRatioByVolume;
  double CloseTodayRatioByMoney;
  double CloseTodayRatioByVolume;
  TThostFtdcExchangeIDType ExchangeID;
};

struct CThostFtdcQryDepthMarketDataField {
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
};

struct CThostFtdcDepthMarketDataField {
  TThostFtdcDateType TradingDay;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
  // CTP fills a price it does not have with DBL_MAX, for instance the bid at limit down; check for
  // that before using any price here.
  double LastPrice;
  double PreSettlementPrice;
  double PreClosePrice;
  double OpenPrice;
  double HighestPrice;
  double LowestPrice;
  // Running total for the trading day, as is Turnover. If it goes from 1200 to 1215, 15 lots
  // traded between the two snapshots.
  int Volume;
  double Turnover;
  double OpenInterest;
  double UpperLimitPrice;
  double LowerLimitPrice;
  TThostFtdcTimeType UpdateTime;
  // Completes UpdateTime, which stops at whole seconds.
  int UpdateMillisec;
  double BidPrice1;
  int BidVolume1;
  double AskPrice1;
  int AskVolume1;
  // The calendar date, where TradingDay is the date the session counts towards; Friday's night
  // session belongs to Monday's trading day.
  TThostFtdcDateType ActionDay;
};

struct CThostFtdcQryInvestorField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
};

struct CThostFtdcInvestorField {
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcIndividualNameType InvestorName;
  int IsActive;
};

struct CThostFtdcQryAccountregisterField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcAccountIDType AccountID;
  TThostFtdcBankIDType BankID;
  TThostFtdcCurrencyIDType CurrencyID;
};

struct CThostFtdcAccountregisterField {
  TThostFtdcDateType TradeDay;
  TThostFtdcBankIDType BankID;
  TThostFtdcBankBrchIDType BankBranchID;
  TThostFtdcBankAccountType BankAccount;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcAccountIDType AccountID;
  TThostFtdcIndividualNameType CustomerName;
  TThostFtdcCurrencyIDType CurrencyID;
  char BankAccType;
};

// The same record goes out with ReqOrderInsert and comes back in OnRspOrderInsert and
// OnErrRtnOrderInsert, so a refused order can be matched by its OrderRef.
struct CThostFtdcInputOrderField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcOrderRefType OrderRef;
  TThostFtdcUserIDType UserID;
  char OrderPriceType;
  char Direction;
  TThostFtdcCombOffsetFlagType CombOffsetFlag;
  TThostFtdcCombHedgeFlagType CombHedgeFlag;
  double LimitPrice;
  int VolumeTotalOriginal;
  char TimeCondition;
  TThostFtdcDateType GTDDate;
  char VolumeCondition;
  int MinVolume;
  char ContingentCondition;
  double StopPrice;
  char ForceCloseReason;
  int IsAutoSuspend;
  int RequestID;
  int UserForceClose;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcQryOrderField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOrderSysIDType OrderSysID;
  TThostFtdcTimeType InsertTimeStart;
  TThostFtdcTimeType InsertTimeEnd;
};

struct CThostFtdcQryTradeField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcTradeIDType TradeID;
  TThostFtdcTimeType TradeTimeStart;
  TThostFtdcTimeType TradeTimeEnd;
};

// Each push is the order's whole state at that moment, not a change to add up, so a later record
// replaces the earlier one.
struct CThostFtdcOrderField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcOrderRefType OrderRef;
  TThostFtdcUserIDType UserID;
  char OrderPriceType;
  char Direction;
  TThostFtdcCombOffsetFlagType CombOffsetFlag;
  TThostFtdcCombHedgeFlagType CombHedgeFlag;
  double LimitPrice;
  int VolumeTotalOriginal;
  char TimeCondition;
  char VolumeCondition;
  int RequestID;
  TThostFtdcOrderLocalIDType OrderLocalID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcTraderIDType TraderID;
  TThostFtdcDateType TradingDay;
  // Given by the exchange, so it is blank until the order is accepted there. It may be padded with
  // leading spaces; send it back unchanged when cancelling.
  TThostFtdcOrderSysIDType OrderSysID;
  char OrderSubmitStatus;
  char OrderStatus;
  // Filled so far, with VolumeTotal the rest: an order for 10 lots with 4 filled shows 4 and 6.
  int VolumeTraded;
  int VolumeTotal;
  TThostFtdcDateType InsertDate;
  TThostFtdcTimeType InsertTime;
  TThostFtdcTimeType CancelTime;
  int FrontID;
  int SessionID;
  TThostFtdcStatusMsgType StatusMsg;
  TThostFtdcInstrumentIDType InstrumentID;
};

// Has no FrontID or SessionID, so a fill is joined to its order by ExchangeID and OrderSysID;
// OrderRef alone can repeat between sessions.
struct CThostFtdcTradeField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  TThostFtdcOrderRefType OrderRef;
  TThostFtdcUserIDType UserID;
  TThostFtdcExchangeIDType ExchangeID;
  // Fills can be replayed when the private topic is resumed or restarted, so this id serves to
  // drop repeats. Both sides of a trade share it, so include Direction in the key.
  TThostFtdcTradeIDType TradeID;
  char Direction;
  TThostFtdcOrderSysIDType OrderSysID;
  // A single char, unlike the order's CombOffsetFlag array.
  char OffsetFlag;
  char HedgeFlag;
  double Price;
  // Lots in this fill only; add up the fills to get the order's traded total.
  int Volume;
  TThostFtdcDateType TradeDate;
  TThostFtdcTimeType TradeTime;
  TThostFtdcTraderIDType TraderID;
  TThostFtdcOrderLocalIDType OrderLocalID;
  TThostFtdcDateType TradingDay;
  TThostFtdcReserveType reserve2;  // free text; the gateway writes the fill's commission here
  TThostFtdcInstrumentIDType InstrumentID;
};

// Names its order either by FrontID, SessionID and OrderRef, or by ExchangeID and OrderSysID; the
// first way works before the exchange has given an id.
struct CThostFtdcInputOrderActionField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  int OrderActionRef;
  TThostFtdcOrderRefType OrderRef;
  int RequestID;
  int FrontID;
  int SessionID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOrderSysIDType OrderSysID;
  char ActionFlag;
  TThostFtdcUserIDType UserID;
  TThostFtdcInstrumentIDType InstrumentID;
};

// Matches the input action record up to UserID, then StatusMsg shifts InstrumentID, so one must
// not be cast to the other.
struct CThostFtdcOrderActionField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcInvestorIDType InvestorID;
  int OrderActionRef;
  TThostFtdcOrderRefType OrderRef;
  int RequestID;
  int FrontID;
  int SessionID;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOrderSysIDType OrderSysID;
  char ActionFlag;
  TThostFtdcUserIDType UserID;
  TThostFtdcStatusMsgType StatusMsg;
  TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcInstrumentStatusField {
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentIDType InstrumentID;
  char InstrumentStatus;
  TThostFtdcTimeType EnterTime;
};

// Serves both directions; the Req* function called decides which way the money moves, and the
// OnRsp callbacks hand the same record back.
struct CThostFtdcReqTransferField {
  TThostFtdcTradeCodeType TradeCode;
  TThostFtdcBankIDType BankID;
  TThostFtdcBankBrchIDType BankBranchID;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcDateType TradeDate;
  TThostFtdcTimeType TradeTime;
  char LastFragment;
  char IdCardType;
  char CustType;
  TThostFtdcBankAccountType BankAccount;
  // The bank's password; Password below is the one for the futures account.
  TThostFtdcPasswordType BankPassWord;
  TThostFtdcAccountIDType AccountID;
  TThostFtdcPasswordType Password;
  int InstallID;
  TThostFtdcUserIDType UserID;
  char VerifyCertNoFlag;
  TThostFtdcCurrencyIDType CurrencyID;
  double TradeAmount;
  double FutureFetchAmount;
  double CustFee;
  double BrokerFee;
  char SecuPwdFlag;
  int RequestID;
};

struct CThostFtdcRspTransferField {
  TThostFtdcTradeCodeType TradeCode;
  TThostFtdcBankIDType BankID;
  TThostFtdcBankBrchIDType BankBranchID;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcDateType TradeDate;
  TThostFtdcTimeType TradeTime;
  TThostFtdcSerialType BankSerial;
  TThostFtdcBankAccountType BankAccount;
  TThostFtdcAccountIDType AccountID;
  TThostFtdcUserIDType UserID;
  TThostFtdcCurrencyIDType CurrencyID;
  double TradeAmount;
  int FutureSerial;
  int RequestID;
  // The outcome is carried inside the record because the OnRtn transfer callbacks have no separate
  // CThostFtdcRspInfoField; check it before treating TradeAmount as moved.
  int ErrorID;
  TThostFtdcErrorMsgType ErrorMsg;
};
