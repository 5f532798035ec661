/*
 * Streams keys and values in call order into one YAML emitter, whose root mapping is opened by the
 * constructor and closed by Finish. A stack of flags remembers whether each nested container is a
 * sequence or a mapping, so that End can emit the matching close. Text values pass a pattern check
 * first, which decides whether they need double quotes. A separate function puts finished text
 * into a file and reports failure as a status.
 */
#include "yaml_doc_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

namespace quorvel::launcher {

YamlDocWriter::YamlDocWriter() {
  out_.SetIndent(2);
  // The root mapping gets no entry in seq_depth_marker_; Finish is what closes it.
  out_ << YAML::BeginMap;
}

bool YamlDocWriter::NeedsQuotes(const std::string& text) {
  if (text.empty()) return true;
  static const std::regex kTyped(
      R"(^([-+]?(\d+|0x[0-9a-fA-F]+|0o[0-7]+)|[-+]?(\.\d+|\d+(\.\d*)?)([eE][-+]?\d+)?|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN)|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|null|Null|NULL|~)$)");
  return std::regex_match(text, kTyped);
}

void YamlDocWriter::EmitText(const std::string& value) {
  // The quoting request holds for the next value alone, so it must directly precede it.
  if (NeedsQuotes(value)) out_ << YAML::DoubleQuoted;
  out_ << value;
}

YamlDocWriter& YamlDocWriter::Text(const std::string& key, const std::string& value) {
  out_ << YAML::Key;
  EmitText(key);
  out_ << YAML::Value;
  EmitText(value);
  return *this;
}

YamlDocWriter& YamlDocWriter::Int(const std::string& key, int64_t value) {
  out_ << YAML::Key << key << YAML::Value << value;
  return *this;
}

YamlDocWriter& YamlDocWriter::Bool(const std::string& key, bool value) {
  out_ << YAML::Key << key << YAML::Value << YAML::TrueFalseBool << YAML::LowerCase << value;
  return *this;
}

YamlDocWriter& YamlDocWriter::TextList(const std::string& key, const std::vector<std::string>& values) {
  out_ << YAML::Key << key << YAML::Value << YAML::BeginSeq;
  for (const auto& v : values) EmitText(v);
  out_ << YAML::EndSeq;
  return *this;
}

YamlDocWriter& YamlDocWriter::Node(const std::string& key, const YAML::Node& value) {
  out_ << YAML::Key << key << YAML::Value << value;
  return *this;
}

YamlDocWriter& YamlDocWriter::Begin(const std::string& key) {
  out_ << YAML::Key;
  // A key passes the same check as a value, so a mapping named 9999 keeps a text key.
  EmitText(key);
  out_ << YAML::Value << YAML::BeginMap;
  seq_depth_marker_.push_back(false);
  return *this;
}

// After BeginList and BeginItem the stack is {true, false}: the first End closes the item's
// mapping, the second the sequence.
YamlDocWriter& YamlDocWriter::End() {
  // Closes whatever was opened last: Begin/BeginItem (map) or BeginList (sequence).
  if (seq_depth_marker_.empty() || !seq_depth_marker_.back()) {
    out_ << YAML::EndMap;
  } else {
    out_ << YAML::EndSeq;
  }
  if (!seq_depth_marker_.empty()) seq_depth_marker_.pop_back();
  return *this;
}

YamlDocWriter& YamlDocWriter::BeginList(const std::string& key) {
  out_ << YAML::Key << key << YAML::Value << YAML::BeginSeq;
  seq_depth_marker_.push_back(true);
  return *this;
}

YamlDocWriter& YamlDocWriter::BeginItem() {
  out_ << YAML::BeginMap;
  seq_depth_marker_.push_back(false);
  return *this;
}

// Call once, after each nested container has had its End.
std::string YamlDocWriter::Finish() {
  out_ << YAML::EndMap;
  std::string text = out_.c_str();
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  return crlf;
}

zov::Status WritePrivateFile(const std::filesystem::path& path, const std::string& content) {
  // The 0600 given here applies only when the file is created, which is why the mode is set again
  // below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return zov::Status::Fail(kFileNotOpened, std::strerror(errno));
  ::fchmod(fd, 0600);  // an older file may have been readable by others
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes from the count reached.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the reason for the failed write is saved first.
      const int err = errno;
      ::close(fd);
      return zov::Status::Fail(kFileWriteFailed, std::strerror(err));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return zov::Status::Fail(kFileWriteFailed, std::strerror(errno));
  return zov::Status::Ok();
}

}  // namespace quorvel::launcher
