// A skin archive the program cannot use is told in a box, in the user's
// language, with the archive's path; a damaged one is called damaged.
#include "app/shell/skin_problem.h"

#include <gtest/gtest.h>
#include <zov/testing/temp_dir.h>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"

namespace quorvel::app {
namespace {

// Used purely as text, so no such file has to exist. The table below spells the path out in full
// and must change with it.
constexpr const char* kArchive = "/opt/quorvel/skin.zip";

struct TextCase {
  const char* language;
  bool damaged;
  const char* says;
};

TEST(SkinProblem, TheTextSaysWhatIsWrongInEachLanguage) {
  auto& languages = CUiLanguageManager::Instance();
  const TextCase cases[] = {
      {"zh-CN", true, "界面皮肤文件已损坏，无法读取：/opt/quorvel/skin.zip\n请重新安装程序。"},
      {"en-US", true,
       "The interface skin file is damaged and cannot be read: /opt/quorvel/skin.zip\n"
       "Please reinstall the program."},
      {"zh-TW", true, "介面皮膚檔案已損壞，無法讀取：/opt/quorvel/skin.zip\n請重新安裝程式。"},
      {"zh-CN", false, "找不到界面皮肤文件，或文件为空：/opt/quorvel/skin.zip\n请重新安装程序。"},
      {"en-US", false,
       "The interface skin file is missing or empty: /opt/quorvel/skin.zip\n"
       "Please reinstall the program."},
  };
  for (const TextCase& c : cases) {
    // Names the language and the kind of problem in a failure, as all cases share one assertion.
    SCOPED_TRACE(std::string(c.language) + (c.damaged ? " damaged" : " missing"));
    languages.SetLanguageByCode(c.language);
    EXPECT_EQ(SkinArchiveProblemText(kArchive, c.damaged), c.says);
  }
  // The language manager is shared by the whole process, so later tests would otherwise inherit
  // the last case's English.
  languages.SetLanguageByCode("zh-CN");
}

// The language comes from the settings store, which the skin failed before.
TEST(SkinProblem, TheBoxIsInTheLanguageTheSettingsName) {
  zov::testing::TempDir dir("skin_problem");
  ASSERT_FALSE(dir.path().empty());
  auto store = zov::settings::CLocalDataProcessor::Instance();
  ASSERT_TRUE(store->Open(dir.File("wt.dat")));
  ASSERT_TRUE(store->SetValue(kSettingUiLanguage, "en-US", "界面语言"));
  // Closed before the call, so the language has to be read from the file whose path is passed in,
  // not from a store left open.
  store->Close();

  zov::uikit::ScriptedDialogs dialogs;
  zov::uikit::SetMessageBoxService(&dialogs);
  TellSkinArchiveProblem(dir.File("wt.dat"), kArchive, true);
  // The scripted dialogs are a local object, so the service is detached before it goes out of
  // scope.
  zov::uikit::SetMessageBoxService(nullptr);
  CUiLanguageManager::Instance().SetLanguageByCode("zh-CN");

  ASSERT_EQ(dialogs.message_boxes().size(), 1u);
  const auto& box = dialogs.message_boxes().front();
  // The English word proves that the stored language was used.
  EXPECT_NE(box.text.find("damaged"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(kArchive), std::string::npos) << box.text;
  EXPECT_EQ(box.caption, "Interface skin");
  // The mask leaves just the icon bits, so the box's buttons are not part of the check.
  EXPECT_EQ(box.type & zov::uikit::MB_ICONMASK, zov::uikit::MB_ICONERROR);
}

}  // namespace
}  // namespace quorvel::app
