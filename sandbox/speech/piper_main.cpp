// Stand-in of the speech engine "piper" for tests and local runs: the same
// options, one JSON line {"text": ...} on standard input, a RIFF/WAVE file
// out, exit 0. It speaks Mandarin through Debian's espeak-ng.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "zov/os/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNormalWordsPerMinute = 175;
constexpr int kEspeakTimeoutMs = 50000;

int Fail(const std::string& message) {
  std::cerr << "piper: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  bool json_input = false;
  for (int index = 1; index < argc; ++index) {
    const std::string arg = argv[index];
    if (arg == "--json-input") {
      json_input = true;
    } else if (arg == "--quiet") {
    } else if (arg.rfind("--", 0) == 0 && index + 1 < argc) {
      options[arg.substr(2)] = argv[++index];
    } else {
      return Fail("unknown option " + arg);
    }
  }
  for (const char* required : {"model", "config", "espeak_data", "output_file"}) {
    if (options[required].empty()) return Fail(std::string("missing --") + required);
  }
  if (!json_input) return Fail("only --json-input is supported");
  if (!fs::exists(options["model"]) || !fs::exists(options["config"])) return Fail("voice model not found");
  std::string line;
  std::getline(std::cin, line);
  const nlohmann::json input = nlohmann::json::parse(line, nullptr, false);
  if (!input.is_object() || !input.contains("text") || !input["text"].is_string())
    return Fail("bad input line");
  const std::string text = input["text"];
  double scale = options["length_scale"].empty() ? 1.0 : std::atof(options["length_scale"].c_str());
  if (!(scale > 0)) scale = 1.0;
  const int rate = static_cast<int>(std::lround(kNormalWordsPerMinute / scale));
  // espeak-ng looks for "espeak-ng-data" inside the folder given with --path.
  const fs::path data_parent = fs::path(options["espeak_data"]).parent_path();
  zov::os::SpawnOptions spawn;
  spawn.argv = {"espeak-ng", "--path=" + data_parent.string(), "-v",     "cmn", "-s", std::to_string(rate),
                "-w",        options["output_file"],           "--stdin"};
  auto run = zov::os::Process::Run(spawn, text + "\n", kEspeakTimeoutMs);
  if (!run) return Fail("espeak-ng cannot start");
  if (run->timed_out || !run->status.ok()) return Fail("espeak-ng failed: " + run->err);
  return 0;
}
