#pragma once
// The local and remote "ctp" escrow investors of the escrow integration
// tests, with ids of this process's own.

#include <unistd.h>

#include <string>
#include <utility>

#include "sandbox/core/sandbox_state.h"

namespace quorvel::integration {

// A local "ctp" investor on the simulated broker (broker 9999) and a remote
// one beside it (the escrow ticket trades for remote investors). Gateways
// are found system-wide by --id: ids of this process's own (never the demo
// investor's 201) keep other test runs' gateways out of reach; the
// simulated broker finds investors across gaps of fewer than 1000 ids.
inline std::pair<sandbox::InvestorRecord, sandbox::InvestorRecord> AddCtpEscrowInvestors(
    sandbox::SandboxState& state, int user_id) {
  for (int skip = 1 + ::getpid() % 700; skip > 0; --skip)
    state.DeleteInvestor(state.CreateInvestor({}).investor_id);
  sandbox::InvestorRecord local;
  local.user_id = user_id;
  local.broker_id = "9999";
  local.broker_name = "模拟期货";
  local.trade_account = "880" + std::to_string(::getpid() % 1000 + 100);
  local.trade_password = "local-ctp-pass";
  local.app_id = "quorvel_ctp_local";
  local.auth_code = "local-ctp-apikey";
  local.gateway = "ctp";
  local.remote_local = "local";
  local = state.CreateInvestor(local);
  sandbox::InvestorRecord remote = local;
  remote.trade_account = "881" + std::to_string(::getpid() % 1000 + 100);
  remote.remote_local = "remote";
  remote = state.CreateInvestor(remote);
  return {local, remote};
}

}  // namespace quorvel::integration
