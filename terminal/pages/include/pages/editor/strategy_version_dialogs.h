#pragma once
// The code version dialogs of the code toolbars: notes for a new version
// beside the strategy's current result, and the saved versions to restore or
// delete. Both drag by their title bar and close with Escape as Cancel.

#include <cstdint>
#include <string>
#include <vector>

#include "mainframe/chrome/small_modal_dialog.h"
#include "strategy/strategy_versions.h"

namespace quorvel::pages {

using quorvel::strategy::StrategyVersionEntry;
using quorvel::strategy::StrategyVersionSummary;

// strategy_returns × 100, or (equity / init_cash − 1) × 100 when it is 0.
double VersionReturnPercent(const StrategyVersionSummary& summary);

class CStrategyVersionSaveDialog final : public quorvel::mainframe::CSmallModalDialog {
 public:
  explicit CStrategyVersionSaveDialog(std::string metrics_text) : metrics_text_(std::move(metrics_text)) {}
  const char* GetWindowClassName() const override { return "SelStrategyVersionSaveDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  const std::string& notes() const { return notes_; }

 protected:
  std::string GetSkinFile() override { return "strategy_version_save_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  std::string metrics_text_;
  std::string notes_;
};

class CStrategyVersionListDialog final : public quorvel::mainframe::CSmallModalDialog {
 public:
  CStrategyVersionListDialog(int32_t strategy_id, std::string strategy_name,
                             std::vector<StrategyVersionEntry> versions)
      : strategy_id_(strategy_id), strategy_name_(std::move(strategy_name)), versions_(std::move(versions)) {}
  const char* GetWindowClassName() const override { return "SelStrategyVersionListDialog"; }
  void InitWindow() override;
  void Notify(zov::uikit::TNotifyUI& msg) override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  void FillVersionList();
  void ReloadVersions();
  bool GetSelectedVersionId(std::string& id);
  const std::string& selected_version_id() const { return selected_; }

 protected:
  std::string GetSkinFile() override { return "strategy_version_list_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  int32_t strategy_id_;
  std::string strategy_name_;
  std::vector<StrategyVersionEntry> versions_;
  std::string selected_;
};

}  // namespace quorvel::pages
