// The settings dialog under Xvfb, on a store in a temporary folder.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <filesystem>
#include <memory>

#include "quorvel/gateway/ctp/dialogs/trade_settings_dialog.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "zov/testing/gui_environment.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

auto* const kGui = zov::testing::AddGuiEnvironment({.program = "ctp_gui_tests"});

// Runs `action` on the modal dialog once its loop runs; the caller keeps the
// timer until that loop has ended.
[[nodiscard]] std::unique_ptr<wxTimer> WhenModal(std::function<void(wxDialog*)> action) {
  auto timer = std::make_unique<wxTimer>();
  timer->Bind(wxEVT_TIMER, [timer = timer.get(), action](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = wxDynamicCast(w, wxDialog);
      if (d && d->IsModal()) {
        timer->Stop();
        action(d);
        return;
      }
    }
  });
  timer->Start(20);
  return timer;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kGui->ready()) GTEST_SKIP() << "no Xvfb";
    dir_ = fs::temp_directory_path() / ("ctp_dialog_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = CtpLocalDatabase();
    db_->SetProtectorDir((dir_ / "keys").string());
    ASSERT_TRUE(db_->Open(dir_ / "futuresgw.db"));
    db_->CreateTable();
  }
  void TearDown() override {
    if (db_) db_->Close();
    fs::remove_all(dir_);
  }
  TradeSettingsDialog* Make(bool preset) {
    return new TradeSettingsDialog(nullptr, preset,
                                   [this](wxWindow*, const wxString& title, const wxString&) {
                                     messages_.push_back(title.utf8_string());
                                   });
  }

  fs::path dir_;
  std::shared_ptr<CLocalDatabase> db_;
  std::vector<std::string> messages_;
};

TEST_F(DialogTest, FirstRunSavesThePresetAndMarksTheAccountSet) {
  auto* dialog = Make(true);
  EXPECT_EQ(messages_, std::vector<std::string>{"已保存"});
  EXPECT_EQ(db_->GetValue(1), "1");
  EXPECT_EQ(db_->GetValue(3), "9999");
  EXPECT_EQ(db_->GetValue(22), "tcp://127.0.0.1:30001");
  EXPECT_EQ(db_->GetValue(27), "1");
  EXPECT_FALSE(db_->GetValue(5).empty());
  EXPECT_EQ(dialog->controls().password->GetValue().utf8_string(), db_->GetValue(5));
  dialog->Destroy();
}

TEST_F(DialogTest, CloseButtonCancelsAndCloseBoxAccepts) {
  struct Case {
    bool button;
    int result;
  } cases[] = {{true, wxCANCEL}, {false, wxOK}};
  for (const auto& c : cases) {
    auto* dialog = Make(false);
    const auto answer = WhenModal([&](wxDialog* d) {
      if (c.button) {
        wxCommandEvent click(wxEVT_BUTTON, TradeSettingsDialog::kCloseButtonId);
        click.SetEventObject(d->FindWindow(TradeSettingsDialog::kCloseButtonId));
        d->FindWindow(TradeSettingsDialog::kCloseButtonId)->GetEventHandler()->ProcessEvent(click);
      } else {
        d->Close();
      }
    });
    EXPECT_EQ(dialog->ShowModal(), c.result);
    dialog->Destroy();
  }
  EXPECT_EQ(wxCANCEL, 16);
  EXPECT_EQ(wxOK, 4);
}

TEST_F(DialogTest, StoredValuesShowAndAFailedSaveIsNeverReportedAsSaved) {
  ASSERT_TRUE(db_->SetValue(21, "true", "x"));
  auto* dialog = Make(false);
  EXPECT_FALSE(dialog->controls().ctp724->GetValue());       // only "1" ticks it
  EXPECT_TRUE(dialog->controls().data_enabled->GetValue());  // empty key 27 counts as on
  EXPECT_EQ(dialog->controls().message_server->GetValue(), "ws://127.0.0.1:8601/");
  dialog->controls().data_enabled->SetValue(false);
  ASSERT_TRUE(dialog->SaveDataCenterSection());
  EXPECT_EQ(db_->GetValue(27), "0");
  db_->Close();  // the store is gone
  EXPECT_FALSE(dialog->SaveQuoteServerSection());
  EXPECT_EQ(messages_, std::vector<std::string>{"保存失败"});
  dialog->Destroy();
}

}  // namespace
}  // namespace quorvel::gateway::ctp
