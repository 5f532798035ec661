#pragma once
// The create-strategy dialogs: one family of five small modal dialogs that
// differ in run type, layout, default dates and whether the request goes to
// the worker queue. The live-trading member adds the investor picker and the
// universe imported from a CSV file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/dialog_tasks.h"
#include "app/shell/shell_dialog_base.h"
#include "net/user_context.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

// The text of "init_cash" as an amount: a decimal number, optionally followed
// by blanks or "元" ("100元" is 100); nothing for any other text.
std::optional<double> ParseInitCash(const std::string& text);
// "YYYY-MM-DD" of the local date `days` days after the clock's today.
std::string LocalDateText(int64_t wall_ms, int days);

class CCreateStrategyDialogBase : public CFramelessDialog {
 public:
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  virtual int RunType() const = 0;
  bool RequestPending() const { return pending_; }

 protected:
  // Default dates as day offsets from today.
  virtual int StartOffsetDays() const { return -30; }
  virtual int EndOffsetDays() const { return 0; }
  // Research, live and stock selection create on the worker queue when it exists.
  virtual bool CreatesOnWorker() const { return false; }
  virtual void InitCandidates() {}
  virtual int SelectedInvestor() const { return 0; }
  virtual std::vector<std::string> Universe() const { return {}; }

  void InitWindow() override;
  // Esc is the cancel button.
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM wparam) override;
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;
  void SetPending(bool pending);
  void SubmitCreate();

 private:
  bool pending_ = false;
};

class CCreateResearchDialog final : public CCreateStrategyDialogBase {
 public:
  const char* GetWindowClassName() const override { return "CCreateResearchDialog"; }
  int RunType() const override { return 0; }

 protected:
  std::string GetSkinFile() override { return "create.research.strategy.xml"; }
  bool CreatesOnWorker() const override { return true; }
};

class CCreateBacktestDialog final : public CCreateStrategyDialogBase {
 public:
  const char* GetWindowClassName() const override { return "CCreateBacktestDialog"; }
  int RunType() const override { return 1; }

 protected:
  std::string GetSkinFile() override { return "create.backtest.strategy.xml"; }
};

class CCreatePaperTradingDialog final : public CCreateStrategyDialogBase {
 public:
  const char* GetWindowClassName() const override { return "CCreatePaperTradingDialog"; }
  int RunType() const override { return 2; }

 protected:
  std::string GetSkinFile() override { return "create.papertrading.strategy.xml"; }
  int StartOffsetDays() const override { return 0; }
  int EndOffsetDays() const override { return 365; }
};

class CCreateStockSelectionDialog final : public CCreateStrategyDialogBase {
 public:
  const char* GetWindowClassName() const override { return "CCreateStockSelectionDialog"; }
  int RunType() const override { return 4; }

 protected:
  std::string GetSkinFile() override { return "create.stockselection.strategy.xml"; }
  bool CreatesOnWorker() const override { return true; }
};

// "0 - 模拟交易", "{id} - {broker name} ({account})", or "" without a record.
std::string FormatInvestorLabel(const quorvel::net::TradeInvestorPtr& investor);

class CCreateLiveTradingDialog final : public CCreateStrategyDialogBase {
 public:
  const char* GetWindowClassName() const override { return "CCreateLiveTradingDialog"; }
  int RunType() const override { return 3; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  void UpdateInvestorButtonText();
  // Replaces the universe with the file's codes (emptied first, so a failed
  // import leaves it empty).
  bool ImportDefaultUniverseCsv(const std::string& path, std::string& message, int& unrecognized);
  void SetControlTextByName(const char* name, const std::string& text) { SetControlText(name, text); }
  // The picker's choice of candidate `index`; false when out of range.
  bool SelectCandidate(size_t index);

  const std::vector<std::string>& defaultUniverse() const { return defaultUniverse_; }
  const std::vector<quorvel::net::TradeInvestorPtr>& investorCandidates() const {
    return investorCandidates_;
  }
  int32_t selectedInvestorId() const { return selectedInvestorId_; }

 protected:
  std::string GetSkinFile() override { return "create.livetrading.strategy.xml"; }
  int StartOffsetDays() const override { return 0; }
  int EndOffsetDays() const override { return 365; }
  bool CreatesOnWorker() const override { return true; }
  void InitCandidates() override;
  int SelectedInvestor() const override { return selectedInvestorId_; }
  std::vector<std::string> Universe() const override { return defaultUniverse_; }

 private:
  void OpenPicker();
  void ImportCsvClicked();

  std::vector<std::string> defaultUniverse_;
  std::vector<quorvel::net::TradeInvestorPtr> investorCandidates_;
  int32_t selectedInvestorId_ = 0;
};

// The investor picker: one row per candidate, the selection checked.
class CInvestorListPopupWnd final : public CAnchoredPopupWnd {
 public:
  CInvestorListPopupWnd(CCreateLiveTradingDialog* owner,
                        const std::vector<quorvel::net::TradeInvestorPtr>& candidates,
                        zov::uikit::POINT anchor, int32_t selected);
  const char* GetWindowClassName() const override { return "InvestorListPopupWnd"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  // min(300, max(38, 38n) + 10).
  static int PopupHeight(size_t candidates);

 protected:
  std::string GetSkinFile() override { return "investor_list_popup.xml"; }
  void InitWindow() override;

 private:
  CCreateLiveTradingDialog* owner_;
  const std::vector<quorvel::net::TradeInvestorPtr>& candidates_;
  int32_t selected_;
};

// Runs the member of the run type (0-4) modally with no parent; 1 created, 2 cancelled.
int RunCreateStrategyDialog(int run_type, const std::string& title);

}  // namespace quorvel::app
