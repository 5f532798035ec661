#pragma once
// Wire bytes both schema builds are pinned to. The gateway tests and the
// terminal-side test read the same constants, so a change on either side
// shows up as a failing byte comparison.

#include <string>

namespace quorvel::gateway::testing::golden {

// Gateway revision: StrategyStatusPush{strategy_id = 7, status = STOPPING (3)}.
inline const std::string kGatewayStrategyStatusPush("\x08\x07\x10\x03", 4);
// The same inside strategy_center.PushMessage (member 2, length 4).
inline const std::string kGatewayStrategyStatusPushFrame("\x12\x04\x08\x07\x10\x03", 6);
// Terminal revision: StrategyStatusPush{status = STOPPING (3)}; its field 1 is the status.
inline const std::string kTerminalStrategyStatusPush("\x08\x03", 2);

}  // namespace quorvel::gateway::testing::golden
