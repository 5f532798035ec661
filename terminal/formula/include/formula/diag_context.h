#pragma once
// The formula engine's names for the shared diagnostic context of platform/base.

#include "zov/diag_context.h"

namespace formula_engine {

using zov::DiagStage;
using zov::DiagStrategyId;
using zov::SetDiagContext;

}  // namespace formula_engine
