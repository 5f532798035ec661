/*
 * Checks an appcast for a newer version and, if the user agrees, downloads the package, verifies
 * its Ed25519 signature in memory and only then writes it to the download folder. The steps run in
 * that order within one blocking call, and each failure ends it with a message through the prompt.
 * Settings are stored first and reused by later checks. A second component does nothing but track
 * its flag, and a separate function reads just the feed's version, without any prompt.
 */
#include "zov/update/update_component.h"

#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "zov/os/base64.h"
#include "zov/update/version.h"

namespace zov::update {
namespace {

// 30 seconds for the small feed, ten minutes for a whole package.
constexpr long kFeedTimeoutMs = 30'000;
constexpr long kPackageTimeoutMs = 600'000;
constexpr long kMaxRedirects = 3;  // a feed or package moved behind a redirect or two

// Keeps a downloaded file's name to a safe plain name inside the folder.
std::string SafePackageName(const std::string& url) {
  // Drops the query and fragment, then keeps what follows the last slash: "/dl/pkg 1.zip?x=1"
  // becomes "pkg 1.zip", and the space turns into '_' below. Without a slash, npos + 1 wraps to 0
  // and the whole text is the name.
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string safe;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  // A URL ending in a slash leaves no name, and the dot names mean folders, so these get a fixed
  // name.
  if (safe.empty() || safe == "." || safe == "..") safe = "update.pkg";
  return safe;
}

class AppcastUpdateComponent final : public IUpdateComponent {
 public:
  explicit AppcastUpdateComponent(std::shared_ptr<IHttpFetcher> fetcher) : fetcher_(std::move(fetcher)) {}

  void Initialise(const UpdateSettings& settings) override {
    // Later calls keep the first settings until Cleanup clears the flag.
    if (initialised_) return;  // once per process
    settings_ = settings;
    initialised_ = true;
  }

  void CheckWithUi(IUpdatePrompt& prompt) override {
    // After Cleanup the old settings are still held, so a check starts again with them; before any
    // Initialise they are the defaults.
    if (!initialised_) Initialise(settings_);
    auto feed = fetcher_->Get(settings_.appcast_url, {kFeedTimeoutMs, kMaxRedirects});
    if (!feed.ok() || feed->empty()) {
      prompt.ShowCheckFailed("无法获取更新信息，请稍后再试");
      return;
    }
    const auto version = FindXmlAttribute(*feed, "sparkle:version");
    if (!version) {
      prompt.ShowCheckFailed("更新信息中没有版本号");
      return;
    }
    // An equal version counts as up to date: "0.59" against "0.59.0" is padded with zero and is
    // not newer.
    if (!CompareVersionStrings(*version, settings_.current_version)) {
      prompt.ShowUpToDate(settings_.current_version);
      return;
    }
    if (!prompt.AskToDownload(*version, settings_.current_version)) return;

    // The attributes are searched in the enclosure tag alone, because FindXmlAttribute takes the
    // first match anywhere and another element may carry a url. With no enclosure the tag is empty
    // and both lookups fail; with no closing '>' it runs to the end of the feed.
    const size_t enclosure = feed->find("<enclosure");
    const std::string tag = enclosure == std::string::npos
                                ? std::string()
                                : feed->substr(enclosure, feed->find('>', enclosure) - enclosure);
    const auto url = FindXmlAttribute(tag, "url");
    const auto signature = FindXmlAttribute(tag, "sparkle:edSignature");
    // Tested before the download, so nothing is fetched that could not be verified.
    if (!url || !signature || settings_.public_key_base64.empty()) {
      spdlog::warn("update: the feed offers no signed package; nothing is downloaded");
      prompt.ShowCheckFailed("更新包没有有效签名，已拒绝");
      return;
    }
    auto package = fetcher_->Get(*url, {kPackageTimeoutMs, kMaxRedirects});
    if (!package.ok()) {
      prompt.ShowCheckFailed("下载更新包失败：" + package.message());
      return;
    }
    // The package is still only in memory here, so one that fails the check never reaches the
    // disk.
    if (!VerifyPackageSignature(*package, *signature, settings_.public_key_base64)) {
      spdlog::warn("update: package signature does not match the publisher key; package dropped");
      prompt.ShowCheckFailed("更新包没有有效签名，已拒绝");
      return;
    }
    std::error_code ec;
    // The error code is not read: if the folder could not be made, opening the file fails and is
    // reported below.
    std::filesystem::create_directories(settings_.download_folder, ec);
    const auto path = std::filesystem::path(settings_.download_folder) / SafePackageName(*url);
    // An earlier package of the same name is overwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(package->data(), static_cast<std::streamsize>(package->size()));
    if (!out) {
      prompt.ShowCheckFailed("保存更新包失败：" + path.string());
      return;
    }
    prompt.ShowDownloaded(path.string());
  }

  // Only the flag is cleared; the settings and the fetcher stay.
  void Cleanup() override { initialised_ = false; }
  bool initialised() const override { return initialised_; }

 private:
  std::shared_ptr<IHttpFetcher> fetcher_;
  UpdateSettings settings_;
  bool initialised_ = false;
};

class NullUpdateComponent final : public IUpdateComponent {
 public:
  void Initialise(const UpdateSettings&) override { initialised_ = true; }
  void CheckWithUi(IUpdatePrompt&) override {}
  void Cleanup() override { initialised_ = false; }
  bool initialised() const override { return initialised_; }

 private:
  bool initialised_ = false;
};

}  // namespace

std::string AppcastUrl(const std::string& host) {
  return "http://" + host + ":18090/download/quorvel/appcast.xml";
}

std::unique_ptr<IUpdateComponent> MakeAppcastUpdateComponent(std::shared_ptr<IHttpFetcher> fetcher) {
  return std::make_unique<AppcastUpdateComponent>(std::move(fetcher));
}

std::unique_ptr<IUpdateComponent> MakeNullUpdateComponent() {
  return std::make_unique<NullUpdateComponent>();
}

bool FetchAppcastVersion(IHttpFetcher& fetcher, const std::string& url, std::string* version) {
  auto body = fetcher.Get(url, {kFeedTimeoutMs, kMaxRedirects});
  if (!body.ok() || body->empty()) {
    // Logs 0 when the fetch itself worked but the body was empty. *version is left untouched on
    // each failing path.
    spdlog::warn("自动更新检测：拉取 appcast 失败，curl={}", body.ok() ? 0 : body.code());
    return false;
  }
  auto found = FindXmlAttribute(*body, "sparkle:version");
  if (!found) {
    spdlog::warn("自动更新检测：appcast 中未找到 sparkle:version");
    return false;
  }
  *version = std::move(*found);
  return true;
}

bool VerifyPackageSignature(const std::string& data, const std::string& signature_base64,
                            const std::string& public_key_base64) {
  const auto key = zov::os::DecodeBase64(public_key_base64);
  const auto signature = zov::os::DecodeBase64(signature_base64);
  // Ed25519 fixes the raw sizes at 32 bytes for the key and 64 for the signature; text that is not
  // Base64 is refused here too.
  if (!key || key->size() != 32 || !signature || signature->size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes internally, so no digest is named and the data is verified in one call. OpenSSL
  // returns 1 for a match, but 0 or a negative number otherwise, hence the comparison with 1.
  bool valid =
      ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  // Both objects are freed on success and failure alike; EVP_MD_CTX_free accepts the null left by
  // a failed allocation.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return valid;
}

}  // namespace zov::update
