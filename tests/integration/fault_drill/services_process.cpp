/*
 * Runs a child program and speaks a line protocol with it over its stdin and stdout pipes. Start
 * spawns it, reads address lines up to "ready" on the caller's thread, then hands the same
 * descriptor to a reader thread. Ask writes a tagged command and sleeps on a condition variable
 * until the reader files the answer under that tag or the output ends. Kill and Stop differ only
 * in the signal; both then join the reader before the process is dropped. mu_ guards the state
 * shared between callers and the reader.
 */
#include "services_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>

#include "zov/hex_text.h"
#include "zov/time_text.h"

namespace drill {
namespace {

using namespace std::chrono_literals;

}  // namespace

ServicesProcess::ServicesProcess(Options options, PushSink sink)
    : options_(std::move(options)), sink_(std::move(sink)) {}

ServicesProcess::~ServicesProcess() {
  Stop();
}

// The first word is dropped whatever it is, and words that are not hex are skipped, so "ok 6869
// zz" gives the one item "hi" and a bare "ok" gives none.
std::vector<std::string> ServicesProcess::Items(const std::string& answer) {
  std::istringstream in(answer);
  std::string word;
  std::vector<std::string> out;
  in >> word;  // "ok"
  while (in >> word) {
    if (auto bytes = zov::BytesOfHex(word)) out.push_back(std::move(*bytes));
  }
  return out;
}

// Call it only with no life running: assigning reader_ over a thread still joinable would
// terminate the program. Only a failure flagged port_held is retried, up to 50 times with 100 ms
// between, so about 5 s of pauses.
zov::Status ServicesProcess::Start() {
  if (!started_before_) first_start_ = std::chrono::steady_clock::now();
  started_before_ = true;
  zov::Status last = zov::Status::Fail(1, "the services never started");
  for (int tries = 0; tries < 50; ++tries) {
    bool port_held = false;
    last = StartOnce(port_held);
    if (last.ok() || !port_held) return last;
    std::this_thread::sleep_for(100ms);
  }
  return last;
}

zov::Status ServicesProcess::StartOnce(bool& port_held) {
  // The world's clock runs on across lives, as the operator's does.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - first_start_);
  // The clock is in whole seconds: with clock_ms 5000, a life begun 90 s after the first start
  // gets 5 + 90 = 95, formatted as a date and time.
  std::vector<std::string> args = {options_.program.string(),
                                   "--data",
                                   options_.data_dir.string(),
                                   "--host",
                                   options_.host,
                                   "--state",
                                   options_.state_dir.string(),
                                   "--first-investor-id",
                                   std::to_string(options_.first_investor_id),
                                   "--operator-key-file",
                                   options_.key_file.string(),
                                   "--clock",
                                   zov::FormatExchangeDateTime(options_.clock_ms / 1000 + elapsed.count()),
                                   "--control"};
  for (const auto& [name, port] : options_.ports) {
    args.push_back("--port");
    args.push_back(name + "=" + std::to_string(port));
  }
  args.push_back("--port");
  args.push_back("*=0");
  zov::os::SpawnOptions spawn;
  spawn.argv = std::move(args);
  // Its log appended to one file across lives, for a failure's reader.
  spawn.stderr_append_file = options_.log.string();
  spawn.stdin_mode = zov::os::StdioMode::kPipe;
  spawn.stdout_mode = zov::os::StdioMode::kPipe;
  auto spawned = zov::os::Process::Spawn(spawn);
  if (!spawned.ok()) return zov::Status::Fail(1, "cannot start the services: " + spawned.message());
  zov::os::Process process = std::move(*spawned);
  // "name address" lines, then "ready".
  std::map<std::string, std::string> addresses;
  std::string pending;
  // One deadline covers the whole start-up; the 100 ms poll below brings the loop back to check it
  // even when the program prints nothing.
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (bool ready = false; !ready;) {
    if (std::chrono::steady_clock::now() > until) {
      process.Stop(2000);
      return zov::Status::Fail(1, "the services did not say ready within 60 s");
    }
    pollfd p{process.stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(process.stdout_fd(), chunk, sizeof chunk);
    if (got <= 0) {
      // End of output usually comes just before the exit, so the exit code is waited for. Any
      // other code, or no exit within 5 s, leaves port_held false and Start gives up at once.
      const auto status = process.WaitFor(5000);
      // Exit 1 before "ready": a port the last life's sockets still hold, most likely.
      port_held = status && status->exited && status->exit_code == 1;
      return zov::Status::Fail(
          1, "the services ended before they were ready (see " + options_.log.string() + ")");
    }
    pending.append(chunk, static_cast<size_t>(got));
    // Stops at "ready" so that complete lines behind it in the same chunk stay in pending for the
    // reader.
    for (size_t eol; !ready && (eol = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (line == "ready") ready = true;
      const auto space = line.find(' ');
      // Exactly one space makes an address line; log-like lines with more words are passed over.
      if (space != std::string::npos && line.find(' ', space + 1) == std::string::npos)
        addresses[line.substr(0, space)] = line.substr(space + 1);
    }
  }
  std::lock_guard lock(mu_);
  // Taken before the move below, which leaves the local process empty.
  const int fd = process.stdout_fd();
  process_.emplace(std::move(process));
  addresses_ = std::move(addresses);
  // Set under the lock before the reader exists, so a program that dies at once cannot have its
  // false overwritten by this true.
  up_ = true;
  reader_ = std::thread(&ServicesProcess::ReadLines, this, fd, std::move(pending));
  return zov::Status::Ok();
}

// Answers and pushes, until the process's stdout ends.
void ServicesProcess::ReadLines(int fd, std::string buffer) {
  for (;;) {
    for (size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
      const std::string line = buffer.substr(0, eol);
      buffer.erase(0, eol + 1);
      std::istringstream in(line);
      std::string kind, first, rest;
      in >> kind >> first;
      std::getline(in, rest);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      if (kind == "=") {
        std::lock_guard lock(mu_);
        // For "= 7 ok 6869", first is "7" and the text stored is "ok 6869", its leading space
        // removed.
        answers_[std::strtoull(first.c_str(), nullptr, 10)] = std::move(rest);
        answered_.notify_all();
      } else if (kind == "push" && sink_) {
        // Called on the reader's thread with mu_ free. An Ask made from inside the sink would wait
        // out its limit, since this thread is the one that delivers answers.
        if (auto frame = zov::BytesOfHex(rest)) sink_(std::atoi(first.c_str()), *frame);
      }
    }
    char chunk[65536];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  // Wakes each waiting Ask, so none sits out its full limit once the output has ended.
  std::lock_guard lock(mu_);
  up_ = false;
  answered_.notify_all();
}

void ServicesProcess::Kill() {
  {
    // The lock is released before Ended, because the reader needs mu_ to finish and Ended joins
    // it.
    std::lock_guard lock(mu_);
    if (process_) (void)process_->Signal(SIGKILL);  // one already gone is gone
  }
  Ended();
}

void ServicesProcess::Stop() {
  {
    std::lock_guard lock(mu_);
    if (process_) (void)process_->Signal(SIGTERM);
  }
  Ended();
}

// Waits for the process and its reader to end, then forgets them.
void ServicesProcess::Ended() {
  // Joined before process_ is reset, as the reader still reads that process's descriptor.
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(mu_);
  if (process_ && !process_->WaitFor(10000)) process_->Stop(1000);
  process_.reset();
  up_ = false;
  // Answers nobody collected go with the life; next_tag_ runs on, so a tag is not reused by the
  // next one. addresses_ stays until the next successful start.
  answers_.clear();
}

bool ServicesProcess::running() const {
  std::lock_guard lock(mu_);
  return up_;
}

std::string ServicesProcess::Address(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = addresses_.find(name);
  return it == addresses_.end() ? std::string() : it->second;
}

std::optional<std::string> ServicesProcess::Ask(const std::string& command, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  if (!up_ || !process_) return std::nullopt;
  // Tag and write happen under one lock, so commands from several threads cannot mix on the pipe.
  // The wait below releases it for the reader.
  const uint64_t tag = ++next_tag_;
  if (!process_->WriteStdin(std::to_string(tag) + " " + command + "\n").ok()) return std::nullopt;
  if (!answered_.wait_for(lock, limit, [&] { return answers_.count(tag) > 0 || !up_; })) return std::nullopt;
  // Looked up even when up_ has gone false: an answer that arrived just before the end is still
  // returned.
  const auto it = answers_.find(tag);
  if (it == answers_.end()) return std::nullopt;
  std::string answer = std::move(it->second);
  answers_.erase(it);
  return answer;
}

}  // namespace drill
