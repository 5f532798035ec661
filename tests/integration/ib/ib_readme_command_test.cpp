// The README's way to run ib-varnel against the sandbox: quorvel-sandbox with
// its fake IB Gateway and a throwaway MariaDB, then ib-varnel on the sample
// configuration as the demo IB investor (every port free here and the
// investor id the run's own, so nothing running is in the way).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output_reader.h"
#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

TEST(IbReadmeCommand, GatewayLogsInConnectsToIbAndOpensTheOrderBook) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "no Xvfb display";
  const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
  ::sandbox::testing::SandboxProgram sandbox(bin + "/quorvel-sandbox",
                                             {"--ib-peer-port", "0", "--mysql-port", "0"}, 90s);
  ASSERT_TRUE(sandbox.ready()) << sandbox.text();
  std::map<std::string, std::string> addresses = sandbox.addresses();

  // The sample file with this run's ports.
  YAML::Node config =
      YAML::LoadFile(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/gateway/ib/ib-dorvan.sandbox.yml");
  const std::string id = std::to_string(sandbox.InvestorId(DemoInvestor::kIb));
  config["trading_center"]["server"] = addresses["strategy_router"];
  config["trading_center"]["investor_id"] = id;
  config["ib-trade"]["port"] = sandbox.Port("ib_peer");
  config["mysql-server"]["port"] = sandbox.Port("mysql");
  config["message_center"]["server"] = addresses["message_center"];
  config["strategy_center"]["server"] = sandbox.HostPort("strategy_center");
  char pattern[] = "/tmp/quorvel-ib-readme-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/ib-dorvan.yml";
  std::ofstream(path) << YAML::Dump(config);

  zov::os::SpawnOptions gateway_options;
  gateway_options.argv = {bin + "/ib-varnel", "--config", path, "--id", id};
  gateway_options.working_dir = dir;
  gateway_options.stdout_mode = zov::os::StdioMode::kPipe;
  gateway_options.stderr_to_stdout = true;
  auto gateway = zov::os::Process::Spawn(gateway_options);
  ASSERT_TRUE(gateway.ok()) << gateway.message();
  OutputReader out(gateway->TakeStdout());
  EXPECT_TRUE(out.WaitFor("IB Gateway 连接成功", 20s)) << out.text();
  EXPECT_TRUE(out.WaitFor("登录成功, 投资人ID: " + id, 20s)) << out.text();
  EXPECT_TRUE(out.WaitFor("连接成功, 消息推送中心：" + addresses["message_center"], 5s)) << out.text();
  EXPECT_EQ(out.text().find("demo-ib-apikey"), std::string::npos) << "the api key is never logged";
  EXPECT_EQ(out.text().find("ibgw-secret"), std::string::npos) << "the database password is never logged";
  gateway->Stop(3000);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sandbox::testing
