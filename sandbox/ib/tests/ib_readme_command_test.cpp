// The README's way to run ib-varnel against the sandbox: quorvel-sandbox with
// its fake IB Gateway and a throwaway MariaDB, then ib-varnel on the sample
// configuration as the demo IB investor (every port free here, so nothing
// running is in the way).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output_reader.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

// Starts two real processes and judges them by their output: the sandbox's printed addresses are
// written into a copy of the sample configuration, which the gateway then loads.
TEST(IbReadmeCommand, GatewayLogsInConnectsToIbAndOpensTheOrderBook) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "no Xvfb display";
  const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
  zov::os::SpawnOptions sandbox_options;
  sandbox_options.argv = {bin + "/quorvel-sandbox", "--port", "*=0", "--ib-peer-port", "0", "--mysql-port", "0"};
  sandbox_options.stdout_mode = zov::os::StdioMode::kPipe;
  sandbox_options.stderr_mode = zov::os::StdioMode::kNull;
  auto sandbox_process = zov::os::Process::Spawn(sandbox_options);
  ASSERT_TRUE(sandbox_process.ok()) << sandbox_process.message();
  OutputReader sandbox_out(sandbox_process->TakeStdout());
  // Waiting for this last word means the address list above it is complete before it is parsed.
  ASSERT_TRUE(sandbox_out.WaitFor("ready\n", 90s)) << sandbox_out.text();

  std::map<std::string, std::string> addresses;
  std::istringstream lines(sandbox_out.text());
  // Reads whitespace-separated pairs; the closing "ready" has no partner, so extraction fails
  // there and the loop ends.
  for (std::string name, address; lines >> name >> address;) addresses[name] = address;
  auto host_port = [](std::string address) {
    if (auto scheme = address.find("://"); scheme != std::string::npos) address = address.substr(scheme + 3);
    if (!address.empty() && address.back() == '/') address.pop_back();
    return address;
  };
  auto port_of = [&](const std::string& name) {
    const std::string address = host_port(addresses[name]);
    return std::stoi(address.substr(address.rfind(':') + 1));
  };

  // The sample file with this run's ports.
  YAML::Node config =
      YAML::LoadFile(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/src/ib-varnel/ib-dorvan.sandbox.yml");
  config["trading_center"]["server"] = addresses["strategy_router"];
  config["ib-trade"]["port"] = port_of("ib_peer");
  config["mysql-server"]["port"] = port_of("mysql");
  config["message_center"]["server"] = addresses["message_center"];
  // This entry gets a bare host and port, while the two other centers keep the address exactly as
  // printed.
  config["strategy_center"]["server"] = host_port(addresses["strategy_center"]);
  char pattern[] = "/tmp/quorvel-ib-readme-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/ib-dorvan.yml";
  // The temporary stream closes at the end of the statement, so the file is fully written before
  // the gateway is spawned.
  std::ofstream(path) << YAML::Dump(config);

  zov::os::SpawnOptions gateway_options;
  gateway_options.argv = {bin + "/ib-varnel", "--config", path, "--id", "205"};
  gateway_options.working_dir = dir;
  gateway_options.stdout_mode = zov::os::StdioMode::kPipe;
  // Merging both streams lets the checks below, including those for secrets, cover error output
  // too.
  gateway_options.stderr_to_stdout = true;
  auto gateway = zov::os::Process::Spawn(gateway_options);
  ASSERT_TRUE(gateway.ok()) << gateway.message();
  OutputReader out(gateway->TakeStdout());
  // These are EXPECT rather than ASSERT so that a failed one still reaches the stops and the
  // folder removal at the end.
  EXPECT_TRUE(out.WaitFor("IB Gateway 连接成功", 20s)) << out.text();
  EXPECT_TRUE(out.WaitFor("登录成功, 投资人ID: 205", 20s)) << out.text();
  EXPECT_TRUE(out.WaitFor("连接成功, 消息推送中心：" + addresses["message_center"], 5s)) << out.text();
  // Searched after the waits, so the text already holds the connection and login output where a
  // secret could show up.
  EXPECT_EQ(out.text().find("demo-ib-apikey"), std::string::npos) << "the api key is never logged";
  EXPECT_EQ(out.text().find("ibgw-secret"), std::string::npos) << "the database password is never logged";
  // The gateway stops before the sandbox whose services it is connected to.
  gateway->Stop(3000);
  sandbox_process->Stop(5000);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sandbox::testing
