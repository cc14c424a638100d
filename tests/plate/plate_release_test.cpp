// The recognisers' work memory given back between reads (the finders' pictures, the saved
// plate images and both readers' work images): every read writes what it reads of them
// first, so frames read with a release before each read give what they give without one,
// and a frame gives the same record whatever frame the instance read before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fonts.h"
#include "frame_render.h"
#include "plate/plate_front.h"
#include "support/bench_frame.h"
#include "support/plate_call.h"

namespace {

using namespace plate;

constexpr int kW = plategen::kFrameWidth;
constexpr int kH = plategen::kFrameHeight;

struct Reading {
  PLATEIMAGEINFO info;
  std::vector<uint8_t> plate;  // the plate image the record was given
};

std::vector<Reading> ReadAll(std::vector<plategen::Frame>& frames, bool release_before_each) {
  SetPlateReaders(nullptr);
  CreatePlateRecognizers(1, kW, kH);
  tvtest::PlateCall caller(kW, kH);
  std::vector<Reading> out;
  for (plategen::Frame& f : frames) {
    if (release_before_each) ReleasePlateWorkMemory();
    Reading r;
    r.info = caller.ReadImage(f.pixels.data(), kW, kH, 156, 0);
    const int w = std::clamp(r.info.nPlateW, 0, kSavedPlateSize);
    const int h = std::clamp(r.info.nPlateH, 0, kSavedPlateSize);
    for (int y = 0; y < h; ++y)
      r.plate.insert(r.plate.end(), r.info.ppPlateImage[y], r.info.ppPlateImage[y] + w);
    r.info.ppSource = r.info.ppPlateBox = r.info.ppPlateImage = r.info.ppWork = r.info.ppWindow = nullptr;
    out.push_back(std::move(r));
  }
  return out;
}

TEST(PlateRelease, FramesReadWithTheWorkMemoryGivenBackBeforeEachReadGiveTheSameRecords) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  // Kinds of one and two rows, by day and by night, and a frame without a plate between.
  std::vector<plategen::Frame> frames;
  const int kinds[] = {0, 1, 2, 4, 6, 9, 1, 0};
  for (int i = 0; i < 8; ++i) {
    plategen::FrameOptions o;
    o.kind = kinds[i];
    o.night_chance = i % 3 == 2 ? 1.0 : 0.0;
    frames.push_back(plategen::RenderFrame(9100 + static_cast<uint64_t>(i), o));
  }
  frames.insert(frames.begin() + 4, frames[0]);
  std::fill(frames[4].pixels.begin(), frames[4].pixels.end(), static_cast<uint8_t>(90));  // the empty road

  const std::vector<Reading> kept = ReadAll(frames, false);
  const std::vector<Reading> released = ReadAll(frames, true);
  ASSERT_EQ(kept.size(), released.size());
  int read = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&kept[i].info, &released[i].info, sizeof(PLATEIMAGEINFO)), 0)
        << std::string(kept[i].info.szPlateText, 14) << " / " << std::string(released[i].info.szPlateText, 14);
    EXPECT_EQ(kept[i].plate, released[i].plate);
    read += kept[i].info.szPlateText[0] != 0;
  }
  EXPECT_GE(read, 5) << "the frames reach the readers";
}

// A frame's reading must not take what the instance kept from the frame before: the
// class-digit votes of a number area that held no digit boxes (a 7 read after one frame and
// left unread after another), or a letter-area level's box where that level found none
// this time (a 우 read 오 that the stem under the bar left unread after one frame alone).
TEST(PlateRelease, AFrameGivesTheSameRecordWhateverFrameTheInstanceReadBefore) {
  plategen::EnsureGuiApplication();
  plategen::FontLibrary::Instance();
  struct Case {
    uint64_t seed;
    int kind;
    std::vector<uint64_t> before;
  };
  for (const Case& c : {Case{391000034, 0, {391000032, 391000020, 391000033}}, Case{1307090022, 9, {1307090021}}}) {
    SCOPED_TRACE(c.seed);
    std::vector<plategen::Frame> alone{tvtest::HeldOutBenchFrame(c.seed, c.kind, true)};
    const std::vector<Reading> fresh = ReadAll(alone, false);
    for (uint64_t before : c.before) {
      SCOPED_TRACE(before);
      std::vector<plategen::Frame> frames{tvtest::HeldOutBenchFrame(before, c.kind, true), alone[0]};
      const std::vector<Reading> after = ReadAll(frames, false);
      EXPECT_EQ(std::memcmp(&fresh[0].info, &after[1].info, sizeof(PLATEIMAGEINFO)), 0)
          << std::string(fresh[0].info.szPlateText, 14) << " / " << std::string(after[1].info.szPlateText, 14);
    }
  }
}

}  // namespace
