// sandbox-phone: plays the user's phone against the terminal's remote agent.
// Logs in to the message centre, subscribes "agentchat.<login>" and
// "agentpresence.<login>", sends what is typed and prints what the terminal
// publishes. Input lines (after the password line):
//   TEXT                a text message        /voice TEXT     a voice transcript
//   /image FILE [CAP]   an inline image       /media ID [CAP] an image by media id
//   /control WORD       a control message     yes | no        answer the last confirmation
//   diff | summary      the last confirmation's whole diff ("查看完整修改") or its summary again
//   /await TEXT         waits (60 s at most, or --await-ms) until a line printed since the last
//                       send holds TEXT
// Chat lines are printed as they arrive; --stamps adds each message's own
// time ("ts=" milliseconds since the epoch) after its kind.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "message_push.pb.h"
#include "zov/network/http_fetcher.h"
#include "zov/network/websocket_client_base.h"

namespace {

constexpr int kDefaultAwaitMs = 60000;

const char* KindName(int kind) {
  switch (kind) {
    case message_push::AGENT_CHAT_TEXT:
      return "TEXT";
    case message_push::AGENT_CHAT_VOICE:
      return "VOICE";
    case message_push::AGENT_CHAT_IMAGE:
      return "IMAGE";
    case message_push::AGENT_CHAT_CONTROL:
      return "CONTROL";
    case message_push::AGENT_CHAT_AGENT_DELTA:
      return "AGENT_DELTA";
    case message_push::AGENT_CHAT_AGENT_FINAL:
      return "AGENT_FINAL";
    case message_push::AGENT_CHAT_TOOL_EVENT:
      return "TOOL_EVENT";
    case message_push::AGENT_CHAT_CONFIRM_REQ:
      return "CONFIRM_REQ";
    case message_push::AGENT_CHAT_CONFIRM_RSP:
      return "CONFIRM_RSP";
    case message_push::AGENT_CHAT_ERROR:
      return "ERROR";
    default:
      return "UNKNOWN";
  }
}

// Keeps a multi-line message in one printed line, and so in one lines_ entry; Await looks for its
// text within single entries.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The main thread publishes and waits while the callbacks handle incoming frames; mutex_ guards
// what both sides change, and cv_ announces login results and printed lines. The mutex is not
// recursive, and Print and SetLoggedIn lock it themselves, so neither may be called with it held.
class PhoneClient final : public zov::network::websocket_client {
 public:
  PhoneClient(std::string login, std::string password, bool stamps)
      : login_(std::move(login)), password_(std::move(password)), stamps_(stamps) {}

  // False covers a refusal, a failed connection and a timeout alike; the first two end the wait
  // early because they set logged_in_ to -1.
  bool WaitLoggedIn(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return logged_in_ != 0; }) &&
           logged_in_ > 0;
  }

  // Fills in the fields common to all messages, so callers set only the kind and its content. The
  // chat message is wrapped twice: serialised inside one PushMessage, it becomes the payload of a
  // relay request in another.
  void Publish(message_push::AgentChatMsg msg) {
    static std::atomic<int> counter{0};
    msg.set_message_id("phone-" + std::to_string(++counter));
    {
      // The account's number from the login reply, as the terminal checks it.
      std::lock_guard lock(mutex_);
      msg.set_user_id(user_number_.empty() ? login_ : user_number_);
    }
    msg.set_sender(message_push::AGENT_PEER_MOBILE);
    msg.set_session_id("phone-session");
    message_push::PushMessage inner;
    *inner.mutable_agent_chat() = msg;
    message_push::PushMessage frame;
    auto* relay = frame.mutable_relay_req();
    relay->set_channel("agentchat." + login_);
    relay->set_payload(inner.SerializeAsString());
    {
      std::lock_guard lock(mutex_);
      // The mark must be set before the send, or an answer printed in between would lie before it
      // and Await would miss it. The "sent" line below comes after the mark, so Await searches it
      // too.
      mark_ = lines_.size();
    }
    SendBinary(frame.SerializeAsString());
    Print("sent " + std::string(KindName(msg.kind())) + " id=" + msg.message_id());
  }

  // The condition is tested before any waiting, so a line that has already arrived counts. The
  // mark does not move here: two awaits after one send search the same lines.
  bool Await(const std::string& text, int timeout_ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (size_t i = mark_; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Empty until a confirmation request has arrived; an answer typed before that carries an empty
  // reply_to.
  std::string LastConfirmationId() {
    std::lock_guard lock(mutex_);
    return last_confirmation_;
  }

 protected:
  void OnOpen(zov::network::connection_hdl) override {
    message_push::PushMessage frame;
    frame.mutable_user_login_req()->set_user_id(login_);
    frame.mutable_user_login_req()->set_token(password_);
    SendBinary(frame.SerializeAsString());
  }
  // Ends WaitLoggedIn at once instead of leaving it to run out its timeout.
  void OnFail(zov::network::connection_hdl) override { SetLoggedIn(-1); }
  void OnMessage(zov::network::connection_hdl, const std::string& payload) override {
    message_push::PushMessage frame;
    if (!frame.ParseFromString(payload)) return;
    if (frame.has_user_login_rsp()) {
      const bool ok = frame.user_login_rsp().code() == 0;
      // Number and subscriptions come before SetLoggedIn below, which releases the main thread:
      // its first message then finds the number stored and goes out after the subscription
      // request.
      if (ok) {
        {
          std::lock_guard lock(mutex_);
          user_number_ = frame.user_login_rsp().user_id();
        }
        message_push::PushMessage subscribe;
        subscribe.mutable_subscriber_req()->add_channels("agentchat." + login_);
        subscribe.mutable_subscriber_req()->add_channels("agentpresence." + login_);
        SendBinary(subscribe.SerializeAsString());
      }
      Print(ok ? "logged in" : "login refused");
      SetLoggedIn(ok ? 1 : -1);
    } else if (frame.has_agent_chat()) {
      const auto& chat = frame.agent_chat();
      if (chat.sender() != message_push::AGENT_PEER_PC) return;  // our own, echoed
      // The id is stored before the line is printed, so that a "yes" following an /await for this
      // request already answers the right one. A newer request replaces the older. The lock is
      // released before Print, which takes it again.
      if (chat.kind() == message_push::AGENT_CHAT_CONFIRM_REQ) {
        std::lock_guard lock(mutex_);
        last_confirmation_ = chat.message_id();
      }
      // A finished answer prints as, for example, "chat AGENT_FINAL reply_to=phone-1 finished=1
      // text=Done"; tool and detail appear only when they are set.
      std::string line = std::string("chat ") + KindName(chat.kind());
      if (stamps_) line += " ts=" + std::to_string(chat.timestamp_ms());
      line += " reply_to=" + chat.reply_to() + " finished=" + (chat.finished() ? "1" : "0");
      if (!chat.tool_name().empty()) line += " tool=" + chat.tool_name();
      if (!chat.detail_json().empty()) line += " detail=" + chat.detail_json();
      Print(line + " text=" + OneLine(chat.text()));
    } else if (frame.has_agent_presence()) {
      const auto& p = frame.agent_presence();
      std::string caps;
      for (const auto& c : p.capabilities()) caps += (caps.empty() ? "" : ",") + c;
      Print(std::string("presence online=") + (p.online() ? "1" : "0") + " ready=" +
            (p.agent_ready() ? "1" : "0") + " capabilities=" + caps + " terminal=" + p.terminal_name());
    } else if (frame.has_relay_rsp() && frame.relay_rsp().code() != 0) {
      // Accepted relays print nothing; a refusal becomes a line that Await can find.
      Print("relay refused: " + frame.relay_rsp().message());
    }
  }

 private:
  void SetLoggedIn(int value) {
    std::lock_guard lock(mutex_);
    logged_in_ = value;
    cv_.notify_all();
  }
  // One lock covers the output and the record, so lines printed here by the two threads do not mix
  // and lines_ keeps the printed order.
  void Print(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::cout << line << std::endl;
    lines_.push_back(line);
    cv_.notify_all();
  }

  std::string login_, password_;
  const bool stamps_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // 0 while undecided, 1 once accepted, -1 after a refusal or a failed connection.
  int logged_in_ = 0;
  std::string last_confirmation_;
  std::string user_number_;
  std::vector<std::string> lines_;  // everything printed
  size_t mark_ = 0;                 // lines_ size at the last send
};

// The message centre the service catalogue at HOST[:PORT] names (port 18080
// when none is given), else the fixed one on that host: the phone needs no
// more of the terminal's discovery than this.
std::string FindMessageCentre(std::string server) {
  if (server.rfind("http://", 0) == 0) server.erase(0, 7);
  while (!server.empty() && server.back() == '/') server.pop_back();
  // The scheme has to be gone by now, or its colon would be taken for the port's. "desk" becomes
  // "desk:18080", while "desk:9000" keeps its port for the catalogue request and loses it in host,
  // which the fallback uses.
  const auto colon = server.rfind(':');
  const std::string host = colon == std::string::npos ? server : server.substr(0, colon);
  if (colon == std::string::npos) server += ":18080";
  const auto reply =
      zov::network::CurlHttpFetcher().Get("http://" + server + "/api/v1/service-catalog", {3000});
  if (reply) {
    try {
      // Malformed JSON and missing keys both throw, and the empty handler lets them fall through
      // to the fixed port below, as an empty or non-string value does.
      const auto root = nlohmann::json::parse(*reply);
      const auto& message_ws = root.at("endpoints").at("message_ws");
      if (message_ws.is_string() && !message_ws.get<std::string>().empty())
        return message_ws.get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
  }
  return "ws://" + (host.empty() ? std::string("127.0.0.1") : host) + ":8601/";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"sandbox-phone: the user's phone for the terminal's remote agent"};
  std::string login;
  std::string server = "127.0.0.1:18080";
  app.add_option("--login", login, "login name")->required();
  app.add_option("--server", server, "service catalogue HOST[:PORT]");
  int await_ms = kDefaultAwaitMs;
  app.add_option("--await-ms", await_ms, "how long one /await waits")->check(CLI::PositiveNumber);
  bool stamps = false;
  app.add_flag("--stamps", stamps, "print each chat message's own time (ts=ms since the epoch)");
  CLI11_PARSE(app, argc, argv);

  std::string password;
  // Must come before the input loop, which would otherwise send the password as a chat text.
  if (!std::getline(std::cin, password)) {
    std::cerr << "sandbox-phone: the password is read from the first input line\n";
    return 2;
  }
  const std::string message_ws = FindMessageCentre(server);
  PhoneClient client(login, password, stamps);
  if (message_ws.empty() || !client.Connect(message_ws, 0)) {
    std::cerr << "sandbox-phone: no message centre at " << message_ws << "\n";
    return 3;
  }
  client.StartIoThread();
  // Being connected is not yet being logged in: the login goes out in OnOpen and its result
  // reaches this wait through OnMessage.
  if (!client.WaitLoggedIn(10000)) {
    std::cerr << "sandbox-phone: cannot log in at " << message_ws << "\n";
    client.Stop();
    return 3;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    message_push::AgentChatMsg msg;
    // head is the first word and rest everything after it less one space, so inner spacing
    // survives. The plain words yes, no, diff and summary are compared with the whole line, so
    // "yes please" goes out as a text.
    std::istringstream words(line);
    std::string head;
    words >> head;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (line == "yes" || line == "no") {
      msg.set_kind(message_push::AGENT_CHAT_CONFIRM_RSP);
      msg.set_text(line);
      msg.set_reply_to(client.LastConfirmationId());
    } else if (line == "diff" || line == "summary") {
      msg.set_kind(message_push::AGENT_CHAT_CONTROL);
      msg.set_control(line == "diff" ? "show_full_diff" : "show_summary");
      msg.set_reply_to(client.LastConfirmationId());
    } else if (head == "/voice") {
      msg.set_kind(message_push::AGENT_CHAT_VOICE);
      msg.add_media()->set_transcript(rest);
    } else if (head == "/image" || head == "/media") {
      // rest is split again in the same way: "chart.png my view" gives target "chart.png" and
      // caption "my view", so a path with spaces cannot be given.
      std::istringstream parts(rest);
      std::string target;
      parts >> target;
      std::string caption;
      std::getline(parts, caption);
      if (!caption.empty() && caption[0] == ' ') caption.erase(0, 1);
      msg.set_kind(message_push::AGENT_CHAT_IMAGE);
      msg.set_text(caption);
      auto* media = msg.add_media();
      media->set_mime("image/png");
      if (head == "/media") {
        media->set_media_id(target);
      } else {
        std::ifstream in(target, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        media->set_inline_data(bytes.str());
      }
    } else if (head == "/control") {
      msg.set_kind(message_push::AGENT_CHAT_CONTROL);
      msg.set_control(rest);
    } else if (head == "/await") {
      // A timeout ends the whole run with exit code 4; 2 stands for no password and 3 for no
      // connection or login, so a calling script can tell them apart.
      if (!client.Await(rest, await_ms)) {
        std::cout << "await timed out: " << rest << std::endl;
        client.Stop();
        return 4;
      }
      continue;
    } else if (head == "/wait") {
      // Pauses the input for the given milliseconds while incoming lines go on being printed; atoi
      // turns a non-number into 0, which means no pause. Like /await it publishes nothing, so the
      // mark stays.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
      continue;
    } else {
      // Unknown slash commands land here too and are sent as typed.
      msg.set_kind(message_push::AGENT_CHAT_TEXT);
      msg.set_text(line);
    }
    client.Publish(msg);
  }
  // Answers still arriving are printed until the input's end plus a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  client.Stop();
  return 0;
}
