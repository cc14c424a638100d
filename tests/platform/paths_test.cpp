/*
 * Checks how drive-letter paths such as "D:/x" become real paths under a station root, and the
 * file helpers that rest on that mapping. The root is read from TARVELO_ROOT, so a test that
 * touches the disk makes a TempStationRoot first, and some point the variable elsewhere midway.
 * Effects of the helpers are checked mostly through root.Path(), which sets the mapping against
 * the real file system. Environment, current directory and umask belong to the whole process, so
 * these tests must not run side by side in one.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::MapPath;

// In C++20 a u8 literal is made of char8_t and does not convert to std::string, so its bytes are
// taken over unchanged. They equal the plain literals used as inputs only when the compiler
// encodes those as UTF-8.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Paths, StationRootComesFromTheEnvironment) {
  {
    tvtest::TempStationRoot root;
    EXPECT_EQ(platform::StationRoot(), root.path());
    // Both trailing slashes are dropped, and the new value counts at once: the root is not
    // remembered from the call before.
    setenv("TARVELO_ROOT", (root.path() + "//").c_str(), 1);
    EXPECT_EQ(platform::StationRoot(), root.path());
  }
  unsetenv("TARVELO_ROOT");
  EXPECT_EQ(platform::StationRoot(), "/var/lib/tarvelo");
  EXPECT_EQ(platform::DriveRoot('E'), "/var/lib/tarvelo/e");
}

// Only the drive letter is lowered; "M3QT2" keeps its case. Backslashes turn into slashes even
// without a drive, and a bare "E:" gets the same trailing slash as "e:/".
TEST(Paths, MapPathTable) {
  tvtest::TempStationRoot root;
  const std::string r = root.path();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"D:/M3QT2/Data/x.ini", r + "/d/M3QT2/Data/x.ini"},
      {"d:\\enforce_img\\a.jpg", r + "/d/enforce_img/a.jpg"},
      {"e:/", r + "/e/"},
      {"E:", r + "/e/"},
      {"/abs/path", "/abs/path"},
      {"rel\\dir/f.txt", "rel/dir/f.txt"},
      {"D:\\enforce_img\\정지선 위반\\a.jpg",
       r + "/d/enforce_img/" + U8(u8"정지선 위반") + "/a.jpg"},
      {"1:/x", "1:/x"},  // not a drive letter
  };
  for (const Case& c : cases) EXPECT_EQ(MapPath(c.in), c.out) << c.in;
}

TEST(Paths, WithDriveReplacesOnlyADriveLetter) {
  EXPECT_EQ(platform::WithDrive("D:/M3QT2/Data", 'e'), "e:/M3QT2/Data");
  EXPECT_EQ(platform::WithDrive("d:\\img", 'F'), "F:\\img");
  EXPECT_EQ(platform::WithDrive("/abs/path", 'e'), "/abs/path");
  EXPECT_EQ(platform::WithDrive("img/x", 'e'), "img/x");
}

class CwdGuard {
 public:
  CwdGuard() : saved_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(Paths, CurrentDriveLetterFollowsTheCurrentDirectory) {
  tvtest::TempStationRoot root;
  // Declared after root and so destroyed before it: the process has left the temporary folder by
  // the time root goes, even when an ASSERT ends the test early.
  CwdGuard guard;
  fs::create_directories(root.Path("e/sub"));
  // "ef" starts with a drive letter, so a check of the first character alone would answer 'e'.
  fs::create_directories(root.Path("ef"));
  fs::create_directories(root.Path("run"));

  ASSERT_EQ(chdir(root.Path("e/sub").c_str()), 0);
  EXPECT_EQ(platform::CurrentDriveLetter(), 'e');
  ASSERT_EQ(chdir(root.Path("e").c_str()), 0);
  EXPECT_EQ(platform::CurrentDriveLetter(), 'e');
  // Folders under the root that are not drives, the root itself and outside it: 'd'.
  for (const std::string& dir :
       {root.Path("ef"), root.Path("run"), root.path(), std::string("/")}) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(platform::CurrentDriveLetter(), 'd') << dir;
  }

  // A root named through a symbolic link still matches the resolved current directory.
  std::string link = root.Path("link");
  fs::create_directory_symlink(root.path(), link);
  // The system reports the current directory without links, while the variable now names the link.
  // Comparing the two as plain text would find no match and give 'd'.
  setenv("TARVELO_ROOT", link.c_str(), 1);
  ASSERT_EQ(chdir(root.Path("e/sub").c_str()), 0);
  EXPECT_EQ(platform::CurrentDriveLetter(), 'e');
}

TEST(Paths, DriveSpace) {
  tvtest::TempStationRoot root;
  uint64_t free_bytes = 0;
  uint64_t total = 0;
  // The drive folder does not exist yet: the root's file system answers.
  ASSERT_TRUE(platform::DriveSpace('D', &free_bytes, &total));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_bytes, total);
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/"));
  ASSERT_TRUE(platform::DriveSpace('d', &free_bytes, &total));
  EXPECT_GT(total, 0u);

  // The fallback goes no higher than the root: "missing/root" does not exist, and the existing
  // folder above it is not asked instead.
  setenv("TARVELO_ROOT", root.Path("missing/root").c_str(), 1);
  EXPECT_FALSE(platform::DriveSpace('d', &free_bytes, &total));
}

TEST(Paths, FileHelpers) {
  tvtest::TempStationRoot root;
  ASSERT_TRUE(platform::CreateParentDirectories("d:\\enforce_img\\정지선 위반\\a.jpg"));
  EXPECT_TRUE(fs::is_directory(root.Path("d/enforce_img/" + U8(u8"정지선 위반"))));
  EXPECT_TRUE(platform::DirectoryExists("D:/enforce_img/정지선 위반"));
  EXPECT_FALSE(platform::FileExists("D:/enforce_img/정지선 위반"));

  ASSERT_TRUE(
      tvtest::WriteFileBytes(root.Path("d/enforce_img/" + U8(u8"정지선 위반") + "/a.jpg"), "abc"));
  EXPECT_TRUE(platform::FileExists("D:/enforce_img/정지선 위반/a.jpg"));
  EXPECT_FALSE(platform::DirectoryExists("D:/enforce_img/정지선 위반/a.jpg"));

  // With true as the last argument the copy refuses an existing target and leaves its bytes alone;
  // with false it overwrites. The "xy" written in between tells the two apart.
  EXPECT_TRUE(
      platform::CopyFileTo("D:/enforce_img/정지선 위반/a.jpg", "D:/enforce_img/b.jpg", true));
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("d/enforce_img/b.jpg")), "abc");
  ASSERT_TRUE(tvtest::WriteFileBytes(root.Path("d/enforce_img/b.jpg"), "xy"));
  EXPECT_FALSE(
      platform::CopyFileTo("D:/enforce_img/정지선 위반/a.jpg", "D:/enforce_img/b.jpg", true));
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("d/enforce_img/b.jpg")), "xy");
  EXPECT_TRUE(
      platform::CopyFileTo("D:/enforce_img/정지선 위반/a.jpg", "D:/enforce_img/b.jpg", false));
  EXPECT_EQ(tvtest::ReadFileBytes(root.Path("d/enforce_img/b.jpg")), "abc");
  EXPECT_FALSE(platform::CopyFileTo("D:/enforce_img/none.jpg", "D:/enforce_img/c.jpg", false));

  using platform::ListKind;
  // Names come back without their folder, and their order counts here: 'b' (0x62) sorts before
  // 0xEC, the first UTF-8 byte of the Korean name.
  EXPECT_EQ(platform::ListDirectory("D:/enforce_img"),
            (std::vector<std::string>{"b.jpg", "정지선 위반"}));
  EXPECT_EQ(platform::ListDirectory("D:/enforce_img", ListKind::kFolders),
            std::vector<std::string>{"정지선 위반"});
  EXPECT_EQ(platform::ListDirectory("D:/enforce_img", ListKind::kFiles),
            std::vector<std::string>{"b.jpg"});
  EXPECT_TRUE(platform::ListDirectory("D:/none").empty());

  EXPECT_TRUE(platform::DeleteFileAt("D:/enforce_img/b.jpg"));
  EXPECT_FALSE(platform::DeleteFileAt("D:/enforce_img/b.jpg"));
  EXPECT_FALSE(platform::DeleteFileAt("D:/enforce_img/정지선 위반"));  // a folder

  EXPECT_TRUE(platform::RemoveDirectoryTree("D:/enforce_img"));
  EXPECT_FALSE(fs::exists(root.Path("d/enforce_img")));
  EXPECT_FALSE(platform::RemoveDirectoryTree("D:/enforce_img"));
}

}  // namespace

namespace {

// Folders and files of the station never depend on the umask a program was started
// with: folders 0750, and run/ 0700 whoever made it first.
TEST(Paths, FoldersAndRunAreMadeWithTheStationModes) {
  tvtest::TempStationRoot root;
  // With a mask of 0 the system takes no bits away, so the 0750 expected below has to come from
  // the helpers themselves.
  mode_t old = umask(0);
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data/Sub"));
  ASSERT_TRUE(platform::CreateParentDirectories("E:/enforce_img/2025/a.jpg"));
  ASSERT_EQ(mkdir(root.Path("run").c_str(), 0777), 0);
  std::string run = platform::RunDirectory();
  platform::SetStationFileMask();
  // The mask can be read only by setting it, so this one call fetches what SetStationFileMask()
  // left and restores the old mask. 027 turns a requested 0666 into 0640.
  mode_t mask = umask(old);
  EXPECT_EQ(mask, 027u);
  EXPECT_EQ(run, root.Path("run"));
  struct Case {
    std::string path;
    unsigned mode;
  };
  const Case cases[] = {{root.Path("d"), 0750}, {root.Path("d/M3QT2/Data/Sub"), 0750},
                        {root.Path("e/enforce_img/2025"), 0750}, {root.Path("run"), 0700}};
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.path;
  }
}

// A ".." may lead back to the drive folder or the relative start, but not above it. "d:/a/../b"
// goes 1, 0, 1 levels deep and passes; "d:/a/../../x" goes 1, 0, -1 and fails. Absolute paths fail
// with either slash.
TEST(Paths, ConfinedStationPathsTable) {
  struct Case {
    const char* path;
    bool confined;
  };
  const Case cases[] = {
      {"D:/M3QT2/Data", true},   {"d:\\enforce_img\\a", true}, {"d:", true},
      {"d:/a/../b", true},       {"d:/a/./b/..", true},          {"bmp/day", true},
      {"", true},                {"d:/..", false},               {"d:/../../x", false},
      {"d:/a/../../x", false},   {"d:..", false},                {"/tmp/x", false},
      {"\\tmp\\x", false},       {"../x", false},                {"a/../../x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsConfinedStationPath(c.path), c.confined) << c.path;
}

}  // namespace
