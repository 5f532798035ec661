#pragma once
// One formula program of twenty statements, shared by the accuracy test that
// pins its output bits and the benchmark that times it: the two measure the
// same text.

namespace formula_engine::testing {

// Windows from 20 to 250 over the usual mix of averages, deviations,
// extremes, running and signal functions.
inline constexpr const char* kTwentyStatements = R"(
M1 : MA(C, 20);
M2 : EMA(C, 30);
M3 : STD(C, 40);
M4 : HHV(H, 50);
M5 : LLV(L, 60);
M6 : SUM(V, 70);
M7 : MA(C, 80) - MA(C, 90);
M8 : SMA(C, 100, 1);
M9 : STDP(C, 110);
M10 : WMA(C, 120);
M11 : COUNT(C > O, 130);
M12 : REF(C, 140);
M13 : (C - LLV(L, 150)) / (HHV(H, 150) - LLV(L, 150)) * 100;
M14 : ATR(C, 160);
M15 : RSI(C, 170);
M16 : CCI(C, 180);
M17 : EXIST(CROSS(C, MA(C, 190)), 190);
M18 : BARSLAST(C > REF(HHV(H, 200), 1));
M19 : KDJ(220, 3, 3);
M20 : STD(C, 250) / MA(C, 250);
)";

}  // namespace formula_engine::testing
