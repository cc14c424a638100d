#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "platform/paths.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

bool Listed(const std::string& name, pid_t pid) {
  std::vector<pid_t> found = platform::FindProcessesByName(name);
  return std::find(found.begin(), found.end(), pid) != found.end();
}

TEST(Process, StartFindAndTerminateAProgram) {
  tvtest::TempStationRoot root;
  // A name longer than the 15 bytes the kernel keeps as the process name, unique to this
  // test process so that parallel runs do not meet.
  const std::string name = "TarveloSleeper" + std::to_string(getpid());
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Bin"));
  fs::copy_file("/bin/sleep", root.Path("d/M3QT2/Bin/" + name));

  pid_t pid = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {"30"});
  ASSERT_GT(pid, 0);
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // Found case-blind, with or without ".exe" (the exec may still be under way).
  EXPECT_TRUE(tvtest::WaitFor([&] { return Listed(upper + ".exe", pid); }));
  EXPECT_TRUE(Listed(name, pid));
  EXPECT_EQ(getsid(pid), pid);  // its own session

  EXPECT_EQ(platform::TerminateProcessesByName(name + ".EXE", 5000), 1);
  EXPECT_TRUE(tvtest::WaitFor([&] { return platform::FindProcessesByName(name).empty(); }));
  // Reaped by the starter: no zombie stays behind.
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(pid, 0) != 0; }));
}

// One reaper thread collects the started programs; it ends, joined, with the last of
// them and starts again with the next program.
TEST(Process, TheReaperRunsWhileAStartedProgramIsLeft) {
  tvtest::TempStationRoot root;
  const std::string name = "TarveloReaped" + std::to_string(getpid());
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Bin"));
  fs::copy_file("/bin/sleep", root.Path("d/M3QT2/Bin/" + name));
  auto reaper = [] { return tvtest::ThreadsNamed("ChildReaper"); };
  EXPECT_EQ(reaper(), 0);
  const pid_t long_one = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {"30"});
  const pid_t short_one = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {"0"});
  ASSERT_GT(long_one, 0);
  ASSERT_GT(short_one, 0);
  EXPECT_TRUE(tvtest::WaitFor([&] { return reaper() == 1; }));
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(short_one, 0) != 0; }));  // collected: no zombie
  EXPECT_EQ(reaper(), 1);  // the long one is still watched
  ASSERT_TRUE(platform::TerminateProcessById(long_one, 5000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(long_one, 0) != 0; }));
  EXPECT_TRUE(tvtest::WaitFor([&] { return reaper() == 0; }));
  const pid_t again = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {"0"});
  ASSERT_GT(again, 0);
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(again, 0) != 0; }));
  EXPECT_TRUE(tvtest::WaitFor([&] { return reaper() == 0; }));
}

TEST(Process, TerminateKillsAProgramThatIgnoresTheRequest) {
  tvtest::TempStationRoot root;
  // A script is known by its file name only through the process name, which holds 15
  // bytes: keep the name short.
  const std::string name = "Stub" + std::to_string(getpid());
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Bin"));
  const std::string script = root.Path("d/M3QT2/Bin/" + name);
  const std::string ready = root.Path("ready");
  // The script waits on a pipe nobody writes, without forking (a forked child would
  // carry the same name for a moment and be counted too).
  const std::string fifo = root.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(tvtest::WriteFileBytes(
      script, "#!/bin/sh\ntrap '' TERM\n: > '" + ready + "'\nread x < '" + fifo + "'\n"));
  fs::permissions(script, fs::perms::owner_all);

  pid_t pid = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return fs::exists(ready); }));
  ASSERT_TRUE(Listed(name, pid));
  EXPECT_EQ(platform::TerminateProcessesByName(name, 100), 1);
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(pid, 0) != 0; }));
}

TEST(Process, NothingToFindOrStart) {
  tvtest::TempStationRoot root;
  EXPECT_TRUE(platform::FindProcessesByName("NoSuchProgram_7f3a.exe").empty());
  EXPECT_EQ(platform::TerminateProcessesByName("NoSuchProgram_7f3a.exe"), 0);
  EXPECT_EQ(platform::StartProgram("D:/M3QT2/Bin/NoSuchProgram.exe"), -1);
  // The calling process is never listed, though its name matches.
  std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  std::vector<pid_t> found = platform::FindProcessesByName(self);
  EXPECT_EQ(std::find(found.begin(), found.end(), getpid()), found.end());
}

}  // namespace

// Only a program of the given folder is found in it; the same name elsewhere is left alone.
TEST(Process, FindInFolderSkipsTheSameNameElsewhere) {
  tvtest::TempStationRoot root;
  const std::string name = "TvFolder" + std::to_string(getpid());
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Bin"));
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/Other"));
  fs::copy_file("/bin/sleep", root.Path("d/M3QT2/Bin/" + name));
  fs::copy_file("/bin/sleep", root.Path("d/Other/" + name));
  const pid_t in_bin = platform::StartProgram("D:/M3QT2/Bin/" + name + ".exe", {"30"});
  const pid_t elsewhere = platform::StartProgram("D:/Other/" + name + ".exe", {"30"});
  ASSERT_GT(in_bin, 0);
  ASSERT_GT(elsewhere, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Listed(name, in_bin) && Listed(name, elsewhere); }));

  std::vector<pid_t> found;
  ASSERT_TRUE(tvtest::WaitFor([&] {
    found = platform::FindProcessesByNameIn(name + ".exe", "d:/M3QT2/Bin");
    return !found.empty();
  }));
  EXPECT_EQ(found, std::vector<pid_t>{in_bin});

  EXPECT_TRUE(platform::TerminateProcessById(in_bin, 5000));
  EXPECT_TRUE(tvtest::WaitFor([&] { return kill(in_bin, 0) != 0; }));
  EXPECT_TRUE(Listed(name, elsewhere));
  EXPECT_TRUE(platform::TerminateProcessById(elsewhere, 5000));
  // Nothing to end: no process, or the process itself.
  EXPECT_FALSE(platform::TerminateProcessById(getpid()));
  EXPECT_FALSE(platform::TerminateProcessById(0));
}
