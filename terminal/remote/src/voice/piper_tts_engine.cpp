#include "remote/voice/piper_tts_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "zov/os/process.h"
#include "zov/os/user_paths.h"

namespace fs = std::filesystem;

namespace quorvel::remote {
namespace {

bool Exists(const VoicePath& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

VoicePath ReplaceExtension(const VoicePath& path, const std::string& suffix) {
  const std::string text = path.string();
  const size_t dot = text.rfind('.');
  return VoicePath(dot == std::string::npos ? text + suffix : text.substr(0, dot) + suffix);
}

VoicePath ResolveVoiceConfigPath(const VoicePath& model) {
  const VoicePath first = ReplaceExtension(model, ".onnx.json");
  const VoicePath folder = model.parent_path();
  for (const VoicePath& candidate : {first, ReplaceExtension(model, ".json"), folder / "model.onnx.json"}) {
    if (Exists(candidate)) return candidate;
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? VoicePath(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.size() >= 10 &&
        name.compare(name.size() - 10, 10, ".onnx.json") == 0) {
      return it->path();
    }
  }
  return first;
}

void PiperTtsEngine::SetVoiceModel(const VoicePath& model) {
  model_ = model;
  if (model_.is_relative()) {
    const std::string exe_dir = zov::os::ExecutableDir();
    if (!exe_dir.empty()) model_ = VoicePath(exe_dir) / model_;
  }
  config_ = ResolveVoiceConfigPath(model_);
  const VoicePath engine_dir = model_.parent_path() / "piper_linux_amd64" / "piper";
  executable_ = engine_dir / "piper";
  espeak_data_ = engine_dir / "espeak-ng-data";
}

bool PiperTtsEngine::Speak(const std::string& text, const VoicePath& wav, float speed) {
  return SynthesizeSpeech(*this, text, wav, speed);
}

std::string SpeechInputLine(const std::string& text) {
  std::string out = "{\"text\":\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Other control bytes would make the line invalid JSON.
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{:04x}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"}\n";
}

std::string LengthScaleText(float speed) {
  const float clamped = std::max(std::min(speed, 2.0f), 0.5f);
  const float scale = 1.0f / clamped;
  std::ostringstream out;
  out << scale;
  return out.str();
}

bool SynthesizeSpeech(const PiperTtsEngine& engine, const std::string& text, const VoicePath& wav,
                      float speed) {
  if (text.empty()) return false;
  if (!Exists(engine.executable_path()) || !Exists(engine.espeak_data_path()) ||
      !Exists(engine.model_path()) || !Exists(engine.config_path())) {
    return false;
  }
  const VoicePath input = wav.parent_path() / (wav.stem().string() + ".piper_input.jsonl");
  const std::string line = SpeechInputLine(text);
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  zov::os::SpawnOptions options;
  options.argv = {engine.executable_path().string(),
                  "--model",
                  engine.model_path().string(),
                  "--config",
                  engine.config_path().string(),
                  "--espeak_data",
                  engine.espeak_data_path().string(),
                  "--output_file",
                  wav.string(),
                  "--length_scale",
                  LengthScaleText(speed),
                  "--json-input",
                  "--quiet"};
  options.stdin_mode = zov::os::StdioMode::kPipe;
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto run = zov::os::Process::Run(options, line, kSpeechEngineTimeoutMs);
  std::error_code ec;
  fs::remove(input, ec);
  if (!run || run->timed_out || !run->status.ok()) return false;
  return Exists(wav) && IsWaveFile(wav);
}

bool IsWaveFile(const VoicePath& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char header[12];
  if (!in.read(header, sizeof header)) return false;
  return std::string(header, 4) == "RIFF" && std::string(header + 8, 4) == "WAVE";
}

}  // namespace quorvel::remote
