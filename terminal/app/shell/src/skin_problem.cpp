#include "app/shell/skin_problem.h"

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialogs.h"

namespace quorvel::app {
namespace {

constexpr const char* kDamaged = "界面皮肤文件已损坏，无法读取：{}";
constexpr const char* kMissing = "找不到界面皮肤文件，或文件为空：{}";
constexpr const char* kReinstall = "请重新安装程序。";
constexpr const char* kCaption = "界面皮肤";

// The translations of the texts above, for when no catalogue could be read.
constexpr const char* kTraditional = R"({
  "界面皮肤文件已损坏，无法读取：{}": "介面皮膚檔案已損壞，無法讀取：{}",
  "找不到界面皮肤文件，或文件为空：{}": "找不到介面皮膚檔案，或檔案為空：{}",
  "请重新安装程序。": "請重新安裝程式。",
  "界面皮肤": "介面皮膚"
})";
constexpr const char* kEnglish = R"({
  "界面皮肤文件已损坏，无法读取：{}": "The interface skin file is damaged and cannot be read: {}",
  "找不到界面皮肤文件，或文件为空：{}": "The interface skin file is missing or empty: {}",
  "请重新安装程序。": "Please reinstall the program.",
  "界面皮肤": "Interface skin"
})";

void MergeOwnTranslations(CUiLanguageManager& languages) {
  languages.MergeCatalogText(kLangZhTW, kTraditional);
  languages.MergeCatalogText(kLangEnUS, kEnglish);
}

}  // namespace

std::string SkinArchiveProblemText(const std::string& path, bool damaged) {
  MergeOwnTranslations(CUiLanguageManager::Instance());
  return fmt::format(fmt::runtime(Tr(damaged ? kDamaged : kMissing)), path) + "\n" + Tr(kReinstall);
}

void TellSkinArchiveProblem(const std::string& settings_path, const std::string& path, bool damaged) {
  auto& languages = CUiLanguageManager::Instance();
  if (LanguageManagerEnabled() && !settings_path.empty()) {
    auto store = zov::settings::CLocalDataProcessor::Instance();
    if (store->Open(settings_path)) {
      languages.SetLanguageByCode(store->GetValue(kSettingUiLanguage));
      store->Close();
    }
  }
  MergeOwnTranslations(languages);
  zov::uikit::UiMessageBox(nullptr, SkinArchiveProblemText(path, damaged), Tr(kCaption),
                           zov::uikit::MB_OK | zov::uikit::MB_ICONERROR);
}

}  // namespace quorvel::app
