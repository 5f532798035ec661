// The forgot-password and register dialogs against an in-process sandbox,
// on the UI thread and through a worker-style poster.

#include "app/shell/account_dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/dialog_tasks.h"
#include "dialog_test_support.h"
#include "net/strategy_center_client.h"
#include "sandbox/sandbox.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::app::testing {
namespace {

using namespace zov::uikit;

// Runs the dialogs against a real sandbox server in the same process. The client, skin, host,
// message box service and task poster are process-wide, so TearDown has to undo what a test
// installed.
class AccountDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto options = sandbox::SandboxOptions::ForTests();
    options.data_dir = std::string(src) + "/sandbox/data";
    // The server must be listening before the client connects to its address below.
    world_ = std::make_unique<sandbox::Sandbox>(options);
    ASSERT_TRUE(world_->Start().ok());
    CStrategyCenterClient::Instance()->Connect(world_->Address("strategy_center"));
    auto skin = OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    SetProcessSkin(*skin);
    SetCurrentHost(&host_);
    SetMessageBoxService(&dialogs_);
    CUiLanguageManager::Instance().LoadCatalogs("", skin->get());
  }
  void TearDown() override {
    SetDialogTaskPoster(nullptr);
    // dialogs_ and host_ are members of the fixture; leaving them installed would give the next
    // test pointers to destroyed objects.
    SetMessageBoxService(nullptr);
    SetCurrentHost(nullptr);
    SetProcessSkin(nullptr);
    CStrategyCenterClient::Instance()->InstallLink(nullptr);
  }
  void Type(CAccountDialogBase& dialog, const char* name, const std::string& text) {
    dialog.GetPaintManager().FindControl(name)->SetText(text);
  }
  void Click(CAccountDialogBase& dialog, const char* name) {
    ASSERT_TRUE(ClickControl(dialog.GetPaintManager(), name));
    // The click may leave posted messages behind; pumping delivers them before the caller looks at
    // the dialog.
    host_.Pump();
  }
  // Takes the first run of six digits in the newest text message the sandbox logged. Returns an
  // empty string when no message was sent or it holds no such run, which the callers catch by
  // checking for size 6.
  std::string LastCode() {
    auto messages = world_->log().TextMessages();
    if (messages.empty()) return {};
    std::smatch match;
    std::regex six_digits("(\\d{6})");
    return std::regex_search(messages.back().text, match, six_digits) ? match[1].str() : std::string();
  }
  bool CanLogIn(const std::string& login, const std::string& password) {
    std::string error;
    return CStrategyCenterClient::Instance()->UserLogin(login, password, error);
  }

  std::unique_ptr<sandbox::Sandbox> world_;
  zov::ManualClock clock_;
  // Built from clock_, so it must stay declared after it: members are initialised in declaration
  // order.
  HeadlessHost host_{clock_};
  ScriptedDialogs dialogs_;
};

TEST_F(AccountDialogsTest, ResetWithTheTextedCodeOnlyTheNewPasswordLogsIn) {
  CForgetPwdDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("忘记密码")) << dialog.GetBuildError();
  Type(dialog, "phone", "13800138000");
  // Submitting before a code was requested must stop at the empty code field.
  Click(dialog, "btn.sumbit");
  EXPECT_EQ(dialog.FieldText("error_msg"), "验证码不能为空");
  Click(dialog, "get_validcode");
  EXPECT_EQ(dialog.FieldText("error_msg"), "验证码已发送，请查收短信");
  const std::string code = LastCode();
  ASSERT_EQ(code.size(), 6u);
  Type(dialog, "validcode", code);
  Type(dialog, "password", "fresh-pass-42");
  Click(dialog, "btn.sumbit");
  EXPECT_EQ(dialog.FieldText("error_msg"), "恭喜，密码重置成功！");
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  // The old password must fail as well; a new one that merely works beside it would not prove a
  // reset.
  EXPECT_FALSE(CanLogIn("13800138000", "quorvel123"));
  EXPECT_TRUE(CanLogIn("13800138000", "fresh-pass-42"));
  dialog.DestroyWindow();
}

TEST_F(AccountDialogsTest, RegisterChecksFieldsThenANewPhoneLogsIn) {
  CRegisterDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("注册用户"));
  Type(dialog, "phone", "13700137000");
  // A made-up code is enough here: the complaint is about the empty user name, so the code's
  // correctness has not come up yet.
  Type(dialog, "validcode", "123456");
  Click(dialog, "sumbit_register");
  EXPECT_EQ(dialog.FieldText("error_msg"), "用户名不能为空");
  Click(dialog, "get_validcode");
  const std::string code = LastCode();
  ASSERT_EQ(code.size(), 6u);
  Type(dialog, "validcode", code);
  Type(dialog, "username", "alice");
  Type(dialog, "password", "alice-pass-1");
  Click(dialog, "sumbit_register");
  EXPECT_EQ(dialog.FieldText("error_msg"), "恭喜，注册成功！");
  EXPECT_TRUE(CanLogIn("13700137000", "alice-pass-1"));
  dialog.DestroyWindow();
}

TEST_F(AccountDialogsTest, WithAWorkerQueueRequestsComeBackAsPostedResults) {
  // Declared before the dialog, so it is destroyed after it.
  ThreadPoster poster;
  SetDialogTaskPoster(&poster);
  CRegisterDialog dialog;
  ASSERT_TRUE(dialog.CreateDialog("注册用户"));
  Type(dialog, "phone", "bad-phone");
  Click(dialog, "get_validcode");
  // The click must have queued exactly one task, of the code-request kind.
  EXPECT_EQ(poster.kinds, std::vector<int>{CRegisterDialog::kKindCode});
  // The answer comes from another thread and shows up when the host is pumped, so poll for it: at
  // most 400 rounds of 10 ms, about 4 seconds.
  for (int spin = 0; spin < 400 && dialog.FieldText("error_msg").empty(); ++spin) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host_.Pump();
  }
  EXPECT_EQ(dialog.FieldText("error_msg"), "手机号格式不正确");
  // Uninstalled before the local poster goes out of scope.
  SetDialogTaskPoster(nullptr);
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace quorvel::app::testing
