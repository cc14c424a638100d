// The program's start sets the station's file-creation mask before it makes a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/station_main.h"
#include "platform/edition.h"
#include "support/test_support.h"

namespace {

TEST(StationStart, SetsTheFileMaskAndMakesRunPrivate) {
  tvtest::TempStationRoot root;
  // Another program of the station made run/ first, under a wider mask.
  ASSERT_EQ(mkdir(root.Path("run").c_str(), 0755), 0);
  ASSERT_EQ(chmod(root.Path("run").c_str(), 0755), 0);
  umask(022);
  setenv("TARVELO_EXIT_AFTER_MS", "1", 1);
  // The run ends through the close of the main window: the exit code of an exit is 1.
  EXPECT_EQ(app::RunStation(platform::Edition2()), 1);
  unsetenv("TARVELO_EXIT_AFTER_MS");
  mode_t mask = umask(022);
  EXPECT_EQ(mask, 027u);
  struct stat st;
  ASSERT_EQ(stat(root.Path("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
