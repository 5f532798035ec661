#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "remote/voice/piper_tts_engine.h"

namespace {

namespace fs = std::filesystem;

TEST(SpeechStandIn, SpeaksMandarinIntoAWaveFile) {
  const fs::path dir = fs::temp_directory_path() / ("speech_stand_in_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  quorvel::remote::PiperTtsEngine engine;
  engine.SetVoiceModel(QUORVEL_VOICE_MODEL);
  const fs::path wav = dir / "hello.wav";
  EXPECT_TRUE(engine.Speak("你好，世界", wav, 1.0f));
  EXPECT_TRUE(quorvel::remote::IsWaveFile(wav));
  EXPECT_GT(fs::file_size(wav), 1000u);
  EXPECT_FALSE(fs::exists(dir / "hello.piper_input.jsonl"));
  fs::remove_all(dir);
}

}  // namespace
