// uikit-render LAYOUT.xml OUT.png [WxH] [--skin PATH] [--fixed-measurer]
// Loads a layout from a skin folder or archive and writes its headless
// rendering. The skin defaults to the folder holding the layout, or to
// "skin.zip" beside this program when the layout is not a file.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/window_wnd.h"

namespace {

class RenderWindow : public zov::uikit::CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "UikitRender"; }
  zov::uikit::CPaintManagerUI pm;

 protected:
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM w,
                                    zov::uikit::LPARAM l) override {
    zov::uikit::LRESULT result = 0;
    // Messages that arrive during Create come before pm.Init, when there is no paint window yet;
    // they go to the base class, as do those the manager leaves unhandled.
    if (pm.GetPaintWindow() != nullptr && pm.MessageHandler(msg, w, l, result)) return result;
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: uikit-render LAYOUT.xml OUT.png [WxH] [--skin FOLDER|ARCHIVE] [--fixed-measurer]\n");
  return 2;
}

}  // namespace

// Exit codes: 0 when the PNG was written, 1 when the skin, window, layout or rendering fails, 2
// for bad arguments.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace zov::uikit;
  std::string layout;
  std::string out;
  std::string skin_path;
  int width = 0;
  int height = 0;
  bool fixed = false;
  // Words that are not options fill the layout, then the output, then the size: "640x480" gives
  // 640 and 480, while "0x480" is refused.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--skin" && i + 1 < argc) {
      skin_path = argv[++i];
    } else if (arg == "--fixed-measurer") {
      fixed = true;
    } else if (layout.empty()) {
      layout = arg;
    } else if (out.empty()) {
      out = arg;
    } else if (std::sscanf(arg.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
      std::fprintf(stderr, "uikit-render: size \"%s\" is not WxH\n", arg.c_str());
      return 2;
    }
  }
  if (layout.empty() || out.empty()) return Usage();

  std::string member = layout;
  // Without --skin the layout's own folder becomes the skin: ui/main.xml gives the folder ui and
  // the member main.xml. A name that is no file on disk stays as it is and is looked up in the
  // default skin.
  if (skin_path.empty()) {
    std::error_code ec;
    if (fs::is_regular_file(layout, ec)) {
      // A bare main.xml has an empty parent path, which would select the skin beside the program
      // further down; the absolute path names its folder.
      fs::path p = fs::absolute(layout, ec);
      skin_path = p.parent_path().string();
      member = p.filename().string();
    }
  }
  auto skin = skin_path.empty() ? OpenSkinBesideExecutable() : OpenSkin(skin_path);
  if (!skin) {
    std::fprintf(stderr, "uikit-render: %s\n", skin.message().c_str());
    return 1;
  }
  SetProcessSkin(*skin);
  // Declared before the window so that it outlives it, since the window's manager is handed its
  // address.
  zov::canvas::FixedAdvanceTextMeasurer fixed_measurer;

  RenderWindow window;
  if (window.Create(nullptr, "uikit-render", WS_POPUP, 0, 0, 0, width > 0 ? width : 800,
                    height > 0 ? height : 600) == nullptr) {
    std::fprintf(stderr, "uikit-render: cannot create a window\n");
    return 1;
  }
  window.pm.Init(window.GetHWND());
  if (fixed) window.pm.SetTextMeasurer(&fixed_measurer);
  CDialogBuilder builder;
  auto root = builder.Build(member, nullptr, &window.pm);
  if (!root) {
    std::fprintf(stderr, "uikit-render: %s\n", root.message().c_str());
    return 1;
  }
  for (const std::string& tag : builder.UnknownTags())
    std::fprintf(stderr, "uikit-render: skipped unknown <%s>\n", tag.c_str());
  window.pm.AttachDialog(root.value());
  // Comes after Build and AttachDialog, so that a size from the command line replaces one set
  // during them.
  if (width > 0) window.ResizeClient(width, height);
  auto status = RenderToPng(window.GetHWND(), out);
  if (!status) {
    std::fprintf(stderr, "uikit-render: %s\n", status.message().c_str());
    return 1;
  }
  // Asks the manager for the size, as the command line may have given none.
  SIZE sz = window.pm.GetClientSize();
  std::printf("%s: %dx%d\n", out.c_str(), sz.cx, sz.cy);
  window.DestroyWindow();
  return 0;
}
