// Skin archive bytes through the archive reader: open, list, read every
// member (small bound), and build any layout member with the archive as the skin.

#include <string>

#include "fuzz_support.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/skin_resources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zov::uikit;
  if (size > (1u << 20)) return -1;
  const auto path = quorvel::fuzz::WriteScratchFile("skin.zip", quorvel::fuzz::AsText(data, size));
  auto skin = OpenSkinArchive(path.string(), 1u << 20);
  if (!skin.ok()) return 0;
  ISkinResources& archive = **skin;
  archive.Describe();
  int layouts = 0;
  for (const std::string& name : archive.List()) {
    archive.Exists(name);
    auto bytes = archive.Read(name);
    if (!bytes.ok()) continue;
    const std::string normal = NormalizeSkinMemberName(name);
    if (normal.size() < 4 || normal.compare(normal.size() - 4, 4, ".xml") != 0 || ++layouts > 4) continue;
    CDialogBuilder builder;
    builder.SetSkin(&archive);
    auto built = builder.Build(name);
    if (built.ok()) delete built.value();
  }
  archive.Read("missing/member.xml");
  return 0;
}
