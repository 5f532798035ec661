#pragma once
// The skin and headless host a main-window benchmark runs in: the sources'
// skin folder and a manual clock, both current until the host is destroyed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/skin_resources.h"

namespace quorvel::bench {

class HeadlessSkinHost {
 public:
  // Without the skin folder the benchmark is skipped with an error and ok() is false.
  explicit HeadlessSkinHost(benchmark::State& state) {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    auto skin = zov::uikit::OpenSkinFolder(std::string(src != nullptr ? src : QUORVEL_BENCH_SOURCE_DIR) +
                                           "/terminal/skin");
    if (!skin.ok()) {
      state.SkipWithError("skin folder not found");
      return;
    }
    zov::uikit::SetProcessSkin(*skin);
    zov::uikit::SetCurrentHost(&host);
    ok_ = true;
  }
  ~HeadlessSkinHost() {
    if (!ok_) return;
    zov::uikit::SetCurrentHost(nullptr);
    zov::uikit::SetProcessSkin(nullptr);
  }
  HeadlessSkinHost(const HeadlessSkinHost&) = delete;
  HeadlessSkinHost& operator=(const HeadlessSkinHost&) = delete;
  bool ok() const { return ok_; }

  zov::ManualClock clock;
  zov::uikit::HeadlessHost host{clock};

 private:
  bool ok_ = false;
};

}  // namespace quorvel::bench
