#pragma once

// The tick-server history calls through a given stub, for the net sources
// and their tests; other areas go through the channel forms in
// net/ticks_history.h and never see the generated gRPC types.

#include <chrono>
#include <string>
#include <vector>

#include "net/ticks_history.h"
#include "ticks.grpc.pb.h"

int RequestTicksKLineData(ticks::Ticks::StubInterface& stub, const std::string& symbol,
                          const std::string& ktype, const std::string& start_day, const std::string& end_day,
                          std::vector<stKLineData>& bars,
                          std::chrono::milliseconds timeout = quorvel::net::timeouts::kBulkLoad);
int RequestTicksFromTicksServer(ticks::Ticks::StubInterface& stub, const std::string& day,
                                const std::string& symbol, std::vector<T_TickData>& ticks_out,
                                std::chrono::milliseconds timeout = quorvel::net::timeouts::kTicks);
// `in_flight` requests at once (1: one after another, on the calling thread).
zov::Status LoadHistoricalTicksForBacktest(quorvel::net::IHistoryPreloadHost& engine,
                                           ticks::Ticks::StubInterface& stub, size_t in_flight = 1);
