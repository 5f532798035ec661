// Layout XML through the kit's builder, with Include resolved inside a small
// in-memory skin; whatever builds is laid out in a headless window and every
// visible control takes the mouse wheel.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/text_measurer.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/testing/test_window.h"
#include "zov/uikit/uikit.h"

namespace {

using namespace zov::uikit;

// Members an Include may name: a plain piece, a layout that includes itself,
// and one that multiplies the piece.
class MemorySkin final : public ISkinResources {
 public:
  MemorySkin() {
    members_["piece.xml"] = R"(<Button name="b" text="b" height="20"/>)";
    members_["self.xml"] = R"(<VerticalLayout><Label/><Include source="self.xml"/></VerticalLayout>)";
    members_["wide.xml"] =
        R"(<HorizontalLayout><Include source="piece.xml" count="1000"/></HorizontalLayout>)";
    members_["list.xml"] = R"(<List height="90"><ListLabelElement text="r" height="20"/></List>)";
  }
  zov::Result<std::vector<uint8_t>> Read(std::string_view name) const override {
    auto it = members_.find(NormalizeSkinMemberName(name));
    if (it == members_.end())
      return zov::Result<std::vector<uint8_t>>::Fail(-1, "no member " + std::string(name));
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  bool Exists(std::string_view name) const override {
    return members_.count(NormalizeSkinMemberName(name)) != 0;
  }
  std::vector<std::string> List() const override {
    std::vector<std::string> out;
    for (const auto& [name, text] : members_) out.push_back(name);
    return out;
  }
  std::string Describe() const override { return "memory skin"; }

 private:
  std::map<std::string, std::string> members_;
};

// Controls of a tree, parents first, at most `limit`.
void Collect(CControlUI* control, std::vector<CControlUI*>& out, size_t limit) {
  if (out.size() >= limit) return;
  out.push_back(control);
  auto* container = static_cast<IContainerUI*>(control->GetInterface("IContainer"));
  if (container == nullptr) return;
  for (int idx = 0; idx < container->GetCount(); ++idx) Collect(container->GetItemAt(idx), out, limit);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  static std::shared_ptr<MemorySkin> skin = std::make_shared<MemorySkin>();
  SetProcessSkin(skin);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return -1;
  std::string xml(quorvel::fuzz::AsText(data, size));
  // Only layout texts: a name would be looked up in the skin instead.
  if (xml.empty() || xml[0] != '<') return -1;

  // The builder alone, as a Result. Trees past a few thousand controls are
  // within the builder's bounds but only slow the window pass down.
  {
    CDialogBuilder builder;
    auto built = builder.Build(xml);
    if (!built.ok()) return 0;
    std::vector<CControlUI*> controls;
    Collect(built.value(), controls, 2001);
    delete built.value();
    if (controls.size() > 2000) return 0;
  }

  // Built into a window on the headless host, laid out, wheeled over.
  zov::ManualClock clock;
  HeadlessHost host(clock);
  SetCurrentHost(&host);
  {
    zov::canvas::FixedAdvanceTextMeasurer measurer;
    zov::canvas::ScopedTextMeasurer measurer_scope(measurer);
    zov::uikit::testing::TestWindow window;
    if (window.Open(xml)) {
      window.pm.UpdateLayout();
      std::vector<CControlUI*> controls;
      Collect(window.pm.GetRoot(), controls, 256);
      for (CControlUI* control : controls) {
        if (!control->IsVisible()) continue;
        const RECT& rc = control->GetPos();
        const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        host.Wheel(window.GetHWND(), centre, -WHEEL_DELTA);
        host.Wheel(window.GetHWND(), centre, WHEEL_DELTA);
      }
      window.DestroyWindow();
    }
  }
  SetCurrentHost(nullptr);
  return 0;
}
