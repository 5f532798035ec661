#pragma once
// A hostile tick server and data centre: the sandbox's own services with
// their answers turned against the client, for tests that hold the programs
// to bounded waits, memory and honest failures. Each case takes the real
// reply and spoils it, so what is not spoiled stays what the client expects.

#include <cstdint>
#include <string>

namespace sandbox {

class Sandbox;

enum class HostileCase {
  kSilent,        // every call of both services is taken and never answered
  kSilentLogin,   // the strategy centre takes every login and never answers it
  kHugeBars,      // K-line replies of `count` bars
  kHugeTicks,     // tick replies of `count` ticks
  kBadTerms,      // every contract's price tick NaN, multiplier -10, margins inf and -1
  kFarFutureBar,  // one more bar, at 9999-12-31, in each K-line reply
  // Replies that are well formed and wrong as data:
  kNegativeTicks,   // every fifth tick of a day at -3500
  kZeroTicks,       // every fifth tick of a day at 0
  kVolumeMinTicks,  // every fifth tick of a day with volume INT_MIN
  kTripledTicks,    // each tick of a day three times, shuffled
  kTinyTicks,       // `count` ticks of a time alone after the day's
  kTinyBars,        // `count` bars of a time alone after the reply's
  kZeroBar,         // one bar of each K-line reply with open = low = 0
};

// Arms `which` on the started sandbox's tick server and data centre (the
// strategy centre for kSilentLogin). `count`
// is for the huge and tiny cases; the others spoil the real reply.
void ArmHostileCase(Sandbox& world, HostileCase which, int64_t count = 10'000'000);

}  // namespace sandbox
