#include "platform/ini.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kIni = "D:/M3QT2/Data/Signal.ini";

// A settings file as the station keeps them: CR-LF, CP949 comments and values, names
// spelled in mixed case and with blanks, duplicate sections and keys.
const std::string kFixture =
    "; 신호 위반 설정\r\n"
    "[Camera]\r\n"
    "Port=3\r\n"
    "\r\n"
    "[Signal]\r\n"
    "RED_LAMP_CYCLE =5\r\n"
    "  Yellow_Time = 3 \r\n"
    "Name=정지선 위반\r\n"
    "Empty=\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Long=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "IntA=12\r\n"
    "IntB= -3\r\n"
    "IntC=12abc\r\n"
    "IntD=abc\r\n"
    "; 끝\r\n"
    "\r\n"
    "[signal]\r\n"
    "RED_LAMP_CYCLE=9\r\n"
    "Only2=x\r\n"
    "[ Other ]\r\n"
    "k=v\r\n";

class IniTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tvtest::WriteFileBytes(Disk(), kFixture)); }
  std::string Disk() const { return root_.Path("d/M3QT2/Data/Signal.ini"); }
  std::string FileBytes() const { return tvtest::ReadFileBytes(Disk()); }
  // The fixture with one text replaced.
  static std::string FixtureWith(const std::string& from, const std::string& to) {
    std::string s = kFixture;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  }
  static std::string Read(const char* section, const char* key, const char* dflt = "",
                          const char* file = kIni) {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(section, key, dflt, buf, sizeof(buf), file);
    EXPECT_EQ(n, std::string(buf).size());
    return buf;
  }

  tvtest::TempStationRoot root_;
};

TEST_F(IniTest, ReadTable) {
  struct Case {
    const char* section;
    const char* key;
    const char* dflt;
    DWORD size;
    std::string value;
  } cases[] = {
      {"Signal", "RED_LAMP_CYCLE", "", 256, "5"},    // the file's key has a blank
      {"SIGNAL", " red_lamp_cycle ", "", 256, "5"},  // case-blind, caller's blanks
      {"signal", "YELLOW_TIME", "", 256, "3"},       // blanks around name and value
      {"Signal", "Name", "", 256, "정지선 위반"},
      {"Signal", "Empty", "dflt", 256, ""},  // empty value, not the default
      {"Signal", "Quoted", "", 256, "  spaced  "},
      {"Signal", "Single", "", 256, "x"},
      {"Signal", "Half", "", 256, "\"abc"},  // one quote is kept
      {"Signal", "Long", "", 7, "ABCDEF"},
      {"Signal", "Long", "", 31, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"Signal", "Dup", "", 256, "first"},           // first key wins
      {"Signal", "Only2", "dflt", 256, "dflt"},      // first section wins
      {"Signal", "Missing", "dflt  ", 256, "dflt"},  // default, trailing blanks cut
      {"Signal", "Missing", "ABCDEFGHIJ", 7, "ABCDEF"},
      {"Nowhere", "RED_LAMP_CYCLE", "d", 256, "d"},
      {"Signal", "NoEquals", "d", 256, "d"},
      {"Signal", ";Commented", "d", 256, "d"},
      {"Other", "k", "", 256, "v"},  // "[ Other ]"
      {"Camera", "Port", "", 256, "3"},
      {"Camera", "Port", "", 1, ""},
  };
  for (const Case& c : cases) {
    char buf[300];
    memset(buf, '#', sizeof(buf));
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.dflt, buf, c.size, kIni);
    EXPECT_EQ(std::string(buf), c.value) << c.section << "/" << c.key << " size " << c.size;
    EXPECT_EQ(n, c.value.size()) << c.section << "/" << c.key;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer: " << c.key;
  }
  EXPECT_EQ(Read("Signal", "RED_LAMP_CYCLE", "d", "D:/M3QT2/Data/None.ini"), "d");
}

TEST_F(IniTest, ReadIntTable) {
  struct Case {
    const char* key;
    INT dflt;
    INT value;
  } cases[] = {
      {"IntA", 77, 12},          {"IntB", 77, -3},    {"IntC", 77, 12},  {"IntD", 77, 0},
      {"Missing", 77, 77},       {"Missing", -1, -1}, {"Empty", 77, 77},  // an empty value gives
                                                                          // the default
      {"RED_LAMP_CYCLE ", 0, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Signal", c.key, c.dflt, kIni)), c.value)
        << c.key;
  }
  EXPECT_EQ(GetPrivateProfileIntA("Signal", "IntA", 5, "D:/M3QT2/Data/None.ini"), 5u);
}

TEST_F(IniTest, NameListsAreDoubleNulTerminatedAndCut) {
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), kIni);
  EXPECT_EQ(std::string(buf, n + 1), std::string("Camera\0Signal\0signal\0Other\0", 28));
  EXPECT_EQ(n, 27u);

  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 10, kIni);
  EXPECT_EQ(n, 8u);  // size - 2: "Camera", then "S" cut, then two NULs
  EXPECT_EQ(std::string(buf, 10), std::string("Camera\0S\0\0", 10));

  n = GetPrivateProfileStringA("other", nullptr, "", buf, sizeof(buf), kIni);
  EXPECT_EQ(std::string(buf, n + 1), std::string("k\0", 3));
  n = GetPrivateProfileStringA("Signal", nullptr, "", buf, 22, kIni);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(std::string(buf, 22), std::string("RED_LAMP_CYCLE\0Yello\0\0", 22));

  // Every buffer size: nothing is written past the buffer, and a cut list ends in two NULs
  // with the result size - 2 (a name that fills the buffer to its last byte included).
  const std::string all("Camera\0Signal\0signal\0Other\0", 28);
  for (DWORD size = 2; size <= all.size(); ++size) {
    SCOPED_TRACE(size);
    std::vector<char> out(size + 8, '#');
    n = GetPrivateProfileStringA(nullptr, nullptr, "", out.data(), size, kIni);
    EXPECT_EQ(std::string(out.data() + size, 8), std::string(8, '#'));
    if (size == all.size()) {
      EXPECT_EQ(n, 27u);
      continue;
    }
    EXPECT_EQ(n, size - 2);
    EXPECT_EQ(std::string(out.data(), size - 2), all.substr(0, size - 2));
    EXPECT_EQ(std::string(out.data() + size - 2, 2), std::string("\0\0", 2));
  }

  // A missing section gives the default; a missing file an empty list.
  EXPECT_EQ(Read("Nowhere", nullptr, "dflt"), "dflt");
  memset(buf, '#', sizeof(buf));
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), "D:/none.ini"), 0u);
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
}

TEST_F(IniTest, WriteIntoTheMiddleSectionKeepsEveryOtherByte) {
  ASSERT_EQ(chmod(Disk().c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("signal", "red_lamp_cycle", "7", kIni));
  std::string expected = FixtureWith("RED_LAMP_CYCLE =5\r\n", "RED_LAMP_CYCLE=7\r\n");
  EXPECT_EQ(FileBytes(), expected);
  EXPECT_EQ(Read("Signal", "RED_LAMP_CYCLE"), "7");
  // Replaced through a rename: the mode stays, and no temporary file is left.
  struct stat st;
  ASSERT_EQ(stat(Disk().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(platform::ListDirectory("D:/M3QT2/Data"), std::vector<std::string>{"Signal.ini"});

  // CP949 values are written as they are.
  ASSERT_TRUE(WritePrivateProfileStringA("Signal", "Name", "신호 위반", kIni));
  const std::string old_line = "Name=정지선 위반";
  EXPECT_EQ(FileBytes(),
            expected.replace(expected.find(old_line), old_line.size(), "Name=신호 위반"));
}

TEST_F(IniTest, WriteTable) {
  const size_t signal_at = kFixture.find("[Signal]");
  const std::string signal_sections =
      kFixture.substr(signal_at, kFixture.find("[ Other ]") - signal_at);
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    std::string from;  // text of the fixture that changes
    std::string to;
    const char* read_back;  // the value read afterwards, when one is written
  } cases[] = {
      {"new key after the section's last key, before its comment and blank line", "Signal",
       "NewKey", "1", "IntD=abc\r\n", "IntD=abc\r\nNewKey=1\r\n", "1"},
      {"new key in a section with one key", "Other", "Second", "2", "k=v\r\n",
       "k=v\r\nSecond=2\r\n", "2"},
      {"new section at the end", "Added", "Key", "v", "k=v\r\n", "k=v\r\n[Added]\r\nKey=v\r\n",
       "v"},
      {"first of duplicate keys", "Signal", "Dup", "new", "Dup=first", "Dup=new", "new"},
      {"key without a value", "Signal", "NoEquals", "1", "NoEquals\r\n", "NoEquals=1\r\n", "1"},
      {"delete key", "Signal", "Yellow_Time", nullptr, "  Yellow_Time = 3 \r\n", "", nullptr},
      {"delete missing key", "Signal", "Missing", nullptr, "", "", nullptr},
      {"delete both [Signal] and [signal] with their trailing lines", "signal", nullptr, nullptr,
       signal_sections, "", nullptr},
      {"a line break ends a value", "Camera", "Port", "4\r\n[Evil]\r\nx=1", "Port=3", "Port=4",
       "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tvtest::WriteFileBytes(Disk(), kFixture));
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, kIni));
    EXPECT_EQ(FileBytes(), FixtureWith(c.from, c.to));
    if (c.read_back) {
      EXPECT_EQ(Read(c.section, c.key), c.read_back);
    }
  }
}

TEST_F(IniTest, NewFileAndLineEndsAsFound) {
  const char* fresh = "D:/M3QT2/Data/New.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Key", "값", fresh));
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Two", "2", fresh));
  EXPECT_EQ(tvtest::ReadFileBytes(root_.Path("d/M3QT2/Data/New.ini")),
            "[Main]\r\nKey=값\r\nTwo=2\r\n");

  // Deleting from a file that does not exist does not make it.
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Key", nullptr, "D:/M3QT2/Data/None.ini"));
  EXPECT_FALSE(platform::FileExists("D:/M3QT2/Data/None.ini"));
  // Nor is a missing folder made.
  EXPECT_FALSE(WritePrivateProfileStringA("Main", "Key", "1", "D:/NoFolder/New.ini"));
  EXPECT_FALSE(platform::DirectoryExists("D:/NoFolder"));

  // An LF file without a final line end keeps LF and gets its last line ended.
  const std::string lf = root_.Path("d/M3QT2/Data/Lf.ini");
  ASSERT_TRUE(tvtest::WriteFileBytes(lf, "[A]\nx=1"));
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", "D:/M3QT2/Data/Lf.ini"));
  EXPECT_EQ(tvtest::ReadFileBytes(lf), "[A]\nx=1\ny=2\n");
  ASSERT_TRUE(tvtest::WriteFileBytes(lf, "[A]\nx=1"));
  ASSERT_TRUE(WritePrivateProfileStringA("B", "k", "v", "D:/M3QT2/Data/Lf.ini"));
  EXPECT_EQ(tvtest::ReadFileBytes(lf), "[A]\nx=1\n[B]\nk=v\n");
  ASSERT_TRUE(tvtest::WriteFileBytes(lf, "[A]\nx=1"));
  ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, "D:/M3QT2/Data/Lf.ini"));
  EXPECT_EQ(tvtest::ReadFileBytes(lf), "[A]\n");
}

TEST_F(IniTest, AReadOnlyFileIsNotWritten) {
  ASSERT_EQ(chmod(Disk().c_str(), 0444), 0);  // read-only for every user, root included
  EXPECT_FALSE(WritePrivateProfileStringA("Camera", "Port", "4", kIni));
  EXPECT_FALSE(WritePrivateProfileStringA("Added", "Key", "1", kIni));
  EXPECT_FALSE(WritePrivateProfileStringA("Camera", nullptr, nullptr, kIni));
  EXPECT_TRUE(WritePrivateProfileStringA("Camera", "Port", "3", kIni));  // nothing to change
  EXPECT_EQ(FileBytes(), kFixture);
  EXPECT_EQ(Read("Camera", "Port"), "3");
}

TEST_F(IniTest, CacheFollowsWritesAndOtherWriters) {
  EXPECT_EQ(Read("Camera", "Port"), "3");
  ASSERT_TRUE(WritePrivateProfileStringA("Camera", "Port", "4", kIni));
  EXPECT_EQ(Read("Camera", "Port"), "4");
  // Another writer changes the file in place, same size, at once.
  ASSERT_TRUE(tvtest::WriteFileBytes(Disk(), FixtureWith("Port=3", "Port=5")));
  EXPECT_EQ(Read("Camera", "Port"), "5");
  // ... and a write after it starts from its text, not from a stale copy.
  ASSERT_TRUE(WritePrivateProfileStringA("Camera", "Extra", "1", kIni));
  EXPECT_EQ(FileBytes(), FixtureWith("Port=3\r\n", "Port=5\r\nExtra=1\r\n"));
  // Another writer replaces it, then removes it.
  ASSERT_TRUE(tvtest::WriteFileBytes(Disk() + ".new", "[Camera]\r\nPort=6\r\n"));
  fs::rename(Disk() + ".new", Disk());
  EXPECT_EQ(Read("Camera", "Port"), "6");
  fs::remove(Disk());
  EXPECT_EQ(Read("Camera", "Port", "gone"), "gone");
}

TEST_F(IniTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
        WritePrivateProfileStringA("Threads", key.c_str(), std::to_string(i).c_str(), kIni);
        GetPrivateProfileIntA("Threads", key.c_str(), -1, kIni);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "T" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Threads", key.c_str(), -1, kIni)), i)
          << key;
    }
  }
  EXPECT_EQ(FileBytes().substr(0, kFixture.size()), kFixture);
}

// Writers in several processes take turns: none loses another's update.
TEST_F(IniTest, WritersInSeveralProcessesLoseNothing) {
  constexpr int kProcesses = 3;
  constexpr int kKeys = 40;
  std::vector<FILE*> peers;
  for (int p = 0; p < kProcesses; ++p) {
    std::string command = std::string(TARVELO_WINDOW_PEER) + " ini " + kIni + " P" + std::to_string(p) + "_ " +
                          std::to_string(kKeys);
    peers.push_back(popen(command.c_str(), "r"));
    ASSERT_NE(peers.back(), nullptr);
  }
  for (FILE* peer : peers) EXPECT_EQ(pclose(peer), 0);
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = "P" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Writers", key.c_str(), -1, kIni)), i) << key;
    }
  }
  EXPECT_EQ(FileBytes().substr(0, kFixture.size()), kFixture);
}

// Temporary files that killed writers left beside the file go with the next write.
TEST_F(IniTest, AWriteRemovesTheTemporaryFilesOfKilledWriters) {
  const std::string dir = root_.Path("d/M3QT2/Data/");
  for (const char* left : {".Signal.ini.tmp4242-0", ".Signal.ini.tmp4242-1", ".Signal.ini.tmp"})
    ASSERT_TRUE(tvtest::WriteFileBytes(dir + left, "[half"));
  ASSERT_TRUE(tvtest::WriteFileBytes(dir + ".Other.ini.tmp1-0", "not ours"));
  ASSERT_TRUE(WritePrivateProfileStringA("Camera", "Port", "4", kIni));
  EXPECT_EQ(platform::ListDirectory("D:/M3QT2/Data"),
            (std::vector<std::string>{".Other.ini.tmp1-0", "Signal.ini"}));
}

// Settings files are made with the station's file mode, whatever the umask, and a
// rewrite takes away what others could read.
TEST_F(IniTest, FilesGetTheStationsFileMode) {
  mode_t old = umask(0);
  ASSERT_EQ(chmod(Disk().c_str(), 0666), 0);
  EXPECT_TRUE(WritePrivateProfileStringA("Camera", "Port", "4", kIni));
  EXPECT_TRUE(WritePrivateProfileStringA("LocalInfo", "PW", "x", "D:/M3QT2/Data/ConfigInfoSetup.ini"));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(Disk().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(root_.Path("d/M3QT2/Data/ConfigInfoSetup.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A FIFO or a device in place of a settings file reads as missing and never blocks the
// reader, nor other readers.
TEST_F(IniTest, AFifoInPlaceOfTheFileDoesNotHang) {
  const std::string fifo = root_.Path("d/M3QT2/Data/Fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [] { return Read("A", "B", "dflt", "D:/M3QT2/Data/Fifo.ini"); });
  bool finished = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!finished) {
    // Unblock the reader so that the test ends either way.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(read.get(), "dflt");
  EXPECT_FALSE(WritePrivateProfileStringA("A", "B", "1", "D:/M3QT2/Data/Fifo.ini"));
  EXPECT_EQ(Read("A", "B", "dflt", "/dev/zero"), "dflt");
  EXPECT_EQ(Read("Camera", "Port"), "3");
}

// The writer refuses names it could never read back.
TEST_F(IniTest, KeyNamesThatCannotBeReadBackAreRefused) {
  for (const char* key : {";c", "[y]", "k=v", " ;c", "=", "a\nb"})
    EXPECT_FALSE(WritePrivateProfileStringA("Camera", key, "1", kIni)) << key;
  EXPECT_EQ(FileBytes(), kFixture);
  EXPECT_TRUE(WritePrivateProfileStringA("Camera", "c;d[e]", "1", kIni));
  EXPECT_EQ(Read("Camera", "c;d[e]"), "1");
}

}  // namespace
