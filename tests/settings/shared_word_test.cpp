// The accessor of the settings words that threads share.
#include "settings/shared_word.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "settings/local_info_set.h"

namespace {

// Words of the settings object changed by several threads at once lose no change, and
// a value stored before a flag is seen by the thread that reads the flag.
TEST(SharedWord, ChangesFromSeveralThreadsAreAllKept) {
  auto set = std::make_unique<CLocalInfoSet>();
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        settings::AddShared(set->nAnprCheckCnt, 1);
        settings::AddShared(set->byEnforceLaneMask, BYTE{1});
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(settings::LoadShared(set->nAnprCheckCnt), kThreads * kRounds);
  EXPECT_EQ(settings::LoadShared(set->byEnforceLaneMask), static_cast<BYTE>(kThreads * kRounds));

  std::thread writer([&] {
    settings::StoreShared(set->ENFORCE_MODE[2], 6);
    settings::StoreShared(set->byLaneEnforceCode[2], BYTE{16});
    settings::StoreShared(set->m_nDetectStart[1], 1);
  });
  while (settings::LoadShared(set->m_nDetectStart[1]) != 1) std::this_thread::yield();
  EXPECT_EQ(settings::LoadShared(set->ENFORCE_MODE[2]), 6);
  EXPECT_EQ(settings::LoadShared(set->byLaneEnforceCode[2]), 16);
  writer.join();

  EXPECT_EQ(settings::ExchangeShared(set->m_nTriggerType, 1), 0);
  EXPECT_FALSE(settings::CompareExchangeShared(set->m_nTriggerType, 0, 2));
  EXPECT_TRUE(settings::CompareExchangeShared(set->m_nTriggerType, 1, 2));
  EXPECT_EQ(settings::LoadShared(set->m_nTriggerType), 2);
}

}  // namespace
