#pragma once
// Synchronous WAV playback over the platform's sound player: the call
// returns when the sound has ended or another thread stopped it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace zov::os {
class SoundPlayer;
}

namespace quorvel::remote {

// What plays the announcer's WAV files; tests inject their own.
class IWavePlayer {
 public:
  virtual ~IWavePlayer() = default;
  // Blocks until the sound ended or Stop() ended it; false when it could not play.
  virtual bool PlayWaveFileSync(const std::string& wav_path) = 0;
  // Ends what is playing (from any thread).
  virtual void StopWaveSound() = 0;
};

class SoundWavePlayer final : public IWavePlayer {
 public:
  SoundWavePlayer();
  explicit SoundWavePlayer(std::unique_ptr<zov::os::SoundPlayer> player);
  ~SoundWavePlayer() override;
  bool PlayWaveFileSync(const std::string& wav_path) override;
  void StopWaveSound() override;

 private:
  std::unique_ptr<zov::os::SoundPlayer> player_;
  std::mutex mutex_;
  std::condition_variable stopped_cv_;
  uint64_t stop_generation_ = 0;
};

}  // namespace quorvel::remote
