#pragma once
// Where layouts, images and language catalogues come from: a skin folder or a
// skin archive (zip). Member names are matched without regard to case, and a
// backslash counts as a slash.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zov/result.h"

namespace zov::uikit {

class ISkinResources {
 public:
  virtual ~ISkinResources() = default;
  // Bytes of a member; an error naming it when missing or unreadable.
  virtual Result<std::vector<uint8_t>> Read(std::string_view name) const = 0;
  virtual bool Exists(std::string_view name) const = 0;
  // Member names as stored (for listings and diagnostics).
  virtual std::vector<std::string> List() const = 0;
  // Where the skin came from, for messages.
  virtual std::string Describe() const = 0;

  Result<std::string> ReadText(std::string_view name) const;
};

// A skin folder on disk.
Result<std::shared_ptr<ISkinResources>> OpenSkinFolder(const std::string& folder);
// A skin archive; the member table is read once at open. Members larger than
// max_member_bytes are refused when read.
Result<std::shared_ptr<ISkinResources>> OpenSkinArchive(const std::string& zip_path,
                                                        uint64_t max_member_bytes = 64ull << 20);
// A folder or an archive, by what the path is.
Result<std::shared_ptr<ISkinResources>> OpenSkin(const std::string& path);

// The skin archive beside this program (the folder of /proc/self/exe).
Result<std::shared_ptr<ISkinResources>> OpenSkinBesideExecutable(
    const std::string& archive_name = "skin.zip");

// The process-wide skin that windows use unless given their own.
std::shared_ptr<ISkinResources> ProcessSkin();
void SetProcessSkin(std::shared_ptr<ISkinResources> skin);

// Lower-cased, backslashes turned to slashes, leading "./" and "/" dropped.
std::string NormalizeSkinMemberName(std::string_view name);

}  // namespace zov::uikit
