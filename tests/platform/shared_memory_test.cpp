/*
 * Tests named memory blocks, held in POSIX shared memory or in a file, and the table of 32-bit
 * handles for mutexes and pointers inside one process. Create makes a block or adopts an existing
 * one, while Open only adopts; both reach it through a system name derived from the station root,
 * so the block tests make a TempStationRoot first. The creator's Close removes the name of a
 * shared memory block, yet views already open stay usable. A file-backed block keeps its bytes on
 * disk for the next opener.
 */
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/paths.h"
#include "platform/trace.h"
#include "support/test_support.h"

namespace {

using platform::LocalHandles;
using platform::SharedMemory;

// 17 bytes past 4096, so with 4 KiB pages the last byte, at offset 4112, lies in a second page.
// The checks at kSize - 1 would catch a block sized or mapped for one page only.
constexpr size_t kSize = 4096 + 17;

TEST(SharedMemory, CreateOpenAndShareWithAnotherProcess) {
  tvtest::TempStationRoot root;
  SharedMemory block;
  ASSERT_TRUE(block.Create("Queue/Image", kSize));
  EXPECT_FALSE(block.existed());
  ASSERT_EQ(block.size(), kSize);
  auto* bytes = static_cast<unsigned char*>(block.data());
  for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memcpy(bytes, "parent", 7);
  bytes[kSize - 1] = 0xA5;

  pid_t pid = fork();
  // The child reports through its exit code: 2 when the open fails, 3 when the parent's bytes are
  // not seen. _exit() skips destructors, so the child's inherited copy of block cannot remove the
  // name the parent still uses.
  if (pid == 0) {
    SharedMemory child;
    if (!child.Open("Queue/Image", kSize)) _exit(2);
    auto* b = static_cast<unsigned char*>(child.data());
    if (std::memcmp(b, "parent", 7) != 0 || b[kSize - 1] != 0xA5) _exit(3);
    std::memcpy(b + 100, "child", 6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(bytes + 100), "child");

  // A second Create opens the same block, growing it when asked for more.
  SharedMemory again;
  // Growing keeps the old bytes and adds zeros: the last byte, at offset 8225, was not part of the
  // first block.
  ASSERT_TRUE(again.Create("Queue/Image", 2 * kSize));
  EXPECT_TRUE(again.existed());
  EXPECT_STREQ(static_cast<char*>(again.data()), "parent");
  EXPECT_EQ(static_cast<unsigned char*>(again.data())[2 * kSize - 1], 0);

  // Moved, the block stays mapped and is removed once, by its creator.
  SharedMemory moved(std::move(block));
  EXPECT_FALSE(block.valid());
  EXPECT_STREQ(static_cast<char*>(moved.data()), "parent");
  SharedMemory target;
  target = std::move(moved);
  EXPECT_TRUE(target.valid());
  // Creatorship moved along from block to target, so this Close removes the name, although again
  // still has the block open. After it even a one-byte Open fails.
  target.Close();
  SharedMemory gone;
  EXPECT_FALSE(gone.Open("Queue/Image", 1));
}

// The parts of one process that open a block share one view of it; the view lasts while
// any of them keeps it, and a block made anew under the same name gets a view of its own.
TEST(SharedMemory, OpenersInOneProcessShareOneViewUntilTheLastCloses) {
  tvtest::TempStationRoot root;
  SharedMemory made;
  ASSERT_TRUE(made.Create("Queue/Shared", kSize));
  SharedMemory first, second, other_size;
  ASSERT_TRUE(first.Open("Queue/Shared", kSize));
  ASSERT_TRUE(second.Open("Queue/Shared", kSize));
  EXPECT_EQ(first.data(), made.data());
  EXPECT_EQ(second.data(), made.data());
  // A view is shared only between openers of the same size; asking for 100 bytes gives a separate
  // mapping.
  ASSERT_TRUE(other_size.Open("Queue/Shared", 100));
  EXPECT_NE(other_size.data(), made.data());
  made.Close();  // removes the name; the openers keep the view
  static_cast<unsigned char*>(first.data())[kSize - 1] = 0x5A;
  first.Close();
  EXPECT_EQ(static_cast<unsigned char*>(second.data())[kSize - 1], 0x5A);
  SharedMemory again;
  // The name is free again, so this makes a new block filled with zeros, while second goes on
  // seeing 0x5A in the old one.
  ASSERT_TRUE(again.Create("Queue/Shared", kSize));
  EXPECT_FALSE(again.existed());
  EXPECT_EQ(static_cast<unsigned char*>(again.data())[kSize - 1], 0);
  EXPECT_EQ(static_cast<unsigned char*>(second.data())[kSize - 1], 0x5A);
}

TEST(SharedMemory, OpenFailsWhenMissingOrSmaller) {
  tvtest::TempStationRoot root;
  SharedMemory block;
  EXPECT_FALSE(block.Open("Nothing", 16));
  EXPECT_FALSE(block.valid());
  SharedMemory made;
  ASSERT_TRUE(made.Create("Small", 16));
  // The limit is the 16 bytes asked for at creation, not a size rounded up to a page. The failed
  // Open leaves the object fit for another try.
  EXPECT_FALSE(block.Open("Small", 17));
  EXPECT_TRUE(block.Open("Small", 16));
}

TEST(SharedMemory, SystemNamesDependOnTheStationRoot) {
  tvtest::TempStationRoot root_a;
  const std::string a = SharedMemory::SystemName("Img/Queue");
  EXPECT_EQ(a.rfind("/tarvelo-", 0), 0u);
  // 9 + 16 + 10 = 35 characters. The 16 in the middle change with the root, and the slash inside
  // the name becomes '_', leaving only the leading one.
  EXPECT_EQ(a.size(), std::string("/tarvelo-").size() + 16 + std::string("-Img_Queue").size());
  EXPECT_EQ(a.substr(a.size() - 10), "-Img_Queue");
  EXPECT_EQ(a.find('/', 1), std::string::npos);
  tvtest::TempStationRoot root_b;
  const std::string b = SharedMemory::SystemName("Img/Queue");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 10), b.substr(b.size() - 10));

  // Two roots never share a block of the same name.
  SharedMemory in_b;
  ASSERT_TRUE(in_b.Create("Img/Queue", 8));
  // Back to the first root while in_b still holds its block: the same name now leads to another
  // system name, where nothing exists.
  setenv("TARVELO_ROOT", root_a.path().c_str(), 1);
  SharedMemory in_a;
  EXPECT_FALSE(in_a.Open("Img/Queue", 8));
}

TEST(SharedMemory, FileBacked) {
  tvtest::TempStationRoot root;
  const std::string disk = root.Path("d/M3QT2/Data/Block.dat");
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("d/M3QT2/Data/keep"), ""));
  {
    SharedMemory block;
    ASSERT_TRUE(block.CreateFileBacked("D:/M3QT2/Data/Block.dat", 1000));
    EXPECT_FALSE(block.existed());
    EXPECT_EQ(tvtest::ReadFileBytes(disk), std::string(1000, '\0'));
    std::memcpy(block.data(), "saved", 5);
  }
  EXPECT_EQ(tvtest::ReadFileBytes(disk).substr(0, 5), "saved");
  SharedMemory reopened;
  // Open does not grow a file: 1001 bytes against 1000 fails, and the same object can then open it
  // with the right size.
  EXPECT_FALSE(reopened.OpenFileBacked("D:/M3QT2/Data/Block.dat", 1001));
  ASSERT_TRUE(reopened.OpenFileBacked("D:/M3QT2/Data/Block.dat", 1000));
  EXPECT_EQ(std::memcmp(reopened.data(), "saved", 5), 0);
  // A shorter file is extended with zeros; its bytes stay.
  SharedMemory grown;
  ASSERT_TRUE(grown.CreateFileBacked("D:/M3QT2/Data/Block.dat", 2000));
  EXPECT_TRUE(grown.existed());
  EXPECT_EQ(tvtest::ReadFileBytes(disk), "saved" + std::string(1995, '\0'));
  EXPECT_FALSE(grown.OpenFileBacked("D:/M3QT2/Data/Missing.dat", 10));
}

// A block whose (predictable) name another local user took first, or that others may
// read or write, is not adopted.
TEST(SharedMemory, AnExistingBlockIsAdoptedOnlyWhenItIsTheStationUsersAlone) {
  tvtest::TempStationRoot root;
  platform::TraceCapture trace;
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // -1: this user
    bool adopted;
  };
  const Case cases[] = {
      {"own, private", 0600, static_cast<uid_t>(-1), true},
      {"own, others may write", 0666, static_cast<uid_t>(-1), false},
      {"own, group may read", 0640, static_cast<uid_t>(-1), false},
      {"another user's", 0600, 65534, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != static_cast<uid_t>(-1) && geteuid() != 0) {
      std::printf("cannot give an object to another user without root: case \"%s\" not run\n", c.what);
      continue;
    }
    const std::string sys = SharedMemory::SystemName("Queue/Taken");
    // Made directly with the system call, so that mode and owner can be chosen freely. O_EXCL
    // makes a leftover object fail the test rather than be reused.
    int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    // The umask filters the mode given to shm_open(), so the exact mode is set afterwards; with a
    // mask of 022, 0666 would end up as 0644.
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    if (c.owner != static_cast<uid_t>(-1)) {
      ASSERT_EQ(fchown(fd, c.owner, static_cast<gid_t>(-1)), 0);
    }
    close(fd);
    SharedMemory created, opened;
    // Cleared first, so that a value left by an earlier call cannot pass for the EACCES of the
    // refusal.
    errno = 0;
    EXPECT_EQ(created.Create("Queue/Taken", 64), c.adopted);
    if (!c.adopted) {
      EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(opened.Open("Queue/Taken", 64), c.adopted);
    // The next case makes the same name with O_EXCL and would fail if this object were still
    // there.
    shm_unlink(sys.c_str());
  }
  EXPECT_TRUE(trace.Contains("refused, it must be the station user's"));
}

TEST(SharedMemory, FileBackedFilesAreTheStationUsersWithTheStationMode) {
  tvtest::TempStationRoot root;
  const std::string disk = root.Path("d/M3QT2/Data/Block.dat");
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data"));
  {
    SharedMemory block;
    ASSERT_TRUE(block.CreateFileBacked("D:/M3QT2/Data/Block.dat", 100));
  }
  struct stat st;
  ASSERT_EQ(stat(disk.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A file of an older run that others could read is narrowed when it is opened again.
  ASSERT_EQ(chmod(disk.c_str(), 0666), 0);
  SharedMemory again;
  ASSERT_TRUE(again.OpenFileBacked("D:/M3QT2/Data/Block.dat", 100));
  ASSERT_EQ(stat(disk.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (geteuid() != 0) return;  // giving the file away needs root
  ASSERT_EQ(chown(disk.c_str(), 65534, static_cast<gid_t>(-1)), 0);
  SharedMemory foreign;
  // Root may open the file whatever its mode, so the refusal has to come from a check of the
  // owner.
  EXPECT_FALSE(foreign.OpenFileBacked("D:/M3QT2/Data/Block.dat", 100));
  EXPECT_FALSE(foreign.CreateFileBacked("D:/M3QT2/Data/Block.dat", 100));
}

TEST(SharedMemory, LocalHandlesForMutexesAndPointers) {
  // Mutexes and pointers draw on one range of numbers, but a handle answers only to the lookup of
  // its own kind. 0 stands for no handle, which is also what registering a null pointer gives.
  uint32_t m1 = LocalHandles::CreateMutex();
  uint32_t m2 = LocalHandles::CreateMutex();
  int object = 5;
  uint32_t p = LocalHandles::Register(&object);
  EXPECT_NE(m1, 0u);
  EXPECT_NE(p, 0u);
  EXPECT_NE(m1, m2);
  EXPECT_NE(m1, p);
  EXPECT_NE(LocalHandles::Mutex(m1), nullptr);
  EXPECT_NE(LocalHandles::Mutex(m1), LocalHandles::Mutex(m2));
  EXPECT_EQ(LocalHandles::Lookup(p), &object);
  EXPECT_EQ(LocalHandles::Mutex(p), nullptr);
  EXPECT_EQ(LocalHandles::Lookup(m1), nullptr);
  EXPECT_EQ(LocalHandles::Mutex(0), nullptr);
  EXPECT_EQ(LocalHandles::Lookup(0), nullptr);
  EXPECT_EQ(LocalHandles::Register(nullptr), 0u);

  LocalHandles::Release(p);
  EXPECT_EQ(LocalHandles::Lookup(p), nullptr);
  LocalHandles::Release(m1);  // a mutex lives for the process
  ASSERT_NE(LocalHandles::Mutex(m1), nullptr);

  // The mutex is recursive and is locked through its handle.
  {
    platform::LocalMutexLock outer(m1);
    // A mutex that is not recursive would block this thread here for good.
    platform::LocalMutexLock inner(m1);
    // Tried from another thread, because the owner's own try_lock() on a recursive mutex would
    // succeed.
    std::thread other([&] { EXPECT_FALSE(LocalHandles::Mutex(m1)->try_lock()); });
    other.join();
  }
  EXPECT_TRUE(LocalHandles::Mutex(m1)->try_lock());
  LocalHandles::Mutex(m1)->unlock();
  platform::LocalMutexLock none(0);  // no mutex: nothing happens
}

}  // namespace
