/*
 * Supplies the player that trade sounds go through: one set with SetSoundPlayer, or else a system
 * player built on first use.
 */
#include "pyapi/sound_player.h"

#include <zov/os/sound_player.h>

#include <atomic>
#include <filesystem>

namespace quorvel::pyapi {

namespace {

class SystemSoundPlayer final : public ISoundPlayer {
 public:
  void Play(const std::string& path) override {
    std::error_code ignored;
    // A missing file is silently skipped, and the error_code overload keeps a bad path from
    // throwing into the order call.
    if (!std::filesystem::is_regular_file(path, ignored)) return;
    player_.Play(path);
  }

 private:
  zov::os::SoundPlayer player_;
};

std::atomic<ISoundPlayer*> g_player{nullptr};

ISoundPlayer& SystemPlayer() {
  // Released from its owner on purpose, so no destructor runs at exit while another thread may
  // still play.
  static ISoundPlayer* player = MakeSystemSoundPlayer().release();  // lives for the process
  return *player;
}

}  // namespace

std::unique_ptr<ISoundPlayer> MakeSystemSoundPlayer() {
  return std::make_unique<SystemSoundPlayer>();
}

ISoundPlayer& CurrentSoundPlayer() {
  ISoundPlayer* player = g_player.load();
  return player != nullptr ? *player : SystemPlayer();
}

// The pointer is not owned, so the caller keeps the player alive while it is set. Null brings back
// the system player.
void SetSoundPlayer(ISoundPlayer* player) {
  g_player.store(player);
}

}  // namespace quorvel::pyapi
