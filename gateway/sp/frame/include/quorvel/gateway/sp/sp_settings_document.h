#pragma once
// The SP settings dialog's file, without the dialog: the YAML document as
// loaded, the values the dialog shows, and the save that writes them back
// into the same tree (unknown keys survive). The file holds the password,
// the licence and keys: it is written as a 0600 temporary file and renamed
// over the old one.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::gateway::sp {

struct SpSettingsValues {
  std::string trading_server;
  std::string trading_address;
  int32_t investor_id = 10000;
  std::string apikey;
  std::string sp_host;
  int32_t sp_port = 8080;
  std::string license_code;
  std::string app_id;
  std::string user_id;
  std::string password;
  bool use_ssl = true;
  bool strategy_enabled = true;
  std::string strategy_server;
  bool message_enabled = false;  // ticked only when the section exists
  std::string message_server;
  int32_t reconnect_interval = 5;
  std::string message_user_id;
  std::string token;
  bool feed_enabled = false;  // ticked only when the section exists
  std::string feed_server;
  std::string symbols_text;  // one symbol a line
};

// Strips trailing blanks, tabs and CRs and leading blanks and tabs.
std::string TrimSymbolLine(const std::string& line);
// Lines of the symbols box without empty and "#" lines.
std::vector<std::string> SplitSymbols(const std::string& text);

enum class SpSettingsWrite { kOk, kCannotOpen, kEmitFailed };

class SpSettingsDocument {
 public:
  // An empty mapping when the path is empty, missing, unreadable or not YAML.
  void Load(const std::string& path);
  SpSettingsValues Values() const;
  // Writes the values into the tree; false when the top level is not a mapping.
  bool Apply(const SpSettingsValues& values);
  SpSettingsWrite Write(const std::string& path) const;

  const YAML::Node& root() const { return root_; }
  bool parse_failed() const { return parse_failed_; }

 private:
  YAML::Node root_ = YAML::Node(YAML::NodeType::Map);
  bool parse_failed_ = false;  // the file existed but did not parse
};

}  // namespace quorvel::gateway::sp
