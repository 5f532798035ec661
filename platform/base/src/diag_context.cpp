#include "zov/diag_context.h"

#include <atomic>

namespace zov {
namespace {

// Lock-free so any thread may read them; a reader may pair a stage with the
// id of a neighbouring update, which is acceptable for diagnostics.
std::atomic<const char*> g_stage{""};
std::atomic<int> g_strategy_id{0};

}  // namespace

void SetDiagContext(const char* stage, int strategy_id) {
  if (stage != nullptr) g_stage.store(stage, std::memory_order_relaxed);
  if (strategy_id >= 0) g_strategy_id.store(strategy_id, std::memory_order_relaxed);
}

const char* DiagStage() {
  return g_stage.load(std::memory_order_relaxed);
}

int DiagStrategyId() {
  return g_strategy_id.load(std::memory_order_relaxed);
}

}  // namespace zov
