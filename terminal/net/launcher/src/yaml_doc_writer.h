#pragma once
// Builds one block-style YAML document in key order. Texts that a reader
// could take for a number, boolean or null (and the empty text) are double
// quoted, so a gateway always reads them back as texts.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zov/result.h"

namespace quorvel::launcher {

class YamlDocWriter {
 public:
  YamlDocWriter();

  YamlDocWriter& Text(const std::string& key, const std::string& value);
  YamlDocWriter& Int(const std::string& key, int64_t value);
  YamlDocWriter& Bool(const std::string& key, bool value);
  YamlDocWriter& TextList(const std::string& key, const std::vector<std::string>& values);
  // A node carried over from a previous file, written again unchanged.
  YamlDocWriter& Node(const std::string& key, const YAML::Node& value);
  YamlDocWriter& Begin(const std::string& key);  // nested mapping
  YamlDocWriter& End();
  // Sequence of mappings: BeginList(key), then BeginItem()/End() per item, then End().
  YamlDocWriter& BeginList(const std::string& key);
  YamlDocWriter& BeginItem();

  // The document with CR LF line ends.
  std::string Finish();

  static bool NeedsQuotes(const std::string& text);

 private:
  void EmitText(const std::string& value);
  YAML::Emitter out_;
  std::vector<bool> seq_depth_marker_;  // true: an open sequence; false: an open mapping
};

inline constexpr int kFileNotOpened = 1;
inline constexpr int kFileWriteFailed = 2;

// Writes `content` to `path` with mode 0600 (an existing file is cut and its
// mode tightened). Fails with kFileNotOpened or kFileWriteFailed and errno's text.
zov::Status WritePrivateFile(const std::filesystem::path& path, const std::string& content);

}  // namespace quorvel::launcher
