/*
 * Checks creation of files and folders under a temporary station root. Calls use station paths
 * such as d:/enforce_img, while results are inspected through root.Path on the real file system.
 * File tests compare the content and also count the folder's entries, so leftovers under any name
 * show up. The crash case runs the writer in a forked child and examines the folder after the
 * child has died.
 */
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Counts direct entries, dot files included, without descending into subfolders; the iterator
// leaves out "." and "..".
size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(DurableFile, WritesANewFileWholeAndNeverReplacesOne) {
  tvtest::TempStationRoot root;
  fs::create_directories(root.Path("d/enforce_img"));
  const std::string bytes(100000, 'a');
  EXPECT_EQ(platform::WriteNewFile("d:/enforce_img/x.1", bytes.data(), bytes.size()), platform::NewFileResult::kWritten);
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("d/enforce_img/x.1")), bytes);
  struct stat st;
  ASSERT_EQ(::stat(root.Path("d/enforce_img/x.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);  // other local users read nothing of the station

  const std::string other(10, 'b');
  // The second content differs in both length and letter, so a replaced or partly overwritten file
  // would fail the byte comparison below.
  EXPECT_EQ(platform::WriteNewFile("d:/enforce_img/x.1", other.data(), other.size()), platform::NewFileResult::kExists);
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("d/enforce_img/x.1")), bytes);
  EXPECT_EQ(EntriesIn(root.Path("d/enforce_img")), 1u);  // no temporary file left beside it

  // A missing folder is a failure, not a file somewhere else.
  EXPECT_EQ(platform::WriteNewFile("d:/missing/x.1", other.data(), other.size()), platform::NewFileResult::kFailed);
  EXPECT_FALSE(fs::exists(root.Path("d/missing")));
}

TEST(DurableFile, AWriterKilledBeforeTheNameLeavesNothing) {
  tvtest::TempStationRoot root;
  fs::create_directories(root.Path("d/enforce_img"));
  const std::string bytes(500000, 'c');
  // The writer is killed after its bytes are on disk, just before the name is made.
  const pid_t pid = fork();
  if (pid == 0) {
    platform::WriteNewFile("d:/enforce_img/2024030510150010.12345", bytes.data(), bytes.size(),
                           [] { ::raise(SIGKILL); });
    // Reached only if the callback did not kill the child. _exit keeps the child from running on
    // into the test framework and from destroying its copy of root, which the parent still uses.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Proves that the child died by a signal and not through _exit, so the empty folder below really
  // shows an interrupted write.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_FALSE(fs::exists(root.Path("d/enforce_img/2024030510150010.12345")));
  EXPECT_EQ(EntriesIn(root.Path("d/enforce_img")), 0u);
}

TEST(DurableFile, CreatesOneFolderOnlyWhenItsParentExists) {
  tvtest::TempStationRoot root;
  fs::create_directories(root.Path("d"));
  // Must run while backup_vol is still absent: two levels are missing here, and the call may
  // create only the last one.
  EXPECT_FALSE(platform::CreateOneDirectory("d:/backup_vol/20240305/"));
  EXPECT_TRUE(platform::CreateOneDirectory("d:/backup_vol/"));
  EXPECT_TRUE(platform::CreateOneDirectory("d:/backup_vol/20240305/"));
  EXPECT_TRUE(platform::CreateOneDirectory("d:/backup_vol/20240305"));  // exists already
  EXPECT_TRUE(fs::is_directory(root.Path("d/backup_vol/20240305")));
}

}  // namespace
