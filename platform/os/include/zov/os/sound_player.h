#pragma once
// Plays WAV files in the background through a command-line player (paplay,
// else aplay). Without a player, playing does nothing and reports so.
// One sound at a time: a new Play() stops the previous one.

#include <zov/os/process.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zov::os {

class SoundPlayer {
 public:
  // Player command lines tried in order; the file path is appended. The
  // first whose program exists is used. Tests pass their own.
  static std::vector<std::vector<std::string>> DefaultPlayers();
  explicit SoundPlayer(std::vector<std::vector<std::string>> players = DefaultPlayers());
  ~SoundPlayer();

  // Starts playing; false when no player exists or it cannot start.
  bool Play(const std::string& wav_path);
  // Stops what is playing, if anything.
  void Stop();
  bool IsPlaying();
  // True when one of the players exists.
  bool available() const { return !player_.empty(); }

 private:
  std::vector<std::string> player_;  // the chosen command line, empty: none
  std::mutex mutex_;
  std::unique_ptr<Process> current_;
};

}  // namespace zov::os
