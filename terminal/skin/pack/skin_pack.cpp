// skin-pack OUT.zip SKIN_FOLDER: packs the skin folder into the skin archive
// (build files and this tool left out). Member names use forward slashes.

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::fprintf(stderr, "usage: skin-pack OUT.zip SKIN_FOLDER\n");
    return 2;
  }
  fs::path out = argv[1];
  fs::path root = argv[2];
  std::error_code ec;
  std::vector<fs::path> files;
  // A failed increment sets ec and ends the loop, so an unreadable folder is reported below
  // instead of giving a partial archive.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    fs::path rel = fs::relative(it->path(), root, ec);
    std::string first = rel.begin()->string();
    // Only the first path component is held against pack, and the two file names match at the root
    // only: pack/a.cpp is skipped, images/pack/a.png and images/README.md are kept.
    if (first == "pack" || rel == "CMakeLists.txt" || rel == "README.md") continue;
    files.push_back(rel);
  }
  if (ec) {
    std::fprintf(stderr, "skin-pack: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  // Directory order is unspecified; sorting keeps the member order the same from run to run.
  std::sort(files.begin(), files.end());
  // Sits beside OUT.zip, so the final rename stays within one folder.
  fs::path tmp = out;
  tmp += ".tmp";
  int error = 0;
  zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (z == nullptr) {
    std::fprintf(stderr, "skin-pack: cannot create %s\n", tmp.c_str());
    return 1;
  }
  for (const fs::path& rel : files) {
    fs::path full = root / rel;
    // Takes the whole file (0, -1) but reads its bytes only in zip_close, so the files must stay
    // in place until then.
    zip_source_t* src = zip_source_file(z, full.c_str(), 0, -1);
    if (src == nullptr ||
        zip_file_add(z, rel.generic_string().c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      std::fprintf(stderr, "skin-pack: cannot add %s: %s\n", full.c_str(), zip_strerror(z));
      // zip_file_add takes over the source only on success, so a refused one is still ours to
      // free.
      if (src != nullptr) zip_source_free(src);
      zip_discard(z);
      return 1;
    }
  }
  if (zip_close(z) != 0) {
    std::fprintf(stderr, "skin-pack: cannot write %s\n", tmp.c_str());
    return 1;
  }
  // Replaced in one step so that a running program never sees half an archive.
  fs::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "skin-pack: cannot move %s to %s: %s\n", tmp.c_str(), out.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::printf("skin-pack: %zu members into %s\n", files.size(), out.c_str());
  return 0;
}
