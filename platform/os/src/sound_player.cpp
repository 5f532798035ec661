#include <unistd.h>
#include <zov/os/sound_player.h>

#include <cstdlib>

namespace zov::os {
namespace {

constexpr int kStopGraceMs = 200;

bool ProgramExists(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path_env = std::getenv("PATH");
  std::string path = path_env ? path_env : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::vector<std::string>> SoundPlayer::DefaultPlayers() {
  return {{"paplay"}, {"aplay", "-q"}};
}

SoundPlayer::SoundPlayer(std::vector<std::vector<std::string>> players) {
  for (auto& candidate : players) {
    if (!candidate.empty() && ProgramExists(candidate[0])) {
      player_ = std::move(candidate);
      break;
    }
  }
}

SoundPlayer::~SoundPlayer() {
  Stop();
}

bool SoundPlayer::Play(const std::string& wav_path) {
  std::lock_guard lock(mutex_);
  if (current_) current_->Stop(kStopGraceMs);
  current_.reset();
  if (player_.empty()) return false;
  SpawnOptions options;
  options.argv = player_;
  options.argv.push_back(wav_path);
  options.stdout_mode = StdioMode::kNull;
  options.stderr_mode = StdioMode::kNull;
  auto child = Process::Spawn(options);
  if (!child) return false;
  current_ = std::make_unique<Process>(std::move(*child));
  return true;
}

void SoundPlayer::Stop() {
  std::lock_guard lock(mutex_);
  if (current_) current_->Stop(kStopGraceMs);
  current_.reset();
}

bool SoundPlayer::IsPlaying() {
  std::lock_guard lock(mutex_);
  if (!current_) return false;
  if (current_->running()) return true;
  current_.reset();
  return false;
}

}  // namespace zov::os
