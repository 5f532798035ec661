// The catalogue's phone-media route against the terminal's media download.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "remote/bridge/chat_media.h"
#include "sandbox/catalog/catalog_server.h"

namespace {

namespace fs = std::filesystem;

TEST(CatalogMedia, ServesOnlyTheOwnerWithItsToken) {
  // The catalogue gets an empty service map, since this route needs only the media put in below.
  sandbox::CatalogServer server([] { return std::map<std::string, std::string>{}; });
  // Port 0 asks for any free port, so the base URL is built from the returned number.
  auto port = server.Start("127.0.0.1", 0);
  ASSERT_TRUE(port);
  server.PutAgentMedia("m1", {"13800138000", "tok", "PNGBYTES", "image/png"});
  const std::string base = "http://127.0.0.1:" + std::to_string(*port) + "/api/v1/agent/media/";
  const fs::path dir = fs::temp_directory_path() / ("catalog_media_" + std::to_string(::getpid()));
  // Each refused row differs from the owner row in one field, so a failure points at the check
  // that broke.
  struct Row {
    const char* name;
    std::string media;
    std::string user;
    std::string token;
    bool ok;
  } rows[] = {{"owner", "m1", "13800138000", "tok", true},
              {"wrong token", "m1", "13800138000", "bad", false},
              {"other user", "m1", "demo2", "tok", false},
              {"unknown id", "m2", "13800138000", "tok", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The test never creates this folder, so the download has to make it.
    const fs::path file = dir / (std::string(row.name) + ".png");
    std::string error;
    EXPECT_EQ(quorvel::remote::DownloadMedia(base + row.media, row.user, row.token, file.string(), error),
              row.ok);
    EXPECT_EQ(fs::exists(file), row.ok);
    if (row.ok) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      EXPECT_EQ(ss.str(), "PNGBYTES");
    } else {
      // All three refusals must read as the same 404, so a caller cannot tell a wrong token from
      // an unknown id.
      EXPECT_EQ(error, "下载媒体失败 http=404 curl=No error");
    }
  }
  fs::remove_all(dir);
}

}  // namespace
