#pragma once
// Speech synthesis with the external engine "piper": one run per text, the
// text as one JSON line on its standard input, a RIFF/WAVE file out.

#include <filesystem>
#include <string>

namespace quorvel::remote {

using VoicePath = std::filesystem::path;

// The run is killed after this long.
inline constexpr int kSpeechEngineTimeoutMs = 60000;

// What turns a text into a WAV file; the runner's tests inject their own.
class ISpeechEngine {
 public:
  virtual ~ISpeechEngine() = default;
  virtual void SetVoiceModel(const VoicePath& model) = 0;
  virtual bool Speak(const std::string& text, const VoicePath& wav, float speed) = 0;
};

class PiperTtsEngine final : public ISpeechEngine {
 public:
  // A relative model path is taken from the program's folder.
  void SetVoiceModel(const VoicePath& model) override;
  bool Speak(const std::string& text, const VoicePath& wav, float speed) override;

  const VoicePath& model_path() const { return model_; }
  const VoicePath& config_path() const { return config_; }
  const VoicePath& executable_path() const { return executable_; }
  const VoicePath& espeak_data_path() const { return espeak_data_; }

 private:
  VoicePath model_, config_, executable_, espeak_data_;
};

VoicePath ResolveVoiceConfigPath(const VoicePath& model);
VoicePath ReplaceExtension(const VoicePath& path, const std::string& suffix);
// The engine's JSON line: {"text":"..."} and LF; control bytes as \u00XX.
std::string SpeechInputLine(const std::string& text);
// Length scale text: 1 / speed clamped to 0.5..2, in a stream's default float form.
std::string LengthScaleText(float speed);
bool SynthesizeSpeech(const PiperTtsEngine& engine, const std::string& text, const VoicePath& wav,
                      float speed);
bool IsWaveFile(const VoicePath& path);

}  // namespace quorvel::remote
