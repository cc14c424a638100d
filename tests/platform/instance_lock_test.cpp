#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

constexpr const char* kName = "Unique Name of PLWX2";

// Runs `body` in a forked child and returns its exit code.
template <typename F>
int InChild(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, OneHolderAtATime) {
  tvtest::TempStationRoot root;
  platform::InstanceLock first;
  ASSERT_TRUE(first.TryAcquire(kName));
  EXPECT_TRUE(first.held());
  struct stat st;
  ASSERT_EQ(stat(root.Path("run/Unique%20Name%20of%20PLWX2.lock").c_str(), &st), 0);
  ASSERT_EQ(stat(root.Path("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  platform::InstanceLock second;
  EXPECT_FALSE(second.TryAcquire(kName));
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.TryAcquire("Unique Name of PLWX3"));  // another name is free

  // Another process: refused while held, granted once released.
  EXPECT_EQ(InChild([] { return platform::InstanceLock().TryAcquire(kName) ? 1 : 0; }), 0);
  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_EQ(InChild([] { return platform::InstanceLock().TryAcquire(kName) ? 1 : 0; }), 1);
}

TEST(InstanceLock, DroppedWhenTheHolderDies) {
  tvtest::TempStationRoot root;
  // The child takes the lock and ends without releasing it.
  EXPECT_EQ(InChild([] {
              auto* lock = new platform::InstanceLock;
              return lock->TryAcquire(kName) ? 1 : 0;
            }),
            1);
  platform::InstanceLock lock;
  EXPECT_TRUE(lock.TryAcquire(kName));
}

}  // namespace
