// The JPEG encoder on a camera frame (1280 x 960, grey and colour, quality 80), next to
// libjpeg-turbo's own command-line encoder cjpeg on the same pixels. cjpeg's time is its
// whole run (process start, reading the file, encoding, writing); the counters give the
// JPEG sizes, which agree when both encode with the same settings. The Libjpeg cases run
// cjpeg's own encoding path (library defaults, memory destination) in this process, which
// is what the wrapper adds to.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "services/jpeg_codec.h"

extern char** environ;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// A road scene of sorts: a sky gradient, a darker road with lane marks, a few vehicles
// with plates, and sensor noise, so that the encoder meets edges and texture.
std::vector<BYTE> GreyFrame() {
  std::vector<BYTE> p(static_cast<size_t>(kWidth) * kHeight);
  uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 24) % 13) - 6;
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int v = y < 300 ? 200 - y / 4 : 90 + (x * 7 + y * 3) % 23;
      if (y >= 300 && (x % 320) > 150 && (x % 320) < 162 && (y / 40) % 2 == 0) v = 230;  // lane marks
      for (int car = 0; car < 3; ++car) {
        const int cx = 150 + car * 400, cy = 420 + car * 120;
        if (x >= cx && x < cx + 260 && y >= cy && y < cy + 220) v = 40 + car * 50 + ((x - cx) / 20) * 3;
        if (x >= cx + 80 && x < cx + 180 && y >= cy + 170 && y < cy + 200) v = ((x / 6) % 2) ? 250 : 20;  // plate
      }
      v += noise();
      p[static_cast<size_t>(y) * kWidth + x] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return p;
}

std::vector<BYTE> ColourFrame() {
  const std::vector<BYTE> grey = GreyFrame();
  std::vector<BYTE> bgr(grey.size() * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    const int x = static_cast<int>(i % kWidth);
    bgr[3 * i] = static_cast<BYTE>(grey[i] * (x % 256) / 255);        // blue
    bgr[3 * i + 1] = grey[i];                                           // green
    bgr[3 * i + 2] = static_cast<BYTE>(255 - grey[i] * (x % 200) / 255);  // red
  }
  return bgr;
}

void EncodeOurs(benchmark::State& state, const std::vector<BYTE>& pixels, int channels) {
  std::vector<BYTE> jpeg(pixels.size());
  DWORD size = 0;
  for (auto _ : state) {
    size = static_cast<DWORD>(jpeg.size());
    if (!EncodeJpegBuffer(kWidth, kHeight, pixels.data(), channels, 80, &size, jpeg.data())) {
      state.SkipWithError("EncodeJpegBuffer failed");
      return;
    }
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.counters["jpeg_bytes"] = size;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

// cjpeg's encoding path in this process: defaults, quality 80, the library's own memory
// destination.
void EncodeLibjpeg(benchmark::State& state, const std::vector<BYTE>& pixels, int channels) {
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<BYTE*>(pixels.data()) + static_cast<size_t>(cinfo.next_scanline) * kWidth * channels;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.counters["jpeg_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

void BM_LibjpegGrey(benchmark::State& state) { EncodeLibjpeg(state, GreyFrame(), 1); }
void BM_LibjpegColour(benchmark::State& state) { EncodeLibjpeg(state, ColourFrame(), 3); }

void BM_EncodeGrey(benchmark::State& state) { EncodeOurs(state, GreyFrame(), 1); }
void BM_EncodeColour(benchmark::State& state) { EncodeOurs(state, ColourFrame(), 3); }

// Writes the frame as PGM (grey) or PPM (RGB) for cjpeg.
std::string WriteNetpbm(const std::string& dir, const std::vector<BYTE>& pixels, int channels) {
  const std::string path = dir + (channels == 1 ? "/frame.pgm" : "/frame.ppm");
  std::ofstream out(path, std::ios::binary);
  out << (channels == 1 ? "P5\n" : "P6\n") << kWidth << " " << kHeight << "\n255\n";
  if (channels == 1) {
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  } else {
    std::vector<BYTE> rgb(pixels.size());
    for (size_t i = 0; i < pixels.size(); i += 3) {
      rgb[i] = pixels[i + 2];
      rgb[i + 1] = pixels[i + 1];
      rgb[i + 2] = pixels[i];
    }
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  return path;
}

bool RunCjpeg(const std::string& input, const std::string& output) {
  const char* argv[] = {"cjpeg", "-quality", "80", "-outfile", output.c_str(), input.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Cjpeg(benchmark::State& state, const std::vector<BYTE>& pixels, int channels) {
  char dir_template[] = "/tmp/bench-jpeg-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string input = WriteNetpbm(dir, pixels, channels);
  const std::string output = std::string(dir) + "/out.jpg";
  for (auto _ : state) {
    if (!RunCjpeg(input, output)) {
      state.SkipWithError("cjpeg did not run (package libjpeg-turbo-progs)");
      break;
    }
  }
  std::error_code ec;
  state.counters["jpeg_bytes"] = static_cast<double>(std::filesystem::file_size(output, ec));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
  std::filesystem::remove_all(dir, ec);
}

void BM_CjpegGrey(benchmark::State& state) { Cjpeg(state, GreyFrame(), 1); }
void BM_CjpegColour(benchmark::State& state) { Cjpeg(state, ColourFrame(), 3); }

}  // namespace

BENCHMARK(BM_EncodeGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegColour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegColour)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
