#pragma once
// The indicator manager: a modal dialog over one chart (the main window's
// active chart) showing and changing its K-line type, overlays, sub-pane
// indicators and formula parameters, with read-only previews of the built-in
// formulas and formula snippets for its code box.

#include <string>
#include <string_view>

#include "chart/chart_params.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::chart {

class CKLineCharts;

// What the dialog needs of the main window.
class IIndicatorManagerHost {
 public:
  virtual ~IIndicatorManagerHost() = default;
  virtual CKLineCharts* GetActiveKLineChart() = 0;
  virtual void SyncIndicatorStateAcrossCharts(CKLineCharts* chart) = 0;
  virtual void SyncIndicatorButtons(CKLineCharts* chart) = 0;
  // Persists every chart's indicator settings and formula parameter texts.
  virtual void OnIndicatorSettingsChanged() = 0;
};

class CIndicatorManagerDialog : public zov::uikit::WindowImplBase {
 public:
  explicit CIndicatorManagerDialog(IIndicatorManagerHost* host) : host_(host) {}
  const char* GetWindowClassName() const override { return "CIndicatorManagerDialog"; }
  // Creates the window ("指标公式编译") centred on the work area; false when the layout fails.
  bool CreateDialog();

  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  void ShowIndicatorPreview(std::string name);
  void SelectPreviewTab(const std::string& name);
  static std::string IndicatorFullName(std::string_view name);
  void FillParamGrid(const CKLineCharts& chart);
  void FillParamRow(int row, const std::string& name, int value, int maximum, int minimum);
  // The grid and the custom text as parameters; false (with the offending
  // parameter's name) when a grid cell is no integer or lies outside its range.
  bool ReadFormulaParamsFromDialog(IndicatorFormulaParams* out, std::string* bad_param = nullptr);
  void AppendFormulaSnippet(std::string_view text);
  void ShowLibraryPane(bool library);
  // Applies to the active chart; true when the dialog may close.
  bool Apply();

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return "indicator_manager.xml"; }

 private:
  zov::uikit::CControlUI* Find(std::string_view name);
  void SetText(std::string_view name, std::string_view text);
  void Info(const std::string& caption, const std::string& text);
  IIndicatorManagerHost* host_;
};

}  // namespace quorvel::chart
