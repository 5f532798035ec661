#pragma once
// The strategy pages' three workspace buttons as one service the main
// window calls: export the editor's code, update from the workspace, open
// the coding console; and the consoles' shutdown with the main window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::remote {

class IStrategyWorkspace {
 public:
  virtual ~IStrategyWorkspace() = default;
  // Export of the editor's code. `confirm_overwrite` asks the user when the
  // workspace holds different code. Returns the toast to show, if any.
  virtual std::optional<std::string> ExportStrategyCode(int32_t id, const std::string& name,
                                                        const std::string& code,
                                                        const std::function<bool()>& confirm_overwrite) = 0;
  // The workspace's code, or nothing with `error` set.
  virtual std::optional<std::string> ImportStrategyCode(int32_t id, const std::string& name,
                                                        std::string& error) = 0;
  virtual bool OpenTerminal(int32_t id, const std::string& name, std::string& error) = 0;
  virtual void Shutdown() = 0;
};

class StrategyWorkspaceService final : public IStrategyWorkspace {
 public:
  std::optional<std::string> ExportStrategyCode(int32_t id, const std::string& name, const std::string& code,
                                                const std::function<bool()>& confirm_overwrite) override;
  std::optional<std::string> ImportStrategyCode(int32_t id, const std::string& name,
                                                std::string& error) override;
  bool OpenTerminal(int32_t id, const std::string& name, std::string& error) override;
  void Shutdown() override;
};

// The texts of the main window's overwrite question.
inline constexpr const char* kWorkspaceOverwriteCaption = "工作区版本不一致";
inline constexpr const char* kWorkspaceOverwriteText = "工作区代码与终端不一致，是否用终端代码覆盖？";

}  // namespace quorvel::remote
