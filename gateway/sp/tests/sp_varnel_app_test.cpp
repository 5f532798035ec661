// The SP gateway program's command line and its local settings store.

#include "quorvel/gateway/sp/sp_varnel_app.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zov/settings/local_data_processor.h"

namespace quorvel::gateway::sp {
namespace {

// Each row passes a whole argument vector, program name included. An investor id of -1 marks a
// missing one, and an explicit 0 is reported as -1 too. A row can also end with run, help and
// error all false, as when no usable id was given. In the last row the path is not UTF-8, so
// config_path comes back empty while config_given stays true, which keeps that case apart from no
// -c at all.
TEST(SpVarnelCommandLineTest, Table) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool run, help, error, config_given;
    std::string config;
    int32_t id;
  } rows[] = {
      {"launcher form",
       {"sp-varnel", "--config", "config/a.yml", "--id", "12"},
       true,
       false,
       false,
       true,
       "config/a.yml",
       12},
      {"short options", {"sp-varnel", "-c", "b.yml", "-i", "3"}, true, false, false, true, "b.yml", 3},
      {"id 0 ends like a missing id", {"sp-varnel", "--id", "0"}, false, false, false, false, "", -1},
      {"no id", {"sp-varnel", "-c", "x.yml"}, false, false, false, true, "x.yml", -1},
      {"help alone", {"sp-varnel", "-h"}, false, true, false, false, "", -1},
      {"unknown option", {"sp-varnel", "--bogus"}, false, false, true, false, "", -1},
      {"path not UTF-8", {"sp-varnel", "-c", "\xff\xfe.yml", "-i", "5"}, true, false, false, true, "", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto cli = ParseSpVarnelCommandLine(row.args);
    EXPECT_EQ(cli.ShouldRun(), row.run);
    EXPECT_EQ(cli.help, row.help);
    EXPECT_EQ(cli.error, row.error);
    EXPECT_EQ(cli.config_given, row.config_given);
    EXPECT_EQ(cli.config_path, row.config);
    EXPECT_EQ(cli.investor_id, row.id);
    // The usage text is required just for the unknown option; the help row makes no demand on it.
    if (row.error) {
      EXPECT_FALSE(cli.usage.empty());
    }
  }
}

TEST(SpLocalDatabaseTest, BesideTheExecutableAndKeepsTheYamlPath) {
  EXPECT_EQ(std::filesystem::path(SpLocalDatabasePath()).filename(), "hkfuturesgw.db");
  // The process id in the name keeps test processes running side by side off each other's file.
  const auto path =
      std::filesystem::temp_directory_path() / ("hkfuturesgw-test-" + std::to_string(::getpid()) + ".db");
  CLocalDatabase db;
  ASSERT_TRUE(db.Open(path.string()));
  ASSERT_TRUE(db.CreateTable());
  // The comparison is exact: the mode must be 0600, with no group or other bits. The mask with
  // perms::all drops the set-id and sticky bits before comparing.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(db.Store()->SetValue(kSpYamlPathKey, "/tmp/hk-futures-gateway.yml", "SP 托管 YAML 路径"));
  EXPECT_EQ(db.Store()->GetValue(kSpYamlPathKey), "/tmp/hk-futures-gateway.yml");
  EXPECT_EQ(SpLocalDatabase(), SpLocalDatabase());
  // A failed ASSERT above returns from the test early, and the file then stays in the temporary
  // directory.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quorvel::gateway::sp
