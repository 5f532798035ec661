// The trader API is loaded by name at run time: a missing library or one
// without the API's factory is an error naming what was tried, never a crash.
#include "quorvel/gateway/ctp/session/trader_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zov/testing/temp_dir.h"

namespace quorvel::gateway::ctp {
namespace {

TEST(CtpTraderLibrary, LoadsTheFirstCandidateWithTheFactoryAndNamesEveryFailure) {
  zov::testing::TempDir empty("ctp_trader_library");
  const std::string missing = empty.File(kTraderLibraryName);
  struct Row {
    const char* name;
    std::vector<std::string> candidates;
    bool loads;
    std::vector<std::string> error_names;
  };
  const Row rows[] = {
      {"no library at the path", {missing}, false, {missing}},
      {"a library without the factory", {"libm.so.6"}, false, {"libm.so.6", "CreateFtdcTraderApi"}},
      {"nothing to try", {}, false, {kTraderLibraryName}},
      // The simulated library, found by name on the test's run path.
      {"a failure then the library by name", {missing, kTraderLibraryName}, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    TraderApiFactory factory = LoadTraderApiFactory(row.candidates, &error);
    EXPECT_EQ(factory != nullptr, row.loads);
    for (const std::string& name : row.error_names) EXPECT_NE(error.find(name), std::string::npos) << error;
    if (factory) {
      CThostFtdcTraderApi* api = factory("");
      ASSERT_NE(api, nullptr);
      api->Release();
    }
  }
}

TEST(CtpTraderLibrary, CreatesAnApiFromTheLibraryTheLoaderFinds) {
  std::string error;
  CThostFtdcTraderApi* api = CreateTraderApi("", &error);
  ASSERT_NE(api, nullptr) << error;
  api->Release();
}

}  // namespace
}  // namespace quorvel::gateway::ctp
