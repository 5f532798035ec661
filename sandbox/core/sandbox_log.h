#pragma once
// The sandbox's own log: what the services did, including the text messages
// they "send" (verification codes go here and nowhere else). Lines are kept
// in memory for tests and echoed to a sink (stderr in the program).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

struct TextMessage {
  std::string mobile;
  std::string text;
};

class SandboxLog {
 public:
  using Sink = std::function<void(const std::string& line)>;
  void SetSink(Sink sink);
  void Info(const std::string& line);
  // Records a text message to a mobile number as if it had been sent.
  void SendTextMessage(const std::string& mobile, const std::string& text);

  std::vector<std::string> Lines() const;
  std::vector<TextMessage> TextMessages() const;

 private:
  mutable std::mutex mu_;
  Sink sink_;
  std::vector<std::string> lines_;
  std::vector<TextMessage> texts_;
};

}  // namespace sandbox
