// The settings store file ("wt.dat") as found on disk: open it, read every
// key with its readings, write one and read it back.

#include <string>

#include "app/setting_keys.h"
#include "fuzz_support.h"
#include "zov/settings/local_data_processor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel::app;
  if (size > (256u << 10)) return -1;
  const auto path = quorvel::fuzz::WriteScratchFile("wt.dat", quorvel::fuzz::AsText(data, size));
  zov::settings::CLocalDataProcessor store;
  if (!store.Open(path.string())) return 0;
  store.CreateTables();
  for (int key = kFirstSettingKey - 1; key <= kLastSettingKey + 1; ++key) {
    std::string value;
    if (!store.ReadValue(key, value)) continue;
    ParseLenientInt(value);
    ParseStrictInt(value);
    GetStrategyMapValue(value, 7);
    SetStrategyMapValue(value, 7, "1");
  }
  store.SetValue(10, "7:1", SettingRemark(10));
  store.GetValue(10);
  store.Close();
  return 0;
}
