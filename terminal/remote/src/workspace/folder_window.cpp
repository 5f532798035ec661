#include "remote/workspace/folder_window.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <cctype>
#include <mutex>
#include <system_error>

#include "zov/os/process.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

constexpr int kDbusTimeoutMs = 3000;

std::mutex g_shower_mutex;
FolderShower g_shower;

// The file manager's own interface; it raises a window already showing the folder.
bool ShowFoldersOverDbus(const WorkspacePath& folder) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  const std::string uri = FileUrlFromPath(folder);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowFolders", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kDbusTimeoutMs, nullptr, &error);
  const bool shown = reply != nullptr;
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(bus);
  return shown;
}

bool OpenWithXdgOpen(const WorkspacePath& folder) {
  zov::os::SpawnOptions options;
  options.argv = {"xdg-open", folder.string()};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto child = zov::os::Process::Spawn(options);
  if (!child) return false;
  child->Detach();
  return true;
}

bool ShowWithDesktop(const WorkspacePath& folder) {
  if (ShowFoldersOverDbus(folder)) return true;
  return OpenWithXdgOpen(folder);
}

}  // namespace

WorkspacePath NormalizeWorkspacePathForCompare(const WorkspacePath& path) {
  std::error_code ec;
  WorkspacePath out = fs::absolute(path, ec);
  if (ec) out = path;
  out = out.lexically_normal();
  if (fs::exists(out, ec)) {
    const WorkspacePath canonical = fs::weakly_canonical(out, ec);
    if (!ec) out = canonical;
  }
  std::string text = out.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return WorkspacePath(text);
}

bool IsDirectWorkspaceChild(const WorkspacePath& normalised) {
  const std::string p = normalised.string();
  if (p.empty()) return false;
  const std::string r = NormalizeWorkspacePathForCompare(GetStrategyWorkspaceRoot()).string();
  if (p.size() < r.size() + 2 || p.compare(0, r.size(), r) != 0 || p[r.size()] != '/') return false;
  return p.find('/', r.size() + 1) == std::string::npos;
}

WorkspacePath PathFromFileUrl(const std::string& url) {
  const char* prefix = "file://";
  if (url.rfind(prefix, 0) != 0) return {};
  std::string rest = url.substr(7);
  if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string out;
  for (size_t index = 0; index < rest.size(); ++index) {
    if (rest[index] == '%' && index + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[index + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[index + 2]))) {
      out.push_back(static_cast<char>(std::stoi(rest.substr(index + 1, 2), nullptr, 16)));
      index += 2;
    } else {
      out.push_back(rest[index]);
    }
  }
  return out;
}

std::string FileUrlFromPath(const WorkspacePath& path) {
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

void SetFolderShower(FolderShower shower) {
  std::lock_guard lock(g_shower_mutex);
  g_shower = std::move(shower);
}

void OpenWorkspaceFolderWindow(const WorkspacePath& folder) {
  if (folder.empty()) return;
  const WorkspacePath absolute = MakeWorkspacePathAbsolute(folder);
  if (!IsDirectWorkspaceChild(NormalizeWorkspacePathForCompare(absolute))) return;
  EnsureWorkspaceDirectory(absolute);
  const WorkspacePath normalised = NormalizeWorkspacePathForCompare(absolute);
  FolderShower shower;
  {
    std::lock_guard lock(g_shower_mutex);
    shower = g_shower;
  }
  if (shower) {
    shower(normalised);
  } else {
    ShowWithDesktop(normalised);
  }
}

}  // namespace quorvel::remote
