// sp-dorvan: the SP gateway's service side as a console program. Reads
// config/hk-futures-gateway.yml (else config/sp-dorvan.yml) from the working
// folder; "--id" names the investor; Ctrl+C stops it.

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <memory>

#include "quorvel/gateway/frame_steps/instance_lock.h"
#include "quorvel/gateway/sp/run_sp_dorvan.h"
#include "zov/log_setup.h"

int main(int argc, char** argv) {
  // One copy per investor, shared with sp-varnel: both keep the same journal.
  if (const int code = quorvel::gateway::GatewayInstanceLockExitCode("sp", argc, argv); code >= 0)
    return code;
  // The console, in the one set-up's pattern, with its folding of repeats.
  zov::ProgramLogOptions log_options;
  log_options.sinks = spdlog::default_logger()->sinks();
  zov::SetUpProgramLog(log_options);
  quorvel::gateway::sp::SpDorvanRunOptions options;
  options.config_path = quorvel::gateway::sp::FindSpDorvanConfig(".");
  options.argc = argc;
  options.argv = argv;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  const int rc = quorvel::gateway::sp::RunSpDorvanBlocking(options);
  spdlog::default_logger()->flush();
  return rc;
}
