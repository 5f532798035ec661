#pragma once
// The SP library's exports as bound at start; empty when not (or no longer) bound.

#include <string>

#include "spapi/sp_api.h"

namespace quorvel::gateway::sp {

struct SpApiBinding {
  SPAPI_SetLanguageId_t SetLanguageId = nullptr;
  SPAPI_Initialize_t Initialize = nullptr;
  SPAPI_SetLoginInfo_t SetLoginInfo = nullptr;
  SPAPI_Login_t Login = nullptr;
  SPAPI_Logout_t Logout = nullptr;
  SPAPI_Uninitialize_t Uninitialize = nullptr;
  SPAPI_AccountLogin_t AccountLogin = nullptr;
  SPAPI_SubscribePrice_t SubscribePrice = nullptr;
  SPAPI_GetPriceByCode_t GetPriceByCode = nullptr;
  SPAPI_AddOrder_t AddOrder = nullptr;
  SPAPI_DeleteOrderBy_t DeleteOrderBy = nullptr;
  // Optional: the day's books, read at each login to reconcile the journal.
  SPAPI_GetOrderCount_t GetOrderCount = nullptr;
  SPAPI_GetOrdersByArray_t GetOrdersByArray = nullptr;
  SPAPI_GetTradeCount_t GetTradeCount = nullptr;
  SPAPI_GetAllTradesByArray_t GetAllTradesByArray = nullptr;
};

// Process-wide; written by CStrategyCenter::Start and Stop only.
SpApiBinding& SpApi();

// SPAPI_GetPriceByCode when bound and the record is given, else -1.
int GetSpPriceByCode(const std::string& user_id, const std::string& prod_code, SPApiPrice* price);

}  // namespace quorvel::gateway::sp
