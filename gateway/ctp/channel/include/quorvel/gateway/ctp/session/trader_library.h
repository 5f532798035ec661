#pragma once
// The broker's CTP trader API is a shared library found when the first
// session connects, not at link time: the program builds without it and runs
// on whichever build of it the machine holds (the sandbox builds a simulated
// one beside the programs).

#include <string>
#include <vector>

#include "ctp_api/trader_api.h"

namespace quorvel::gateway::ctp {

inline constexpr const char* kTraderLibraryName = "libthosttraderapi_se.so";

// CThostFtdcTraderApi::CreateFtdcTraderApi as the library exports it.
using TraderApiFactory = CThostFtdcTraderApi* (*)(const char* flow_path);

// The factory of the first of `candidates` (paths, or names for the loader's
// search path) that loads, or null with `error` naming what was tried. A
// loaded library stays loaded.
TraderApiFactory LoadTraderApiFactory(const std::vector<std::string>& candidates, std::string* error);

// A new API instance from the library beside the program, else the one the
// loader finds by name; null with `error` when neither loads. A failed load
// is tried again on the next call.
CThostFtdcTraderApi* CreateTraderApi(const char* flow_path, std::string* error);

}  // namespace quorvel::gateway::ctp
