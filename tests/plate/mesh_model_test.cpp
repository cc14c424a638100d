/*
 * Checks a nearest-prototype classifier that compares byte vectors with labelled prototypes by
 * squared distance. Models come either from Build, through Make, or from Load, which reads binary
 * records that Record composes in memory and Open turns into a stream. The classify calls leave
 * the winning indices and distance in the model, so the accessors are read after the call they
 * belong to. The load tests cover good records, damaged ones and a header announcing far more than
 * follows, and the last test compares distances with an independent 64-bit sum.
 */
#include "plate/mesh_model.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using plate::CMeshModel;

CMeshModel Make(const char* labels, const std::vector<std::vector<uint8_t>>& protos) {
  // Prototypes are laid end to end, one row each. The length is taken from the first row alone, so
  // protos must not be empty and its rows must be equally long.
  std::vector<uint8_t> matrix;
  for (const auto& p : protos) matrix.insert(matrix.end(), p.begin(), p.end());
  CMeshModel m;
  m.Build(7, static_cast<int>(protos.size()), static_cast<int>(protos[0].size()), labels, matrix.data());
  return m;
}

TEST(CMeshModel, BuildKeepsExactlyItsPrototypes) {
  CMeshModel m = Make("ab", {{1, 2, 3}, {250, 0, 9}});
  EXPECT_EQ(m.count(), 2);
  EXPECT_EQ(m.capacity(), 2);
  EXPECT_EQ(m.length(), 3);
  EXPECT_EQ(m.value(), 7);
  EXPECT_EQ(m.label(1), 'b');
  EXPECT_EQ(m.prototype(1)[0], 250);
}

TEST(CMeshModel, ClassifyGivesBestSecondLabelAndDistanceRatio) {
  // Squared distances to (10, 10) at the end of each line.
  CMeshModel m = Make("aabc", {{10, 12},    // a: 4
                               {11, 10},    // a: 1   best
                               {13, 10},    // b: 9   nearest other label
                               {10, 20}});  // c: 100
  const uint8_t v[2] = {10, 10};
  uint8_t best = 0, second = 0;
  float ratio = 0, distance = 0;
  m.Classify(v, &best, &second, &ratio);
  EXPECT_EQ(best, 'a');
  EXPECT_EQ(second, 'b');
  EXPECT_FLOAT_EQ(ratio, 1.0f / 9.0f);
  EXPECT_EQ(m.best_index(), 1);
  EXPECT_EQ(m.second_index(), 2);
  // The distance is a root but the ratio stays that of the squared distances: 1/9, not 1/3.
  m.ClassifyEuclid(v, &best, &second, &distance, &ratio);
  EXPECT_FLOAT_EQ(distance, 1.0f);
  EXPECT_FLOAT_EQ(ratio, 1.0f / 9.0f);
  m.ClassifyNearest(v, &best, &distance);
  EXPECT_EQ(best, 'a');
  EXPECT_FLOAT_EQ(distance, 1.0f);
}

TEST(CMeshModel, TiesGoToTheEarlierPrototypeAndUnlabelledOnesNeverWin) {
  // The explicit 4 keeps the leading NUL, which is label 0 of prototype 0. The temporary string
  // lives until Make returns, long enough for Build to read the labels.
  CMeshModel m = Make(std::string("\0xyz", 4).c_str(), {{5}, {6}, {4}, {6}});
  // The unlabelled prototype 0 matches exactly but counts as infinitely far.
  const uint8_t v[1] = {5};
  uint8_t best = 0, second = 0;
  float ratio = 0;
  m.Classify(v, &best, &second, &ratio);
  EXPECT_EQ(best, 'x');    // x and y are both at distance 1: the earlier wins
  EXPECT_EQ(second, 'y');  // y and z are at 1 too: the earlier of the other labels
  EXPECT_FLOAT_EQ(ratio, 1.0f);
  EXPECT_EQ(m.best_index(), 1);
  EXPECT_EQ(m.second_index(), 2);
}

TEST(CMeshModel, EmptyAndSingleLabelModelsGiveTheNotReadResult) {
  CMeshModel empty;
  const uint8_t v[4] = {1, 2, 3, 4};
  // These start values are no labels of the models below, so finding them again shows that a call
  // wrote no label.
  uint8_t best = 'q', second = 'r';
  float ratio = 0, distance = 5;
  empty.Classify(v, &best, &second, &ratio);
  EXPECT_FLOAT_EQ(ratio, 1.0f);
  EXPECT_EQ(best, 'q');
  EXPECT_EQ(second, 'r');
  empty.ClassifyEuclid(v, &best, &second, &distance, &ratio);
  EXPECT_FLOAT_EQ(ratio, 1.0f);
  empty.ClassifyNearest(v, &best, &distance);
  EXPECT_FLOAT_EQ(distance, 9999.0f);
  EXPECT_EQ(best, 'q');

  // Every prototype carries the best one's label: no second exists.
  CMeshModel one_label = Make("kk", {{1, 2, 3, 4}, {9, 9, 9, 9}});
  // Classify needs two different labels and so leaves best alone, although prototype 0 equals v.
  // ClassifyNearest needs no second label and returns 'k' at distance 0.
  one_label.Classify(v, &best, &second, &ratio);
  EXPECT_FLOAT_EQ(ratio, 1.0f);
  EXPECT_EQ(best, 'q');
  one_label.ClassifyNearest(v, &best, &distance);
  EXPECT_EQ(best, 'k');
  EXPECT_FLOAT_EQ(distance, 0.0f);
}

// --- Learn files -------------------------------------------------------------------------

void PutU32(std::string& s, uint32_t v) {
  // Lowest byte first, whatever the host's byte order: 1200 (0x4B0) becomes B0 04 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Layout: 5 magic bytes, then value, length and count of 4 bytes each, one byte per label, and the
// floats prototype by prototype. The number of values is not checked against labels times length,
// which lets tests compose inconsistent records.
std::string Record(int32_t value, const std::string& labels, const std::vector<float>& values, int length) {
  // Five characters take in the literal's closing NUL, which is part of the magic.
  std::string s("MESH", 5);
  PutU32(s, static_cast<uint32_t>(value));
  PutU32(s, static_cast<uint32_t>(length));
  PutU32(s, static_cast<uint32_t>(labels.size()));
  s += labels;
  for (float f : values) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(s, bits);
  }
  return s;
}

FILE* Open(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Besides returning to the start, this is the repositioning a stream needs between writing and
  // reading. The caller closes the stream, which also deletes the temporary file.
  std::rewind(f);
  return f;
}

TEST(CMeshModelLoad, ReadsRecordsInSequenceWithRoomForTwentyMore) {
  std::string bytes = Record(42, "ab", {2.5f, 2.4f, 0.0f, 300.7f}, 2) + Record(1, "z", {9.0f}, 1);
  FILE* f = Open(bytes);
  CMeshModel m;
  ASSERT_EQ(m.Load(f, 2), 1);
  EXPECT_EQ(m.value(), 42);
  EXPECT_EQ(m.count(), 2);
  EXPECT_EQ(m.capacity(), 22);
  EXPECT_EQ(m.length(), 2);
  EXPECT_EQ(m.label(0), 'a');
  EXPECT_EQ(m.prototype(0)[0], 3);  // 2.5 + 0.5 truncated
  EXPECT_EQ(m.prototype(0)[1], 2);
  EXPECT_EQ(m.prototype(1)[1], 301);
  // The classifiers use the first N prototypes only.
  const uint8_t v[2] = {3, 2};
  uint8_t best = 0, second = 0;
  float ratio = 0;
  m.Classify(v, &best, &second, &ratio);
  EXPECT_EQ(best, 'a');
  EXPECT_EQ(second, 'b');
  CMeshModel next;
  // Reads on from where the first Load stopped, so this succeeds only if that call consumed its
  // record to the byte.
  ASSERT_EQ(next.Load(f, 1), 1);
  EXPECT_EQ(next.label(0), 'z');
  std::fclose(f);
}

TEST(CMeshModelLoad, NearestDistanceOfAVeryDistantVectorIsAtMost9999) {
  // 9999^2 + 100^2 lies just below the start distance: the root 9999.5 is cut to 9999.
  FILE* f = Open(Record(0, "ab", {9999.0f, 100.0f, 30000.0f, 30000.0f}, 2));
  // The second prototype's squared distance, 1.8 billion, lies far beyond the start distance, so
  // only 'a' can win.
  CMeshModel m;
  ASSERT_EQ(m.Load(f, 2), 1);
  std::fclose(f);
  const uint8_t v[2] = {0, 0};
  uint8_t best = 0;
  float distance = 0;
  m.ClassifyNearest(v, &best, &distance);
  EXPECT_EQ(best, 'a');
  EXPECT_FLOAT_EQ(distance, 9999.0f);
}

TEST(CMeshModelLoad, RejectsAWrongMagicWithoutReadingFurther) {
  std::string bytes = Record(0, "a", {1.0f}, 1);
  bytes[3] = 'X';
  FILE* f = Open(bytes);
  CMeshModel m;
  EXPECT_EQ(m.Load(f, 1), 0);
  // Only the five magic bytes may have been consumed.
  EXPECT_EQ(std::ftell(f), 5);
  std::fclose(f);
  FILE* g = Open(std::string("MESH", 4) + "!" + bytes.substr(5));  // no NUL after MESH
  EXPECT_EQ(m.Load(g, 1), 0);
  std::fclose(g);
}

TEST(CMeshModelLoad, RejectsRecordsCutShortOrOfSenselessSize) {
  const std::string good = Record(0, "ab", {1, 2, 3, 4}, 2);
  struct Case {
    const char* what;
    std::string bytes;
    int expected_length;
  };
  // Each record is bad in one way. The header takes 17 bytes, so cutting at 15 splits the count.
  // For lengths 0 and 1201 the expected length agrees with the record, so the length itself must
  // be refused and not a mismatch.
  const Case cases[] = {
      {"last value cut", good.substr(0, good.size() - 1), 2},
      {"inside the header", good.substr(0, 15), 2},
      {"length 0", Record(0, "a", {1}, 0), 0},
      {"longer than any vector", Record(0, "a", std::vector<float>(1201, 0.0f), 1201), 1201},
      // A learn file made for another vector: classifying would read past the vector.
      {"longer than the model's vector", Record(0, "a", {1, 2, 3}, 3), 2},
      {"shorter than the model's vector", Record(0, "a", {1}, 1), 2},
  };
  for (const Case& c : cases) {
    FILE* f = Open(c.bytes);
    CMeshModel m;
    EXPECT_EQ(m.Load(f, c.expected_length), 0) << c.what;
    std::fclose(f);
  }
}

TEST(CMeshModelLoadDeathTest, AHeaderThatClaimsMoreThanTheFileHoldsCostsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not work with the address sanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A million prototypes of 1200 values announced, with their labels but no values.
  std::string bytes("MESH", 5);
  // Value 0, length 1200 and count 1000000. The length equals the one passed to Load, so a
  // mismatch cannot be what rejects the record.
  PutU32(bytes, 0);
  PutU32(bytes, 1200);
  PutU32(bytes, 1000000);
  bytes += std::string(1000000, 'a');
  // The limit is set in the child process and leaves the other tests alone. The child exits with 0
  // only if Load returns 0 under it; a successful load would give 2.
  EXPECT_EXIT(
      {
        // Room for the program and a little more, far below the 4.8 GB the header asks.
        long vm_kb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
          if (line.rfind("VmSize:", 0) == 0) vm_kb = std::stol(line.substr(7));
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(vm_kb + 512 * 1024) * 1024;
        setrlimit(RLIMIT_AS, &limit);
        FILE* f = Open(bytes);
        CMeshModel m;
        std::_Exit(m.Load(f, 1200) == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
#endif
}

}  // namespace

namespace {

// The nearest prototype's squared distance, summed in 64 bits.
float ReferenceNearest(const CMeshModel& m, const uint8_t* v) {
  // Starts where the classifier does, so if no prototype is nearer the result is the start
  // distance itself.
  float best = CMeshModel::kStartDistance;
  for (int i = 0; i < m.count(); ++i) {
    // Differences reach 32768 + 255 = 33023, whose square is about 1.09 billion: two such terms
    // already overflow a signed 32-bit sum.
    int64_t sum = 0;
    for (int k = 0; k < m.length(); ++k) {
      const int64_t d = int64_t{m.prototype(i)[k]} - v[k];
      sum += d * d;
    }
    // Converting once, after the exact sum, avoids a rounding per term and allows the test to
    // compare for equality.
    best = std::min(best, static_cast<float>(sum));
  }
  return best;
}

}  // namespace

// Byte prototypes (summed in 32 bits) and prototypes of large values (summed in 64 bits)
// give the distances of the 64-bit sums on random vectors of every model length.
TEST(CMeshModelLoad, NearestDistancesEqualSixtyFourBitSums) {
  // A fixed seed, with remainders instead of library distributions, gives the same models on every
  // platform.
  std::mt19937 rng(24);
  for (int round = 0; round < 40; ++round) {
    // Lengths run from 1 to 1200 and counts from 2 to 21, so at least two labels occur.
    const int length = 1 + static_cast<int>(rng() % 1200);
    const int n = 2 + static_cast<int>(rng() % 20);
    // Even rounds draw values from 0 to 255, odd rounds from -32768 to 32767, to reach both ways
    // of summing.
    const bool large = round % 2 == 1;
    std::vector<float> values;
    std::string labels;
    for (int i = 0; i < n; ++i) {
      labels.push_back(static_cast<char>('a' + i % 3));
      for (int k = 0; k < length; ++k)
        values.push_back(large ? static_cast<float>(static_cast<int>(rng() % 65536) - 32768) : static_cast<float>(rng() % 256));
    }
    FILE* f = Open(Record(0, labels, values, length));
    CMeshModel m;
    ASSERT_EQ(m.Load(f, length), 1);
    std::fclose(f);
    std::vector<uint8_t> v(static_cast<size_t>(length));
    for (auto& x : v) x = static_cast<uint8_t>(rng());
    uint8_t best = 0;
    float distance = 0;
    m.ClassifyNearest(v.data(), &best, &distance);
    // Compares the squared distance kept in the model, since the returned one is a root and cut at
    // 9999. The reference reads the loaded prototypes, so rounding in Load does not enter.
    EXPECT_EQ(m.best_distance(), ReferenceNearest(m, v.data())) << "round " << round;
  }
}
