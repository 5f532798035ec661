#pragma once
// The bridge's line protocol: command lines to its standard input, the
// lenient JSON readers for its "@MT5:" messages, and the byte-to-line
// splitter of its output.

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::gateway::mt5 {

inline constexpr std::string_view kMessagePrefix = "@MT5:";

std::string BuildOrderCommand(bool buy, const std::string& symbol, double volume, double price,
                              const std::string& order_type, int32_t external_id, double stop_loss,
                              double take_profit);
std::string BuildCloseCommand(const std::string& ticket, double volume, int32_t external_id);
std::string BuildCancelCommand(const std::string& ticket, int32_t external_id);
std::string BuildSubscribeCommand(const std::vector<std::string>& symbols);
inline constexpr const char* kCancelAllCommand = R"({"action":"cancel_all"})";
inline constexpr const char* kCloseAllCommand = R"({"action":"close_all"})";
inline constexpr const char* kRefreshCommand = R"({"action":"refresh_snapshot"})";
inline constexpr const char* kShutdownCommand = R"({"action":"shutdown"})";

// Lots to hundredths, halves away from zero; 0 outside the 32-bit range.
int32_t LotsToHundredths(double lots);

// Value coercion of the bridge's messages; none throws.
std::string GetJsonString(const nlohmann::json& object, const char* key);
double GetJsonDouble(const nlohmann::json& object, const char* key);
int32_t GetJsonInt(const nlohmann::json& object, const char* key);

// Splits a byte stream at line feeds; drops one trailing carriage return and
// empty lines. A fragment left at the end of the stream is never emitted.
class LineSplitter {
 public:
  template <class Fn>
  void Feed(std::string_view bytes, Fn&& on_line) {
    pending_.append(bytes.data(), bytes.size());
    size_t start = 0;
    for (size_t at = pending_.find('\n', start); at != std::string::npos; at = pending_.find('\n', start)) {
      size_t end = at;
      if (end > start && pending_[end - 1] == '\r') --end;
      if (end > start) on_line(std::string_view(pending_).substr(start, end - start));
      start = at + 1;
    }
    pending_.erase(0, start);
  }
  void Reset() { pending_.clear(); }
  size_t pending_bytes() const { return pending_.size(); }

 private:
  std::string pending_;
};

}  // namespace quorvel::gateway::mt5
