#pragma once
// TtsTaskRunner: the voice announcer. A queue of texts and one worker thread
// that turns each into a WAV file and plays it to its end, one after another.
// The owner pauses, resumes, clears and stops it and hears of every change of
// the playback state through a callback (called on either thread).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/voice/piper_tts_engine.h"
#include "remote/voice/wave_sound.h"

namespace quorvel::remote {

class TtsTaskRunner {
 public:
  enum class PlaybackState : int32_t { Idle = 0, Playing = 1, Paused = 2, Failed = 3 };
  using StateCallback = std::function<void(PlaybackState)>;

  // Null parts: piper and the platform's sound player.
  explicit TtsTaskRunner(std::unique_ptr<ISpeechEngine> engine = nullptr,
                         std::unique_ptr<IWavePlayer> player = nullptr);
  ~TtsTaskRunner();
  TtsTaskRunner(const TtsTaskRunner&) = delete;
  TtsTaskRunner& operator=(const TtsTaskRunner&) = delete;

  // Before Start: the worker reads it without a lock.
  void SetStateCallback(StateCallback callback) { callback_ = std::move(callback); }
  bool Start(const VoicePath& model, const VoicePath& output_dir);
  void Enqueue(const std::vector<std::string>& texts, bool clear_first);
  void Pause();
  void Resume();
  void SetSpeed(float speed) { speed_.store(speed); }
  void Stop();
  bool running() const { return running_.load(); }

  // "{output}/ss_logic_tts_{n}.wav".
  VoicePath WavPath(uint64_t number) const;

 private:
  void WorkerLoop();
  void Report(PlaybackState state) {
    if (callback_) callback_(state);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::thread worker_;
  VoicePath output_dir_;
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::atomic<float> speed_{1.0f};
  StateCallback callback_;
  std::unique_ptr<ISpeechEngine> engine_;
  std::unique_ptr<IWavePlayer> player_;
  uint64_t utterances_ = 0;
};

}  // namespace quorvel::remote
