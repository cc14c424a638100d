#include "sdk/tx_image.h"

#include <cmath>
#include <cstring>

int TxRotate(const BYTE* source, int width, int height, int bits, BYTE* target, double angle) {
  if (source == nullptr || target == nullptr || width < 1 || height < 1 || bits != 8) return 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (angle == 0.0 || !std::isfinite(angle)) {
    std::memcpy(target, source, bytes);
    return 1;
  }
  // Every target point (x, y) comes from the source point turned back by the angle.
  const double rad = angle * M_PI / 180.0;
  const double c = std::cos(rad);
  const double s = std::sin(rad);
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  for (int y = 0; y < height; ++y) {
    BYTE* out = target + static_cast<size_t>(y) * static_cast<size_t>(width);
    const double dy = y - cy;
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx;
      // Screen y grows downwards, so an anticlockwise turn on the screen uses -s here.
      double sx = c * dx - s * dy + cx;
      double sy = s * dx + c * dy + cy;
      // Points on the border that rounding moved a hair outside still count.
      constexpr double kEdge = 1e-9;
      if (sx < -kEdge || sy < -kEdge || sx > width - 1 + kEdge || sy > height - 1 + kEdge) {
        out[x] = 0;
        continue;
      }
      sx = sx < 0.0 ? 0.0 : (sx > width - 1 ? width - 1 : sx);
      sy = sy < 0.0 ? 0.0 : (sy > height - 1 ? height - 1 : sy);
      const int ix = static_cast<int>(sx);
      const int iy = static_cast<int>(sy);
      const int ix1 = ix + 1 < width ? ix + 1 : ix;
      const int iy1 = iy + 1 < height ? iy + 1 : iy;
      const double fx = sx - ix;
      const double fy = sy - iy;
      const BYTE* r0 = source + static_cast<size_t>(iy) * static_cast<size_t>(width);
      const BYTE* r1 = source + static_cast<size_t>(iy1) * static_cast<size_t>(width);
      const double v = (1 - fx) * (1 - fy) * r0[ix] + fx * (1 - fy) * r0[ix1] + (1 - fx) * fy * r1[ix] +
                       fx * fy * r1[ix1];
      out[x] = static_cast<BYTE>(v + 0.5);
    }
  }
  return 1;
}
