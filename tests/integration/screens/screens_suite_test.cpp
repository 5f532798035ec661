// quorvel-screens against a sandbox of its own (free ports on loopback, its
// clock pinned inside a trading session so ticks flow), logged in, at
// 1366x768, 1600x900 and 1920x1080, in both languages and all three skins,
// the states a trader reaches (--states, with a sandbox of their own whose
// services they stop and start) at the matrix's two ends, and
// 1366x768 and 1920x1080 in both languages with the agent pane open.
// Every finding must be on the list of known ones
// (screens_known_findings.tsv: rule, screen, control), which only shrinks:
// a fix removes its lines, and the test names the lines no run found any more.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"
#include "zov/testing/temp_dir.h"

namespace {

// Inside a trading session, so ticks flow.
constexpr const char* kSandboxClock = "2026-12-28 10:30:00";

struct Combo {
  std::string size;
  std::string lang;
  std::string skin;
  bool agent_pane = false;
  std::string Name() const { return size + " " + lang + " skin " + skin + (agent_pane ? " agent pane" : ""); }
};

struct ScreensRun {
  Combo combo;
  zov::os::RunOutput output;
  std::string problems;  // problems.txt
};

ScreensRun RunScreens(const Combo& combo, const std::string& entry, const std::string& home,
                      bool states = false) {
  ScreensRun run{combo, {}, {}};
  const std::string out = home + "/" + combo.size + "-" + combo.lang + "-" + combo.skin +
                          (combo.agent_pane ? "-agent" : "") + (states ? "-states" : "");
  zov::os::SpawnOptions options;
  // The states run their own sandbox: they stop and start its services.
  options.argv = {QUORVEL_SCREENS_PROGRAM,
                  "--server",
                  states ? "127.0.0.1" : entry,
                  "--size",
                  combo.size,
                  "--skin",
                  combo.skin,
                  "--lang",
                  combo.lang,
                  "--out",
                  out,
                  "--login",
                  "13800138000"};
  if (states) options.argv.insert(options.argv.end(), {"--states", "--sandbox", kSandboxClock});
  if (combo.agent_pane) options.argv.push_back("--agent-pane");
  options.env_set = {{"HOME", home}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto ran = zov::os::Process::Run(std::move(options), "quorvel123\n", states ? 240'000 : 120'000);
  if (ran.ok()) run.output = ran.value();
  std::ifstream file(out + "/problems.txt");
  std::stringstream text;
  text << file.rdbuf();
  run.problems = text.str();
  return run;
}

// "rule<TAB>screen<TAB>control" of each known finding.
// The list's lines; none when the file is missing (an empty list is none
// left to fix).
std::optional<std::set<std::string>> KnownFindings() {
  std::set<std::string> known;
  std::ifstream file(std::string(QUORVEL_SOURCE_DIR) +
                     "/tests/integration/screens/screens_known_findings.tsv");
  if (!file) return std::nullopt;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') known.insert(line);
  }
  return known;
}

// The lines of the program's own on standard error.
std::vector<std::string> OwnLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream text(err);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("quorvel-screens:", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(ScreensSuite, WithoutALoginItSaysSoInOneLineAndLaysTheScreensOutLoggedOut) {
  sandbox::testing::SandboxProgram world(QUORVEL_SANDBOX_PROGRAM, {}, std::chrono::seconds(30));
  const std::string entry = world.CatalogEntry();
  ASSERT_FALSE(entry.empty()) << "the sandbox did not start";
  const zov::testing::TempDir home("screens_logged_out");  // a fresh machine: no stored login
  struct Row {
    const char* name;
    std::vector<std::string> login;
    const char* input;
    const char* why;
  };
  const Row rows[] = {
      {"no stored login", {}, "", "no stored login"},
      {"a wrong password", {"--login", "13800138000"}, "wrong\n", "login failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zov::os::SpawnOptions options;
    options.argv = {QUORVEL_SCREENS_PROGRAM, "--server", entry, "--size", "1366x768", "--skin", "0", "--out",
                    home.path() + "/out"};
    options.argv.insert(options.argv.end(), row.login.begin(), row.login.end());
    options.env_set = {{"HOME", home.path()}, {"TZ", "Asia/Shanghai"}};
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_mode = zov::os::StdioMode::kPipe;
    auto ran = zov::os::Process::Run(std::move(options), row.input, 120'000);
    ASSERT_TRUE(ran.ok()) << ran.message();
    const std::vector<std::string> lines = OwnLines(ran->err);
    ASSERT_EQ(lines.size(), 1u) << ran->err;
    EXPECT_NE(lines[0].find(row.why), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("logged out"), std::string::npos) << lines[0];
    EXPECT_NE(ran->out.find(" screens at 1366x768 skin 0 (not logged in): "), std::string::npos) << ran->out;
  }
}

// The states a trader reaches (--states), at the two ends of the matrix: the
// smallest size in Chinese in the white skin, the largest in English in the
// dark one (the whole matrix: terminal/app/README.md). Every state screen's
// finding must be a known one too.
TEST(ScreensSuite, EveryFindingInTheStatesATraderReachesIsAKnownOne) {
  const zov::testing::TempDir home("screens_states");
  const std::optional<std::set<std::string>> known = KnownFindings();
  ASSERT_TRUE(known.has_value()) << "the list of known findings is missing";
  const Combo combos[] = {{"1366x768", "zh-CN", "2"}, {"1920x1080", "en-US", "0"}};
  std::vector<std::future<ScreensRun>> started;
  for (const Combo& combo : combos)
    started.push_back(std::async(std::launch::async, RunScreens, combo, std::string(), home.path(), true));
  for (auto& f : started) {
    const ScreensRun run = f.get();
    SCOPED_TRACE(run.combo.Name());
    EXPECT_NE(run.output.out.find(" screens at "), std::string::npos) << run.output.out << run.output.err;
    EXPECT_EQ(run.output.err.find("no ticks"), std::string::npos) << run.output.err;
    // Each state reached what it waits for (a failure said, the services back).
    EXPECT_EQ(run.output.err.find("quorvel-screens: "), std::string::npos) << run.output.err;
    std::set<std::string> states;  // the state screens that showed
    for (const auto& entry : std::filesystem::directory_iterator(
             home.path() + "/" + run.combo.size + "-" + run.combo.lang + "-" + run.combo.skin + "-states")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("state.", 0) == 0 && entry.path().extension() == ".png") states.insert(name);
    }
    // Ten on the main window, the two detached charts' windows, and the
    // backtest and live pages with the services down and back.
    EXPECT_EQ(states.size(), 16u) << "a state did not show";
    for (const char* state :
         {"state.live.agent.png", "state.paper.agent.png", "state.backtest.after-live.png",
          "state.zndp.detached.png", "state.live.detached.png", "state.backtest.services-down.png",
          "state.live.services-down.png", "state.live.services-back.png", "state.backtest.services-back.png"})
      EXPECT_EQ(states.count(state), 1u) << state;
    std::istringstream lines(run.problems);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      ASSERT_GE(fields.size(), 4u) << line;
      const std::string key = fields[1] + "\t" + fields[0] + "\t" + fields[2];
      if (known->count(key) == 0) ADD_FAILURE() << "a new finding:\n" << key << "\n  " << fields[3];
    }
  }
}

TEST(ScreensSuite, EveryFindingAtEachSizeLanguageAndSkinIsAKnownOne) {
  sandbox::testing::SandboxProgram world(QUORVEL_SANDBOX_PROGRAM, {"--clock", "2026-12-28 10:30:00"},
                                         std::chrono::seconds(30));
  const std::string entry = world.CatalogEntry();
  ASSERT_FALSE(entry.empty()) << "the sandbox did not start";
  const zov::testing::TempDir home("screens_suite");
  std::vector<Combo> combos;
  for (const char* size : {"1366x768", "1600x900", "1920x1080"}) {
    for (const char* lang : {"zh-CN", "en-US"}) {
      for (const char* skin : {"0", "1", "2"}) combos.push_back({size, lang, skin});
    }
  }
  for (const char* size : {"1366x768", "1920x1080"}) {
    for (const char* lang : {"zh-CN", "en-US"}) combos.push_back({size, lang, "0", true});
  }
  // Three at a time: each run is one thread of its own.
  std::vector<ScreensRun> runs;
  for (size_t from = 0; from < combos.size(); from += 3) {
    std::vector<std::future<ScreensRun>> batch;
    for (size_t i = from; i < std::min(combos.size(), from + 3); ++i)
      batch.push_back(std::async(std::launch::async, RunScreens, combos[i], entry, home.path(), false));
    for (auto& f : batch) runs.push_back(f.get());
  }

  const std::optional<std::set<std::string>> listed = KnownFindings();
  ASSERT_TRUE(listed.has_value()) << "the list of known findings is missing";
  const std::set<std::string>& known = *listed;
  std::map<std::string, std::string> unknown;  // key -> where and what
  std::set<std::string> found;
  for (const ScreensRun& run : runs) {
    SCOPED_TRACE(run.combo.Name());
    const std::string& out = run.output.out;
    EXPECT_NE(out.find(" screens at "), std::string::npos) << out << run.output.err;
    EXPECT_EQ(out.find(" with the agent pane") != std::string::npos, run.combo.agent_pane) << out;
    EXPECT_EQ(out.find("not logged in"), std::string::npos) << run.output.err;
    EXPECT_EQ(run.output.err.find("no ticks"), std::string::npos) << run.output.err;
    std::istringstream lines(run.problems);
    for (std::string line; std::getline(lines, line);) {
      // screen, rule, control, what
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      ASSERT_GE(fields.size(), 4u) << line;
      const std::string key = fields[1] + "\t" + fields[0] + "\t" + fields[2];
      found.insert(key);
      if (known.count(key) == 0 && unknown.count(key) == 0)
        unknown[key] = run.combo.Name() + ": " + fields[3];
    }
  }
  // QUORVEL_SCREENS_FINDINGS=FILE writes what the runs found, in the list's form.
  if (const char* path = std::getenv("QUORVEL_SCREENS_FINDINGS")) {
    std::ofstream list(path);
    for (const std::string& key : found) list << key << "\n";
  }
  for (const auto& [key, where] : unknown) ADD_FAILURE() << "a new finding:\n" << key << "\n  " << where;
  std::string gone;
  for (const std::string& key : known) {
    // The states' lines are the states test's to name.
    const bool state = key.find("\tstate.") != std::string::npos;
    if (found.count(key) == 0 && !state) gone += key + "\n";
  }
  if (!gone.empty()) std::cout << "known findings no run found (remove them from the list):\n" << gone;
}

}  // namespace
