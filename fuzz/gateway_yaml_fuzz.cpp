// Gateway configuration YAML: a previous file the user may have edited by
// hand is read back by the writers that carry values over, and every
// writer's output, with investor fields from the input, must load again.

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quorvel/launcher/gateway_config_writers.h"

using namespace quorvel::launcher;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return -1;
  // The previous file, then the investor's texts.
  const auto parts = quorvel::fuzz::SplitAtNul(quorvel::fuzz::AsText(data, size), 8);
  GatewayInvestor investor;
  investor.investor_id = 12;
  investor.user_id = 77;
  investor.remote_local = "local";
  investor.broker_id = parts[1];
  investor.broker_name = parts[2];
  investor.trade_account = parts[3];
  investor.trade_password = parts[4];
  investor.app_id = parts[5];
  investor.auth_code = parts[6];
  investor.app_name = parts[7];

  const GatewayConfigWriters writers(GatewayConfigSettings{}, [] { return GatewayEndpoints{}; });
  struct Kind {
    const char* gateway;
    GatewayConfigWriter write;
  };
  const Kind kinds[] = {
      {"dfcf", &GatewayConfigWriters::WriteDfcfGatewayConfig},
      {"mt5", &GatewayConfigWriters::WriteMt5GatewayConfig},
      {"ctp", &GatewayConfigWriters::WriteCtpGatewayConfig},
      {"qmt", &GatewayConfigWriters::WriteQmtGatewayConfig},
      {"sp", &GatewayConfigWriters::WriteSpGatewayConfig},
      {"ib", &GatewayConfigWriters::WriteIbGatewayConfig},
  };
  const auto path = quorvel::fuzz::ScratchDir() / "gateway.yml";
  // The two writers that read the previous file, and one other picked by the input's length
  // (each writer costs milliseconds under the sanitizers).
  for (const Kind* each : {&kinds[0], &kinds[1], &kinds[2 + size % 4]}) {
    const Kind& kind = *each;
    quorvel::fuzz::WriteScratchFile("gateway.yml", parts[0]);
    investor.gateway = kind.gateway;
    std::string message;
    if (!(writers.*kind.write)(investor, path, &message)) continue;
    // What was written loads again as a document of sections.
    YAML::Node written;
    try {
      written = YAML::LoadFile(path.string());
    } catch (const YAML::Exception&) {
      __builtin_trap();
    }
    if (!written.IsMap()) __builtin_trap();
  }
  // The readers on the previous document directly.
  try {
    const YAML::Node previous = YAML::Load(parts[0]);
    YamlGetInt(previous, "port", 0);
    YamlGetBool(previous, "enabled", false);
    YamlGetString(previous, "server");
  } catch (const YAML::Exception&) {
  }
  return 0;
}
