#pragma once
// The main window's voice announcer: a TtsTaskRunner started with the voice
// pack beside the program and WAV files in the user's cache folder. A runner
// stopped on leaving the stock-selection page starts again at the next play.

#include <memory>
#include <string>
#include <vector>

#include "remote/voice/tts_task_runner.h"

namespace quorvel::remote {

// Relative to the program's folder.
inline constexpr const char* kVoiceModelPath = "resources/tts/zh_CN-huayan-medium.onnx";
// "quorvel/tts" in the user's cache folder.
VoicePath VoiceOutputDir();

class VoiceAnnouncer {
 public:
  VoiceAnnouncer(std::unique_ptr<TtsTaskRunner> runner, VoicePath model, VoicePath output_dir);
  void Start();
  void Stop() { runner_->Stop(); }
  void SetSpeed(float speed) { runner_->SetSpeed(speed); }
  void Enqueue(const std::vector<std::string>& texts, bool clear_first) {
    runner_->Enqueue(texts, clear_first);
  }
  void Resume();
  void Pause() { runner_->Pause(); }
  TtsTaskRunner& runner() { return *runner_; }

 private:
  std::unique_ptr<TtsTaskRunner> runner_;
  VoicePath model_;
  VoicePath output_dir_;
};

}  // namespace quorvel::remote
