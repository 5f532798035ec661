#include "remote/voice/wave_sound.h"

#include <chrono>

#include "zov/os/sound_player.h"

namespace quorvel::remote {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

SoundWavePlayer::SoundWavePlayer() : SoundWavePlayer(std::make_unique<zov::os::SoundPlayer>()) {}

SoundWavePlayer::SoundWavePlayer(std::unique_ptr<zov::os::SoundPlayer> player)
    : player_(player ? std::move(player) : std::make_unique<zov::os::SoundPlayer>()) {}

SoundWavePlayer::~SoundWavePlayer() {
  StopWaveSound();
}

bool SoundWavePlayer::PlayWaveFileSync(const std::string& wav_path) {
  std::unique_lock lock(mutex_);
  const uint64_t generation = stop_generation_;
  if (!player_->Play(wav_path)) return false;
  // The player runs in the background: wait for its end or for a stop.
  while (stop_generation_ == generation && player_->IsPlaying()) {
    stopped_cv_.wait_for(lock, kPollInterval);
  }
  return true;
}

void SoundWavePlayer::StopWaveSound() {
  {
    std::lock_guard lock(mutex_);
    ++stop_generation_;
  }
  player_->Stop();
  stopped_cv_.notify_all();
}

}  // namespace quorvel::remote
