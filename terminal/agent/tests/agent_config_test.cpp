// The agent settings file: key order, carried keys, protected credentials.
#include "agent/config/agent_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zov/testing/log_capture.h>

#include <filesystem>
#include <fstream>

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named by process id and test name, so parallel runs don't share
// files. The key folder and the config folder are set through global setters, so TearDown sets
// both back to empty before it deletes the folder they point to.
class AgentConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("agent_config_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left; a stale settings file
    // would break the missing-file test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "key");
    AgentSecretCodec::SetDefaultKeyDir((dir_ / "key").string());
    SetAgentConfigDir((dir_ / "config").string());
  }
  void TearDown() override {
    SetAgentConfigDir({});
    AgentSecretCodec::SetDefaultKeyDir({});
    fs::remove_all(dir_);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Creates the parent folders first, since SetUp doesn't create the config folder. The stream is
  // a temporary, so the file is flushed and closed before the caller loads it.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }
  fs::path dir_;
};

TEST_F(AgentConfigTest, MissingFileKeepsDefaults) {
  AgentConfig config;
  // A missing file gives false and leaves the struct as it was constructed.
  EXPECT_FALSE(LoadAgentConfig(AgentConfigPath(), config));
  EXPECT_FALSE(config.IsConfigured());
  EXPECT_EQ(config.model, AgentConfig::DefaultModel());
  EXPECT_EQ(config.max_turns, 40);
  EXPECT_NE(config.base_url.find("127.0.0.1"), std::string::npos);
}

TEST_F(AgentConfigTest, RoundTripKeepsKeyOrderCarriedKeysAndProtectsCredentials) {
  const std::string path = AgentConfigPath();
  // These two keys are in the file but not set in the config below, so they can reach the saved
  // text only if the save carries them over from the old file.
  Write(path, "python_exe: /usr/bin/python3\nmodel_presets:\n  - id: a\n    label: A\n    base: http://x\n");
  AgentConfig config;
  config.api_key = "sk-secret-key";
  config.auth_token = "tok-secret";
  // Empty on purpose: the default holds an address, so an empty value after loading proves that
  // the saved one was used and no default crept back.
  config.base_url = "";
  config.max_turns = 12;
  // Must exist before the save, so that a credential written to the log during it is caught.
  zov::testing::LogCapture logs;
  ASSERT_TRUE(SaveAgentConfig(path, config));
  const std::string text = Read(path);
  EXPECT_EQ(text.find("sk-secret-key"), std::string::npos);
  EXPECT_EQ(text.find("tok-secret"), std::string::npos);
  EXPECT_EQ(logs.text().find("sk-secret-key"), std::string::npos);
  const char* keys[] = {"api_key:",         "auth_token:",   "base_url: \"\"", "model:",
                        "permission_mode:", "max_turns: 12", "python_exe:",    "model_presets:"};
  size_t at = 0;
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    // Each search starts at the previous hit, so a key that is present but out of order is not
    // found and the test fails.
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << text;
    at = found;
  }
  EXPECT_NE(text.back(), '\n');
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits: read and write for the owner, nothing for group or others,
  // as the file holds credentials.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  AgentConfig loaded;
  ASSERT_TRUE(LoadAgentConfig(path, loaded));
  EXPECT_EQ(loaded.api_key, "sk-secret-key");
  EXPECT_EQ(loaded.auth_token, "tok-secret");
  EXPECT_EQ(loaded.base_url, "");
  EXPECT_EQ(loaded.max_turns, 12);
}

// A settings file edited by hand may hold a bare credential. Loading accepts it as it stands, and
// the save that follows replaces it with the prefixed, protected form, which loads back to the
// same value.
TEST_F(AgentConfigTest, ClearTextLoadsAndIsProtectedAtTheNextSave) {
  const std::string path = AgentConfigPath();
  Write(path, "api_key: sk-clear\nauth_token:\nmodel: m1\n");
  AgentConfig config;
  ASSERT_TRUE(LoadAgentConfig(path, config));
  EXPECT_EQ(config.api_key, "sk-clear");
  EXPECT_EQ(config.auth_token, "");  // a null is empty, not "null"
  EXPECT_EQ(config.model, "m1");
  ASSERT_TRUE(SaveAgentConfig(path, config));
  const std::string text = Read(path);
  EXPECT_EQ(text.find("sk-clear"), std::string::npos);
  EXPECT_NE(text.find(AgentSecretCodec::kPrefix), std::string::npos);
  AgentConfig again;
  ASSERT_TRUE(LoadAgentConfig(path, again));
  EXPECT_EQ(again.api_key, "sk-clear");
}

// Keys are applied as they are read and not rolled back: "model" is set before "max_turns: many"
// fails, so m2 stays while max_turns keeps its default of 40.
TEST_F(AgentConfigTest, BadValuesStopTheReadButKeepEarlierKeys) {
  const std::string path = AgentConfigPath();
  Write(path, "api_key: k\nmodel: m2\nmax_turns: many\n");
  AgentConfig config;
  zov::testing::LogCapture logs;
  EXPECT_FALSE(LoadAgentConfig(path, config));
  EXPECT_EQ(config.model, "m2");
  EXPECT_EQ(config.max_turns, 40);
  EXPECT_NE(logs.text().find("[AI Agent] LoadConfig failed"), std::string::npos);
  // A document that is a single scalar is a failure, while an empty file is a valid file with
  // nothing set.
  Write(path, "just text");
  EXPECT_FALSE(LoadAgentConfig(path, config));
  Write(path, "");
  EXPECT_TRUE(LoadAgentConfig(path, config));
}

TEST_F(AgentConfigTest, EachBrandStartsWithItsOwnDefaults) {
  // The defaults are global and are taken when an AgentConfig is constructed, so each object must
  // be made right after its call. The Quorvel call comes last so that its defaults stay in force
  // for the tests that run afterwards.
  SetAgentDefaults(TavrinoAgentDefaults());
  const AgentConfig second;
  SetAgentDefaults(QuorvelAgentDefaults());
  const AgentConfig first;
  EXPECT_EQ(second.base_url, "");
  EXPECT_EQ(second.model, "claude-sonnet-4-5");
  EXPECT_EQ(first.base_url.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(first.model, "deepseek-v4-flash");
}

TEST_F(AgentConfigTest, ProtectedValueIsBoundToItsKey) {
  AgentSecretCodec codec;
  std::string stored;
  ASSERT_TRUE(codec.Protect("api_key", "s3", stored));
  EXPECT_TRUE(AgentSecretCodec::IsProtected(stored));
  EXPECT_EQ(codec.Reveal("api_key", stored), "s3");
  // The key name is part of the protection: a value stored for api_key and moved to auth_token
  // reveals as empty, not as the credential.
  EXPECT_EQ(codec.Reveal("auth_token", stored), "");
  // Text without the protected form passes through unchanged, which is what lets clear-text files
  // load. An empty value is stored as empty, with no prefix.
  EXPECT_EQ(codec.Reveal("api_key", "plain"), "plain");
  ASSERT_TRUE(codec.Protect("api_key", "", stored));
  EXPECT_EQ(stored, "");
}

}  // namespace
}  // namespace quorvel::agent

namespace quorvel::agent {
namespace {

// A plain folder is enough here, because the tests pass the path to the loader themselves and
// store no credentials.
class AgentConfigPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("agent_presets_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Presets are compared as "id=label". In the first row, "b" has no label and takes its id, giving
// "b=b", and the entry with no id is dropped.
TEST_F(AgentConfigPresetsTest, InterpreterAndPresetsAreRead) {
  struct Row {
    const char* name;
    std::string yaml;
    bool ok;
    std::string python;
    std::vector<std::string> ids_labels;
  };
  const Row rows[] = {
      {"both",
       "python_exe: /opt/py/bin/python3\nmodel_presets:\n  - id: a\n    label: A\n  - id: b\n  - label: no "
       "id\n",
       true,
       "/opt/py/bin/python3",
       {"a=A", "b=b"}},
      {"empty value is empty", "python_exe:\nmodel_presets: []\n", true, "", {}},
      {"presets not a list", "model_presets: x\n", true, "", {}},
      {"a scalar preset stops the read", "model_presets:\n  - a\n", false, "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto path = (dir_ / "ai_agent.yml").string();
    std::ofstream(path) << row.yaml;
    AgentConfig config;
    // An old preset is put in first. No row expects it back, so the list is cleared whenever the
    // key is present, even if it is no list or the read then fails.
    config.model_presets = {{"old", "old", ""}};
    EXPECT_EQ(LoadAgentConfig(path, config), row.ok);
    EXPECT_EQ(config.python_exe, row.python);
    std::vector<std::string> got;
    for (const auto& p : config.model_presets) got.push_back(p.id + "=" + p.label);
    EXPECT_EQ(got, row.ids_labels);
  }
}

}  // namespace
}  // namespace quorvel::agent
