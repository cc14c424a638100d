/*
 * Runs CFileManage's log, picture and proof-number writers against a temporary station root and a
 * fake clock, then reads the results back and checks folder names, file names, sizes and bytes.
 * The fixtures build on one another: the first supplies settings, clock and root, the next adds a
 * test frame whose grey value tells the column, and the last adds a flat frame for the stop-line
 * band. Crop rectangles and camera count go into the shared settings before a CFileManage is
 * built, because its constructor derives the crop sizes from them. Station paths such as
 * d:/bmp_img pass through platform::MapPath, which puts them under the root's d folder.
 */
#include "services/file_manage.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "services/jpeg_codec.h"
#include "services/matrix.h"
#include "services/queue_head.h"
#include "services/stop_line_surface.h"
#include "settings/local_info_set.h"
#include "settings/local_memory_set.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Turns a local calendar time into a time_t. Months come in as 1 to 12 and years in full, while
// struct tm counts from 0 and from 1900: 2024, 3 becomes tm_year 124, tm_mon 2. The -1 in tm_isdst
// lets mktime decide whether daylight saving applies, so the hour survives the round trip through
// local time.
time_t LocalTimeT(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Names (CP949) of the entries of a station folder, sorted; nothing when it is missing.
std::vector<std::string> FilesIn(const std::string& station_folder) {
  std::vector<std::string> out;
  std::error_code ec;
  const std::string dir = platform::MapPath(station_folder);
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(platform::Utf8ToCp949(e.path().filename().string()));
  // directory_iterator gives entries in no specified order, so the tests that compare whole lists
  // or index into them depend on this sort. Subfolders are listed along with files.
  std::sort(out.begin(), out.end());
  return out;
}

// Shared station for the tests: one camera with a 640 x 480 crop out of a 1280 x 960 frame. Tests
// change these settings before they build a CFileManage when the constructor has to see the
// change, and afterwards when the value is read at each save.
class FileManageTest : public testing::Test {
 protected:
  void SetUp() override {
    // The platform keeps a pointer to this member, so TearDown has to set it back to null before
    // the fixture and its clock are destroyed.
    platform::SetCurrentClock(&clock);
    set.m_pLocalMemorySet = new CLocalMemorySet("D:/M3QT2/Data/LocalMemorySet.ini");
    std::strcpy(set.LOCAL_ADDRESS, "A1234");
    std::strcpy(set.m_szDataDrive, "D:\\");
    set.ENF_CAMERA_CNT = 1;
    set.THIS_PROGRAM_KIND = 1;
    set.RECT_IMAGE_LEFT[0] = 0;
    set.RECT_IMAGE_RIGHT[0] = 640;
    set.RECT_IMAGE_TOP[0] = 0;
    set.RECT_IMAGE_BOTTOM[0] = 480;
    CLocalMemorySet& mem = *set.m_pLocalMemorySet;
    mem.IMAGE_WIDTH = 1280;
    mem.IMAGE_HEIGHT = 960;
    // Day and night JPEG quality differ so that a test can tell from the written file which of the
    // two was used.
    mem.DAY_QVALUE = 80;
    mem.NIGHT_QVALUE = 60;
    // Size of the proof crop, 1024 x 960: narrower than the frame but just as high, so the crop
    // can shift sideways and has no room to move up or down.
    mem.nCarImageWidth = 1024;
    mem.nCarImageHeight = 960;
    std::strcpy(mem.BMP_DIRECTORY, "d:/bmp_img");
  }
  void TearDown() override { platform::SetCurrentClock(nullptr); }

  // Bytes of a station file.
  std::string Log(const std::string& station_path) { return tvtest::ReadFileBytes(platform::MapPath(station_path)); }

  // Declared before the clock and the settings, so it is built first and destroyed last; the
  // folders outlive whatever the other members still do with them.
  tvtest::TempStationRoot root;
  // One millisecond before midnight on the last day of January: a single Advance(1) changes the
  // day and the month at once. Tests that pass a record or a time of another date can also tell
  // from the folder name which of the two sources was used.
  platform::FakeClock clock{platform::MakeSystemTime(2024, 1, 31, 23, 59, 59, 999)};
  CLocalInfoSet set;
};

// ---------------------------------------------------------------------------------------
// Logs

TEST_F(FileManageTest, SystemLogGoesToTheDayFileOfEachLinesOwnTime) {
  // The two numbers after the settings choose what the object sets up. With 0, 0 it writes logs
  // and has neither picture buffers nor saved proof numbers; 1, 1 allocates the buffers; 1, 2 goes
  // without buffers but handles the proof numbers in test mode.
  CFileManage log(&set, 0, 0);
  log.WriteSystemLog(0, "last of the day");
  // 23:59:59:999 plus one millisecond is 00:00:00:000 on 1 February, so the second line has to
  // land in another file although the same object writes both.
  clock.Advance(1);
  log.WriteSystemLog(0, "first of the next");
  EXPECT_EQ(Log("d:/System_Log/2024/20240131.A1234"), "23:59:59:999 : last of the day \n");
  EXPECT_EQ(Log("d:/System_Log/2024/20240201.A1234"), "00:00:00:000 : first of the next \n");

  // The turn of the year needs a new year folder: it is made rather than the line lost.
  clock.SetLocalTime(platform::MakeSystemTime(2025, 1, 1, 0, 0, 0, 5));
  log.WriteSystemLog(0, "new year");
  log.WriteIsLog(0, "sent");
  EXPECT_EQ(Log("d:/System_Log/2025/20250101.A1234"), "00:00:00:005 : new year \n");
  EXPECT_EQ(Log("d:/System_Log/2025/20250101_is.A1234"), "00:00:00:005 : sent \n");
}

TEST_F(FileManageTest, ALineLongerThanItsBufferIsCutAndKeepsItsEnd) {
  CFileManage log(&set, 0, 0);
  log.WriteSystemLog(0, std::string(3000, 'a').c_str());
  // A long text of two-byte characters after one odd byte: the cut never splits one.
  std::string korean = "x";
  // 1601 bytes in all, well over the buffer. The prefix "23:59:59:999 : " takes 15 bytes and the
  // closing " \n" two, which leaves 1010 of the 1027 for text. After the x that is 1009, an odd
  // number, so a plain cut at the limit would fall inside a character.
  for (int i = 0; i < 800; ++i) korean += "\xB0\xA1";
  log.WriteSystemLog(0, korean.c_str());
  const std::string text = Log("d:/System_Log/2024/20240131.A1234");
  const size_t first_end = text.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_EQ(first_end + 1, 1027u);  // the 1028-byte buffer less its NUL
  EXPECT_EQ(text.substr(first_end - 1, 2), " \n");
  const std::string second = text.substr(first_end + 1);
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second.substr(second.size() - 2), " \n");
  // Strips the 15-byte prefix with the x at the front (16 bytes) and the " \n" at the end, so that
  // only two-byte characters remain. Half a character left by the cut would make the length odd.
  const std::string body = second.substr(std::strlen("23:59:59:999 : x"), second.size() - 2 - 16);
  EXPECT_EQ(body.size() % 2, 0u);
  for (size_t i = 0; i + 1 < body.size(); i += 2) ASSERT_EQ(body.substr(i, 2), "\xB0\xA1") << i;
}

TEST_F(FileManageTest, AnalysisCsvBandsFollowTheCodesLowByte) {
  CFileManage log(&set, 0, 0);
  struct Case {
    int code;
    int band;  // 0: nothing written
  };
  // The cases fit bands of five codes starting at 10, with band 8 taking whatever lies above: 10
  // and 14 give 1, 15 gives 2, 44 gives 7, 45 and 200 give 8. Code 300 has the low byte 44 and so
  // lands in band 7, not 8. Code 9 lies below the first band and writes nothing.
  for (Case c : {Case{9, 0}, Case{10, 1}, Case{14, 1}, Case{15, 2}, Case{44, 7}, Case{45, 8}, Case{200, 8},
                 Case{300, 7}}) {
    SCOPED_TRACE(c.code);
    // Each case starts without the log folder, so the file count belongs to this code alone and
    // the writer has to make the folder again.
    fs::remove_all(root.Path("d/System_Log"));
    // The 99 shows up neither in the file name nor in the line; the band comes from the first
    // argument.
    log.WriteIpCsvLog(c.code, 99, "v");
    const auto files = FilesIn("d:/System_Log/2024");
    if (c.band == 0) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0], "20240131_ip" + std::to_string(c.band) + ".csv");
      EXPECT_EQ(Log("d:/System_Log/2024/" + files[0]), "23:59:59:999, v \n");
    }
  }
}

// The lamps are bits of the second argument: 1 red, 2 yellow, 4 left, 8 green. 0x0A is 8 + 2 and
// gives Yellow-Green. Red, Yellow and Left bring their own trailing dash and Green has none, which
// is why 0x01 ends in "Red-" and 0x00 leaves just the fixed dash. Kinds 'u' and 'v' are written;
// the 'x' line must be missing from the file.
TEST_F(FileManageTest, LampLogNamesTheLampsForTheTwoLampEventKindsOnly) {
  CFileManage log(&set, 0, 0);
  log.WriteLampLog(0, 0x0A, 'u', 1, 2, 3, 4);
  log.WriteLampLog(1, 0x0F, 'v', 5, 6, 7, 8);
  log.WriteLampLog(0, 0x01, 'v', 0, 0, 0, 0);
  log.WriteLampLog(0, 0x00, 'u', 0, 0, 0, 0);
  log.WriteLampLog(0, 0x09, 'x', 0, 0, 0, 0);
  EXPECT_EQ(Log("d:/System_Log/2024/Lamp0131.A1234"),
            "2024/01/31 23:59:59:999 Cam[0][u-0xa(10)]-Yellow-Green [1,2,3,4] \n"
            "2024/01/31 23:59:59:999 Cam[1][v-0xf(15)]-Red-Yellow-Left-Green [5,6,7,8] \n"
            "2024/01/31 23:59:59:999 Cam[0][v-0x1(1)]-Red- [0,0,0,0] \n"
            "2024/01/31 23:59:59:999 Cam[0][u-0x0(0)]- [0,0,0,0] \n");
}

TEST_F(FileManageTest, EventAndStopLineLogsUseTheGivenTime) {
  CFileManage log(&set, 0, 0);
  // A date in another year than the clock's: had the writers used the clock, the files would be
  // named 20240131 and the expected ones would be empty.
  const time_t t = LocalTimeT(2023, 7, 4, 8, 9, 10);
  log.WriteEventLog(t, 0x23, "0034, 120");
  log.WriteStopLineLog(t, "stop");
  EXPECT_EQ(Log("d:/M3QT2_Log/20230704.A1234"), "20230704080910;23;0009;0034, 120\n");
  EXPECT_EQ(Log("d:/System_Log/2023/20230704_stopline.A1234"), "20230704080910: stop \n");
}

// ---------------------------------------------------------------------------------------
// The object

TEST_F(FileManageTest, CropWidthsAreRoundedUpToFourAndBuffersFitEveryPicture) {
  set.ENF_CAMERA_CNT = 2;
  // 637 is no multiple of four and goes up to 640. BMP rows are padded to four bytes, so a rounded
  // width needs no padding. Camera two covers 740 - 100 = 640 columns and 960 - 160 = 800 rows, so
  // its height shows that the top edge is subtracted too.
  set.RECT_IMAGE_RIGHT[0] = 637;
  set.RECT_IMAGE_LEFT[1] = 100;
  set.RECT_IMAGE_RIGHT[1] = 740;
  set.RECT_IMAGE_TOP[1] = 160;
  set.RECT_IMAGE_BOTTOM[1] = 960;
  CFileManage full(&set, 1, 1);
  EXPECT_EQ(full.m_nCropWidth[0], 640);
  EXPECT_EQ(full.m_nCropHeight[0], 480);
  EXPECT_EQ(full.m_nCropWidth[1], 640);
  EXPECT_EQ(full.m_nCropHeight[1], 800);
  // Two crops of camera two, the proof crop and the whole-frame BMP all fit.
  EXPECT_GE(full.m_nBufferSize, 2u * 640 * 800);
  // An 8-bit BMP has 1078 bytes before its pixels: 14 + 40 bytes of headers and 256 palette
  // entries of 4 bytes. The whole frame thus needs 1,229,878 bytes, more than the 1,024,000 of the
  // two stacked crops, so this is the stricter of the two bounds.
  EXPECT_GE(full.m_nBufferSize, 1078u + 1280 * 960);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NE(full.m_pPackImage[k], nullptr);
    EXPECT_NE(full.m_pProofPackImage[k], nullptr);
    EXPECT_NE(full.m_pJpegImage[k], nullptr);
    EXPECT_NE(full.m_pFullFrame[k], nullptr);
  }
  CFileManage maker(&set, 1, 2);
  CFileManage logs(&set, 0, 0);
  for (const CFileManage* f : {&maker, &logs}) {
    EXPECT_EQ(f->m_pPackImage[0], nullptr);
    EXPECT_EQ(f->m_pJpegImage[1], nullptr);
  }
  EXPECT_EQ(full.m_nFontHeight, 20);
  EXPECT_EQ(full.m_nFontWidth, 18);
}

TEST_F(FileManageTest, PlateFoldersAreMadeWithBmpSaveFive) {
  set.m_pLocalMemorySet->BMP_SAVE = 5;
  { CFileManage first(&set, 1, 1); }
  // mistake_plate is tried before its parent exists: it appears at the next start.
  EXPECT_EQ(FilesIn("d:/bmp_img"),
            (std::vector<std::string>{"not_plate_car", "not_plate_truck", "ok_plate_car", "ok_plate_truck"}));
  { CFileManage second(&set, 1, 1); }
  EXPECT_TRUE(fs::is_directory(root.Path("d/bmp_img/mistake_plate")));

  // A fresh root holds none of the folders made above, so a plate folder found in it could come
  // only from the instance built with BMP_SAVE 1.
  tvtest::TempStationRoot other;
  set.m_pLocalMemorySet->BMP_SAVE = 1;
  { CFileManage without(&set, 1, 1); }
  EXPECT_FALSE(fs::exists(other.Path("d/bmp_img/ok_plate_car")));
}

TEST_F(FileManageTest, ProofNumbersAreReadAndSavedInTestMode) {
  set.QMWB_TEST_MODE = 1;
  set.ENF_CAMERA_CNT = 2;
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data"));
  // The keys count cameras from 1 while the array counts from 0: PROOF_SEQNO_1 belongs to
  // nProofSeqIndex[0]. The file has to be filled before the CFileManage is built, since its
  // constructor is what reads the numbers.
  WritePrivateProfileStringA("SeqIndex", "PROOF_SEQNO_1", "41", "D:/M3QT2/Data/ProofSeqIndex.dat");
  set.nProofSeqIndex[1] = 7;  // a missing key leaves the counter alone
  CFileManage maker(&set, 1, 2);
  EXPECT_EQ(set.nProofSeqIndex[0], 41);
  EXPECT_EQ(set.nProofSeqIndex[1], 7);
  set.nProofSeqIndex[1] = 8;
  maker.SaveProofSeqIndex(1);
  EXPECT_EQ(GetPrivateProfileIntA("SeqIndex", "PROOF_SEQNO_2", 0, "D:/M3QT2/Data/ProofSeqIndex.dat"), 8u);

  CFileManage logs(&set, 0, 0);  // no accessor: nothing written
  set.nProofSeqIndex[0] = 99;
  logs.SaveProofSeqIndex(0);
  // Still the 41 from the start of the test and not 99: saving through the log-only object left
  // the file alone.
  EXPECT_EQ(GetPrivateProfileIntA("SeqIndex", "PROOF_SEQNO_1", 0, "D:/M3QT2/Data/ProofSeqIndex.dat"), 41u);
}

// ---------------------------------------------------------------------------------------
// Image files

class ImageWriterTest : public FileManageTest {
 protected:
  // Fills a frame in which column x has the value x / 5. The last column gives 1279 / 5 = 255, so
  // the values run over the whole byte range without wrapping, and a pixel read back from a crop
  // tells which frame column it came from, to within five. The base SetUp runs first because it
  // puts the clock and the settings in place.
  void SetUp() override {
    FileManageTest::SetUp();
    frame = cmatrix(1280, 960);
    for (int y = 0; y < 960; ++y)
      for (int x = 0; x < 1280; ++x) frame[y][x] = static_cast<unsigned char>(x / 5);
  }
  void TearDown() override {
    free_cmatrix(frame);
    FileManageTest::TearDown();
  }
  unsigned char** frame = nullptr;
};

// A record whose fields show up as distinct digits in a file name: speed 87 as 087, the time as
// 123456789, image speed 86.5 as " 86.5". Its date is that of the fixture's clock, so tests that
// need to tell record time from clock time use other dates.
DtuInfo PlainRecord() {
  DtuInfo r{};
  r.cCode = 's';
  r.cSpeed = 87;
  r.nOccupancy1 = 345;
  r.fImageSpeed = 86.5f;
  r.fImageSpeedRate = -1.25f;
  r.Year = 2024;
  r.cMonth = 1;
  r.cDay = 31;
  r.cHour = 12;
  r.cMinute = 34;
  r.cSecond = 56;
  r.nMilliSec = 789;
  return r;
}

// The rate goes into the name tenfold, without its fraction, in a field of four places with the
// sign first: -1.25 gives "-012" and 1.25 gives " 012". Behind the separating dash this makes
// "--012" or "- 012". The folder is the day and then the number passed as third argument, here
// 0131/2.
TEST_F(ImageWriterTest, SpeedJpegNamesCarryTheSignedValueAfterOneOrTwoDashes) {
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  // The writer makes the day and number folders, not BMP_DIRECTORY itself.
  EXPECT_EQ(full.SaveSpeedJpgImageOne(&r, frame, 2, "12가3456", 320, 240), 0);
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
  ASSERT_EQ(full.SaveSpeedJpgImageOne(&r, frame, 2, "12가3456", 320, 240), 1);
  r.fImageSpeedRate = 1.25f;
  // The later millisecond fixes the sort order of the two names. With equal times the blank of the
  // positive rate would sort before the dash of the negative one, and files[0] would be the wrong
  // picture.
  r.nMilliSec = 790;
  ASSERT_EQ(full.SaveSpeedJpgImageOne(&r, frame, 2, "12가3456", 320, 240), 1);
  const auto files = FilesIn("d:/bmp_img/0131/2");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], "0131-123456789-2-087- 86.5--012-12가3456.jpg");
  EXPECT_EQ(files[1], "0131-123456790-2-087- 86.5- 012-12가3456.jpg");
  // The file is the JPEG of the 320 x 240 picture.
  const std::string jpeg = Log("d:/bmp_img/0131/2/" + files[0]);
  std::vector<BYTE> out(320 * 240);
  int w = 0, h = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(static_cast<DWORD>(jpeg.size()), jpeg.data(), &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

// 2000 x 2000 is four million pixels, far more than a 1280 x 960 frame. The save has to return 0
// and log the reason rather than write past the buffer or store a cut picture. A missing buffer,
// as with camera two or a log-only object, also gives 0.
TEST_F(ImageWriterTest, APictureLargerThanTheBuffersIsRefusedWithALogLine) {
  CFileManage full(&set, 1, 1);
  unsigned char** big = cmatrix(2000, 2000);
  DtuInfo r = PlainRecord();
  EXPECT_EQ(full.SaveJpgImageOne(&r, big, 0, 2000, 2000), 0);
  EXPECT_EQ(full.SaveSpeedJpgImageOne(&r, big, 1, "x", 2000, 2000), 0);
  free_cmatrix(big);
  EXPECT_NE(Log("d:/System_Log/2024/20240131.A1234").find("does not fit the image buffer"), std::string::npos);
  // Camera two's buffers do not exist with one camera.
  EXPECT_EQ(full.SaveJpgImageTwo(&r, frame, 0, 320, 240), 0);
  // A log-only instance has no buffers at all.
  CFileManage logs(&set, 0, 0);
  EXPECT_EQ(logs.SaveJpgImageOne(&r, frame, 0, 320, 240), 0);
}

TEST_F(ImageWriterTest, JpgImagesGoUnderTodaysFolderNamedByTheRecordsTime) {
  CFileManage full(&set, 1, 1);
  DtuInfoLoop r{};
  r.Year = 2024;
  r.cMonth = 1;
  // One day before the clock's date: the folder 0131 comes from the clock and the name
  // 0130-010203004 from the record. The third argument is added as [3] when it is 3 and left out
  // when it is 0.
  r.cDay = 30;
  r.cHour = 1;
  r.cMinute = 2;
  r.cSecond = 3;
  r.nMilliSec = 4;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
  EXPECT_EQ(full.SaveJpgImageOne_Loop(&r, frame, 0, 640, 480), 1);
  EXPECT_EQ(full.SaveJpgImageOne_Loop(&r, frame, 3, 640, 480), 1);
  EXPECT_EQ(FilesIn("d:/bmp_img/JPG/0131/1"),
            (std::vector<std::string>{"0130-010203004.jpg", "0130-010203004[3].jpg"}));
}

TEST_F(ImageWriterTest, PlateRegionBitmapsByKind) {
  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data"));
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
  CFileManage full(&set, 1, 1);
  const time_t t = LocalTimeT(2024, 3, 5, 6, 7, 8);
  // 'A' and 'P' write dated files that start with N and P, in the folder of the given time (0305)
  // and not of the clock (0131). 'X' and 'B' write to fixed names, PlateRegion_1.bmp and
  // BkgImage.bmp, and so get by with time 0 and a null plate text. The bracketed number is padded
  // to two places: -1 stays -1, 4 becomes 04.
  full.SavePlateRegionBmpImageOne('A', frame, t, "12가3456", -1, 156, 78, 2);
  full.SavePlateRegionBmpImageOne('P', frame, t, "none", 4, 156, 78, 0);
  full.SavePlateRegionBmpImageTwo('X', frame, 0, nullptr, 0, 156, 78, 1);
  full.SavePlateRegionBmpImageOne('B', frame, 0, nullptr, 0, 156, 78, 1);
  EXPECT_EQ(FilesIn("d:/bmp_img/0305"),
            (std::vector<std::string>{"N-05-060708-12가3456[-1]-2.bmp", "P-05-060708-none[04]-0.bmp"}));
  // 1078 bytes of headers and palette plus 156 x 78 = 12168 pixels. 156 is a multiple of four, so
  // the rows carry no padding.
  EXPECT_EQ(fs::file_size(root.Path("d/M3QT2/Data/PlateRegion_1.bmp")), 13246u);
  EXPECT_EQ(fs::file_size(root.Path("d/bmp_img/BkgImage.bmp")), 13246u);
}

TEST_F(ImageWriterTest, SpeedCheckBitmapsAreTwoCropsHighUnderImageSpd) {
  set.ENF_CAMERA_CNT = 2;
  // Camera two gets a smaller crop than camera one, so a writer that took the other camera's size
  // would show in the file length.
  set.RECT_IMAGE_RIGHT[1] = 320;
  set.RECT_IMAGE_BOTTOM[1] = 240;
  CFileManage full(&set, 1, 1);
  const time_t t = LocalTimeT(2024, 3, 5, 6, 7, 8);
  full.SaveImageSpdBmpOne(frame, t, "12가3456", 3, 2, 345, 67, 86.5f);
  full.SaveImageSpdBmpTwo(frame, t, "12가3456", 19, 4, 1, 2, 101.5f);
  EXPECT_EQ(FilesIn("D:/ImageSpd/0305/1"),
            (std::vector<std::string>{"0305-060708-12가3456[03]-002-00345-0067-002-86.5-0.bmp"}));
  EXPECT_EQ(FilesIn("D:/ImageSpd/0305/2"),
            (std::vector<std::string>{"0305-060708-12가3456[19]-004-00001-0002-004-101.5-1.bmp"}));
  // Each camera's crop width by twice its crop height.
  EXPECT_EQ(fs::file_size(platform::MapPath("D:/ImageSpd/0305/1/" + FilesIn("D:/ImageSpd/0305/1").at(0))),
            1078u + 640 * 960);
  EXPECT_EQ(fs::file_size(platform::MapPath("D:/ImageSpd/0305/2/" + FilesIn("D:/ImageSpd/0305/2").at(0))),
            1078u + 320 * 480);
}

TEST_F(ImageWriterTest, PlateResultBitmapsGoToTheFolderOfStateAndLetter) {
  set.m_pLocalMemorySet->BMP_SAVE = 5;
  // The parent folder exists before the object is built, so mistake_plate can be made at this
  // first start instead of the second.
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  r.cReserved36 = 9;
  struct Case {
    int state;
    char letter;
    const char* folder;  // nullptr: nothing written
  };
  // State 1 leads to the ok folders, 2 and 3 to the not_plate ones, 0 to mistake_plate. The
  // letter's case picks the vehicle: small s and v go to car, capital S and V to truck. 'e' has a
  // folder with state 0 but none with state 1, so that call writes nothing.
  const Case cases[] = {{1, 's', "ok_plate_car"},      {1, 'V', "ok_plate_truck"}, {2, 'v', "not_plate_car"},
                        {3, 'S', "not_plate_truck"},   {1, 'e', nullptr},          {0, 'e', "mistake_plate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    r.cCode = c.letter;
    full.SavePlateRecogBmpImage(&r, c.state, "12가3456", frame, 156, 78);
    if (c.folder) {
      const std::string name = std::string("31123456-12가3456-87-9-") + c.letter + ".bmp";
      EXPECT_TRUE(platform::FileExists(std::string("d:/bmp_img/") + c.folder + "/0131/" + name));
    }
  }
  size_t total = 0;
  for (const char* f : {"ok_plate_car", "ok_plate_truck", "not_plate_car", "not_plate_truck", "mistake_plate"}) {
    total += FilesIn(std::string("d:/bmp_img/") + f + "/0131").size();
  }
  // Six calls, one of which writes nothing. The total also catches a picture stored in a second
  // folder besides the expected one.
  EXPECT_EQ(total, 5u);
}

TEST_F(ImageWriterTest, EvidenceNamesTurnUnreadCharactersIntoX) {
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  const time_t t = LocalTimeT(2024, 2, 9, 10, 11, 12);
  // "12" "?" of the syllable pair 2-3, digits 4-5, "?" in pair 6-7.
  ASSERT_EQ(full.SaveEvidenceJpgImageOne(frame, t, "12?\xB0" "34?6", 3, &r), 1);
  EXPECT_EQ(FilesIn("d:/Evidence/2024/20240209/1"),
            (std::vector<std::string>{"0209-101112-12XX34XX[03]-087-00345-0012- 86.5.jpg"}));

  // The places of the two-byte characters depend on the plate kind. For kind 19 they are 0-1, 2-3
  // and 7-8, with digits at 4 to 6: a '?' at 3 masks 2-3, and one at 8 masks 7-8, so the readable
  // 4 at place 7 is lost as well. For kind 0 the '?' at 2 masks 2-3 and takes the d with it.
  char masked[17];
  CFileManage::MaskPlateText("\xB0\xA1\xB0?1234?5", 19, masked);
  EXPECT_STREQ(masked, "\xB0\xA1XX123XX5");
  CFileManage::MaskPlateText("ab?def", 0, masked);
  EXPECT_STREQ(masked, "abXXef");
}

TEST_F(ImageWriterTest, ProofImagesNeedTheSaveSwitchAYearAfter2000AndAFittingCrop) {
  set.nFileSaveFlag = 1;
  set.THIS_PROGRAM_KIND = 2;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/proof"));
  CFileManage full(&set, 1, 1);
  DtuInfoLoop r{};
  r.cSpeed = 3;        // lane
  r.cVehicleKind = 4;  // P
  r.cRoadLane = 5;     // Q
  r.cFileMade = 6;     // closing number
  // 2000 is the last year refused, 2001 the first accepted. The refused call must leave the folder
  // empty and the sequence number at 11, so that no number is used up without a picture; the
  // accepted one moves it to 12.
  r.Year = 2000;
  r.cDay = 7;
  set.nProofSeqIndex[0] = 11;
  EXPECT_EQ(full.SaveProofJpgImageOne_Loop("d:/proof", 'O', &r, 100, 500, 270, 540, frame, "12가3456", 1280, 960),
            0);
  EXPECT_TRUE(FilesIn("d:/proof").empty());
  EXPECT_EQ(set.nProofSeqIndex[0], 11);

  r.Year = 2001;
  EXPECT_EQ(full.SaveProofJpgImageOne_Loop("d:/proof", 'O', &r, 100, 500, 270, 540, frame, "12가3456    ", 1280, 960),
            1);
  EXPECT_EQ(set.nProofSeqIndex[0], 12);
  const auto files = FilesIn("d:/proof");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "00110700000000050034012가3456    6.jpg");
  EXPECT_STREQ(set.m_szLastProofPath[0], "d:/proof/00110700000000050034012\xB0\xA1" "3456    6.jpg");

  // The crop: a plate at x = 100 starts at column 0 (the frame's columns are x / 5).
  const std::string jpeg = Log("d:/proof/" + files[0]);
  std::vector<BYTE> out(1024 * 960);
  int w = 0, h = 0, ch = 0;
  ASSERT_EQ(DecodeJpegBuffer(static_cast<DWORD>(jpeg.size()), jpeg.data(), &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
  EXPECT_EQ(w, 1024);
  // Row 480, column 2 of the 1024-wide crop. A crop centred on a plate this far left would begin
  // before the frame, so it is held at column 0, where the value is 0. The tolerance of 3 allows
  // for JPEG loss.
  EXPECT_NEAR(out[480 * 1024 + 2], 0, 3);
  // Near the right edge the crop ends at the frame's last column.
  EXPECT_EQ(full.SaveProofJpgImageOne_Loop("d:/proof", 'P', &r, 1200, 0, 1270, 40, frame, "", 1280, 960), 1);
  const auto more = FilesIn("d:/proof");
  ASSERT_EQ(more.size(), 2u);
  // Picks the file that was not there before, whichever way the two names sort.
  const std::string right = Log("d:/proof/" + (more[0] == files[0] ? more[1] : more[0]));
  ASSERT_EQ(DecodeJpegBuffer(static_cast<DWORD>(right.size()), right.data(), &w, &h, out.data(), &ch, static_cast<DWORD>(out.size())), 1);
  // Held at the right edge, the crop starts at frame column 1280 - 1024 = 256. Its column 1021 is
  // then frame column 1277, with the value 255, the same as the last column's.
  EXPECT_NEAR(out[480 * 1024 + 1021], 1279 / 5, 3);

  // A frame smaller than the crop is refused; the save switch off writes nothing.
  EXPECT_EQ(full.SaveProofJpgImageOne_Loop("d:/proof", 'O', &r, 100, 0, 200, 40, frame, "", 800, 600), 0);
  set.nFileSaveFlag = 0;
  // The switch was turned off after the object was built, so it is read at each save and not kept
  // from the constructor.
  EXPECT_EQ(full.SaveProofJpgImageOne_Loop("d:/proof", 'O', &r, 100, 0, 200, 40, frame, "", 1280, 960), 0);
  EXPECT_EQ(FilesIn("d:/proof").size(), 2u);
}

TEST_F(ImageWriterTest, ProofNameTextByReasonAndPlateKind) {
  set.nFileSaveFlag = 1;
  set.THIS_PROGRAM_KIND = 2;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/proof"));
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  r.cFileMade = 1;
  struct Case {
    char reason;
    int plate_kind;
    const char* plate;
    const char* name;  // the 12 characters before the closing number
  };
  // The plate field of the name is 12 bytes wide. A kind 19 plate has 13: four for the region and
  // nine after it, so three blanks and the nine fill the field exactly. Reason 'P' puts twelve x
  // in place of the plate text. The literals are split because a hex escape would otherwise
  // swallow the digits that follow it.
  const Case cases[] = {
      {'O', 0, "12\xB0\xA1" "3456    ", "12\xB0\xA1" "3456    "},
      // Kind 19: the region's two characters give way to three blanks; all nine
      // characters after them are kept, the last digit too.
      {'O', 19, "\xBC\xAD\xBF\xEF" "123\xB0\xA1" "4567", "   123\xB0\xA1" "4567"},
      {'P', 19, "\xBC\xAD\xBF\xEF" "123\xB0\xA1" "4567", "xxxxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root.Path("d/proof"));
    ASSERT_TRUE(platform::CreateDirectoryTree("d:/proof"));
    ASSERT_EQ(full.SaveProofJpgImageOne("d:/proof", c.reason, &r, 600, 0, 700, 600, frame, c.plate, c.plate_kind, 1280,
                                        960),
              1);
    const auto files = FilesIn("d:/proof");
    ASSERT_EQ(files.size(), 1u);
    // The last 17 characters are the 12 of the plate field, the closing number 1 and ".jpg".
    EXPECT_EQ(files[0].substr(files[0].size() - 17), std::string(c.name) + "1.jpg");
  }
}

TEST_F(ImageWriterTest, RedLightProofNamesCarryTheRecordsTime) {
  set.nFileSaveFlag = 1;
  // With program kind 1 the name is the record's full time and a short tail. 50874 is cRoadLane 5,
  // the speed as 087 and cVehicleKind 4; the plate text does not appear.
  set.THIS_PROGRAM_KIND = 1;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/proof"));
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  r.cVehicleKind = 4;
  r.cRoadLane = 5;
  EXPECT_EQ(full.SaveProofJpgImageOne("d:/proof", 'X', &r, 600, 0, 700, 600, frame, "", 0, 1280, 960), 1);
  EXPECT_EQ(FilesIn("d:/proof"), (std::vector<std::string>{"20240131123456789_50874.jpg"}));
}

TEST_F(ImageWriterTest, ProofQualityFollowsCameraOnesNightFlag) {
  set.nFileSaveFlag = 1;
  set.ENF_CAMERA_CNT = 2;
  set.RECT_IMAGE_RIGHT[1] = 640;
  set.RECT_IMAGE_BOTTOM[1] = 480;
  ASSERT_TRUE(platform::CreateDirectoryTree("d:/proof"));
  CFileManage full(&set, 1, 1);
  DtuInfo r = PlainRecord();
  // The DC step of the luminance table: 16 scaled by the quality (80 gives 6, 60 gives 13).
  auto dc_quant = [](const std::string& jpeg) {
    const size_t dqt = jpeg.find("\xFF\xDB");
    return dqt == std::string::npos ? -1 : static_cast<unsigned char>(jpeg[dqt + 5]);
  };
  struct Case {
    int camera;
    int night_one, night_two;
    int dc_quant;
  };
  // The two flags differ in every case, so using camera two's flag would give the other step. For
  // quality 80 the scale is 200 - 160 = 40 and (16 * 40 + 50) / 100 gives 6; for quality 60 it is
  // 80, which gives 13.
  for (Case c : {Case{0, 0, 1, 6}, Case{0, 1, 0, 13}, Case{1, 0, 1, 6}, Case{1, 1, 0, 13}}) {
    SCOPED_TRACE(testing::Message() << "camera " << c.camera << " nights " << c.night_one << c.night_two);
    set.nNightMode[0] = c.night_one;
    set.nNightMode[1] = c.night_two;
    r.cCamera = static_cast<BYTE>(c.camera);
    const int written = c.camera == 0
                            ? full.SaveProofJpgImageOne("d:/proof", 'X', &r, 600, 0, 700, 600, frame, "", 0, 1280, 960)
                            : full.SaveProofJpgImageTwo("d:/proof", 'X', &r, 600, 0, 700, 600, frame, "", 0, 1280, 960);
    ASSERT_EQ(written, 1);
    // The name carries no camera, so all four cases write to the same file and each save has to
    // replace the one before it.
    EXPECT_EQ(dc_quant(Log("d:/proof/20240131123456789_00870.jpg")), c.dc_quant);
  }
}

TEST_F(ImageWriterTest, CaptureImagesAndTheWholeTestFrame) {
  CFileManage full(&set, 1, 1);
  // Of the three codes tried, 102 and 103 each write a picture while 104 returns 0 and leaves no
  // file. frame[0] is handed over as the whole picture, which relies on cmatrix laying the rows
  // one after the other.
  EXPECT_EQ(full.SaveCaptureImage(0, 104, frame[0], 80, 1280, 960), 0);
  EXPECT_FALSE(fs::exists(root.Path("d/Capture_img/RoadImage.A1234")));
  EXPECT_EQ(full.SaveCaptureImage(0, 102, frame[0], 80, 1280, 960), 1);
  EXPECT_EQ(full.SaveCaptureImage(0, 103, frame[0], 80, 1280, 960), 1);
  EXPECT_EQ(FilesIn("d:/Capture_img"), (std::vector<std::string>{"CarImage.A1234", "RoadImage.A1234"}));

  ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
  full.WriteTestImageFullBmpImage(0, frame[0], LocalTimeT(2024, 1, 31, 8, 0, 0));
  const auto files = FilesIn("d:/bmp_img/0131/Full");
  ASSERT_EQ(files.size(), 1u);
  // The name shows the clock's 23:59:59:999 and not the 08:00:00 that was passed in.
  EXPECT_EQ(files[0], "31-235959999-Full.bmp");
  const std::string bmp = Log("d:/bmp_img/0131/Full/" + files[0]);
  ASSERT_EQ(bmp.size(), 1078u + 1280 * 960);
  EXPECT_EQ(static_cast<unsigned char>(bmp[1078 + 640]), 128);  // last row first: same values per column

  ASSERT_TRUE(platform::CreateDirectoryTree("D:/M3QT2/Data"));
  EXPECT_EQ(full.SaveCamFullJpgImageOne(0, 'X', 1280, 960, frame[0]), 1);
  EXPECT_TRUE(fs::exists(root.Path("d/M3QT2/Data/CamFullImage.jpg")));
}

TEST_F(ImageWriterTest, QueueRefusalsReachTheSystemLog) {
  CFileManage log(&set, 0, 0);
  QueueHead head{};
  head.hQueueMutex = platform::LocalHandles::CreateMutex();
  // These two positions make the queue count as full, so the push returns false. The refusal is
  // logged through the CFileManage passed along, with the queue's index 1 in brackets.
  head.start_Q = 4;
  head.end_Q = 5;
  EXPECT_FALSE(QueuePush(head, QueueKind::kVolume, 1, &log, [](int) {}));
  EXPECT_NE(Log("d:/System_Log/2024/20240131.A1234").find("VOLQUEUEINFO[1] full"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Stop-line images

class StopLineTest : public ImageWriterTest {
 protected:
  // Sets up a second camera and a frame of the single value 7. The band is painted into the
  // caller's pixels at 150, so whatever is no longer 7 was touched by the save.
  void SetUp() override {
    ImageWriterTest::SetUp();
    ASSERT_TRUE(platform::CreateDirectoryTree("d:/bmp_img"));
    set.ENF_CAMERA_CNT = 2;
    set.RECT_IMAGE_RIGHT[1] = 640;
    set.RECT_IMAGE_BOTTOM[1] = 480;
    pixels.assign(1280 * 960, 7);
  }
  std::vector<BYTE> pixels;
};

// The band starts at the camera's PLATE_LINE position and is 972 columns by 20 rows: columns 100
// to 1071 and rows 500 to 519. InitTextOverlayDC comes before the save in each of these tests. The
// plate text in the name is masked as for evidence pictures, and result 1 selects the subfolder.
TEST_F(StopLineTest, TheBandBecomesGrey150AndNothingElseChanges) {
  set.PLATE_LINE_X[0] = 100;
  set.PLATE_LINE_Y[0] = 500;
  CFileManage full(&set, 1, 1);
  full.InitTextOverlayDC(1400, 1800);
  DtuInfo r = PlainRecord();
  ASSERT_EQ(full.SaveStopLineImageOne(&r, pixels.data(), 1, "12?\xB0" "3456", 0, 1280, 960, 1), 1);
  size_t changed = 0;
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const bool in_band = y >= 500 && y < 520 && x >= 100 && x < 1072;
      const BYTE v = pixels[static_cast<size_t>(y) * 1280 + x];
      ASSERT_EQ(v, in_band ? 150 : 7) << x << "," << y;
      changed += in_band;
    }
  }
  EXPECT_EQ(changed, 20u * 972u);
  EXPECT_EQ(FilesIn("d:/bmp_img/0131/1/정지선 위반"),
            (std::vector<std::string>{"0131-123456789-1-12XX3456.jpg"}));
}

TEST_F(StopLineTest, TheBandIsClippedToTheFrame) {
  set.PLATE_LINE_X[1] = 1000;  // 972 columns from 1000 would pass the frame's 1280
  set.PLATE_LINE_Y[1] = 950;   // and 20 rows from 950 its 960
  CFileManage full(&set, 1, 1);
  full.InitTextOverlayDC(1400, 1800);
  DtuInfo r = PlainRecord();
  ASSERT_EQ(full.SaveStopLineImageTwo(&r, pixels.data(), 2, "x", 0, 1280, 960, 3), 1);
  size_t band = 0;
  for (BYTE v : pixels) band += (v == 150);
  // What is left inside the frame is 960 - 950 = 10 rows of 1280 - 1000 = 280 columns. Without the
  // clip, columns past 1279 would run on into the start of the next row.
  EXPECT_EQ(band, 10u * 280u);
  // The frame's last pixel belongs to the band, so the clip must not stop one short.
  EXPECT_EQ(pixels[959 * 1280 + 1279], 150);
  EXPECT_EQ(FilesIn("d:/bmp_img/0131/2/차량없음"), (std::vector<std::string>{"0131-123456789-2-x.jpg"}));
}

TEST_F(StopLineTest, ResultFoldersByResult) {
  CFileManage full(&set, 1, 1);
  full.InitTextOverlayDC(1400, 1800);
  DtuInfo r = PlainRecord();
  ASSERT_EQ(full.SaveStopLineImageOne(&r, pixels.data(), 1, "a", 0, 1280, 960, 2), 1);
  ASSERT_EQ(full.SaveStopLineImageOne(&r, pixels.data(), 1, "b", 0, 1280, 960, 0), 1);
  // Result 0 stores the picture directly in the number's folder, while result 2 uses a subfolder
  // beside it, which is why the list holds one file and one folder name.
  EXPECT_EQ(FilesIn("d:/bmp_img/0131/1"),
            (std::vector<std::string>{"0131-123456789-1-b.jpg", "정지선 준수"}));
  EXPECT_EQ(FilesIn("d:/bmp_img/0131/1/정지선 준수").size(), 1u);
}

}  // namespace

namespace {

TEST(StopLineSurfaceFont, TheStampFontIsNanumWhenAGuiApplicationRuns) {
  tvtest::GuiApp();  // the program's one application: other GUI tests of it run on after this one
  StopLineSurface surface(1400, 1800, 20, 18);
  ASSERT_TRUE(surface.has_font());
  EXPECT_NE(surface.font_family().find("Nanum"), std::string::npos) << surface.font_family();
  std::vector<BYTE> frame(64 * 32, 1);
  // A band at column 10, row 5, 20 wide and 8 high covers columns 10 to 29 and rows 5 to 12. The
  // checks below take its first and last pixel and then the nearest ones below and to the right,
  // which must keep their 1.
  surface.PaintBand(frame.data(), 64, 32, 10, 5, 20, 8);
  EXPECT_EQ(frame[5 * 64 + 10], 150);
  EXPECT_EQ(frame[12 * 64 + 29], 150);
  EXPECT_EQ(frame[13 * 64 + 29], 1);
  EXPECT_EQ(frame[5 * 64 + 30], 1);
}

TEST(FileManageDeathTest, BuffersThatCannotBeHadEndTheProcess) {
  // In this style the child runs the test program anew instead of going on from a fork, so it
  // reads the environment set below when it starts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tvtest::TempStationRoot root;
  // Under AddressSanitizer the failed allocation must come back as null, as it does in
  // the station's build (the child of a threadsafe death test starts with this setting).
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":allocator_may_return_null=1").c_str(), 1);
  // The block runs in the child process. 2^30 by 2^30 pixels is 2^60 bytes, more than can be
  // allocated, and the constructor must end the process with code 1 and the message on stderr; a
  // crash or a normal return fails the test.
  EXPECT_EXIT(
      {
        CLocalInfoSet set;
        set.ENF_CAMERA_CNT = 1;
        set.m_pLocalMemorySet = new CLocalMemorySet("D:/M3QT2/Data/LocalMemorySet.ini");
        set.m_pLocalMemorySet->IMAGE_WIDTH = 1 << 30;
        set.m_pLocalMemorySet->IMAGE_HEIGHT = 1 << 30;
        CFileManage full(&set, 1, 1);
      },
      testing::ExitedWithCode(1), "memory alloc failure in CFileManage");
}

}  // namespace
