/*
 * Answers agent requests over HTTP as a language model would, with replies chosen by rules or by a
 * script. Serve reads one request per connection and hands it to Answer, which checks key, path
 * and model and then takes the next queued step through ScriptedStep or, with none left, calls
 * ModelStep. ModelStep keeps no memory between requests: it rebuilds the progress from the message
 * history, picks a planner by keywords in the user text and asks it for the step after those
 * already done. Both routes produce a Step, which Reply turns into JSON. Connections run on their
 * own threads, so the script, the request log and the connection lists are shared under mu_.
 */
#include "sandbox/agent/model_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "sandbox/sandbox.h"
#include "zov/ascii_text.h"

namespace sandbox {
using nlohmann::json;

namespace {

// Atomic because several connection threads may build replies at once; every tool call in the
// process gets a different id, which ModelStep relies on to match results to calls.
std::atomic<uint64_t> g_call_counter{0};

// A past tool call joined with its result. The input is kept so that a refused call can be
// repeated unchanged; name and input stay empty when the result's id matches no known call.
struct ToolOutcome {
  std::string name;
  json input;
  std::string content;
  bool error = false;
};

// What a planner may look at. The results are in history order and cover only the calls made after
// the latest user text; strategy_id stays 0 when no strategy was found.
struct StepContext {
  std::string text;     // latest user text
  std::string system;   // system prompt
  int strategy_id = 0;  // from "(ID: n)" or the strategy list
  std::vector<ToolOutcome> results;
};

// One turn of the model before it becomes JSON. Whether calls is empty decides the stop reason,
// and so whether the agent runs tools or ends the turn.
struct Step {
  std::vector<std::pair<std::string, json>> calls;  // empty: the final answer
  std::string thinking;
  std::string answer;  // with calls: what the model says before them
  int pace_ms = 0;     // between the text pieces, as a model streaming slowly
};

json ToolCall(const std::string& name, json input) {
  return {{"type", "tool_use"},
          {"id", "toolu_" + std::to_string(++g_call_counter)},
          {"name", name},
          {"input", std::move(input)}};
}

std::string ResultText(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  // Content given as a list of blocks becomes its JSON text; the blocks are not unpacked.
  return content.dump();
}

// The strategy id of the first strategy of `run_type` in the "list_strategies" table.
int FirstStrategyOfType(const std::string& table, int run_type) {
  // Captures the first and fifth columns: "| 7 | a | b | c | 2 |" gives id 7 and type 2. Heading
  // and separator rows have no digits in those places and do not match.
  static const std::regex row(R"(\|\s*(\d+)\s*\|[^|\n]*\|[^|\n]*\|[^|\n]*\|\s*(\d+)\s*\|)");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
    if (std::stoi((*it)[2]) == run_type) return std::stoi((*it)[1]);
  }
  // Zero, the same value as an unset strategy_id, means that no row has the wanted type.
  return 0;
}

// Takes the code out of a fenced block. The 10 is the length of the opening marker with its line
// break, and the search for the closing fence runs from the end, so fences inside the code stay.
// Text without an opening marker is returned whole.
std::string CodeOf(const std::string& content) {
  const auto start = content.find("```python\n");
  if (start == std::string::npos) return content;
  const auto end = content.rfind("\n```");
  if (end == std::string::npos || end < start + 10) return content.substr(start + 10);
  return content.substr(start + 10, end - start - 10);
}

std::string EditedCode(const std::string& code) {
  static const std::regex fast(R"(context\.fast\s*=\s*(\d+))");
  std::smatch m;
  // Only the first assignment is changed, and the text around it is put back as it was:
  // "context.fast = 5" becomes "context.fast = 10". Code without such a line gets a comment
  // appended, so the result differs from the input either way.
  if (std::regex_search(code, m, fast)) {
    const int value = std::stoi(m[1]) + 5;
    return m.prefix().str() + "context.fast = " + std::to_string(value) + m.suffix().str();
  }
  return code + "\n# 智能体调整：参数已复核\n";
}

// Returns the fifth cell of the last table row where that cell is a number: "| t | 10 | 11 | 9 |
// 10.5 |" gives 10.5. With no such row the result is 0.
double LastClose(const std::string& table) {
  double close = 0;
  size_t pos = 0;
  while (pos < table.size()) {
    // A last line without a line break gives npos, which min turns into the end of the table; pos
    // then moves past the end and the loop stops.
    const size_t end = std::min(table.find('\n', pos), table.size());
    const std::string line = table.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    // Starting after the leading bar keeps an empty first cell out of the list. A cell counts only
    // once its closing bar is found.
    size_t c = 1;
    while (c < line.size()) {
      const size_t bar = line.find('|', c);
      if (bar == std::string::npos) break;
      cells.push_back(line.substr(c, bar - c));
      c = bar + 1;
    }
    if (cells.size() < 5) continue;
    // Heading cells make stod throw. The exception is swallowed so that the value from earlier
    // rows survives.
    try {
      close = std::stod(cells[4]);
    } catch (...) {
    }
  }
  return close;
}

// Finds the first occurrence of the word, skips spaces and tabs, and returns the token that
// follows, so a request to read "notes.txt" yields just that name. The result is empty if the word
// is missing or nothing follows it.
std::string AfterWord(const std::string& text, const std::string& word) {
  const auto at = text.find(word);
  if (at == std::string::npos) return {};
  std::string rest = text.substr(at + word.size());
  const auto begin = rest.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  rest = rest.substr(begin);
  return rest.substr(0, rest.find_first_of(" \t\n，。"));
}

bool Has(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

using Planner = Step (*)(StepContext&, size_t);

Step Final(std::string answer, std::string thinking = {}) {
  return Step{{}, std::move(thinking), std::move(answer)};
}
Step Call(const std::string& name, json input) {
  Step s;
  s.thinking = "调用 " + name + "\n";
  s.calls.emplace_back(name, std::move(input));
  return s;
}

// Searches from the newest result, so a repeated call hides the earlier one. The pointer refers
// into ctx.results and holds only while that vector is unchanged; it is null if the tool has not
// run.
const ToolOutcome* LastOf(const StepContext& ctx, const std::string& name) {
  for (auto it = ctx.results.rbegin(); it != ctx.results.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

std::string BacktestLine(const StepContext& ctx) {
  const ToolOutcome* bt = LastOf(ctx, "run_backtest");
  if (!bt) return "";
  if (bt->error) return "✗ 回测失败：" + bt->content;
  const std::string head = bt->content.substr(0, 600);
  // The success heading is added only if the start of the tool's output does not already carry it,
  // so it is not shown twice.
  return head.find("✓ 回测完成") == std::string::npos ? "✓ 回测完成\n\n" + head : head;
}

// Here and in the other planners, k is the number of plan steps already finished, so the case
// order is the order of the calls. The version is saved before the edit to keep the code as it
// was, and the backtest comes last so that it runs on the edited code.
Step PlanModify(StepContext& ctx, size_t k) {
  const json sid = ctx.strategy_id;
  switch (k) {
    case 0:
      return Call("get_strategy_code", {{"strategy_id", sid}});
    case 1:
      return Call("save_strategy_version", {{"strategy_id", sid}, {"tag", "before-agent-edit"}});
    case 2: {
      const ToolOutcome* code = LastOf(ctx, "get_strategy_code");
      return Call("modify_strategy_code",
                  {{"strategy_id", sid}, {"python_code", EditedCode(CodeOf(code ? code->content : ""))}});
    }
    case 3:
      return Call("run_backtest", {{"strategy_id", sid}});
    default:
      return Final("已修改参数并重新回测。\n\n" + BacktestLine(ctx));
  }
}

// Gathers workspace, code, backtest and trades one call at a time, then builds the report. Only
// the last two results are quoted in it; the first two calls just appear in the history.
Step PlanAnalyse(StepContext& ctx, size_t k) {
  const json sid = ctx.strategy_id;
  switch (k) {
    case 0:
      return Call("get_workspace_info", {{"strategy_id", sid}});
    case 1:
      return Call("get_strategy_code", {{"strategy_id", sid}});
    case 2:
      return Call("run_backtest", {{"strategy_id", sid}});
    case 3:
      return Call("get_trade_details", {{"strategy_id", sid}});
    default: {
      const ToolOutcome* trades = LastOf(ctx, "get_trade_details");
      return Final("# 策略分析报告\n\n## 回测\n\n" + BacktestLine(ctx) + "\n\n## 成交\n\n" +
                   (trades ? trades->content.substr(0, 600) : std::string("（无）")) + "\n");
    }
  }
}

Step PlanBacktest(StepContext& ctx, size_t k) {
  if (k == 0) return Call("run_backtest", {{"strategy_id", ctx.strategy_id}});
  return Final(BacktestLine(ctx));
}

Step PlanList(StepContext& ctx, size_t k) {
  if (k == 0) return Call("list_strategies", json::object());
  const ToolOutcome* list = LastOf(ctx, "list_strategies");
  return Final(list ? list->content : "");
}

// "买入 sh600000" or "买入 100 股 sh600000": the symbol is the last word of the order.
std::string BuySymbol(const std::string& text) {
  const auto at = text.find("买入");
  if (at == std::string::npos) return {};
  std::istringstream words(text.substr(at + std::string("买入").size()));
  std::string word;
  std::string last;
  while (words >> word) last = word;
  // An order without any word after the keyword leaves last empty, and the symbol is then empty
  // too.
  return last.substr(0, last.find_first_of("，。"));
}

Step PlanBuy(StepContext& ctx, size_t k) {
  // The symbol is worked out again on each request, since nothing but the message history carries
  // over from one step to the next.
  const std::string symbol = BuySymbol(ctx.text);
  if (k == 0) return Call("get_symbol_klines", {{"symbol", symbol}, {"period", "1d"}, {"count", 20}});
  if (k == 1) {
    const ToolOutcome* bars = LastOf(ctx, "get_symbol_klines");
    // The order price is the last close found in the bars fetched one step earlier, or 0.0 when
    // there is no such result or no readable row.
    return Call("place_strategy_order", {{"strategy_id", ctx.strategy_id},
                                         {"action", "buy_open"},
                                         {"symbol", symbol},
                                         {"price", bars ? LastClose(bars->content) : 0.0},
                                         {"qty", 100}});
  }
  const ToolOutcome* order = LastOf(ctx, "place_strategy_order");
  return Final(order && !order->error ? "已下单：" + order->content
                                      : "下单未成功：" + (order ? order->content : ""));
}

Step PlanRead(StepContext& ctx, size_t k) {
  if (k == 0) return Call("Read", {{"file_path", AfterWord(ctx.text, "读取")}});
  const ToolOutcome* read = LastOf(ctx, "Read");
  return Final(read && !read->error ? "文件内容：\n\n" + read->content
                                    : "读取失败：" + (read ? read->content : ""));
}

// Ignores the progress and ends the turn at once. It is also the plan for text that matches no
// keyword, including a history without any user text.
Step PlanChat(StepContext&, size_t) {
  return Final("你好，我是沙盒模型。有什么可以帮你？", "用户在打招呼，简单回应。");
}

}  // namespace

namespace {
// Declared here because ScriptedStep and ModelStep both end in it while its body comes after them.
// Both unnamed namespaces in this file are the same one, so this is the function defined further
// down.
json Reply(const Step& step, const json& request);
}  // namespace

json ScriptedStep(const json& scripted, const json& request) {
  Step step;
  step.thinking = scripted.value("thinking", std::string());
  step.answer = scripted.value("answer", std::string());
  // Keeps the pace within 0 to 2000 ms: -5 becomes 0 and 5000 becomes 2000.
  step.pace_ms = std::clamp(scripted.value("pace_ms", 0), 0, 2000);
  for (const json& call : scripted.value("calls", json::array())) {
    // Entries that are not objects are skipped, because value() throws on other JSON types.
    if (call.is_object())
      step.calls.emplace_back(call.value("name", ""), call.value("input", json::object()));
  }
  return Reply(step, request);
}

json ModelStep(const json& request) {
  StepContext ctx;
  ctx.system = request.value("system", std::string());
  const json messages = request.value("messages", json::array());
  // One past the end stands for "no user text found"; the loop that collects results then has
  // nothing to visit.
  size_t user_at = messages.size();
  for (size_t i = messages.size(); i-- > 0;) {
    const json& m = messages[i];
    // Tool results also arrive under the user role, but as an array of blocks. Accepting only
    // string content finds what the user typed, and a new text from the user therefore restarts
    // the plan at step 0.
    if (m.value("role", "") == "user" && m.contains("content") && m["content"].is_string()) {
      user_at = i;
      ctx.text = m["content"].get<std::string>();
      break;
    }
  }
  // The tool calls made since that message and their results.
  std::map<std::string, std::pair<std::string, json>> calls;
  for (size_t i = user_at + 1; i < messages.size(); ++i) {
    const json& m = messages[i];
    if (!m.contains("content") || !m["content"].is_array()) continue;
    for (const json& block : m["content"]) {
      if (!block.is_object()) continue;
      const std::string type = block.value("type", "");
      if (type == "tool_use") {
        // Remembered by id, because the later tool_result block carries only the id and not the
        // tool's name or input.
        calls[block.value("id", "")] = {block.value("name", ""), block.value("input", json::object())};
      } else if (type == "tool_result") {
        auto it = calls.find(block.value("tool_use_id", ""));
        ToolOutcome outcome;
        if (it != calls.end()) {
          outcome.name = it->second.first;
          outcome.input = it->second.second;
        }
        outcome.content = ResultText(block.value("content", json("")));
        outcome.error = block.value("is_error", false);
        ctx.results.push_back(std::move(outcome));
      }
    }
  }

  Step step;
  // A refusal naming the capability to ask for: ask, then retry once.
  static const std::regex capability(R"re(request_capability\(target="([^"]+)")re");
  const auto& r = ctx.results;
  std::smatch m;
  // True when the newest result comes from the repeat of a refused call: refusal, capability
  // request, repeat. A second refusal then counts as an ordinary result, which stops the model
  // from asking for ever.
  const bool retried = r.size() >= 3 && r[r.size() - 2].name == "request_capability";
  if (!r.empty() && r.back().error && r.back().name != "request_capability" && !retried &&
      std::regex_search(r.back().content, m, capability)) {
    // The target is copied out of the refusal text: request_capability(target="net") leads to a
    // request for "net".
    step = Call("request_capability", {{"target", m[1].str()}});
  } else if (r.size() >= 2 && r.back().name == "request_capability") {
    // The result just before the capability request is the refused call, which is sent again with
    // the same input whatever the request returned.
    const ToolOutcome& refused = r[r.size() - 2];
    step = Call(refused.name, refused.input);
  } else {
    // Progress through the plan: capability requests and refused originals do not count.
    std::vector<const ToolOutcome*> done;
    for (size_t i = 0; i < r.size(); ++i) {
      // With run_backtest refused, a capability request and run_backtest repeated, the first two
      // are skipped and one finished step remains. A failed call not followed by a capability
      // request does count, so the plan moves on after it.
      const bool refused_then_retried =
          i + 1 < r.size() && r[i + 1].name == "request_capability" && r[i].error;
      if (r[i].name == "request_capability" || refused_then_retried) continue;
      done.push_back(&r[i]);
    }
    static const std::regex id_in_prompt(R"(\(ID:\s*(\d+)\))");
    std::smatch id;
    size_t k = done.size();
    Planner plan = PlanChat;
    // Kept apart from the choice of plan because it also selects the strategy type below, even
    // when an earlier keyword wins.
    const bool orders = Has(ctx.text, "买入");
    // The order of these tests decides texts with several keywords: one that asks for both a
    // change and a backtest gets PlanModify, which runs a backtest itself.
    if (Has(ctx.text, "修改") || Has(ctx.text, "优化")) {
      plan = PlanModify;
    } else if (Has(ctx.text, "分析")) {
      plan = PlanAnalyse;
    } else if (Has(ctx.text, "回测")) {
      plan = PlanBacktest;
    } else if (Has(ctx.text, "列出")) {
      plan = PlanList;
    } else if (orders) {
      plan = PlanBuy;
    } else if (Has(ctx.text, "读取")) {
      plan = PlanRead;
    }
    const bool needs_strategy = plan != PlanChat && plan != PlanList && plan != PlanRead;
    // An id in the system prompt wins and saves the listing call, so k already matches the plan's
    // own numbering.
    if (std::regex_search(ctx.system, id, id_in_prompt)) {
      ctx.strategy_id = std::stoi(id[1]);
    } else if (needs_strategy) {
      if (k == 0) {
        step = Call("list_strategies", json::object());
        // Marks the step as already chosen, so the plan is not asked as well.
        k = SIZE_MAX;
      } else {
        // Here the listing was the first finished step, so done is not empty and its front holds
        // the table.
        ctx.strategy_id = FirstStrategyOfType(done.front()->content, orders ? 2 : 1);
        // Takes the listing out of the count: with only that call finished, k drops from 1 to 0
        // and the plan starts with its first step.
        --k;
      }
    }
    if (k != SIZE_MAX) step = plan(ctx, k);
  }

  return Reply(step, request);
}

namespace {
// Lays the blocks out in the order thinking, text, tool calls. A final answer gets its text pieces
// even when it is empty, while a step with calls gets them only if it has something to say.
json Reply(const Step& step, const json& request) {
  json content = json::array();
  if (!step.thinking.empty()) content.push_back({{"type", "thinking"}, {"text", step.thinking}});
  if (step.calls.empty() || !step.answer.empty()) {
    // The answer streamed in three pieces, cut on character boundaries.
    const std::string& a = step.answer;
    size_t cut1 = a.size() / 3, cut2 = 2 * a.size() / 3;
    auto align = [&](size_t at) {
      while (at < a.size() && (static_cast<unsigned char>(a[at]) & 0xC0) == 0x80) ++at;
      return at;
    };
    // Cuts move forward past UTF-8 continuation bytes. For "你好", six bytes, the cuts at 2 and 4
    // become 3 and 6, which gives one character, one character and an empty piece.
    cut1 = align(cut1);
    // The second cut must not lie before the first, or the unsigned piece length would wrap
    // around.
    cut2 = std::max(cut1, align(cut2));
    for (auto [from, to] : {std::pair{size_t{0}, cut1}, {cut1, cut2}, {cut2, a.size()}}) {
      content.push_back({{"type", "text"}, {"text", a.substr(from, to - from)}});
    }
  }
  for (const auto& [name, input] : step.calls) content.push_back(ToolCall(name, input));
  // Token counts are estimated as a quarter of the JSON size in bytes: an 800-byte request reports
  // 200 input tokens.
  const size_t prompt = request.dump().size();
  json reply = {{"type", "message"},
                {"role", "assistant"},
                {"model", request.value("model", "")},
                {"content", content},
                {"stop_reason", step.calls.empty() ? "end_turn" : "tool_use"},
                {"usage", {{"input_tokens", prompt / 4}, {"output_tokens", content.dump().size() / 4}}}};
  if (step.pace_ms > 0) reply["sandbox_pace_ms"] = step.pace_ms;
  return reply;
}
}  // namespace

ModelService::ModelService(ModelServiceOptions options) : options_(std::move(options)) {
  script_.assign(options_.script.begin(), options_.script.end());
}

void ModelService::Script(std::vector<json> steps) {
  std::lock_guard lock(mu_);
  // Replaces whatever is still queued instead of adding to it.
  script_.assign(steps.begin(), steps.end());
}

size_t ModelService::ScriptLeft() const {
  std::lock_guard lock(mu_);
  return script_.size();
}

ModelService::~ModelService() {
  // The threads use this object, so they must be joined before its members go away.
  Stop();
}

zov::Result<int> ModelService::Start(const std::string& host, int port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return zov::Result<int>::Fail(errno, "model_service: socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton takes only dotted addresses, so a host name is refused here. The top byte must be
  // 127, which allows the whole loopback range and nothing else.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return zov::Result<int>::Fail(EINVAL, "model_service: loopback addresses only");
  }
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(listen_fd_);
    listen_fd_ = -1;
    return zov::Result<int>::Fail(err, "model_service: cannot listen on port " + std::to_string(port));
  }
  // Reads the address back, so that with port 0 the port picked by the system is the one stored
  // and returned.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Must be reset before the thread starts; after an earlier Stop the accept loop would otherwise
  // end at once.
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void ModelService::Stop() {
  // Makes a repeated call do nothing, such as the one from the destructor after an explicit Stop.
  if (listen_fd_ < 0) return;
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Shutting the socket down wakes the blocked accept. Joining here, before the descriptor is
  // closed and the workers are collected, means that no new worker can appear afterwards.
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    // Wakes workers blocked in recv or send. The descriptors are not closed here, since each
    // worker closes its own.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without the lock, because a worker needs mu_ to finish; holding it here would deadlock.
  for (auto& t : workers) t.join();
}

void ModelService::AcceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard lock(mu_);
    // The descriptor is listed before its worker starts, so the worker finds it when it removes it
    // at the end. Finished threads stay in workers_ until Stop joins them.
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

// Collects bytes until the head and the announced body are complete, answers once and closes. The
// head is parsed again after each receive while the body is still arriving.
void ModelService::Serve(int fd) {
  std::string data;
  char buf[8192];
  for (;;) {
    const size_t head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::vector<std::pair<std::string, std::string>> headers;
      std::string method, path;
      size_t content_length = 0;
      size_t pos = data.find("\r\n");
      {
        const std::string first = data.substr(0, pos);
        const auto sp1 = first.find(' ');
        const auto sp2 = first.find(' ', sp1 + 1);
        method = first.substr(0, sp1);
        path = sp1 == std::string::npos ? "" : first.substr(sp1 + 1, sp2 - sp1 - 1);
      }
      // pos stands on the line break before the next header. The break after the last header is
      // head_end itself, so the loop ends there, and a request without headers skips it.
      while (pos < head_end) {
        const size_t next = data.find("\r\n", pos + 2);
        const std::string line = data.substr(pos + 2, next - pos - 2);
        pos = next;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Names are lower-cased because HTTP header names ignore case, and Answer compares them
        // with lower-case literals.
        headers.emplace_back(zov::AsciiLower(line.substr(0, colon)), value);
        if (headers.back().first == "content-length")
          content_length = std::strtoul(value.c_str(), nullptr, 10);
      }
      // A body announced as larger than 64 MiB closes the connection without an answer.
      if (content_length > (64u << 20)) break;
      if (data.size() >= head_end + 4 + content_length) {
        const std::string body = data.substr(head_end + 4, content_length);
        data.erase(0, head_end + 4 + content_length);
        const HttpAnswer answer = Answer(method, path, headers, body);
        const char* reason = answer.status == 200 ? "OK" : answer.status == 401 ? "Unauthorized" : "Error";
        const std::string reply =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + reason +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.body.size()) +
            "\r\nConnection: close\r\n\r\n" + answer.body;
        size_t sent = 0;
        // send may take only part of the reply, so the rest is sent in further rounds.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        while (sent < reply.size()) {
          const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        break;
      }
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  std::lock_guard lock(mu_);
  // Removal and close happen under one lock, so Stop cannot shut down a descriptor number that has
  // already been closed and given to something else.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

std::string ModelService::Mask(std::string text) const {
  // An empty search text is found at every position, so the loop below would never end.
  if (options_.key.empty()) return text;
  for (size_t at; (at = text.find(options_.key)) != std::string::npos;)
    text.replace(at, options_.key.size(), "***");
  return text;
}

ModelService::HttpAnswer ModelService::Answer(const std::string& method, const std::string& path,
                                              const std::vector<std::pair<std::string, std::string>>& headers,
                                              const std::string& body) {
  HttpAnswer answer;
  bool authorised = false;
  for (const auto& [name, value] : headers) {
    if ((name == "x-api-key" && value == options_.key) ||
        (name == "authorization" && value == "Bearer " + options_.key))
      authorised = true;
  }
  auto error = [&](int status, const std::string& type, const std::string& message) {
    answer.status = status;
    answer.body = json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump();
  };
  // Compares only the end of the path, so the "/anthropic" prefix that Address puts into the URL
  // is accepted.
  const auto ends_with = [&](const char* tail) {
    const std::string t = tail;
    return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
  };
  if (!authorised) {
    error(401, "authentication_error", "invalid x-api-key");
  } else if (method == "GET" && ends_with("/v1/models")) {
    json models = json::array();
    for (const auto& m : options_.models) models.push_back({{"id", m}});
    answer.body = json{{"data", models}}.dump();
  } else if (method == "POST" && ends_with("/v1/messages")) {
    // With exceptions switched off, a broken body gives a discarded value, which is not an object
    // and so ends in the 400 answer.
    const json request = json::parse(body, nullptr, false);
    if (!request.is_object()) {
      error(400, "invalid_request_error", "body is not a JSON object");
    } else if (!options_.models.count(request.value("model", ""))) {
      error(404, "not_found_error", "model: " + request.value("model", ""));
    } else {
      std::optional<json> scripted;
      {
        // The step is taken only after key, path and model have passed, so a refused request does
        // not use one up. The lock ends with this block: mu_ is not recursive and is taken again
        // below for the log.
        std::lock_guard lock(mu_);
        if (!script_.empty()) {
          scripted = std::move(script_.front());
          script_.pop_front();
        }
      }
      answer.body = (scripted ? ScriptedStep(*scripted, request) : ModelStep(request)).dump();
    }
  } else {
    error(404, "not_found_error", "no such path");
  }
  std::lock_guard lock(mu_);
  // Refused requests are logged too, with their status, and the key is masked in the body before
  // it is stored.
  requests_.push_back({method, path, Mask(body), answer.status});
  return answer;
}

std::vector<ModelRequestRecord> ModelService::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

ModelService* AddModelService(Sandbox& world, ModelServiceOptions options) {
  auto service = std::make_unique<ModelService>(std::move(options));
  // Taken before the move, which leaves the local pointer empty. The sandbox receives the
  // ownership, so the caller must not delete the result.
  ModelService* raw = service.get();
  world.Add(std::move(service), kModelServicePort);
  return raw;
}

}  // namespace sandbox
