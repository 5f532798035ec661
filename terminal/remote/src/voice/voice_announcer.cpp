#include "remote/voice/voice_announcer.h"

#include "zov/os/user_paths.h"

namespace quorvel::remote {

VoicePath VoiceOutputDir() {
  const std::string cache = zov::os::UserCacheDir();
  return cache.empty() ? VoicePath("temp/tts") : VoicePath(cache) / "quorvel" / "tts";
}

VoiceAnnouncer::VoiceAnnouncer(std::unique_ptr<TtsTaskRunner> runner, VoicePath model, VoicePath output_dir)
    : runner_(std::move(runner)), model_(std::move(model)), output_dir_(std::move(output_dir)) {}

void VoiceAnnouncer::Start() {
  runner_->Start(model_, output_dir_);
}

void VoiceAnnouncer::Resume() {
  if (!runner_->running()) runner_->Start(model_, output_dir_);
  runner_->Resume();
}

}  // namespace quorvel::remote
