/*
 * Runs the Python agent as a child process and keeps its conversation as a transcript. Launch
 * spawns the child, starts one reader thread for stdout and one for stderr, and sends the init
 * frame; stdout lines then go through HandleOutboundLine to Dispatch, which updates the state, the
 * transcript, the pending host tool calls and the owner's events. The state goes from Starting to
 * Ready, alternates between Ready and Busy with each turn, and ends in Error or ShutDown. Reader
 * threads and callers share this data, so the transcript, text buffer, pending calls and owner
 * queue each have a mutex. Terminate ends a run and has to finish before the next one starts.
 */
#include "agent/process/agent_runtime_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <zov/os/process.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "agent/config/agent_config.h"
#include "agent/core/tool_inputs.h"
#include "agent/pyenv/agent_python.h"

namespace quorvel::agent {
namespace {

// A streamed piece is added; a whole text replaces what it extends, is added
// when it is new, and dropped when the buffer already holds it.
void MergeAssistantText(std::string& buf, const std::string& text, bool delta) {
  // With "Hello" in the buffer, the piece " you" gives "Hello you". Of whole texts, "Hello world"
  // replaces the buffer, "Hell" changes nothing and "Bye" gives "HelloBye".
  if (delta) {
    buf += text;
  } else if (text.empty()) {
  } else if (buf.empty()) {
    buf = text;
  } else if (text.size() >= buf.size() && text.compare(0, buf.size(), buf) == 0) {
    buf = text;
  } else if (text.size() > buf.size()) {
    // The text is longer than the buffer, so the buffer cannot hold it already and need not be
    // searched.
    buf += text;
  } else if (buf.find(text) == std::string::npos) {
    buf += text;
  }
}

// The start error names what failed: the interpreter, or the workspace the
// agent runs in (a folder name past the system's limit, a missing folder).
std::string LaunchFailureText(int code, const std::string& python, const std::string& working_dir) {
  std::error_code ec;
  // A relative path counts as missing, as Launch refuses to run one. The error_code overloads used
  // here report trouble without throwing.
  const bool interpreter_missing =
      python.empty() || python.front() != '/' || !std::filesystem::exists(python, ec);
  if (interpreter_missing) {
    return "AI Agent 启动失败：无法创建 Python 进程（错误 " + std::to_string(code) +
           "）。请确认 Python 已安装并在设置中指定路径。";
  }
  if (!working_dir.empty()) {
    if (code == ENAMETOOLONG || working_dir.size() >= PATH_MAX)
      return "AI Agent 启动失败：工作目录的路径过长（错误 " + std::to_string(code) + "），请缩短策略名称：" +
             working_dir.substr(0, 120) + "…";
    if (!std::filesystem::is_directory(working_dir, ec))
      return "AI Agent 启动失败：工作目录不存在或无法访问（错误 " + std::to_string(code) + "）：" +
             working_dir;
  }
  // Interpreter and folder both look fine, so the system's own error text is the best hint left.
  return "AI Agent 启动失败：无法启动 Python 进程 " + python + "（错误 " + std::to_string(code) + "：" +
         std::strerror(code) + "）。";
}

// These tags mark the entry that is still being written; once the tag is cleared, FindNewest no
// longer finds it. Tool entries keep the tool's name in the same field, so a lookup compares the
// role too.
constexpr const char* kStreaming = "__streaming__";
constexpr const char* kStreamingThinking = "__streaming_thinking__";
// Counted in bytes: about 66 Chinese characters of three bytes each.
constexpr size_t kToolResultShown = 200;
constexpr const char* kChildExited = "子进程退出";

// Works byte by byte, so any non-ASCII character counts as visible.
bool HasVisibleChar(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return true;
  }
  return false;
}

}  // namespace

AgentProcess::AgentProcess(AgentRuntimeCommand command, const zov::IClock* clock)
    : command_(std::move(command)), clock_(clock ? clock : &zov::SystemClock::Instance()) {}

// A std::thread destroyed while still joinable ends the program, so the readers have to be joined
// here.
AgentProcess::~AgentProcess() {
  Terminate();
}

// Cut to 32 bits, the milliseconds wrap about every 49.7 days. The unsigned difference of two
// ticks stays right across the wrap: 5 - 4294967290 gives 11.
uint32_t AgentProcess::Tick() const {
  const auto tick = static_cast<uint32_t>(clock_->SteadyMs());
  return tick == 0 ? 1 : tick;  // 0 means "not set"
}

int64_t AgentProcess::NowSeconds() const {
  return clock_->WallMs() / 1000;
}

bool AgentProcess::Launch(const AgentConfig& config, const AgentLaunchSpec& spec) {
  const int32_t prior = state_.load();
  // An agent that is starting, ready or busy is left alone; it has to be shut down first.
  if (prior != kStateIdle && prior != kStateError && prior != kStateShutDown) return false;
  // After a crash the old reader threads have ended but are still joinable, and assigning a new
  // std::thread over them would end the program. Joining them also means nobody else writes while
  // the fields below are reset.
  Terminate();
  strategy_id_ = spec.strategy_id;
  agent_id_ = spec.agent_id;
  // Set after Terminate, which leaves the state at ShutDown.
  state_ = kStateStarting;
  start_tick_ = Tick();
  last_activity_tick_ = 0;
  {
    std::lock_guard lock(chat_mutex_);
    chat_log_.clear();
  }
  chat_revision_ = 0;
  {
    std::lock_guard lock(pending_mutex_);
    pending_host_calls_.clear();
  }
  {
    std::lock_guard lock(buffer_mutex_);
    assistant_buffer_.clear();
  }
  {
    std::lock_guard lock(owner_mutex_);
    owner_queue_.clear();
  }
  // QueueOwnerEvent reads this flag without a lock, so it is set before the readers start.
  owner_events_ = spec.owner_events;
  input_tokens_ = 0;
  output_tokens_ = 0;

  // An interpreter or script given in command_ wins over the one looked up, each on its own.
  const std::string python = command_.python.empty() ? GetAgentPython() : command_.python;
  const std::string script = !command_.script.empty() ? command_.script
                             : spec.global_runtime    ? LocateGlobalRuntimeScript()
                                                      : LocateRunnerScript();
  zov::os::SpawnOptions options;
  // With -u Python does not buffer its output, so each line reaches the pipe when it is written
  // and not when a block is full.
  options.argv = {python, "-u", script};
  // The global runtime works in the agent's own folder, so its file tools
  // never reach the terminal's files.
  options.working_dir = spec.working_dir;
  options.stdin_mode = zov::os::StdioMode::kPipe;
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  // The kill in Terminate is meant for the whole group, so that helpers started by the child do
  // not live on and hold its pipes open.
  options.new_process_group = true;
  options.die_with_parent = true;
  // The child runs in another folder: relative PYTHONPATH entries are made
  // absolute against the terminal's own folder, so they keep naming what was meant.
  if (const char* path = std::getenv("PYTHONPATH"); path && *path) {
    // Example: with the terminal in /home/t, "lib:/opt/x" becomes "/home/t/lib:/opt/x".
    std::string absolute;
    std::string_view rest = path;
    while (true) {
      // With no colon left, substr takes the whole rest and the loop ends after this entry.
      const size_t colon = rest.find(':');
      const std::string entry(rest.substr(0, colon));
      if (!absolute.empty()) absolute += ':';
      std::error_code ec;
      absolute +=
          entry.empty() || entry.front() == '/' ? entry : std::filesystem::absolute(entry, ec).string();
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    options.env_set["PYTHONPATH"] = absolute;
  }
  if (spec.global_runtime) spdlog::info("[AI Agent] launch global runtime: {} -u {}", python, script);

  // Never searched for on PATH: only an absolute interpreter runs.
  zov::Result<zov::os::Process> spawned =
      python.empty() || python.front() != '/'
          ? zov::Result<zov::os::Process>::Fail(ENOENT, "no runnable interpreter")
          : zov::os::Process::Spawn(options);
  if (!spawned) {
    // The notice needs an errno value to explain, so a failure without a positive code is reported
    // as ENOENT.
    const int code = spawned.code() > 0 ? spawned.code() : ENOENT;
    spdlog::error("[AI Agent] CreateProcess failed: {} cmd={} -u {}", code, python, script);
    state_ = kStateError;
    start_tick_ = 0;
    const std::string notice = LaunchFailureText(code, python, spec.working_dir);
    AppendChatEntry(kRoleSystem, notice, "", true);
    QueueOwnerEvent({AgentOwnerEvent::kError, notice});
    return false;
  }
  process_ = std::make_unique<zov::os::Process>(std::move(spawned).value());
  AppendChatEntry(kRoleSystem, "AI Agent 正在启动...", "", false);
  int wake[2];
  // This pipe lets Terminate wake readers blocked in poll. It has to exist before the threads
  // start, as they use wake_read_ without a lock. If pipe2 fails, both ends stay at the -1 set by
  // Terminate and the readers watch the child's pipe alone.
  if (::pipe2(wake, O_CLOEXEC) == 0) {
    wake_read_ = wake[0];
    wake_write_ = wake[1];
  }
  // Set before either thread starts: each reader counts itself down on leaving, and a later
  // assignment could undo that and make Terminate wait in vain.
  readers_running_ = 2;
  stdout_thread_ = std::thread([this, fd = process_->stdout_fd()] { ReaderLoop(fd, true); });
  stderr_thread_ = std::thread([this, fd = process_->stderr_fd()] { ReaderLoop(fd, false); });

  AgentInitParams init;
  init.api_key = config.api_key;
  init.auth_token = config.auth_token;
  init.base_url = config.base_url;
  init.model = config.model;
  init.workspace = spec.working_dir;
  init.system_prompt = spec.system_prompt;
  // The tool list is fixed here and does not come from the configuration.
  init.allowed_tools = {"Read", "Write", "Edit", "Glob", "Grep"};
  init.permission_mode = config.permission_mode;
  init.max_turns = config.max_turns;
  init.preset = spec.preset;
  if (!WriteFrame(MakeInitFrame(init))) {
    spdlog::error("[AI Agent] Failed to write Init frame");
    // A child that never got its "init" is of no use: end it now.
    Terminate();
    // Terminate has just set ShutDown, so Error is written after it.
    state_ = kStateError;
    start_tick_ = 0;
    return false;
  }
  spdlog::info("[AI Agent] Subprocess started, pid={}, strategy_id={}, model={}, base_url={}",
               process_->pid(), strategy_id_, config.model, config.base_url);
  return true;
}

bool AgentProcess::WriteFrame(const nlohmann::json& frame) {
  // Held for the whole write so that frames from two threads cannot mix on the pipe, and so that
  // Terminate cannot destroy process_ meanwhile.
  std::lock_guard lock(write_mutex_);
  if (!process_ || process_->stdin_fd() < 0) return false;
  auto status = process_->WriteStdin(SerializeFrame(frame));
  if (!status) {
    spdlog::error("[AI Agent] WriteFile failed: {}", status.code());
    return false;
  }
  return true;
}

bool AgentProcess::SendUserMessage(const std::string& text) {
  // One turn at a time: a message is refused while the agent starts, works or is down.
  if (state_ != kStateReady) {
    spdlog::warn("[AI Agent] SendUserMessage in state {}", state_.load());
    return false;
  }
  AppendChatEntry(kRoleUser, text, "", false);
  // A streaming entry left from an earlier turn would otherwise be found again, and the new answer
  // would appear above the question.
  DropStreamingAssistant();
  CloseThinkingEntry();
  {
    std::lock_guard lock(buffer_mutex_);
    assistant_buffer_.clear();
  }
  last_activity_tick_ = Tick();
  // Busy is set before the write because the child may answer before WriteFrame returns. Set
  // afterwards, it could overwrite the Ready of a turn that is already complete.
  state_ = kStateBusy;
  if (!WriteFrame(MakeUserMessageFrame(text))) {
    last_activity_tick_ = 0;
    state_ = kStateReady;
    // The user's own entry stays in the transcript, followed by this notice.
    AppendChatEntry(kRoleSystem, "发送消息失败，请重试。", "", true);
    return false;
  }
  return true;
}

bool AgentProcess::SendHostToolResponse(const std::string& call_id, bool ok, const std::string& content) {
  return WriteFrame(MakeHostToolResponseFrame(call_id, ok, content));
}

// Sends the request and leaves the state alone: a busy turn goes on until a message from the child
// or a call of AbortTurn ends it.
bool AgentProcess::Interrupt() {
  return WriteFrame(MakeInterruptFrame());
}

// Ends the turn on the host's side and sends nothing to the child; asking it to stop is the job of
// Interrupt. The returned tick is that of the last activity, or 0 if none was set, and is cleared
// in the same atomic step.
uint32_t AgentProcess::AbortTurn(const std::string& text) {
  {
    std::lock_guard lock(buffer_mutex_);
    assistant_buffer_.clear();
  }
  DropStreamingAssistant();
  CloseThinkingEntry();
  if (!text.empty()) AppendChatEntry(kRoleSystem, text, "", true);
  state_ = kStateReady;
  return last_activity_tick_.exchange(0);
}

void AgentProcess::AddSystemEntry(const std::string& text) {
  AppendChatEntry(kRoleSystem, text, "", false);
}

void AgentProcess::FailStartup(const std::string& text) {
  // An agent that became ready just before the timeout was noticed is kept.
  if (state_ != kStateStarting) return;
  const std::string notice =
      text.empty() ? "Agent 启动超时。请检查 API Key / API URL / 网络，或重新创建 Agent。" : text;
  AppendChatEntry(kRoleSystem, notice, "", true);
  QueueOwnerEvent({AgentOwnerEvent::kError, notice});
  // While the readers end, the state is ShutDown, so the stdout reader does not add its own notice
  // about the exit. Error follows once they are joined.
  Terminate();
  state_ = kStateError;
  start_tick_ = 0;
  last_activity_tick_ = 0;
}

std::vector<PendingHostToolCall> AgentProcess::TakePendingHostToolCalls() {
  std::lock_guard lock(pending_mutex_);
  // The list is emptied under the same lock, so a call is handed out once even if two callers ask.
  return std::exchange(pending_host_calls_, {});
}

std::vector<AgentChatEntry> AgentProcess::CopyTranscript() const {
  std::lock_guard lock(chat_mutex_);
  return chat_log_;
}

std::vector<AgentOwnerEvent> AgentProcess::TakeOwnerEvents() {
  std::lock_guard lock(owner_mutex_);
  std::vector<AgentOwnerEvent> out(std::make_move_iterator(owner_queue_.begin()),
                                   std::make_move_iterator(owner_queue_.end()));
  owner_queue_.clear();
  return out;
}

void AgentProcess::QueueOwnerEvent(AgentOwnerEvent event) {
  // Without an owner to collect them, events would pile up to the limit for nothing.
  if (!owner_events_) return;
  std::lock_guard lock(owner_mutex_);
  if (event.kind == AgentOwnerEvent::kText && !owner_queue_.empty()) {
    AgentOwnerEvent& last = owner_queue_.back();
    // Neighbouring text events of the same kind are joined: the pieces "Hel" and "lo" become one
    // event "Hello". A tool event between them keeps them apart, so the order of text and tools
    // survives.
    if (last.kind == AgentOwnerEvent::kText && last.delta == event.delta) {
      // Pieces add up; a whole text replaces the one before it.
      if (event.delta) {
        last.text += event.text;
      } else {
        last.text = std::move(event.text);
      }
      return;
    }
  }
  owner_queue_.push_back(std::move(event));
  // Past the limit the oldest event goes, so an owner that collects too rarely loses the beginning
  // and keeps the latest.
  if (owner_queue_.size() > kMaxOwnerEvents) owner_queue_.pop_front();
}

void AgentProcess::Shutdown() {
  const int32_t prior = state_.load();
  if (prior == kStateIdle || prior == kStateShutDown) return;
  spdlog::info("[AI Agent] Shutdown starting (prev_state={})", prior);
  if (prior == kStateBusy) {
    spdlog::info("[AI Agent] Sending interrupt before shutdown (state=Busy)");
    WriteFrame(MakeInterruptFrame());
  }
  // Set before the child is told to leave, so that the stdout reader takes the coming end of file
  // as expected and reports no crash.
  state_ = kStateShutDown;
  WriteFrame(MakeShutdownFrame());
  {
    // The same lock as in WriteFrame, so stdin is not closed in the middle of a frame.
    std::lock_guard lock(write_mutex_);
    if (process_) process_->CloseStdin();
  }
  // The child gets 300 ms to leave by itself. Terminate follows in either case, since the readers
  // still have to be joined.
  if (process_ && !process_->WaitFor(300)) {
    spdlog::info("[AI Agent] Process didn't exit in 300ms, force killing");
  }
  Terminate();
}

void AgentProcess::Terminate() {
  // Must not run on a reader thread, which would then join itself. Callers that want Error as the
  // final state set it after this returns.
  state_ = kStateShutDown;
  // Closing a pipe on Linux wakes no reader blocked on it, and its number may
  // be reused at once: kill the group first, let the readers see end of file,
  // and only then close the pipes.
  if (process_ && process_->running()) {
    (void)process_->Signal(SIGKILL);
    process_->WaitFor(200);
  }
  {
    // With the child dead the readers normally reach end of file quickly; a process that inherited
    // its pipe can still hold it open, hence the time limit.
    std::unique_lock lock(readers_mutex_);
    if (!readers_done_.wait_for(lock, std::chrono::milliseconds(1000),
                                [&] { return readers_running_ == 0; })) {
      spdlog::warn("[AI Agent] readers did not exit in 1000ms, waking them");
      // The readers never take this byte out of the pipe, so a single one wakes them both.
      if (wake_write_ >= 0) (void)!::write(wake_write_, "x", 1);
    }
  }
  if (stdout_thread_.joinable()) stdout_thread_.join();
  if (stderr_thread_.joinable()) stderr_thread_.join();
  // Closed after the joins, since a reader may still poll wake_read_ until it ends.
  for (int* fd : {&wake_read_, &wake_write_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  std::lock_guard lock(write_mutex_);
  process_.reset();
}

void AgentProcess::ReaderLoop(int fd, bool is_stdout) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    // When there is no wake pipe, poll is given one entry and the second keeps its revents of 0.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, wake_read_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Output or a hang-up of the child goes first, so what is waiting is read even after a
    // wake-up. The wake-up ends the loop once nothing is left to read.
    if (fds[1].revents != 0 && !(fds[0].revents & (POLLIN | POLLHUP))) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // 0 means end of file: no process holds the writing end any more.
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    // A read may bring several lines or part of one. Example: "ab\ncd" yields the line "ab" and
    // sets start to 3; the erase below leaves "cd" to be completed by the next read.
    size_t start = 0;
    for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = buffer.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (is_stdout) {
        HandleOutboundLine(line);
      } else {
        spdlog::warn("[AI Agent stderr] {}", line);
        // A stderr line goes to the log; one with such a mark is also shown to the user. The break
        // keeps a line with several marks, such as "ModuleNotFoundError: No module named", to one
        // entry.
        for (const char* mark : {"Error", "error", "ModuleNotFoundError", "No module named", "Traceback"}) {
          if (line.find(mark) != std::string::npos) {
            AppendChatEntry(kRoleSystem, line, "", true);
            QueueOwnerEvent({AgentOwnerEvent::kError, line});
            break;
          }
        }
      }
    }
    buffer.erase(0, start);
  }
  {
    // Lowered under the mutex, so that Terminate cannot miss the notification between testing the
    // count and going to sleep.
    std::lock_guard lock(readers_mutex_);
    --readers_running_;
  }
  readers_done_.notify_all();
  // Left to the stdout reader alone, so an exit is reported once.
  if (is_stdout) {
    int32_t s = state_.load();
    while (s == kStateStarting || s == kStateReady || s == kStateBusy) {
      // Error replaces the state only if it is still the live one just read. If Terminate sets
      // ShutDown meanwhile, the exchange fails, s takes the new value and the loop ends without a
      // notice.
      if (state_.compare_exchange_weak(s, kStateError)) {
        AppendChatEntry(kRoleSystem, "AI Agent 子进程已退出。", "", true);
        QueueOwnerEvent({AgentOwnerEvent::kError, kChildExited});
        break;
      }
    }
  }
}

void AgentProcess::HandleOutboundLine(const std::string& line) {
  // An exception leaving a thread's function would end the program; here it costs one line and the
  // reader goes on.
  try {
    auto msg = ReadOutboundLine(line);
    if (msg) Dispatch(*msg);
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] HandleOutboundMsg exception: {}", e.what());
  } catch (...) {
    spdlog::error("[AI Agent] HandleOutboundMsg unknown exception");
  }
}

void AgentProcess::QueueOwnerEventOf(const OutboundMsg& msg) {
  switch (msg.type) {
    case OutboundMsg::AssistantText:
      if (!msg.text.empty()) QueueOwnerEvent({AgentOwnerEvent::kText, msg.text, msg.delta});
      break;
    case OutboundMsg::ToolUse:
    case OutboundMsg::HostToolCall:
      // Tools run by the child and tools asked of the host look the same to the owner.
      QueueOwnerEvent({AgentOwnerEvent::kToolUse, {}, false, msg.id, msg.name});
      break;
    case OutboundMsg::ToolResult:
      QueueOwnerEvent({AgentOwnerEvent::kToolResult, msg.content, false, msg.id, msg.name, msg.ok});
      break;
    case OutboundMsg::Error:
      QueueOwnerEvent({AgentOwnerEvent::kError, msg.message});
      break;
    default:
      break;
  }
}

// The turn's text is what streamed, unless the final message holds more.
void AgentProcess::OnTurnComplete(const OutboundMsg& msg) {
  std::string final_text;
  {
    std::lock_guard lock(buffer_mutex_);
    // Lengths decide, in bytes: after streaming "Hello", a final "Hello world" wins, while a final
    // "Bye" is shorter and "Hello" stays.
    final_text = assistant_buffer_;
    if (!msg.text.empty() && (final_text.empty() || final_text.size() <= msg.text.size()))
      final_text = msg.text;
    assistant_buffer_.clear();
  }
  spdlog::info("[AI Agent] TurnComplete assistant_len={}", final_text.size());
  CloseThinkingEntry();
  if (!final_text.empty()) {
    FinalizeAssistantEntry(final_text);
  } else {
    DropStreamingAssistant();
    spdlog::warn("[AI Agent] TurnComplete with empty assistant text");
  }
  last_activity_tick_ = 0;
  input_tokens_ += msg.input_tokens;
  output_tokens_ += msg.output_tokens;
  // Set last, so whoever sees Ready finds the entry finished and the tokens counted.
  state_ = kStateReady;
}

void AgentProcess::Dispatch(const OutboundMsg& msg) {
  // Any message during a turn counts as a sign of life, log lines included. This runs on the
  // stdout reader thread.
  if (state_ == kStateBusy) last_activity_tick_ = Tick();
  // Queued before the state moves: an owner that sees the turn ended has its events.
  QueueOwnerEventOf(msg);
  switch (msg.type) {
    case OutboundMsg::Ready:
      state_ = kStateReady;
      // 0 means the start is no longer being timed.
      start_tick_ = 0;
      AppendChatEntry(kRoleSystem, "AI Agent 已就绪，可以开始对话。", "", false);
      break;
    case OutboundMsg::AssistantText: {
      std::string copy;
      {
        std::lock_guard lock(buffer_mutex_);
        MergeAssistantText(assistant_buffer_, msg.text, msg.delta);
        // Copied so that the buffer's lock is released before the transcript's is taken; the two
        // are never held together.
        copy = assistant_buffer_;
      }
      if (!copy.empty()) {
        // Once the answer begins, the thinking entry is closed, and a later thinking piece opens a
        // new one below.
        CloseThinkingEntry();
        UpdateStreamingAssistant(copy);
      }
      break;
    }
    case OutboundMsg::Thinking:
      if (!msg.text.empty()) {
        if (msg.delta) {
          AppendThinkingDelta(msg.text);
        } else {
          MergeThinkingText(msg.text);
        }
      }
      break;
    case OutboundMsg::ToolUse:
      AppendChatEntry(kRoleToolUse, "[调用工具] " + msg.name, msg.name, false);
      break;
    case OutboundMsg::ToolResult: {
      // Only the transcript is shortened; the owner's event already holds the whole content.
      // Example: 300 bytes of three-byte characters are cut to 198, as 200 would split the 67th,
      // and "..." is added.
      std::string shown = msg.content;
      // Cut on a character boundary: half a Chinese character is no text.
      if (shown.size() > kToolResultShown)
        shown = shown.substr(0, Utf8PrefixLength(shown, kToolResultShown)) + "...";
      AppendChatEntry(kRoleToolResult, shown, "", !msg.ok);
      break;
    }
    case OutboundMsg::HostToolCall:
      spdlog::info("[AI Agent] HostToolCall: {} id={}", msg.name, msg.id);
      {
        // The call waits here for TakePendingHostToolCalls; the answer goes back through
        // SendHostToolResponse with the same id.
        std::lock_guard lock(pending_mutex_);
        pending_host_calls_.push_back({msg.id, msg.name, msg.input});
      }
      AppendChatEntry(kRoleToolUse, "[宿主工具] " + msg.name, msg.name, false);
      break;
    case OutboundMsg::TurnComplete:
      OnTurnComplete(msg);
      break;
    case OutboundMsg::Error:
      AppendChatEntry(kRoleSystem, "[错误] " + msg.message, "", true);
      // The state decides what an error means: in a turn it ends the turn and the agent stays
      // usable, during the start it makes the start fail, and otherwise it is just a notice.
      if (state_ == kStateBusy) {
        DropStreamingAssistant();
        {
          std::lock_guard lock(buffer_mutex_);
          assistant_buffer_.clear();
        }
        state_ = kStateReady;
        last_activity_tick_ = 0;
      } else if (state_ == kStateStarting) {
        state_ = kStateError;
        start_tick_ = 0;
      }
      break;
    case OutboundMsg::Log:
      spdlog::info("[AI Agent log][{}] {}", msg.level, msg.log_message);
      break;
    case OutboundMsg::Unknown:
      break;
  }
}

void AgentProcess::AppendChatEntry(int32_t role, const std::string& text, const std::string& tag,
                                   bool error) {
  std::lock_guard lock(chat_mutex_);
  chat_log_.push_back({role, text, tag, error, NowSeconds()});
  // The number rises with each change to the transcript, so comparing it tells whether a new copy
  // is needed.
  ++chat_revision_;
}

namespace {
template <typename Log>
auto FindNewest(Log& log, int32_t role, const char* tag) {
  // Searched from the end, where the open entry is usually close. The caller holds chat_mutex_ for
  // as long as it uses the iterator.
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (it->role == role && it->tag == tag) return it;
  }
  return log.rend();
}
}  // namespace

void AgentProcess::UpdateStreamingAssistant(const std::string& text) {
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleAgent, kStreaming);
  if (it != chat_log_.rend()) {
    // Unchanged text leaves the revision alone, so nothing is redrawn for it.
    if (it->text == text) return;
    it->text = text;
  } else {
    chat_log_.push_back({kRoleAgent, text, kStreaming, false, NowSeconds()});
  }
  ++chat_revision_;
}

void AgentProcess::FinalizeAssistantEntry(const std::string& text) {
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleAgent, kStreaming);
  if (it != chat_log_.rend()) {
    // The streamed entry becomes the final one and keeps its place and time; clearing the tag
    // stops later updates from finding it.
    it->text = text;
    it->tag.clear();
  } else {
    chat_log_.push_back({kRoleAgent, text, "", false, NowSeconds()});
  }
  ++chat_revision_;
}

void AgentProcess::DropStreamingAssistant() {
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleAgent, kStreaming);
  if (it == chat_log_.rend()) return;
  // erase needs a forward iterator, and the base of a reverse iterator lies one element further
  // on; stepping once more before base() lands on the entry found.
  chat_log_.erase(std::next(it).base());
  ++chat_revision_;
}

void AgentProcess::CloseThinkingEntry() {
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleThinking, kStreamingThinking);
  if (it == chat_log_.rend()) return;
  // Unlike DropStreamingAssistant, this keeps the text and only stops it from growing.
  it->tag.clear();
  ++chat_revision_;
}

void AgentProcess::AppendThinkingDelta(const std::string& text) {
  if (!HasVisibleChar(text)) return;
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleThinking, kStreamingThinking);
  if (it != chat_log_.rend()) {
    it->text += text;
  } else {
    chat_log_.push_back({kRoleThinking, text, kStreamingThinking, false, NowSeconds()});
  }
  ++chat_revision_;
}

void AgentProcess::MergeThinkingText(const std::string& text) {
  std::lock_guard lock(chat_mutex_);
  auto it = FindNewest(chat_log_, kRoleThinking, kStreamingThinking);
  if (it != chat_log_.rend()) {
    if (it->text == text) return;
    // A whole text replaces the pieces streamed so far, as it contains them already.
    it->text = text;
  } else if (chat_log_.empty() || chat_log_.back().role != kRoleThinking) {
    chat_log_.push_back({kRoleThinking, text, kStreamingThinking, false, NowSeconds()});
  } else {
    auto& last = chat_log_.back();
    // The last entry is a closed thinking entry and is continued. With "ab" in it, "abc" replaces
    // it, "b" is dropped and "cd" makes it "abcd".
    if (text.compare(0, last.text.size(), last.text) == 0 && text.size() >= last.text.size()) {
      if (text == last.text) return;
      last.text = text;
    } else if (last.text.find(text) != std::string::npos) {
      return;
    } else {
      last.text += text;
    }
    // Open again, so that the next thinking piece lands in this entry.
    last.tag = kStreamingThinking;
  }
  ++chat_revision_;
}

void InstallAgentRuntimeProcess(AgentRuntimeCommand command) {
  // The factory keeps its own copy of the command and gives it to each process it makes, so the
  // caller's object need not live on.
  SetAgentProcessFactory([command] { return std::make_unique<AgentProcess>(command); });
}

}  // namespace quorvel::agent
