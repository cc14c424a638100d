// The locks of the shared blocks: threads of the station and other processes of the
// station's user take them one at a time.
#include "services/shared_block_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(ShareBlockLock, ThreadsTakeTheLockOneAtATime) {
  tvtest::TempStationRoot root;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        CShareBlockLock lock("LOCALSTATUSINFO");
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
}

TEST(ShareBlockLock, AnotherProcessCannotTakeTheLockWhileTheStationHoldsIt) {
  tvtest::TempStationRoot root;
  const std::string path = CShareBlockLock::LockFilePath("TRACKSHAREINFO");
  auto child_can_lock = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  {
    CShareBlockLock lock("TRACKSHAREINFO");
    EXPECT_FALSE(child_can_lock());
  }
  EXPECT_TRUE(child_can_lock());
  // Other blocks have locks of their own.
  CShareBlockLock other("DTUEVENTINFO");
  EXPECT_TRUE(child_can_lock());
}

}  // namespace
