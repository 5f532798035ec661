#pragma once
// One running copy of a gateway per investor on a machine. The lock is an
// flock on "quorvel-<kind>-<investor>.lock" in the user's own folder
// "/tmp/quorvel-gateway-<uid>" (made 0700; one of another owner or open to
// others is refused), named by nothing but the kind, the investor and the
// user, so no environment or settings file puts two copies on two locks. It
// holds the pid of its owner; the kernel lets it go however the process ends.

#include <string>

namespace quorvel::gateway {

// The folder of every gateway lock of this user.
std::string GatewayInstanceLockFolder();
// The lock file of a gateway of `kind` ("ctp", "mt5", ...) for one investor.
std::string GatewayInstanceLockPath(const std::string& kind, int investor_id);

struct GatewayInstanceLock {
  bool held = false;
  long owner_pid = 0;  // the other copy's, when not held
  std::string error;   // why the lock could not be tried, when not held and no owner
};

// Takes the lock for the rest of the process (the descriptor stays open, never
// inherited by children).
GatewayInstanceLock HoldGatewayInstanceLock(const std::string& path);

// For `main`, after the command line was answered: reads "--id"/"-i" from
// argv, takes the lock and returns -1 to go on; when another copy holds it,
// writes "投资者 {id} 的网关已在运行 (pid {pid})" on stderr and returns 2.
// Without an investor id above 0 nothing is locked.
int GatewayInstanceLockExitCode(const std::string& kind, int argc, char** argv);

}  // namespace quorvel::gateway
