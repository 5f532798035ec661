#pragma once
// Investor ids of a test process: the terminal's launcher finds a gateway
// machine-wide by program name and --id, so two tests running at once must
// never start gateways with the same id.

#include <unistd.h>

namespace sandbox::testing {

// The first of 100 ids of this process; no two processes running at once get the same.
inline int TestInvestorIds() {
  return 1000000 + static_cast<int>(::getpid() % 100000) * 100;
}

}  // namespace sandbox::testing
