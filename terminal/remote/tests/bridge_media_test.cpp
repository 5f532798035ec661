#include <unistd.h>

#include <filesystem>

#include "bridge_test_support.h"
#include "net/session_token.h"
#include "quorvel/net/message_push_client.h"
#include "remote/bridge/chat_media.h"
#include "remote/bridge/remote_agent_host.h"
#include "zov/testing/loopback_http_server.h"

namespace quorvel::remote::testing {
namespace {

namespace fs = std::filesystem;

class MediaTest : public BridgeTest {
 protected:
  std::unique_ptr<MobileAgentBridge> StartWithGateway() {
    gateway_ = "127.0.0.1:" + std::to_string(server_.port()) + "/";
    auto bridge = StartBridge();
    relay_.published.clear();
    return bridge;
  }
  message_push::AgentChatMsg Image(const std::string& id, const std::string& media_id,
                                   const std::string& url = {}) {
    auto m = Phone(message_push::AGENT_CHAT_IMAGE, "看图", id);
    auto* media = m.add_media();
    media->set_media_id(media_id);
    media->set_mime("image/png");
    media->set_url(url);
    return m;
  }
  fs::path Inbox() const { return fs::path(host_.workspace) / "inbox"; }

  zov::testing::LoopbackHttpServer server_;
};

TEST_F(MediaTest, DownloadsByMediaIdIntoTheInbox) {
  server_.Set("/api/v1/agent/media/m1", {200, "PNGDATA", "image/png"});
  auto bridge = StartWithGateway();
  bridge->OnAgentChatMessage(Image("msg-1", "m1"));
  const fs::path file = Inbox() / "msg-1_0.png";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(ReadFile(file.string()), "PNGDATA");
  ASSERT_EQ(host_.sent.size(), 1u);
  // The agent's Read takes paths inside its workspace only.
  EXPECT_NE(host_.sent[0].find("\ninbox/msg-1_0.png\n用户附言：看图"), std::string::npos) << host_.sent[0];
  EXPECT_EQ(host_.sent[0].find(host_.workspace), std::string::npos);
}

TEST(MessagePushRelay, MediaDownloadsCarryTheSessionTokenNeverThePassword) {
  auto push = CMessagePushClient::Instance();
  ASSERT_TRUE(push);
  push->SetCredentials("13800138000", "quorvel123");
  MessagePushRelay relay;
  net::SetSessionToken("session-7f3a");
  EXPECT_EQ(relay.Token(), "session-7f3a");
  net::ClearSessionToken();
  // Without a login session there is no token at all, so nothing is downloaded.
  EXPECT_EQ(relay.Token(), "");
  push->SetCredentials("", "");
}

TEST_F(MediaTest, NotFoundLeavesNoFile) {
  auto bridge = StartWithGateway();
  bridge->OnAgentChatMessage(Image("msg-2", "missing"));
  EXPECT_FALSE(fs::exists(Inbox() / "msg-2_0.png"));
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "下载媒体失败 http=404 curl=No error");
  EXPECT_TRUE(host_.sent.empty());
}

// Points `path` at /dev/full, which opens but takes no byte; in this process,
// since a forked child of a threaded one may hang in curl or the allocator.
void ThatTakesNoBytes(const fs::path& path) {
  fs::remove(path);
  fs::create_symlink("/dev/full", path);
}

// A phone file that cannot be made, or that does not take its bytes, is
// reported and leaves nothing behind.
TEST(MediaFiles, AFileThatCannotBeMadeOrFilledIsReported) {
  zov::testing::LoopbackHttpServer server;
  server.Set("/m.png", {200, "PNGDATA", "image/png"});
  const fs::path dir = fs::temp_directory_path() / ("media_files_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "plain") << "a file, not a folder";
  const std::string blocked = (dir / "plain" / "m.png").string();
  const std::string target = (dir / "m.png").string();
  auto download = [&](const std::string& path) {
    std::string error;
    return DownloadMedia(server.Url("/m.png"), "u1", "tok", path, error) ? std::string("stored") : error;
  };
  auto write = [](const std::string& path) {
    std::string error;
    return WriteFileBytes(path, "PNGDATA", error) ? std::string("stored") : error;
  };
  EXPECT_EQ(download(blocked), "无法创建本地文件 " + blocked);
  EXPECT_TRUE(server.requested_paths().empty()) << "nothing is fetched for a file that cannot be made";
  EXPECT_EQ(write(blocked), "无法写入 " + blocked);
  ThatTakesNoBytes(target);
  EXPECT_EQ(download(target), "下载媒体失败 http=200 curl=Failed writing received data to disk/application");
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  ThatTakesNoBytes(target);
  EXPECT_EQ(write(target), "无法写入 " + target);
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_EQ(download(target), "stored");
  EXPECT_EQ(fs::file_size(target), 7u);
  fs::remove_all(dir);
}

TEST_F(MediaTest, AnotherOriginGetsNoRequest) {
  zov::testing::LoopbackHttpServer other;
  other.Set("/a.png", {200, "X", "image/png"});
  auto bridge = StartWithGateway();
  bridge->OnAgentChatMessage(Image("msg-3", "", other.Url("/a.png")));
  EXPECT_TRUE(other.requested_paths().empty());
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "图片处理失败，请改用文字描述。");
}

TEST_F(MediaTest, HostileIdStaysInTheInbox) {
  auto bridge = StartWithGateway();
  auto m = Image("../../x", "");
  m.mutable_media(0)->set_inline_data("BYTES");
  bridge->OnAgentChatMessage(m);
  EXPECT_TRUE(fs::exists(Inbox() / "x_0.png"));
  EXPECT_FALSE(fs::exists(fs::path(host_.workspace).parent_path() / "x_0.png"));
}

TEST_F(MediaTest, AudioOnlyImageUsesTheCaptionOrFails) {
  auto bridge = StartWithGateway();
  auto m = Image("msg-4", "v.m4a");
  m.mutable_media(0)->set_mime("audio/m4a");
  bridge->OnAgentChatMessage(m);
  ASSERT_EQ(host_.sent.size(), 1u);
  EXPECT_EQ(host_.sent[0], "a1:看图");
  m.set_text("");
  bridge->OnAgentChatMessage(m);
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "没有可用的图片。");
}

TEST(ChatMediaNames, ExtensionsAndBaseUrls) {
  struct Row {
    const char* media_id;
    const char* mime;
    const char* ext;
  } rows[] = {{"abc.PNG", "image/jpeg", "png"}, {"abc", "IMAGE/WEBP", "webp"}, {"abc", "text/plain", "bin"},
              {"abc.exe", "image/png", "bin"},  {"abc.", "image/gif", "gif"},  {"a", "audio/mp4", "m4a"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.media_id);
    message_push::AgentMedia media;
    media.set_media_id(row.media_id);
    media.set_mime(row.mime);
    EXPECT_EQ(MediaFileExtension(media), row.ext);
  }
  EXPECT_EQ(NormalizeBaseUrl("127.0.0.1:8080/ "), "http://127.0.0.1:8080");
  EXPECT_EQ(NormalizeBaseUrl("https://h/"), "https://h");
  EXPECT_EQ(UrlOrigin("http://H:80/x"), UrlOrigin("http://h/y"));
  EXPECT_NE(UrlOrigin("http://h:81/x"), UrlOrigin("http://h/y"));
  EXPECT_NE(UrlOrigin("http://h@evil/x"), UrlOrigin("http://h/y"));
  EXPECT_EQ(SafeMediaBase("../../x"), "x");
  EXPECT_EQ(SafeMediaBase(std::string(100, 'a')).size(), 64u);
}

}  // namespace
}  // namespace quorvel::remote::testing

#include "redirect_server.h"

namespace quorvel::remote::testing {
namespace {

TEST(MediaRedirects, StayOnTheMediaOrigin) {
  RedirectServer media;
  RedirectServer elsewhere;
  media.Set("/same", {302, media.Url("/file"), ""});
  media.Set("/file", {200, "", "IMG"});
  media.Set("/away", {302, elsewhere.Url("/steal"), ""});
  const fs::path dir = fs::temp_directory_path() / ("media_redirect_" + std::to_string(::getpid()));
  std::string error;
  ASSERT_TRUE(DownloadMedia(media.Url("/same"), "u1", "tok", (dir / "a.png").string(), error)) << error;
  EXPECT_EQ(std::filesystem::file_size(dir / "a.png"), 3u);
  EXPECT_FALSE(DownloadMedia(media.Url("/away"), "u1", "tok", (dir / "b.png").string(), error));
  EXPECT_EQ(error, "下载媒体失败 http=302 curl=No error");
  EXPECT_FALSE(fs::exists(dir / "b.png"));
  EXPECT_TRUE(elsewhere.requests().empty());
  const auto seen = media.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], "/file tok");
  fs::remove_all(dir);
}

// The bridge's own relay: the token is whatever the login left, while the
// message centre holds the account password.
class SessionRelay : public RecordingRelay {
 public:
  std::string Token() const override { return MessagePushRelay().Token(); }
};

TEST_F(BridgeTest, PhoneMediaRequestsCarryTheSessionTokenNeverThePassword) {
  struct Row {
    const char* session_token;
    size_t requests;
    const char* phone_error;  // empty: the image reached the agent
  };
  const Row rows[] = {{"session-7f3a", 1, ""}, {"", 0, "PC 端缺少登录口令，无法下载图片。"}};
  auto push = CMessagePushClient::Instance();
  ASSERT_TRUE(push);
  push->SetCredentials("13800138000", "quorvel123");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.session_token);
    RedirectServer media;
    media.Set("/api/v1/agent/media/m1", {200, "", "IMG"});
    if (*row.session_token) {
      net::SetSessionToken(row.session_token);
    } else {
      net::ClearSessionToken();
    }
    SessionRelay relay;
    WriteConfig("terminal_id: term-1\nterminal_name: box\n");
    MobileAgentBridgeOptions options;
    options.config_path = ConfigPath();
    options.log_path = LogPath();
    options.clock = &clock_;
    options.relay = &relay;
    options.host_name = [] { return std::string("test-host"); };
    options.api_gateway = [&] { return media.Url(""); };
    MobileAgentBridge bridge(options);
    ASSERT_TRUE(bridge.Start(&host_, "u1"));
    auto m = Phone(message_push::AGENT_CHAT_IMAGE, "看图", "msg-1");
    m.add_media()->set_media_id("m1");
    bridge.OnAgentChatMessage(m);

    const auto raw = media.raw_requests();
    ASSERT_EQ(raw.size(), row.requests);
    for (const std::string& request : raw) {
      EXPECT_EQ(request.rfind("GET /api/v1/agent/media/m1 HTTP/1.1\r\n", 0), 0u) << request;
      EXPECT_NE(request.find("\r\nX-Auth-Token: session-7f3a\r\n"), std::string::npos) << request;
      EXPECT_NE(request.find("\r\nX-User-Id: u1\r\n"), std::string::npos) << request;
      EXPECT_EQ(request.find("quorvel123"), std::string::npos) << "the password stays home: " << request;
    }
    const auto errors = relay.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
    if (*row.phone_error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].text(), row.phone_error);
    } else {
      EXPECT_TRUE(errors.empty());
      EXPECT_TRUE(fs::exists(fs::path(host_.workspace) / "inbox" / "msg-1_0.bin"));
    }
  }
  net::ClearSessionToken();
  push->SetCredentials("", "");
}

}  // namespace
}  // namespace quorvel::remote::testing
