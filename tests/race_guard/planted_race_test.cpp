// A data race on purpose: two threads bump one plain counter without a lock.
// Built only with QUORVEL_TSAN_PLANTED_RACE, so that the ThreadSanitizer pass
// is seen to fail on a race (the guard test of scripts/test-tsan).
#include <gtest/gtest.h>

#include <thread>

namespace {

// Not atomic and not guarded: the race ThreadSanitizer must report.
int planted_counter = 0;

void BumpUnlocked(int times) {
  for (int i = 0; i < times; ++i) ++planted_counter;
}

TEST(PlantedRace, TwoThreadsBumpOnePlainCounter) {
  std::thread first(BumpUnlocked, 1000);
  std::thread second(BumpUnlocked, 1000);
  first.join();
  second.join();
  EXPECT_GT(planted_counter, 0);
}

}  // namespace
