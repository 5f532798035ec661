#include "zov/log_setup.h"

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zov {
namespace {

constexpr std::size_t kKindBytes = 48;
constexpr std::size_t kKeptTextBytes = 300;

bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// The part of a line that names its problem: its words up to the first colon
// (where the values start), each number standing as '#' and each symbol (a
// word of letters then digits, rb2505, sh600000) as one '#', so one cause is
// one kind whatever the symbol; a period (5m, 1d) keeps its letter. A colon right after a bare label
// ("buy_open: …") only ends the label, so two problems behind one label stay
// two kinds.
std::string KindOf(spdlog::level::level_enum level, std::string_view text) {
  std::string kind(1, static_cast<char>('0' + level));
  bool label = true;
  for (std::size_t at = 0; at < text.size() && kind.size() < kKindBytes;) {
    const char c = text[at];
    const bool colon = c == ':' || text.compare(at, 3, "\xEF\xBC\x9A") == 0;  // or a full-width one
    if (colon && !(label && c == ':' && at > 0)) break;
    if (!IsLabelChar(c)) {
      label = false;
      kind.push_back(c);
      ++at;
      continue;
    }
    std::size_t end = at;
    bool digit = false;
    while (end < text.size() && IsLabelChar(text[end]) && text[end] != '-' && text[end] != '.') {
      digit = digit || (text[end] >= '0' && text[end] <= '9');
      ++end;
    }
    if (end == at) {  // a lone '-' or '.'
      kind.push_back(c);
      ++at;
      continue;
    }
    const bool letter_first = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (digit && letter_first) {
      if (kind.back() != '#') kind.push_back('#');  // a symbol: rb2505, sh600000
    } else {
      // Its numbers as '#', its letters kept: 5m and 1d stay two periods.
      for (std::size_t idx = at; idx < end; ++idx) {
        const char d = text[idx];
        if (d >= '0' && d <= '9') {
          if (kind.back() != '#') kind.push_back('#');
        } else {
          kind.push_back(d);
        }
      }
    }
    at = end;
  }
  return kind;
}

// Cut on a UTF-8 character boundary, so a kept line stays valid text.
std::string KeptText(std::string_view text) {
  if (text.size() <= kKeptTextBytes) return std::string(text);
  std::size_t end = kKeptTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

// A log that cannot be written (the disk full, its folder gone, read-only)
// is said once on standard error; the program goes on without it. spdlog's
// file sinks throw on a failed write or flush, and a throw from a sink's
// flush in a destructor at exit ends the process.
class GuardedSink final : public spdlog::sinks::sink {
 public:
  GuardedSink(spdlog::sink_ptr inner, std::string name) : inner_(std::move(inner)), name_(std::move(name)) {}

  void log(const spdlog::details::log_msg& msg) override {
    try {
      inner_->log(msg);
    } catch (const std::exception& error) {
      Failed(error.what());
    }
  }
  void flush() override {
    try {
      inner_->flush();
    } catch (const std::exception& error) {
      Failed(error.what());
    }
  }
  void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    inner_->set_formatter(std::move(formatter));
  }

 private:
  void Failed(const char* why) {
    if (told_.exchange(true)) return;
    std::fprintf(stderr, "日志无法写入 %s（%s），程序继续运行，之后的日志可能丢失\n", name_.c_str(), why);
  }

  spdlog::sink_ptr inner_;
  const std::string name_;
  std::atomic<bool> told_{false};
};

// One target's write or flush, whatever it throws.
template <typename Step>
void Safely(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) std::fprintf(stderr, "日志无法写入（%s），程序继续运行\n", error.what());
  }
}

class RateLimitedSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RateLimitedSink(std::vector<spdlog::sink_ptr> targets, const IClock& clock, LogLimits limits)
      : targets_(std::move(targets)), clock_(clock), limits_(limits) {}

  ~RateLimitedSink() override { TellHeldBack(); }

  // Never throws: a full disk or a gone folder must not end the program.
  void TellHeldBack() {
    Safely([this] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [key, kind] : kinds_) TellRepeats(kind);
      TellBudgetOverflow();
      for (const auto& target : targets_) Safely([&target] { target->flush(); });
    });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const int64_t now = clock_.SteadyMs();
    if (now - window_start_ms_ >= limits_.repeat_window_ms) {
      window_start_ms_ = now;
      lines_in_window_ = 0;
      TellBudgetOverflow();
    }
    if (msg.level >= spdlog::level::warn) {
      const std::string_view text(msg.payload.data(), msg.payload.size());
      std::string key = KindOf(msg.level, text);
      auto found = kinds_.find(key);
      if (found != kinds_.end()) {
        Kind& kind = found->second;
        if (now - kind.told_ms < limits_.repeat_window_ms) {
          ++kind.repeats;
          kind.latest = KeptText(text);
          kind.level = msg.level;
          return;
        }
        kind.told_ms = now;
        if (kind.repeats > 0) {
          kind.latest = KeptText(text);
          TellRepeats(kind);
          return;
        }
      } else {
        if (kinds_.size() >= limits_.max_kinds) {
          for (auto& [old_key, kind] : kinds_) TellRepeats(kind);
          kinds_.clear();
        }
        kinds_.emplace(std::move(key), Kind{now, 0, {}, msg.level});
      }
    }
    Pass(msg);
  }

  void flush_() override {
    for (const auto& target : targets_) Safely([&target] { target->flush(); });
  }
  void set_pattern_(const std::string& pattern) override {
    for (const auto& target : targets_) target->set_pattern(pattern);
  }
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    for (const auto& target : targets_) target->set_formatter(formatter->clone());
  }

 private:
  struct Kind {
    int64_t told_ms = 0;
    uint64_t repeats = 0;
    std::string latest;
    spdlog::level::level_enum level = spdlog::level::warn;
  };

  void Pass(const spdlog::details::log_msg& msg) {
    if (lines_in_window_ >= limits_.lines_per_window) {
      ++over_budget_;
      return;
    }
    ++lines_in_window_;
    for (const auto& target : targets_) {
      if (target->should_log(msg.level)) Safely([&] { target->log(msg); });
    }
  }

  void TellLine(spdlog::level::level_enum level, const std::string& text) {
    spdlog::details::log_msg line(spdlog::source_loc{}, logger_name_, level, text);
    for (const auto& target : targets_) {
      if (target->should_log(level)) Safely([&] { target->log(line); });
    }
  }

  void TellRepeats(Kind& kind) {
    if (kind.repeats == 0) return;
    TellLine(kind.level, fmt::format("同类消息已省略 {} 条：{}", kind.repeats, kind.latest));
    ++lines_in_window_;
    kind.repeats = 0;
  }

  void TellBudgetOverflow() {
    if (over_budget_ == 0) return;
    TellLine(spdlog::level::warn, fmt::format("日志过多，已省略 {} 条", over_budget_));
    over_budget_ = 0;
  }

  std::vector<spdlog::sink_ptr> targets_;
  const IClock& clock_;
  const LogLimits limits_;
  std::unordered_map<std::string, Kind> kinds_;
  int64_t window_start_ms_ = INT64_MIN / 2;
  int lines_in_window_ = 0;
  uint64_t over_budget_ = 0;
  std::string logger_name_;
};

}  // namespace

spdlog::sink_ptr MakeRateLimitedSink(std::vector<spdlog::sink_ptr> targets, const IClock& clock,
                                     LogLimits limits) {
  return std::make_shared<RateLimitedSink>(std::move(targets), clock, limits);
}

void TellHeldBackLines(spdlog::logger& logger) {
  for (const auto& sink : logger.sinks()) {
    if (auto* limited = dynamic_cast<RateLimitedSink*>(sink.get())) limited->TellHeldBack();
  }
}

spdlog::sink_ptr MakeRotatingFileSink(const std::string& path, std::size_t file_bytes, std::size_t files) {
  // spdlog counts the older files only.
  return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, file_bytes, files > 1 ? files - 1 : 0);
}

spdlog::level::level_enum WantedLogLevel(spdlog::level::level_enum unset) {
  const char* wanted = std::getenv("QUORVEL_LOG");
  if (wanted == nullptr) return unset;
  const auto level = spdlog::level::from_str(wanted);
  // from_str answers "off" for any word it does not know.
  return level == spdlog::level::off && std::string_view(wanted) != "off" ? unset : level;
}

spdlog::sink_ptr MakeProgramLogSink(const ProgramLogOptions& options) {
  std::vector<spdlog::sink_ptr> targets = options.sinks;
  if (!options.file.empty()) {
    try {
      targets.push_back(std::make_shared<GuardedSink>(MakeRotatingFileSink(options.file), options.file));
    } catch (const spdlog::spdlog_ex& error) {
      std::fprintf(stderr, "cannot open the log file %s: %s\n", options.file.c_str(), error.what());
    }
  }
  if (options.to_stderr) targets.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  if (!options.rate_limited) return std::make_shared<spdlog::sinks::dist_sink_mt>(std::move(targets));
  const IClock& clock = options.clock != nullptr ? *options.clock : SystemClock::Instance();
  return MakeRateLimitedSink(std::move(targets), clock, options.limits);
}

std::shared_ptr<spdlog::logger> SetUpProgramLog(const ProgramLogOptions& options) {
  auto logger = std::make_shared<spdlog::logger>(options.logger_name, MakeProgramLogSink(options));
  logger->set_pattern(options.pattern, spdlog::pattern_time_type::local);
  logger->set_level(WantedLogLevel(options.level));
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(logger);
  return logger;
}

std::shared_ptr<spdlog::logger> SetUpConsoleLog(spdlog::level::level_enum level) {
  ProgramLogOptions options;
  options.sinks = spdlog::default_logger()->sinks();
  options.pattern = "%+";
  options.level = level;
  return SetUpProgramLog(options);
}

}  // namespace zov
