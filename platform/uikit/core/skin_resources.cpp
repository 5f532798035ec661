/*
 * Serves skin files by member name from a folder or a zip archive behind one interface. Both kinds
 * build their index once, in the constructor, under keys made by NormalizeSkinMemberName, and pass
 * each lookup through the same function, so letter case and slash style don't matter. Read returns
 * a whole member as bytes or an error, and ReadText builds on it. The Open functions construct the
 * right kind, and one skin can be shared by the whole process behind its own mutex.
 */
#include "zov/uikit/skin_resources.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "zov/ascii_text.h"

namespace zov::uikit {
namespace fs = std::filesystem;

// Index keys and lookups must both pass through here, or members stop being found. For example,
// ".\Images\Bg.PNG" is lowercased, gets forward slashes and loses its leading "./", giving
// "images/bg.png".
std::string NormalizeSkinMemberName(std::string_view name) {
  std::string out = zov::AsciiLower(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (out.rfind("./", 0) == 0) out.erase(0, 2);
  while (!out.empty() && out.front() == '/') out.erase(0, 1);
  return out;
}

Result<std::string> ISkinResources::ReadText(std::string_view name) const {
  auto bytes = Read(name);
  if (!bytes) return bytes.error();
  std::string text(bytes->begin(), bytes->end());
  // A UTF-8 byte order mark is cut off so that callers don't see it as text; a file holding just
  // those three bytes gives an empty string.
  if (text.size() >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
      static_cast<uint8_t>(text[2]) == 0xBF) {
    text.erase(0, 3);
  }
  return text;
}

namespace {

class FolderSkin final : public ISkinResources {
 public:
  explicit FolderSkin(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    // The tree is walked once, so files added later are not found. An error in opening or stepping
    // through it ends the walk without throwing and keeps what was indexed so far.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string rel = fs::relative(it->path(), root_, ec).generic_string();
      // Files whose paths differ just in case share a key, and the one visited later replaces the
      // earlier.
      index_[NormalizeSkinMemberName(rel)] = it->path();
    }
  }

  Result<std::vector<uint8_t>> Read(std::string_view name) const override {
    auto it = index_.find(NormalizeSkinMemberName(name));
    if (it == index_.end()) {
      return Result<std::vector<uint8_t>>::Fail(
          2, "skin member \"" + std::string(name) + "\" not found in " + Describe());
    }
    // Opened afresh on each call, so an edit on disk shows at the next Read.
    std::ifstream in(it->second, std::ios::binary);
    if (!in) return Result<std::vector<uint8_t>>::Fail(5, "cannot read " + it->second.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view name) const override {
    return index_.count(NormalizeSkinMemberName(name)) != 0;
  }
  std::vector<std::string> List() const override {
    std::vector<std::string> out;
    // Built from the stored paths, not the keys, so names keep their case on disk.
    for (const auto& [key, path] : index_) out.push_back(fs::relative(path, root_).generic_string());
    return out;
  }
  std::string Describe() const override { return "skin folder " + root_.string(); }

 private:
  fs::path root_;
  std::map<std::string, fs::path> index_;
};

// Owns the zip_t handle and keeps it open for life. The index maps names to entry numbers;
// contents are read on demand.
class ArchiveSkin final : public ISkinResources {
 public:
  ArchiveSkin(std::string path, zip_t* archive, uint64_t max_member_bytes)
      : path_(std::move(path)), archive_(archive), max_member_bytes_(max_member_bytes) {
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (name == nullptr) continue;
      std::string n(name);
      if (!n.empty() && (n.back() == '/' || n.back() == '\\')) continue;
      // First member of a name wins, as a lookup by name would find it.
      index_.emplace(NormalizeSkinMemberName(n), static_cast<zip_uint64_t>(i));
      // A repeated name is listed each time it occurs, though index_ keeps one entry for it.
      names_.push_back(n);
    }
  }
  ~ArchiveSkin() override { zip_discard(archive_); }

  Result<std::vector<uint8_t>> Read(std::string_view name) const override {
    auto it = index_.find(NormalizeSkinMemberName(name));
    if (it == index_.end()) {
      return Result<std::vector<uint8_t>>::Fail(
          2, "skin member \"" + std::string(name) + "\" not found in " + Describe());
    }
    std::lock_guard lock(mutex_);  // libzip archives are not safe across threads
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, it->second, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
      return Result<std::vector<uint8_t>>::Fail(5, "cannot read skin member \"" + std::string(name) + "\"");
    }
    // Checked before the buffer is allocated, so an oversized member costs no memory. The limit
    // itself is allowed: with a limit of 1000, 1000 bytes pass and 1001 fail.
    if (st.size > max_member_bytes_) {
      return Result<std::vector<uint8_t>>::Fail(
          27, "skin member \"" + std::string(name) + "\" is " + std::to_string(st.size) +
                  " bytes, over the limit of " + std::to_string(max_member_bytes_));
    }
    zip_file_t* file = zip_fopen_index(archive_, it->second, 0);
    if (file == nullptr) {
      return Result<std::vector<uint8_t>>::Fail(5, "cannot open skin member \"" + std::string(name) + "\"");
    }
    std::vector<uint8_t> bytes(st.size);
    // An empty member skips the read, since data() of an empty vector may be null.
    zip_int64_t got = st.size == 0 ? 0 : zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    // Catches both the -1 of a failed read and a count short of the declared size.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
      return Result<std::vector<uint8_t>>::Fail(5, "skin member \"" + std::string(name) + "\" is truncated");
    }
    return bytes;
  }
  bool Exists(std::string_view name) const override {
    return index_.count(NormalizeSkinMemberName(name)) != 0;
  }
  std::vector<std::string> List() const override { return names_; }
  std::string Describe() const override { return "skin archive " + path_; }

 private:
  std::string path_;
  zip_t* archive_;
  uint64_t max_member_bytes_;
  std::map<std::string, zip_uint64_t> index_;
  std::vector<std::string> names_;
  mutable std::mutex mutex_;
};

std::mutex g_process_skin_mutex;
std::shared_ptr<ISkinResources> g_process_skin;

}  // namespace

Result<std::shared_ptr<ISkinResources>> OpenSkinFolder(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return Result<std::shared_ptr<ISkinResources>>::Fail(2, "skin folder " + folder + " does not exist");
  }
  return std::shared_ptr<ISkinResources>(std::make_shared<FolderSkin>(fs::path(folder)));
}

Result<std::shared_ptr<ISkinResources>> OpenSkinArchive(const std::string& zip_path,
                                                        uint64_t max_member_bytes) {
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    // Copied into a string because zip_error_fini frees the text.
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Result<std::shared_ptr<ISkinResources>>::Fail(2,
                                                         "cannot open skin archive " + zip_path + ": " + why);
  }
  return std::shared_ptr<ISkinResources>(std::make_shared<ArchiveSkin>(zip_path, archive, max_member_bytes));
}

Result<std::shared_ptr<ISkinResources>> OpenSkin(const std::string& path) {
  std::error_code ec;
  // Whatever is not a folder, a missing path included, is tried as an archive, so the error then
  // speaks of an archive.
  if (fs::is_directory(path, ec)) return OpenSkinFolder(path);
  return OpenSkinArchive(path);
}

Result<std::shared_ptr<ISkinResources>> OpenSkinBesideExecutable(const std::string& archive_name) {
  std::error_code ec;
  // On Linux this link names the running binary, so the result doesn't depend on the current
  // directory.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return Result<std::shared_ptr<ISkinResources>>::Fail(
        2, "cannot find this program's folder: " + ec.message());
  }
  return OpenSkinArchive((exe.parent_path() / archive_name).string());
}

// Hands out a shared_ptr copy, so a caller's skin stays alive even if SetProcessSkin replaces it
// meanwhile. Null until one is set.
std::shared_ptr<ISkinResources> ProcessSkin() {
  std::lock_guard lock(g_process_skin_mutex);
  return g_process_skin;
}

void SetProcessSkin(std::shared_ptr<ISkinResources> skin) {
  std::lock_guard lock(g_process_skin_mutex);
  g_process_skin = std::move(skin);
}

}  // namespace zov::uikit
