// Appcast XML as the update server sends it, through the component's check
// (the fetcher hands back the input), and the version strings inside it.

#include <memory>
#include <string>

#include "fuzz_support.h"
#include "zov/update/update_component.h"
#include "zov/update/version.h"

namespace {

using namespace zov::update;

// Every GET returns the input: the feed, and the package it names.
class InputFetcher final : public IHttpFetcher {
 public:
  explicit InputFetcher(std::string body) : body_(std::move(body)) {}
  zov::Result<std::string> Get(const std::string&, const zov::network::HttpGetOptions&) override {
    return body_;
  }

 private:
  std::string body_;
};

class YesPrompt final : public IUpdatePrompt {
 public:
  void ShowUpToDate(const std::string&) override {}
  void ShowCheckFailed(const std::string&) override {}
  bool AskToDownload(const std::string& new_version, const std::string& current) override {
    CompareVersionStrings(new_version, current);
    return true;
  }
  void ShowDownloaded(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  const std::string text(quorvel::fuzz::AsText(data, size));

  // The version strings on their own: compare is a strict order.
  const size_t half = text.size() / 2;
  const std::string_view a = std::string_view(text).substr(0, half), b = std::string_view(text).substr(half);
  SplitVersionNumbers(a);
  if (CompareVersionStrings(a, b) && CompareVersionStrings(b, a)) __builtin_trap();
  if (CompareVersionStrings(a, a)) __builtin_trap();
  FindXmlAttribute(text, "sparkle:version");

  auto fetcher = std::make_shared<InputFetcher>(text);
  std::string version;
  FetchAppcastVersion(*fetcher, "http://127.0.0.1:18090/download/quorvel/appcast.xml", &version);

  UpdateSettings settings;
  settings.appcast_url = AppcastUrl("127.0.0.1");
  // A key nobody signs with: the download is always refused, never kept.
  settings.public_key_base64 = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  settings.download_folder = (quorvel::fuzz::ScratchDir() / "downloads").string();
  auto component = MakeAppcastUpdateComponent(fetcher);
  component->Initialise(settings);
  YesPrompt prompt;
  component->CheckWithUi(prompt);
  component->Cleanup();
  VerifyPackageSignature(text, text.substr(0, 88), settings.public_key_base64);
  return 0;
}
