#pragma once
// The forgot-password and register dialogs opened from the login dialog.
// Both call the strategy centre (already connected by the login dialog)
// through RunDialogTask and stay open after success with a message.

#include <string>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/shell/dialog_tasks.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

// The account dialogs' colours: root, edits, buttons, labels, containers.
void ApplyAccountDialogThemeColors(zov::uikit::CPaintManagerUI& manager);

class CAccountDialogBase : public zov::uikit::WindowImplBase {
 public:
  // Creates the dialog with no parent and the title, centred.
  bool CreateDialog(const std::string& title);
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;
  std::string FieldText(const char* name);

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  void InitWindow() override;
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM lparam,
                                  bool& handled) override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  // Runs the request and applies its result now, or when it comes back.
  void Request(DialogTask task, int kind);
  virtual void ApplyResult(const GrpcBoolResult& result) = 0;
  void ShowError(std::string_view text);
  // A code request's result: the code into "validcode", else the sent note.
  void ApplyCodeResult(const GrpcBoolResult& result);

 private:
  DialogBuilderCallback builder_callback_;
};

class CForgetPwdDialog final : public CAccountDialogBase {
 public:
  static constexpr int kKindReset = 0;
  static constexpr int kKindCode = 1;
  const char* GetWindowClassName() const override { return "CForgetPwdDialog"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "forgetpwd.xml"; }
  void ApplyResult(const GrpcBoolResult& result) override;
};

class CRegisterDialog final : public CAccountDialogBase {
 public:
  static constexpr int kKindCode = 0;
  static constexpr int kKindRegister = 1;
  const char* GetWindowClassName() const override { return "CRegisterDialog"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "register.xml"; }
  void ApplyResult(const GrpcBoolResult& result) override;
};

// Run modally with no parent, centred; the strategy centre must be connected.
void RunForgetPwdDialog();
void RunRegisterDialog();

}  // namespace quorvel::app
