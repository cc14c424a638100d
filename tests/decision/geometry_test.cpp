// Camera geometry: the calibration file, the projections, distances from the reference
// point, the two-image travel, the plate kind by width, and the reload while running.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "decision/decision_station.h"
#include "decision/pan_tilt_calibration.h"

using decisiontest::DecisionStation;
using decisiontest::SiteCalibration;
using decisiontest::TopDownCalibration;

namespace {

PanTiltCalibration Parse(const std::string& text) {
  PanTiltCalibration c;
  std::string missing;
  EXPECT_TRUE(c.ParseText(text.c_str(), &missing)) << missing;
  return c;
}

TEST(PanTiltCalibration, ReadsEveryKeyAndDerivesTheFocalLengths) {
  const PanTiltCalibration c = Parse(SiteCalibration());
  EXPECT_DOUBLE_EQ(c.Ccdxlen, 6.4);
  EXPECT_DOUBLE_EQ(c.Zc, 6.3);
  EXPECT_DOUBLE_EQ(c.TILT, 0.35);
  EXPECT_EQ(c.LEFT_X, 40);
  EXPECT_EQ(c.LEFT_Y, 200);
  EXPECT_DOUBLE_EQ(c.dFocalX, 16.0 * 320 / 6.4);
  EXPECT_DOUBLE_EQ(c.dFocalY, 16.0 * 240 / 4.8);
}

TEST(PanTiltCalibration, KeysAreFoundAsTheParameterReaderFindsThem) {
  // The first occurrence counts; an integer value reads its leading digits and stops at
  // the end of its word.
  std::string text = SiteCalibration();
  text.replace(text.find("LEFT_X = 40"), 11, "LEFT_X = 12.7 px");
  text += "Zc = 99\n";
  const PanTiltCalibration c = Parse(text);
  EXPECT_EQ(c.LEFT_X, 12);
  EXPECT_DOUBLE_EQ(c.Zc, 6.3);

  // A key found inside an earlier word is read there ("PAN" inside "PANORAMA").
  const PanTiltCalibration d = Parse("# PANORAMA = 0.5\n" + SiteCalibration());
  EXPECT_DOUBLE_EQ(d.PAN, 0.5);
}

TEST(PanTiltCalibration, TheFirstMissingKeyIsReportedAndTheRecordKept) {
  struct Case {
    const char* remove;
    const char* reported;
  };
  const Case cases[] = {{"Ccdylen = 4.800000\n", "Ccdylen"}, {"LEFT_Y = 200\n", "LEFT_Y"},
                        {"REAL_Y = 0\n", "REAL_Y"},          {"TILT = 0.350000\n", "TILT"}};
  for (const Case& k : cases) {
    std::string text = SiteCalibration();
    text.erase(text.find(k.remove), std::strlen(k.remove));
    PanTiltCalibration c;
    c.Zc = 42;
    std::string missing;
    EXPECT_FALSE(c.ParseText(text.c_str(), &missing)) << k.remove;
    EXPECT_EQ(missing, k.reported);
    EXPECT_EQ(c.Zc, 42);
  }
  // A value of exactly 1000000 counts as missing.
  std::string text = SiteCalibration();
  text.replace(text.find("Xc = 1.200000"), 13, "Xc = 1000000");
  PanTiltCalibration c;
  std::string missing;
  EXPECT_FALSE(c.ParseText(text.c_str(), &missing));
  EXPECT_EQ(missing, "Xc");
}

TEST(PanTiltCalibration, TheReferencePointIsTheOriginAndImageAndRoadMapBothWays) {
  const PanTiltCalibration c = Parse(SiteCalibration());
  float dx = 1, dy = 1;
  ASSERT_TRUE(c.CalcImageDistance(c.LEFT_X, c.LEFT_Y, &dx, &dy));
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);

  const double points[][2] = {{160, 120}, {40, 200}, {300, 230}, {10, 150}, {250, 100}};
  for (const auto& p : points) {
    RoadPoint road;
    ASSERT_TRUE(c.ImageToRoad(p[0], p[1], &road)) << p[0] << "," << p[1];
    EXPECT_NEAR(road.Z, -c.Zc, 1e-9);  // the road plane lies Zc below the camera
    ImagePoint back;
    ASSERT_TRUE(c.RoadToImage(road, &back));
    EXPECT_NEAR(back.x, p[0], 1e-6);
    EXPECT_NEAR(back.y, p[1], 1e-6);
  }
  // Farther up the image is farther down the road.
  float near_x, near_y, far_x, far_y;
  ASSERT_TRUE(c.CalcImageDistance(160, 220, &near_x, &near_y));
  ASSERT_TRUE(c.CalcImageDistance(160, 60, &far_x, &far_y));
  EXPECT_GT(far_y, near_y);
}

TEST(PanTiltCalibration, ZeroDenominatorsAndNonFiniteResultsAreRefused) {
  PanTiltCalibration c = Parse(SiteCalibration());
  RoadPoint road;
  float dx, dy;
  PanTiltCalibration zero = c;
  zero.FOCUS = 0;
  EXPECT_FALSE(zero.ImageToRoad(100, 100, &road));
  EXPECT_FALSE(zero.CalcImageDistance(100, 100, &dx, &dy));
  PanTiltCalibration sensor = c;
  sensor.Ccdxlen = 0;
  EXPECT_FALSE(sensor.ImageToRoad(100, 100, &road));
  // A camera looking level: its centre row is the horizon (sin t - cos t x v / FOCUS is
  // 0), and the road point straight below it has no image (f is 0).
  PanTiltCalibration level = c;
  level.TILT = 0;
  level.PAN = 0;
  EXPECT_FALSE(level.ImageToRoad(100, 120, &road));
  EXPECT_FALSE(level.CalcImageDistance(100, 120, &dx, &dy));
  ImagePoint image;
  EXPECT_FALSE(level.RoadToImage(RoadPoint{level.Xc, level.Yc, 0}, &image));
  // Speeds: no time between the images, or an infinite travel.
  float kmh = 0;
  EXPECT_FALSE(CalcImageSpeed(1.0f, 10.0f, 0.0, &kmh));
  EXPECT_FALSE(CalcImageSpeed(1.0f, INFINITY, 0.5, &kmh));
  EXPECT_TRUE(CalcImageSpeed(1.0f, 10.0f, 0.36, &kmh));
  EXPECT_FLOAT_EQ(kmh, 100.0f);
}

PlateWorkRecord PlateAt(int x, int bottom, int width, int kind, const char* text) {
  PlateWorkRecord r;
  r.rcSearch = {100, 50, 0, 0};
  r.rcChars = {x - 100, bottom - 60, x - 100 + width, bottom - 50};
  r.pl_attr = kind;
  std::strncpy(r.szPlateText, text, 15);
  return r;
}

TEST(TwoCutTravel, MeasuresTheOutlineOnTheRoadAndCorrectsForTheMountingHeight) {
  const PanTiltCalibration c = Parse(TopDownCalibration());
  // Kind 0 (0.335 m wide): a second plate whose outline is exactly 335 mm wide lies on
  // the road, so its height is floored at 0.4.
  const float* row = PlateKindGeometry[0];
  PlateWorkRecord first = PlateAt(300, 400, 214, 0, "서울12가3456");
  PlateWorkRecord second = PlateAt(300, 700, 214, 0, "서울12가3456");
  TwoCutTravel t;
  ASSERT_TRUE(CalcTwoCutTravel(c, 0.62f, 1.0f, 5.1f, 6.3f, row, first, second, &t));
  // Outline: left = 300 - 0.46 x 214 = 201, right = 514 + 0.11 x 214 = 537, bottom = 717.
  EXPECT_EQ(t.boxSecond[0], 201);
  EXPECT_EQ(t.boxSecond[2], 537);
  EXPECT_EQ(t.boxSecond[3], 717);
  EXPECT_NEAR(t.plateWidth, 0.336f, 1e-4);
  EXPECT_FLOAT_EQ(t.plateHeight, 0.4f);
  EXPECT_NEAR(t.travel, 0.3f, 1e-4);
  const float corr = (6.3f - 5.1f) / 5.1f * 0.4f;
  EXPECT_FLOAT_EQ(t.travelCorrected, t.travel / (1.0f + corr));

  // Kind 4 with "1" at characters 8 and 11: left edge +0.02 w, right edge -0.03 w.
  PlateWorkRecord a = PlateAt(300, 400, 200, 4, "서울12가1451");
  PlateWorkRecord b = PlateAt(300, 700, 200, 4, "서울12가1451");
  PlateWorkRecord plain_b = PlateAt(300, 700, 200, 4, "서울12가3456");
  TwoCutTravel with, without;
  ASSERT_TRUE(CalcTwoCutTravel(c, 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[4], a, b, &with));
  ASSERT_TRUE(CalcTwoCutTravel(c, 0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[4], a, plain_b, &without));
  EXPECT_EQ(with.boxSecond[0] - without.boxSecond[0], 4);
  EXPECT_EQ(with.boxSecond[2] - without.boxSecond[2], -6);

  // A calibration that cannot project refuses the travel.
  PanTiltCalibration broken = c;
  broken.FOCUS = 0;
  EXPECT_FALSE(CalcTwoCutTravel(broken, 0.62f, 1.0f, 5.1f, 6.3f, row, first, second, &t));
}

TEST(PlateKindByWidth, TheNarrowKindAtOrBelowTheLimitTheWideOneAbove) {
  // 0.42625 is compared as a double, so its nearest float (just above) is already wide;
  // 0.385 is compared as a float, so its nearest float is still narrow.
  struct Case {
    int kind;
    float width;
    int expected;
  };
  const Case cases[] = {
      {0, 0.42f, 0},   {0, 0.43f, 2},  {2, 0.40f, 0},   {2, 0.42625f, 2}, {3, 0.385f, 1}, {1, 0.3851f, 3},
      {4, 0.39f, 6},   {6, 0.38f, 4},  {11, 0.40f, 8},  {8, 0.5f, 11},    {5, 0.9f, 5},   {7, 0.1f, 7},
      {9, 0.1f, 9},    {10, 0.9f, 10}, {12, 0.1f, 12},  {19, 0.1f, 19},   {22, 0.9f, 22},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CViolationVehicle::PlateKindForWidth(k.kind, k.width), k.expected) << k.kind << " at " << k.width;
  }
}

class EngineGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    st.UseSizes(64, 48, 64, 48);
    st.station.Write("D:/M3QT2/Data/PanTilt_1.set", TopDownCalibration());
    st.Make();
  }
  DecisionStation st;
};

TEST_F(EngineGeometry, APlateMeasuredOnTheRoadGetsTheKindOfItsWidth) {
  // Top-down: 1 pixel = 1 mm. Kind 2 with a character box of 200 px: the outline spans
  // 200 + 0.46 x 200 + 0.11 x 200 = 314 mm, so it is the narrow kind 0.
  PlateWorkRecord r;
  r.rcSearch = {50, 20, 0, 0};
  r.rcChars = {10, 0, 210, 40};
  int kind = 2;
  ASSERT_TRUE(st.engine->ReclassifyPlateKindByWidthOne(&r, plate::PixelRect{}, &kind));
  EXPECT_EQ(kind, 0);
  r.rcChars = {10, 0, 290, 40};  // 280 px: 439 mm
  kind = 0;
  ASSERT_TRUE(st.engine->ReclassifyPlateKindByWidthOne(&r, plate::PixelRect{}, &kind));
  EXPECT_EQ(kind, 2);
  kind = 5;
  EXPECT_TRUE(st.engine->ReclassifyPlateKindByWidthOne(&r, plate::PixelRect{}, &kind));
  EXPECT_EQ(kind, 5);
}

TEST_F(EngineGeometry, AMeasurementThatCannotBeMadeIsLoggedAndRefused) {
  PlateWorkRecord a = PlateAt(30, 30, 10, 0, "서울12가3456");
  PlateWorkRecord b = PlateAt(30, 40, 10, 0, "서울12가3456");
  TwoCutTravel t;
  EXPECT_TRUE(st.engine->CalcTwoCutTravelOne(0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[0], a, b, &t));
  float kmh = 0;
  EXPECT_FALSE(st.engine->ImageSpeedOf(0, 23, 1.0f, t.travelCorrected, 0.0, &kmh));
  // A calibration that cannot project (FOCUS 0).
  std::string text = TopDownCalibration();
  text.replace(text.find("FOCUS = 1000.000000"), 19, "FOCUS = 0.000000");
  st.station.Write("D:/M3QT2/Data/PanTilt_1.set", text);
  ASSERT_TRUE(st.engine->ReloadPanTiltCalibration());
  EXPECT_FALSE(st.engine->CalcTwoCutTravelOne(0.62f, 1.0f, 5.1f, 6.3f, PlateKindGeometry[0], a, b, &t));
  int kind = 2;
  PlateWorkRecord r;
  r.rcChars = {10, 0, 210, 40};
  EXPECT_FALSE(st.engine->ReclassifyPlateKindByWidthOne(&r, plate::PixelRect{}, &kind));
  EXPECT_EQ(kind, 2);
  const std::string log = st.SystemLog();
  EXPECT_NE(log.find("Cam[0] plate travel cannot be measured: vehicle not filed"), std::string::npos);
  // A decision names the vehicle by its trigger index; the One form's travel, called
  // without one, names the camera only.
  EXPECT_NE(log.find("Cam[0] image speed cannot be measured (0.000 s): vehicle of trigger 23 not filed"),
            std::string::npos);
  EXPECT_NE(log.find("Cam[0] plate width of kind 2 cannot be measured: kind kept"), std::string::npos);
}

TEST_F(EngineGeometry, AReloadThatFailsKeepsTheLoadedCalibrationAndAGoodOneReplacesItWhole) {
  const auto before = st.engine->Geometry(0);
  ASSERT_TRUE(before);
  EXPECT_DOUBLE_EQ(before->Zc, 1.0);

  // A missing key: logged, nothing changes.
  std::string text = SiteCalibration();
  text.erase(text.find("FOCUS"), 5);
  st.station.Write("D:/M3QT2/Data/PanTilt_1.set", text);
  EXPECT_FALSE(st.engine->ReloadPanTiltCalibration());
  EXPECT_EQ(st.engine->Geometry(0), before);
  EXPECT_NE(st.SystemLog().find("FOCUS value not exist"), std::string::npos);

  // A missing file: the same.
  platform::DeleteFileAt("D:/M3QT2/Data/PanTilt_1.set");
  EXPECT_FALSE(st.engine->ReloadPanTiltCalibration());
  EXPECT_EQ(st.engine->Geometry(0), before);
  EXPECT_NE(st.SystemLog().find("PanTilt_1.set file not exist"), std::string::npos);

  // A good file replaces the record; a snapshot taken before stays as it was.
  st.station.Write("D:/M3QT2/Data/PanTilt_1.set", SiteCalibration());
  EXPECT_TRUE(st.engine->ReloadPanTiltCalibration());
  EXPECT_DOUBLE_EQ(st.engine->Geometry(0)->Zc, 6.3);
  EXPECT_DOUBLE_EQ(before->Zc, 1.0);
}

TEST(EngineStart, AMissingCalibrationAtStartEndsTheProgram) {
  EXPECT_EXIT(
      {
        DecisionStation st;
        st.UseSizes(64, 48, 64, 48);
        platform::DeleteFileAt("D:/M3QT2/Data/PanTilt_2.set");
        st.Make();
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
