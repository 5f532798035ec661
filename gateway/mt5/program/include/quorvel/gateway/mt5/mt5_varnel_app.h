#pragma once
// Mt5VarnelApp: the mt5-varnel program's application object. It reads the
// command line ("--config <file>", "--id <investor>"), keeps what it read for
// the main window and names the application; without an investor id the
// program ends without a window.

#include <wx/app.h>

#include <cstdint>
#include <string>

namespace quorvel::gateway::mt5 {

enum class Mt5CommandLineOutcome {
  kRun,          // an investor id above 0
  kHelp,         // --help: end quietly
  kSyntaxError,  // error and usage already written to stderr
  kNoInvestor,   // no id, or not above 0: end quietly
};

struct Mt5StartupArgs {
  std::string config_path;  // UTF-8, empty without --config
  bool has_config = false;
  int32_t investor_id = -1;
};

// Steps 4 to 6 of start-up: the option table, parsing and the shared reader.
Mt5CommandLineOutcome ParseMt5CommandLine(int argc, char** argv, Mt5StartupArgs& args);

class Mt5VarnelApp : public wxApp {
 public:
  ~Mt5VarnelApp() override;
  bool OnInit() override;

  const std::string& configPath() const { return args_.config_path; }
  bool hasConfig() const { return args_.has_config; }
  int32_t investorId() const { return args_.investor_id; }

 protected:
  // Creates and shows the main window; the window's own part of the program supplies it.
  virtual bool CreateMainFrame() { return false; }

 private:
  Mt5StartupArgs args_;
};

}  // namespace quorvel::gateway::mt5
