#pragma once
// Our own declaration of the SP trading API as the gateway binds it: the
// records it exchanges with the library, the callbacks it registers and the
// exports it resolves by name. The simulated library in sandbox/sp is built
// from the same header. The vendor's "long" is 32 bits on its platform, so it
// is int32_t here; every byte position the gateway reads is pinned below.

#include <cstddef>
#include <cstdint>

extern "C" {

struct SPApiOrder {
  double Price;
  double StopLevel;
  double UpLevel;
  double UpPrice;
  double DownLevel;
  double DownPrice;
  int32_t Qty;
  int32_t TradedQty;
  int32_t TotalQty;
  int32_t ValidTime;
  int32_t SchedTime;
  int32_t TimeStamp;
  uint32_t OrderOptions;
  char AccNo[16];
  char ProdCode[16];
  char Initiator[16];
  char Ref[16];
  char Ref2[16];
  char GatewayCode[16];
  char ClOrderId[40];
  char BuySell;
  char StopType;
  char OpenClose;
  int8_t CondType;
  int8_t OrderType;
  int8_t ValidType;
  int8_t Status;
  uint8_t DecInPrice;
  int32_t IntOrderNo;
};

struct SPApiTrade {
  double Price;
  double AvgTradedPrice;
  double OrderPrice;
  int32_t RecNo;
  int32_t Qty;
  int32_t TradedQty;
  int32_t TotalQty;
  int32_t IntOrderNo;
  int32_t TradeNo;
  uint32_t TradeDate;
  uint32_t TradeTime;
  char AccNo[16];
  char ProdCode[16];
  char Initiator[16];
  char Ref[16];
  char Ref2[16];
  char ClOrderId[40];
  char BuySell;
  char OpenClose;
  int8_t Status;
  uint8_t DecInPrice;
};

struct SPApiPos {
  int32_t Qty;  // previous day, direction in LongShort
  int32_t DepQty;
  int32_t LongQty;   // today
  int32_t ShortQty;  // today
  double TotalAmt;   // previous-day market value
  double DepTotalAmt;
  double LongTotalAmt;
  double ShortTotalAmt;
  double PLBaseCcy;
  double PL;
  double ExchangeRate;
  char AccNo[16];
  char ProdCode[16];
  char LongShort;
  uint8_t DecInPrice;
};

struct SPApiAccInfo {
  double Amounts[18];  // NAV, BuyingPower, CashBal, MarginCall, CommodityPL, LockupAmt, ...
  char AEId[16];
  char AccName[16];
  char BaseCcy[4];
  char MarginClass[16];
  char AccNo[16];
  char AccType;
};

struct SPApiAccBal {
  double CashBf;
  double TodayCash;
  double NotYetValue;
  double Unpresented;
  double TodayOut;
  char Ccy[4];
};

struct SPApiPrice {
  double Bid[20];
  int32_t BidQty[20];
  int32_t BidTicket[20];
  double Ask[20];
  int32_t AskQty[20];
  int32_t AskTicket[20];
  double Last[20];
  int32_t LastQty[20];
  uint32_t LastTime[20];
  double Equil;
  double Open;
  double High;
  double Low;
  double Close;
  double TurnoverVol;
  double TurnoverAmt;
  int32_t OpenInt;
  int32_t Timestamp;
  int32_t Suspend;
  char ProdCode[16];
  char ProdName[40];
  uint8_t DecInPrice;
  uint8_t ExStateNo;
  char Reserved[26];
};

// Callbacks: the library calls them on its own threads.
typedef void (*SPApiLoginReply)(char* user_id, int32_t ret_code, char* ret_msg);
typedef void (*SPApiConnectingReply)(int32_t host_type, int32_t con_status);
typedef void (*SPApiOrderReport)(int32_t rec_no, SPApiOrder* order);
typedef void (*SPApiOrderRequestFailed)(char action, SPApiOrder* order, int32_t err_code, char* err_msg);
typedef void (*SPApiAccountLoginReply)(char* acc_no, int32_t ret_code, char* ret_msg);
typedef void (*SPApiAccountInfoPush)(SPApiAccInfo* info);
typedef void (*SPApiPositionPush)(SPApiPos* pos);
typedef void (*SPApiBalancePush)(SPApiAccBal* bal);
typedef void (*SPApiTradeReport)(int32_t rec_no, SPApiTrade* trade);
typedef void (*SPApiPriceUpdate)(SPApiPrice* price);

// Exports, as function-pointer types the gateway resolves by name.
typedef void (*SPAPI_RegisterLoginReply_t)(SPApiLoginReply);
typedef void (*SPAPI_RegisterConnectingReply_t)(SPApiConnectingReply);
typedef void (*SPAPI_RegisterOrderReport_t)(SPApiOrderReport);
typedef void (*SPAPI_RegisterOrderRequestFailed_t)(SPApiOrderRequestFailed);
typedef void (*SPAPI_RegisterAccountLoginReply_t)(SPApiAccountLoginReply);
typedef void (*SPAPI_RegisterAccountInfoPush_t)(SPApiAccountInfoPush);
typedef void (*SPAPI_RegisterAccountPositionPush_t)(SPApiPositionPush);
typedef void (*SPAPI_RegisterUpdatedAccountPositionPush_t)(SPApiPositionPush);
typedef void (*SPAPI_RegisterUpdatedAccountBalancePush_t)(SPApiBalancePush);
typedef void (*SPAPI_RegisterTradeReport_t)(SPApiTradeReport);
typedef void (*SPAPI_RegisterApiPriceUpdate_t)(SPApiPriceUpdate);
typedef int (*SPAPI_SetLanguageId_t)(int language);
typedef int (*SPAPI_Initialize_t)();
typedef void (*SPAPI_SetLoginInfo_t)(char* host, int port, char* license, char* app_id, char* user_id,
                                     char* password);
typedef int (*SPAPI_Login_t)();
typedef int (*SPAPI_Logout_t)(char* user_id);
typedef int (*SPAPI_Uninitialize_t)(char* user_id);
typedef int (*SPAPI_AccountLogin_t)(char* user_id, char* acc_no);
typedef int (*SPAPI_SubscribePrice_t)(char* user_id, char* prod_code, int mode);
typedef int (*SPAPI_GetPriceByCode_t)(char* user_id, char* prod_code, SPApiPrice* price);
typedef int (*SPAPI_AddOrder_t)(SPApiOrder* order);
typedef int (*SPAPI_DeleteOrderBy_t)(char* user_id, char* acc_no, int32_t int_order_no, char* prod_code,
                                     char* cl_order_id);
// The day's books at the broker (orders of every state, and trades), read into
// an array the caller sizes from the count; each returns how many it wrote, or
// a negative code (-1: not logged in).
typedef int (*SPAPI_GetOrderCount_t)(char* user_id, char* acc_no);
typedef int (*SPAPI_GetOrdersByArray_t)(char* user_id, char* acc_no, SPApiOrder* orders);
typedef int (*SPAPI_GetTradeCount_t)(char* user_id, char* acc_no);
typedef int (*SPAPI_GetAllTradesByArray_t)(char* user_id, char* acc_no, SPApiTrade* trades);

}  // extern "C"

// Positions the gateway reads; the library must agree byte for byte.
static_assert(offsetof(SPApiPos, Qty) == 0);
static_assert(offsetof(SPApiPos, LongQty) == 8);
static_assert(offsetof(SPApiPos, ShortQty) == 12);
static_assert(offsetof(SPApiPos, TotalAmt) == 16);
static_assert(offsetof(SPApiPos, DepTotalAmt) == 24);
static_assert(offsetof(SPApiPos, LongTotalAmt) == 32);
static_assert(offsetof(SPApiPos, ShortTotalAmt) == 40);
static_assert(offsetof(SPApiPos, PLBaseCcy) == 48);
static_assert(offsetof(SPApiPos, PL) == 56);
static_assert(offsetof(SPApiPos, AccNo) == 72);
static_assert(offsetof(SPApiPos, ProdCode) == 88);
static_assert(offsetof(SPApiPos, LongShort) == 104);

static_assert(offsetof(SPApiAccInfo, Amounts) == 0);
static_assert(sizeof(SPApiAccInfo::Amounts) == 144);
static_assert(offsetof(SPApiAccInfo, AccNo) == 196);

static_assert(offsetof(SPApiAccBal, CashBf) == 0);
static_assert(offsetof(SPApiAccBal, TodayCash) == 8);
static_assert(offsetof(SPApiAccBal, NotYetValue) == 16);
static_assert(offsetof(SPApiAccBal, Unpresented) == 24);
static_assert(offsetof(SPApiAccBal, TodayOut) == 32);
static_assert(offsetof(SPApiAccBal, Ccy) == 40);

static_assert(sizeof(SPApiPrice) == 1112);
static_assert(offsetof(SPApiPrice, Bid) == 0);
static_assert(offsetof(SPApiPrice, Ask) == 320);
static_assert(offsetof(SPApiPrice, Last) == 640);
static_assert(offsetof(SPApiPrice, Last) + 19 * sizeof(double) == 792);
static_assert(offsetof(SPApiPrice, Equil) == 960);
static_assert(offsetof(SPApiPrice, Open) == 968);
static_assert(offsetof(SPApiPrice, Close) == 992);
static_assert(offsetof(SPApiPrice, ProdCode) == 1028);
static_assert(offsetof(SPApiPrice, DecInPrice) == 1084);

static_assert(offsetof(SPApiOrder, OrderOptions) + sizeof(uint32_t) == offsetof(SPApiOrder, AccNo));
static_assert(offsetof(SPApiOrder, IntOrderNo) == 220 && sizeof(SPApiOrder) == 224);
static_assert(offsetof(SPApiTrade, DecInPrice) == 179 && sizeof(SPApiTrade) == 184);
