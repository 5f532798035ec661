// The user's gateway settings file over the shipped defaults.
#include "quorvel/launcher/gateway_settings_file.h"

#include <gtest/gtest.h>

#include "test_dir.h"

namespace {

using namespace quorvel::launcher;

// Each row gives a file text, the settings it must lead to and the keys it must complain about. A
// refused key leaves its default in place without spoiling the others: with "ib_port: four" the
// port stays 4002, but the front on the next line is taken.
TEST(GatewaySettingsFileTest, KeysOverTheDefaultsAndWhatIsNotTaken) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* ctp_front;
    int ib_port;
    const char* gateway_dir;
    std::vector<std::string> problem_keys;  // each named by one problem, in order
  } cases[] = {
      {"no file", nullptr, "tcp://127.0.0.1:30001", 4002, "", {}},
      {"empty file", "", "tcp://127.0.0.1:30001", 4002, "", {}},
      {"fronts, ports and folder",
       "ctp_front_9999: tcp://127.0.0.7:30001\nib_port: 4001\ngateway_dir: /opt/gateways\n",
       "tcp://127.0.0.7:30001",
       4001,
       "/opt/gateways",
       {}},
      {"a port as words",
       "ib_port: four\nctp_front_9999: tcp://127.0.0.7:30001\n",
       "tcp://127.0.0.7:30001",
       4002,
       "",
       {"ib_port"}},
      {"a front as a list",
       "ctp_front_9999: [a, b]\n",
       "tcp://127.0.0.1:30001",
       4002,
       "",
       {"ctp_front_9999"}},
      {"secrets and unknown keys",
       "ib_mysql_password: x\nctp_default_auth_code: y\nfront: z\n",
       "tcp://127.0.0.1:30001",
       4002,
       "",
       {"ib_mysql_password", "ctp_default_auth_code", "front"}},
      {"not a map", "- a\n- b\n", "tcp://127.0.0.1:30001", 4002, "", {"不是键值表"}},
      {"not YAML", "a: [b\n", "tcp://127.0.0.1:30001", 4002, "", {"gateways.yml"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so the "no file" case cannot meet a file from another row.
    TestDir dir;
    const auto path = dir.path() / "gateways.yml";
    if (row.text != nullptr) WriteFile(path, row.text);
    const GatewaySettingsFile file = ReadGatewaySettingsFile(path);
    EXPECT_EQ(file.settings.ctp_front_9999, row.ctp_front);
    EXPECT_EQ(file.settings.ib_port, row.ib_port);
    EXPECT_EQ(file.gateway_dir.string(), row.gateway_dir);
    // Neither secret is taken from this file, even when it names one. Comparing with default
    // settings keeps the check valid if the default changes.
    EXPECT_EQ(file.settings.ctp_default_auth_code, GatewayConfigSettings{}.ctp_default_auth_code);
    EXPECT_EQ(file.settings.ib_mysql_password, "");
    // Must hold before the loop, which indexes problems by the position of the wanted keys.
    ASSERT_EQ(file.problems.size(), row.problem_keys.size());
    for (std::size_t i = 0; i < row.problem_keys.size(); ++i) {
      EXPECT_NE(file.problems[i].find(row.problem_keys[i]), std::string::npos) << file.problems[i];
    }
  }
}

}  // namespace
