#pragma once
// Trade sounds of the order functions. The product plays the file through
// the platform's player; tests record the calls.

#include <memory>
#include <string>

namespace quorvel::pyapi {

inline constexpr const char* kBuySound = "./Sound/Buy.wav";
inline constexpr const char* kSellSound = "./Sound/Sell.wav";

class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  // Starts playing and returns at once; a failure is ignored.
  virtual void Play(const std::string& path) = 0;
};

// The product's player: plays a file only when it exists.
std::unique_ptr<ISoundPlayer> MakeSystemSoundPlayer();

// The player the order functions use (the system one unless set); null restores it.
ISoundPlayer& CurrentSoundPlayer();
void SetSoundPlayer(ISoundPlayer* player);

}  // namespace quorvel::pyapi
