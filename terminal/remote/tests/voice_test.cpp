/*
 * Tests the way from a text to a played sound without a real synthesiser or sound device. The
 * engine tests run PiperTtsEngine against a shell script planted where it looks for its program,
 * then compare the command line, the input and the resulting file. The queue tests hand
 * TtsTaskRunner a fake engine that writes small WAV files and a fake player that records what it
 * is given. Playback states reach the test through a callback into StateLog, whose waits have a
 * time limit, so a missing state fails the test instead of hanging it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "remote/voice/piper_tts_engine.h"
#include "remote/voice/tts_task_runner.h"
#include "remote/voice/voice_announcer.h"

namespace quorvel::remote {
namespace {

namespace fs = std::filesystem;
using State = TtsTaskRunner::PlaybackState;

// A file that cannot be opened reads as an empty string, so a comparison with expected text simply
// fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds the folder layout the engine expects: the model, its configuration beside it, and the
// program's folder with its data below the same parent. The program itself is missing until
// WriteEngine puts it there.
class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("remote_voice_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tts" / "piper_linux_amd64" / "piper" / "espeak-ng-data");
    model_ = dir_ / "tts" / "voice.onnx";
    std::ofstream(model_) << "model";
    std::ofstream(dir_ / "tts" / "voice.onnx.json") << "{}";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fake engine: records its arguments and input, writes `output` to the WAV path.
  void WriteEngine(const std::string& output) {
    const fs::path script = dir_ / "tts" / "piper_linux_amd64" / "piper" / "piper";
    // The script writes its arguments one per line, saves its input, and lists the output folder
    // while it is still running. It then shifts until $1 is --output_file, which makes $2 the WAV
    // path. `output` is used as a printf format inside single quotes, so it may hold escapes such
    // as \044 but no quote and no plain percent sign.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / "args").string() << "'\ncat > '" << (dir_ / "stdin").string() << "'\n"
                          << "ls '" << dir_.string() << "/out' > '" << (dir_ / "listing").string() << "'\n"
                          << "while [ \"$1\" != --output_file ]; do shift; done\nprintf '" << output
                          << "' > \"$2\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  fs::path dir_, model_;
};

TEST_F(VoiceTest, EngineRunsWithThePartsCommandLine) {
  // The shell's printf turns \044 into the byte 36 and each \0 into a zero byte, so the file
  // starts with RIFF, a four-byte little-endian size of 36, and WAVE.
  WriteEngine("RIFF\\044\\0\\0\\0WAVEfmt ");
  PiperTtsEngine engine;
  engine.SetVoiceModel(model_);
  fs::create_directories(dir_ / "out");
  const fs::path wav = dir_ / "out" / "a.wav";
  ASSERT_TRUE(engine.Speak("你好\"\x01", wav, 1.0f));
  const fs::path exe = dir_ / "tts" / "piper_linux_amd64" / "piper" / "piper";
  EXPECT_EQ(ReadFile(dir_ / "args"),
            "--model\n" + model_.string() + "\n--config\n" + (dir_ / "tts" / "voice.onnx.json").string() +
                "\n--espeak_data\n" + (exe.parent_path() / "espeak-ng-data").string() + "\n--output_file\n" +
                wav.string() + "\n--length_scale\n1\n--json-input\n--quiet\n");
  EXPECT_EQ(ReadFile(dir_ / "stdin"), "{\"text\":\"你好\\\"\\u0001\"}\n");
  EXPECT_EQ(ReadFile(dir_ / "listing"), "a.piper_input.jsonl\n");  // the input file existed during the run
  // The input file is named after the WAV file's stem, stands beside it, and is gone once Speak
  // returns.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "a.piper_input.jsonl"));
  EXPECT_TRUE(IsWaveFile(wav));
}

TEST_F(VoiceTest, NonWaveOutputAndMissingPiecesFail) {
  WriteEngine("not a wave file");
  PiperTtsEngine engine;
  engine.SetVoiceModel(model_);
  fs::create_directories(dir_ / "out");
  // Here the program runs and leaves a file, but without a WAV header; the next calls fail on an
  // empty text and on an output folder that does not exist.
  EXPECT_FALSE(engine.Speak("x", dir_ / "out" / "b.wav", 1.0f));
  EXPECT_FALSE(engine.Speak("", dir_ / "out" / "c.wav", 1.0f));
  EXPECT_FALSE(engine.Speak("x", dir_ / "missing" / "d.wav", 1.0f));
  PiperTtsEngine nowhere;
  nowhere.SetVoiceModel(dir_ / "none" / "m.onnx");
  // The configuration path is the model's path with ".json" appended, even when neither file
  // exists.
  EXPECT_EQ(nowhere.config_path(), dir_ / "none" / "m.onnx.json");
  EXPECT_FALSE(nowhere.Speak("x", dir_ / "out" / "e.wav", 1.0f));
}

TEST(VoiceTexts, LengthScaleAndInputLine) {
  // The scale is 1 divided by the speed, with the speed held between 0.5 and 2: 1.5 gives
  // 0.666667, 3 counts as 2 and gives 0.5, and 0.1 counts as 0.5 and gives 2.
  struct Row {
    float speed;
    const char* scale;
  } rows[] = {{1.0f, "1"}, {1.5f, "0.666667"}, {2.0f, "0.5"}, {3.0f, "0.5"},
              {0.5f, "2"}, {0.1f, "2"},        {0.8f, "1.25"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    EXPECT_EQ(LengthScaleText(row.speed), row.scale);
  }
  EXPECT_EQ(SpeechInputLine("a\tb\nc\rd\\e"), "{\"text\":\"a\\tb\\nc\\rd\\\\e\"}\n");
  // The last dot counts even when it belongs to a folder's name: "a/b.c/d" is cut to "a/b" before
  // ".x" is added. Without a dot the extension is just appended.
  EXPECT_EQ(ReplaceExtension("a/b.c/d", ".x"), "a/b.x");
  EXPECT_EQ(ReplaceExtension("abc", ".x"), "abc.x");
}

TEST_F(VoiceTest, ConfigFoundByItsSuffix) {
  // With the model's own configuration gone, another file in the same folder that ends in
  // ".onnx.json" is taken instead.
  fs::remove(dir_ / "tts" / "voice.onnx.json");
  std::ofstream(dir_ / "tts" / "voice2.onnx.json") << "{}";
  EXPECT_EQ(ResolveVoiceConfigPath(model_), dir_ / "tts" / "voice2.onnx.json");
}

// Writes "RIFF....WAVE" for every text.
class FakeEngine : public ISpeechEngine {
 public:
  void SetVoiceModel(const VoicePath&) override {}
  bool Speak(const std::string& text, const VoicePath& wav, float) override {
    // The text follows the 12-byte header, so a test can tell which text went into which file.
    std::ofstream(wav, std::ios::binary) << "RIFF0000WAVE" << text;
    return true;
  }
};

// Plays until told to stop, or at once when `instant`.
class FakePlayer : public IWavePlayer {
 public:
  explicit FakePlayer(bool instant) : instant_(instant) {}
  bool PlayWaveFileSync(const std::string& path) override {
    std::unique_lock lock(mutex_);
    played.push_back(path);
    playing_ = true;
    cv_.notify_all();
    // A sound lasts at most two seconds, so a stop that came before the play cannot hang the test.
    if (!instant_) cv_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_; });
    // Both flags are reset under the lock, so the next file starts with no stop pending.
    stop_ = false;
    playing_ = false;
    return true;
  }
  void StopWaveSound() override {
    std::lock_guard lock(mutex_);
    ++stops;
    // A stop between two sounds is counted but not kept, so it cannot cut the next sound short.
    if (playing_) stop_ = true;
    cv_.notify_all();
  }
  bool WaitPlaying() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return playing_; });
  }
  std::vector<std::string> played;
  int stops = 0;

 private:
  bool instant_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool playing_ = false;
  bool stop_ = false;
};

// Keeps the states as plain numbers in order of arrival; Add may be called on another thread while
// the test waits.
class StateLog {
 public:
  void Add(State s) {
    std::lock_guard lock(mutex_);
    states_.push_back(static_cast<int>(s));
    cv_.notify_all();
  }
  // After five seconds it returns whatever has arrived, so a failed comparison shows the real
  // sequence.
  std::vector<int> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&] { return states_.size() >= count; });
    return states_;
  }
  // Waits until at least `count` states arrived and the newest is `state`.
  bool WaitForLast(size_t count, State state) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5),
                        [&] { return states_.size() >= count && states_.back() == static_cast<int>(state); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> states_;
};

TEST_F(VoiceTest, ThreeTextsPlayInOrder) {
  auto player = std::make_unique<FakePlayer>(true);
  // The runner takes ownership of the player, so the pointer is taken before the move and is good
  // only while the runner lives.
  FakePlayer* fake = player.get();
  TtsTaskRunner runner(std::make_unique<FakeEngine>(), std::move(player));
  StateLog log;
  runner.SetStateCallback([&](State s) { log.Add(s); });
  ASSERT_TRUE(runner.Start(model_, dir_ / "wav"));
  runner.Enqueue({"一", "", "二", "三"}, true);
  // Seven states for three spoken texts: one 0 from the start, then 1 and 0 for each text. The
  // empty text adds no state and uses up no file number.
  EXPECT_EQ(log.WaitFor(7), (std::vector<int>{0, 1, 0, 1, 0, 1, 0}));
  runner.Stop();
  ASSERT_EQ(fake->played.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(fake->played[n - 1], (dir_ / "wav" / ("ss_logic_tts_" + std::to_string(n) + ".wav")).string());
  }
  EXPECT_EQ(ReadFile(dir_ / "wav" / "ss_logic_tts_2.wav"), "RIFF0000WAVE二");
}

TEST_F(VoiceTest, PauseStopsThePlayerAndResumeTakesTheNextText) {
  auto player = std::make_unique<FakePlayer>(false);
  FakePlayer* fake = player.get();
  TtsTaskRunner runner(std::make_unique<FakeEngine>(), std::move(player));
  StateLog log;
  runner.SetStateCallback([&](State s) { log.Add(s); });
  runner.Start(model_, dir_ / "wav");
  runner.Enqueue({"a", "b"}, true);
  // Waits until "a" is really playing; a Pause that came earlier would give a different sequence
  // of states.
  ASSERT_TRUE(fake->WaitPlaying());
  runner.Pause();
  EXPECT_GE(fake->stops, 1);
  EXPECT_EQ(log.WaitFor(3), (std::vector<int>{0, 1, 2}));
  runner.Resume();
  // Resuming may pass through idle before the next text plays.
  EXPECT_TRUE(log.WaitForLast(4, static_cast<State>(1)));
  runner.Stop();
  // Two plays, not three: the interrupted "a" is not played again, and Resume goes on with the
  // second file.
  ASSERT_EQ(fake->played.size(), 2u);
  EXPECT_NE(fake->played[1].find("_2.wav"), std::string::npos);
}

TEST_F(VoiceTest, StoppedAnnouncerStartsAgainAtTheNextPlay) {
  auto runner =
      std::make_unique<TtsTaskRunner>(std::make_unique<FakeEngine>(), std::make_unique<FakePlayer>(true));
  TtsTaskRunner* raw = runner.get();
  StateLog log;
  raw->SetStateCallback([&](State s) { log.Add(s); });
  VoiceAnnouncer announcer(std::move(runner), model_, dir_ / "wav");
  announcer.Start();
  announcer.Stop();
  EXPECT_FALSE(raw->running());
  announcer.Enqueue({"x"}, true);
  announcer.Resume();
  EXPECT_TRUE(raw->running());
  // Three idle states come before "x" plays, since starting, stopping and starting again pass
  // through 0; then 1 and 0 belong to "x".
  EXPECT_EQ(log.WaitFor(5), (std::vector<int>{0, 0, 0, 1, 0}));
  announcer.Stop();
}

}  // namespace
}  // namespace quorvel::remote
