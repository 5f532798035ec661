#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zov/os/base64.h>
#include <zov/testing/loopback_http_server.h>
#include <zov/update/update_component.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zov::update {
namespace {

// A publisher key pair made for the test.
class Publisher {
 public:
  Publisher() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Publisher() { EVP_PKEY_free(key_); }
  std::string PublicKeyBase64() const {
    unsigned char raw[32];
    size_t len = sizeof(raw);
    EVP_PKEY_get_raw_public_key(key_, raw, &len);
    return zov::os::EncodeBase64(std::string(reinterpret_cast<char*>(raw), len));
  }
  std::string Sign(const std::string& data) const {
    unsigned char sig[64];
    size_t len = sizeof(sig);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    return zov::os::EncodeBase64(std::string(reinterpret_cast<char*>(sig), len));
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

class ScriptedPrompt final : public IUpdatePrompt {
 public:
  void ShowUpToDate(const std::string& current) override { log << "uptodate " << current << ";"; }
  void ShowCheckFailed(const std::string& message) override { log << "failed " << message << ";"; }
  bool AskToDownload(const std::string& version, const std::string&) override {
    log << "ask " << version << ";";
    return accept;
  }
  void ShowDownloaded(const std::string& path) override {
    log << "downloaded;";
    downloaded_path = path;
  }
  bool accept = true;
  std::ostringstream log;
  std::string downloaded_path;
};

std::string Appcast(const std::string& version, const std::string& url, const std::string& signature) {
  return "<?xml version=\"1.0\"?><rss><channel><item><title>v" + version + "</title><enclosure url=\"" + url +
         "\" sparkle:version=\"" + version + "\" sparkle:edSignature=\"" + signature +
         "\" type=\"application/octet-stream\"/></item></channel></rss>";
}

class UpdateComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quorvel-update-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    settings_.appcast_url = server_.Url("/download/quorvel/appcast.xml");
    settings_.public_key_base64 = publisher_.PublicKeyBase64();
    settings_.download_folder = folder_.string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Serve(const std::string& version, const std::string& package, const std::string& signature) {
    server_.Set("/download/quorvel/appcast.xml",
                {200, Appcast(version, server_.Url("/pkg/quorvel-" + version + ".tar.gz"), signature),
                 "application/xml"});
    server_.Set("/pkg/quorvel-" + version + ".tar.gz", {200, package, "application/octet-stream"});
  }

  zov::testing::LoopbackHttpServer server_;
  Publisher publisher_;
  UpdateSettings settings_;
  std::filesystem::path folder_;
};

TEST_F(UpdateComponentTest, FeedVersionIsReadOverHttp) {
  Serve("0.60.0", "pkg", publisher_.Sign("pkg"));
  auto fetcher = MakeCurlHttpFetcher();
  std::string version;
  ASSERT_TRUE(FetchAppcastVersion(*fetcher, settings_.appcast_url, &version));
  EXPECT_EQ(version, "0.60.0");
  EXPECT_FALSE(FetchAppcastVersion(*fetcher, server_.Url("/missing.xml"), &version));
}

TEST_F(UpdateComponentTest, SignedNewerPackageIsKept) {
  Serve("0.60.0", "package bytes", publisher_.Sign("package bytes"));
  auto component = MakeAppcastUpdateComponent(MakeCurlHttpFetcher());
  component->Initialise(settings_);
  ScriptedPrompt prompt;
  component->CheckWithUi(prompt);
  EXPECT_EQ(prompt.log.str(), "ask 0.60.0;downloaded;");
  std::ifstream in(prompt.downloaded_path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "package bytes");
  EXPECT_EQ(std::filesystem::path(prompt.downloaded_path).parent_path(), folder_);
}

TEST_F(UpdateComponentTest, OutcomesOtherThanADownload) {
  struct Row {
    const char* name;
    const char* version;
    bool tamper;
    bool accept;
    bool drop_key;
    const char* log;
  };
  const Row rows[] = {
      {"same version", "0.59", false, true, false, "uptodate 0.59.0;"},
      {"user declines", "0.60.0", false, false, false, "ask 0.60.0;"},
      {"tampered package", "0.60.0", true, true, false, "ask 0.60.0;failed 更新包没有有效签名，已拒绝;"},
      {"no publisher key", "0.60.0", false, true, true, "ask 0.60.0;failed 更新包没有有效签名，已拒绝;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Serve(row.version, row.tamper ? "evil" : "good", publisher_.Sign("good"));
    auto settings = settings_;
    if (row.drop_key) settings.public_key_base64.clear();
    auto component = MakeAppcastUpdateComponent(MakeCurlHttpFetcher());
    component->Initialise(settings);
    ScriptedPrompt prompt;
    prompt.accept = row.accept;
    component->CheckWithUi(prompt);
    EXPECT_EQ(prompt.log.str(), row.log);
    EXPECT_FALSE(std::filesystem::exists(folder_));
  }
}

TEST_F(UpdateComponentTest, DeadFeedSaysSo) {
  settings_.appcast_url = server_.Url("/nowhere.xml");
  auto component = MakeAppcastUpdateComponent(MakeCurlHttpFetcher());
  component->Initialise(settings_);
  ScriptedPrompt prompt;
  component->CheckWithUi(prompt);
  EXPECT_EQ(prompt.log.str(), "failed 无法获取更新信息，请稍后再试;");
}

TEST(UpdateComponent, InitialiseOnceAndCleanup) {
  std::unique_ptr<IUpdateComponent> components[] = {MakeAppcastUpdateComponent(MakeCurlHttpFetcher()),
                                                    MakeNullUpdateComponent()};
  for (auto& component : components) {
    EXPECT_FALSE(component->initialised());
    component->Initialise({});
    EXPECT_TRUE(component->initialised());
    component->Cleanup();
    EXPECT_FALSE(component->initialised());
  }
  EXPECT_EQ(AppcastUrl("127.0.0.1"), "http://127.0.0.1:18090/download/quorvel/appcast.xml");
}

TEST(PackageSignature, MalformedInputIsRefused) {
  Publisher publisher;
  const std::string key = publisher.PublicKeyBase64();
  EXPECT_TRUE(VerifyPackageSignature("data", publisher.Sign("data"), key));
  EXPECT_FALSE(VerifyPackageSignature("data", "not base64!", key));
  EXPECT_FALSE(VerifyPackageSignature("data", publisher.Sign("data"), "c2hvcnQ="));
  EXPECT_FALSE(VerifyPackageSignature("data", publisher.Sign("data"), Publisher().PublicKeyBase64()));
}

}  // namespace
}  // namespace zov::update
