// A 1600x900 window of 2,000 controls: building it from its layout and laying
// it out, laying out again after a resize, and rendering it to a surface.

#include <benchmark/benchmark.h>

#include <string>

#include "zov/uikit/container_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace {

using namespace zov::uikit;

constexpr int kRows = 50;
constexpr int kColumns = 39;  // + one row title each: 50 × 40 = 2,000 controls

// 50 rows of a label and 39 cells (labels, buttons, options, edits), each row
// a horizontal layout, inside a scrolling vertical layout.
std::string BigLayout() {
  std::string xml = R"(<Window size="1600,900"><Font id="0" name="微软雅黑" size="12" default="true"/>
<VerticalLayout name="root" bkcolor="#FFF5F7FA" vscrollbar="true" inset="4,4,4,4" childpadding="2">)";
  for (int r = 0; r < kRows; ++r) {
    xml += "<HorizontalLayout height=\"16\" childpadding=\"1\"><Label text=\"行 " + std::to_string(r) +
           "\" width=\"60\" textcolor=\"#FF303133\"/>";
    for (int c = 0; c < kColumns; ++c) {
      // The 39 columns give ten labels, ten buttons, ten options and nine edits. The row title is
      // item 0, so column c is item c + 1 of its row; the render benchmarks below rely on this.
      switch (c % 4) {
        case 0:
          // Row 3, column 4 reads 304.25; with fewer than 100 columns no two cells show the same
          // number.
          xml += "<Label text=\"" + std::to_string(r * 100 + c) +
                 ".25\" align=\"right\" bkcolor=\"#FFFFFFFF\"/>";
          break;
        case 1:
          xml += "<Button text=\"买入\" bkcolor=\"#FF409EFF\" textcolor=\"#FFFFFFFF\" borderround=\"4,4\"/>";
          break;
        case 2:
          // Each row has its own group name, so the options of different rows do not share one.
          xml += "<Option text=\"K\" group=\"g" + std::to_string(r) +
                 "\" bordercolor=\"#FFDCDFE6\" bordersize=\"1\"/>";
          break;
        default:
          xml += "<Edit text=\"1000\" bordercolor=\"#FFDCDFE6\" bordersize=\"1\"/>";
          break;
      }
    }
    xml += "</HorizontalLayout>";
  }
  xml += "</VerticalLayout></Window>";
  return xml;
}

class BenchWindow : public CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "Bench"; }
  CPaintManagerUI pm;

 protected:
  // While pm has no paint window, as during Create, messages go straight to the base class. After
  // that pm sees each message first, and its result counts only when it reports the message as
  // handled.
  LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
    LRESULT r = 0;
    if (pm.GetPaintWindow() != nullptr && pm.MessageHandler(msg, w, l, r)) return r;
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

// The visitor always returns null, so the search never stops at a match and walks on through the
// tree, with the count passed through the data pointer. Scroll bars are left out because they are
// not written in the layout and would upset the expected total.
int CountControls(CControlUI* root) {
  struct Counter {
    static CControlUI* Visit(CControlUI* c, void* data) {
      if (c->GetInterface("ScrollBar") == nullptr) ++*static_cast<int*>(data);
      return nullptr;
    }
  };
  int n = 0;
  root->FindControl(&Counter::Visit, &n, UIFIND_ALL);
  return n;
}

void BM_BuildAndLayout(benchmark::State& state) {
  // The text is made once outside the loop, so the timing covers parsing, building and layout but
  // not string assembly.
  const std::string xml = BigLayout();
  BenchWindow window;
  window.Create(nullptr, "bench", WS_POPUP, 0, 0, 0, 1600, 900);
  window.pm.Init(window.GetHWND());
  int controls = 0;
  for (auto _ : state) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml, {}, nullptr, &window.pm);
    window.pm.AttachDialog(root);
    window.pm.UpdateLayout();
    controls = CountControls(root);
    benchmark::DoNotOptimize(root->GetPos());
  }
  // Check once: 2,000 controls plus 50 rows and the root.
  if (controls != kRows * (kColumns + 1) + kRows + 1) state.SkipWithError("wrong control count");
  state.counters["controls"] = controls;
  state.SetItemsProcessed(state.iterations() * controls);
  window.DestroyWindow();
}
BENCHMARK(BM_BuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_Relayout(benchmark::State& state) {
  BenchWindow window;
  window.Create(nullptr, "bench", WS_POPUP, 0, 0, 0, 1600, 900);
  window.pm.Init(window.GetHWND());
  CDialogBuilder builder;
  window.pm.AttachDialog(builder.Create(BigLayout(), {}, nullptr, &window.pm));
  window.pm.UpdateLayout();
  int width = 1600;
  for (auto _ : state) {
    // The width flips between 1500 and 1600, starting with 1500, so every iteration is a real
    // change of size; repeating one width could leave the layout nothing to do.
    width = width == 1600 ? 1500 : 1600;
    window.ResizeClient(width, 900);
    window.pm.UpdateLayout();
  }
  // Counted once after the loop, since a resize does not change the number of controls.
  state.SetItemsProcessed(state.iterations() * CountControls(window.pm.GetRoot()));
  window.DestroyWindow();
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
  BenchWindow window;
  window.Create(nullptr, "bench", WS_POPUP, 0, 0, 0, 1600, 900);
  window.pm.Init(window.GetHWND());
  CDialogBuilder builder;
  window.pm.AttachDialog(builder.Create(BigLayout(), {}, nullptr, &window.pm));
  // Kept outside the loop so that the pixel check can read the last rendered surface.
  const zov::canvas::Surface* surface = nullptr;
  for (auto _ : state) {
    surface = &window.pm.RenderFull();
    benchmark::DoNotOptimize(surface->data());
  }
  // Check once: the first button's blue shows on the surface.
  CControlUI* root = window.pm.GetRoot();
  // Item 0 of the root is the first row; in it item 0 is the title, item 1 the label of column 0
  // and item 2 the button of column 1.
  auto* first_row = static_cast<CContainerUI*>(static_cast<CContainerUI*>(root)->GetItemAt(0));
  const RECT& button = first_row->GetItemAt(2)->GetPos();
  // The point lies two pixels inside the left edge at half height, away from the rounded corners
  // and the middle of the caption. The colour must match the button's bkcolor in BigLayout.
  if (surface->PixelAt(button.left + 2, (button.top + button.bottom) / 2) != 0xFF409EFF) {
    state.SkipWithError("button not painted");
  }
  state.SetItemsProcessed(state.iterations() * CountControls(root));
  window.DestroyWindow();
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

// The pointer moving between two buttons: only their rectangles repaint.
void BM_RenderHover(benchmark::State& state) {
  BenchWindow window;
  window.Create(nullptr, "bench", WS_POPUP, 0, 0, 0, 1600, 900);
  window.pm.Init(window.GetHWND());
  CDialogBuilder builder;
  window.pm.AttachDialog(builder.Create(BigLayout(), {}, nullptr, &window.pm));
  // The first paint of the whole window happens here, so the loop times only the repaints that
  // follow pointer moves.
  window.pm.Render();
  auto* row = static_cast<CContainerUI*>(static_cast<CContainerUI*>(window.pm.GetRoot())->GetItemAt(3));
  // Items 2 and 6 are columns 1 and 5, both buttons. The rectangles are copied, as nothing in the
  // loop moves the controls.
  const RECT a = row->GetItemAt(2)->GetPos();
  const RECT b = row->GetItemAt(6)->GetPos();
  bool on_a = false;
  for (auto _ : state) {
    // The pointer changes buttons on every pass, so each move leaves one button and enters the
    // other; a move within the same button might repaint nothing.
    on_a = !on_a;
    const RECT& r = on_a ? a : b;
    window.Dispatch(WM_MOUSEMOVE, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    benchmark::DoNotOptimize(window.pm.Render().data());
  }
  // Check once: the last repaint covered the two buttons only.
  RECT painted = window.pm.LastPaintedRect();
  // If the cells share the row evenly they are about 38 px wide, so the two buttons and the three
  // cells between them span about 195 px of a 16 px row. The limits leave room for that but not
  // for a full row or window.
  if (painted.Width() > 400 || painted.Height() > 40) {
    state.SkipWithError(("repainted more than the buttons: " + std::to_string(painted.left) + "," +
                         std::to_string(painted.top) + "," + std::to_string(painted.right) + "," +
                         std::to_string(painted.bottom))
                            .c_str());
  }
  state.counters["painted_px"] = painted.Width() * painted.Height();
  window.DestroyWindow();
}
BENCHMARK(BM_RenderHover)->Unit(benchmark::kMicrosecond);

}  // namespace
