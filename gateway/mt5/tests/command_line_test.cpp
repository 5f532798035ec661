/*
 * Checks the MT5 gateway's command-line parser with a table of argument lists and the outcome,
 * config path and investor id each must give. Each row is parsed into fresh arguments, so a row
 * that sets nothing also shows the defaults.
 */
#include <gtest/gtest.h>
#include <wx/init.h>

#include <string>
#include <vector>

#include "quorvel/gateway/mt5/mt5_varnel_app.h"

namespace quorvel::gateway::mt5 {
namespace {

// The words are taken by value because argv needs writable char pointers into them; they stay
// valid until the return. The closing null is left out of the count: {"--id", "7"} gives argc 3
// and four argv entries.
Mt5CommandLineOutcome Parse(std::vector<std::string> words, Mt5StartupArgs& args) {
  words.insert(words.begin(), "mt5-varnel");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseMt5CommandLine(static_cast<int>(words.size()), argv.data(), args);
}

// An id of 0 or -3 counts as no investor and leaves -1, while a config path given without an id is
// still reported.
TEST(Mt5CommandLine, OptionTable) {
  wxInitializer wx;
  struct Row {
    std::vector<std::string> words;
    Mt5CommandLineOutcome outcome;
    std::string path;
    bool has_config;
    int32_t id;
  } rows[] = {
      {{"--config", "/tmp/a b.yml", "--id", "7"}, Mt5CommandLineOutcome::kRun, "/tmp/a b.yml", true, 7},
      {{"-c", "mt5.yml", "-i", "7"}, Mt5CommandLineOutcome::kRun, "mt5.yml", true, 7},
      {{"--id", "7"}, Mt5CommandLineOutcome::kRun, "", false, 7},
      {{"--config", "mt5.yml"}, Mt5CommandLineOutcome::kNoInvestor, "mt5.yml", true, -1},
      {{"--id", "0"}, Mt5CommandLineOutcome::kNoInvestor, "", false, -1},
      {{"--id", "-3"}, Mt5CommandLineOutcome::kNoInvestor, "", false, -1},
      {{"--help"}, Mt5CommandLineOutcome::kHelp, "", false, -1},
      {{"--bogus", "1"}, Mt5CommandLineOutcome::kSyntaxError, "", false, -1},
      {{"/id", "7"}, Mt5CommandLineOutcome::kSyntaxError, "", false, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.words.front());
    Mt5StartupArgs args;
    EXPECT_EQ(Parse(row.words, args), row.outcome);
    EXPECT_EQ(args.config_path, row.path);
    EXPECT_EQ(args.has_config, row.has_config);
    EXPECT_EQ(args.investor_id, row.id);
  }
}

}  // namespace
}  // namespace quorvel::gateway::mt5
