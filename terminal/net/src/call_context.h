#pragma once
// Shared helpers of the facades' sources.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdint>

namespace net_detail {

inline void ApplyDeadline(grpc::ClientContext& context, int64_t timeout_ms) {
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeout_ms));
}

}  // namespace net_detail
