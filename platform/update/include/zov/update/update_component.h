#pragma once
// The update component: reads the appcast, tells the user of a newer
// version and fetches the package only when its signature checks out.
// Downloaded packages are kept, never run.

#include <memory>
#include <string>

#include "zov/network/http_fetcher.h"

namespace zov::update {

using zov::network::IHttpFetcher;
using zov::network::MakeCurlHttpFetcher;

struct UpdateSettings {
  std::string language = "zh-CN";
  std::string company = "QRV";
  std::string application = "quorvel";
  std::string current_version = "0.59.0";
  std::string appcast_url;        // see AppcastUrl
  std::string public_key_base64;  // Ed25519 key of the publisher; empty: nothing is downloaded
  std::string download_folder;    // where verified packages are kept
};

// "http://{host}:18090/download/quorvel/appcast.xml"
std::string AppcastUrl(const std::string& host);

// What the check shows the user; scripted in tests.
class IUpdatePrompt {
 public:
  virtual ~IUpdatePrompt() = default;
  virtual void ShowUpToDate(const std::string& current_version) = 0;
  virtual void ShowCheckFailed(const std::string& message) = 0;
  // True when the user wants the new version fetched.
  virtual bool AskToDownload(const std::string& new_version, const std::string& current_version) = 0;
  virtual void ShowDownloaded(const std::string& package_path) = 0;
  // A build without the publisher's key can verify, and so install, nothing.
  virtual void ShowCannotInstall(const std::string& current_version) {
    ShowCheckFailed("此版本未内置发布者公钥，不能安装更新（当前 " + current_version + "）");
  }
};

class IUpdateComponent {
 public:
  virtual ~IUpdateComponent() = default;
  virtual void Initialise(const UpdateSettings& settings) = 0;
  virtual void CheckWithUi(IUpdatePrompt& prompt) = 0;
  virtual void Cleanup() = 0;
  virtual bool initialised() const = 0;
};

// The appcast-reading component of the main brand.
std::unique_ptr<IUpdateComponent> MakeAppcastUpdateComponent(std::shared_ptr<IHttpFetcher> fetcher);
// The second brand has no update component: only the initialised flag moves.
std::unique_ptr<IUpdateComponent> MakeNullUpdateComponent();

// Reads the feed's `sparkle:version`; logs a warning and returns false when
// the feed cannot be fetched, is empty or names no version.
bool FetchAppcastVersion(IHttpFetcher& fetcher, const std::string& url, std::string* version);

// Ed25519 signature (Base64) of `data` under the publisher key (Base64 of the
// 32 raw key bytes). False on any malformed input.
bool VerifyPackageSignature(const std::string& data, const std::string& signature_base64,
                            const std::string& public_key_base64);

}  // namespace zov::update
