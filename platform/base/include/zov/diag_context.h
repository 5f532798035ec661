#pragma once
// Process-wide diagnostic context: which operation runs and for which
// strategy. Warnings about bad timestamps carry it so their source can be found.

namespace zov {

// stage: a constant text that outlives the process's use of it (a literal);
// null keeps the current stage. A negative strategy_id keeps the current id.
void SetDiagContext(const char* stage, int strategy_id);

const char* DiagStage();  // "" until first set
int DiagStrategyId();     // 0 until first set

}  // namespace zov
