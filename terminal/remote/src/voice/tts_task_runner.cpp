#include "remote/voice/tts_task_runner.h"

#include <system_error>

namespace quorvel::remote {

TtsTaskRunner::TtsTaskRunner(std::unique_ptr<ISpeechEngine> engine, std::unique_ptr<IWavePlayer> player)
    : engine_(engine ? std::move(engine) : std::make_unique<PiperTtsEngine>()),
      player_(player ? std::move(player) : std::make_unique<SoundWavePlayer>()) {}

TtsTaskRunner::~TtsTaskRunner() {
  Stop();
}

VoicePath TtsTaskRunner::WavPath(uint64_t number) const {
  return output_dir_ / ("ss_logic_tts_" + std::to_string(number) + ".wav");
}

bool TtsTaskRunner::Start(const VoicePath& model, const VoicePath& output_dir) {
  if (running_.load()) return true;
  output_dir_ = output_dir;
  std::error_code ec;
  std::filesystem::create_directories(output_dir_, ec);
  engine_->SetVoiceModel(model);
  running_ = true;
  paused_ = false;
  worker_ = std::thread([this] { WorkerLoop(); });
  Report(PlaybackState::Idle);
  return true;
}

void TtsTaskRunner::Enqueue(const std::vector<std::string>& texts, bool clear_first) {
  {
    std::lock_guard lock(mutex_);
    if (clear_first) queue_.clear();
    for (const auto& text : texts) {
      if (!text.empty()) queue_.push_back(text);
    }
  }
  wake_.notify_all();
}

void TtsTaskRunner::Pause() {
  paused_ = true;
  player_->StopWaveSound();
  Report(PlaybackState::Paused);
}

void TtsTaskRunner::Resume() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  wake_.notify_all();
}

void TtsTaskRunner::Stop() {
  if (!running_.load()) return;
  if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            "TtsTaskRunner::Stop called from its own worker");
  }
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    paused_ = false;
  }
  player_->StopWaveSound();
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  Report(PlaybackState::Idle);
}

void TtsTaskRunner::WorkerLoop() {
  while (running_.load()) {
    std::string text;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !running_.load() || (!paused_.load() && !queue_.empty()); });
      if (!running_.load()) return;
      if (paused_.load() || queue_.empty()) continue;
      text = std::move(queue_.front());
      queue_.pop_front();
    }
    Report(PlaybackState::Playing);
    const VoicePath wav = WavPath(++utterances_);
    if (!engine_->Speak(text, wav, speed_.load())) {
      Report(PlaybackState::Failed);
      continue;
    }
    const bool played = player_->PlayWaveFileSync(wav.string());
    if (!played && running_.load()) {
      Report(PlaybackState::Failed);
    } else if (!paused_.load()) {
      Report(PlaybackState::Idle);
    }
  }
}

}  // namespace quorvel::remote
