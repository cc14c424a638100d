/*
 * Builds the whole 1078-byte header and palette in memory, writes it in one call, then sends the
 * rows bottom-up through one padded line buffer. Put16 and Put32 append the header fields byte by
 * byte, low byte first, so the host's byte order does not matter. One flag carries the result: a
 * short write stops the row loop and makes the call return false.
 */
#include "services/gray_bmp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/trace.h"
#include "services/display.h"

namespace {

void Put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

constexpr uint32_t kPixelOffset = 14 + 40 + 256 * 4;  // 1078
constexpr uint32_t kPixelsPerMetre = 11811;

}  // namespace

bool SaveGrayBmp(std::string_view path, int width, int height, unsigned char** rows) {
  // Checked before the file is opened, so a refused call neither creates nor truncates anything.
  // Null rows are accepted when height is 0.
  if (width < 0 || height < 0 || (height > 0 && !rows)) return false;
  const std::string fs_path = platform::MapPath(path);
  FILE* f = std::fopen(fs_path.c_str(), "wb");
  if (!f) {
    const std::string text = std::string(path) + " file create error";
    platform::DebugTrace(text);
    MessageBoxStop(text.c_str());
    return false;
  }
  // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3u) & ~3u;
  const uint32_t image_size = stride * static_cast<uint32_t>(height);

  std::vector<unsigned char> head;
  head.reserve(kPixelOffset);
  head.push_back('B');
  head.push_back('M');
  Put32(head, kPixelOffset + image_size);
  Put16(head, 0);
  Put16(head, 0);
  Put32(head, kPixelOffset);
  Put32(head, 40);
  Put32(head, static_cast<uint32_t>(width));
  // A positive height tells readers that the last row comes first, so it must agree with the
  // descending loop below.
  Put32(head, static_cast<uint32_t>(height));
  Put16(head, 1);
  Put16(head, 8);
  Put32(head, 0);
  Put32(head, image_size);
  Put32(head, kPixelsPerMetre);
  Put32(head, kPixelsPerMetre);
  Put32(head, 256);
  Put32(head, 256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<unsigned char>(i);
    head.insert(head.end(), {v, v, v, 0});
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();

  std::vector<unsigned char> line(stride, 0);
  for (int y = height - 1; ok && y >= 0; --y) {
    std::copy(rows[y], rows[y] + width, line.begin());
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  // fclose comes first in the expression so the file is closed even after a failed write; it also
  // reports data that could not be flushed.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}
