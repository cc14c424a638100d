// A small 8-bit image with a row table, as the recognisers' routines take them. Every
// row has 8 spare bytes on both sides and there are 4 spare rows above and below, so
// routines that touch one pixel beyond the edge stay inside the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "plate/image_helpers.h"

namespace learn {

class GlyphImage {
 public:
  GlyphImage() = default;
  GlyphImage(int w, int h, uint8_t fill = 0) { Reset(w, h, fill); }
  GlyphImage(const GlyphImage& o) { *this = o; }
  GlyphImage& operator=(const GlyphImage& o) {
    if (this != &o) {
      Reset(o.w_, o.h_);
      pixels_ = o.pixels_;
    }
    return *this;
  }

  void Reset(int w, int h, uint8_t fill = 0) {
    w_ = w;
    h_ = h;
    stride_ = w + 2 * kSpare;
    pixels_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(h + 2 * kSpareRows), fill);
    rows_.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows_[static_cast<size_t>(y)] = &pixels_[static_cast<size_t>(y + kSpareRows) * stride_ + kSpare];
  }
  int width() const { return w_; }
  int height() const { return h_; }
  int stride() const { return stride_; }
  plate::Rows rows() { return rows_.data(); }
  uint8_t* row(int y) { return rows_[static_cast<size_t>(y)]; }
  const uint8_t* row(int y) const { return rows_[static_cast<size_t>(y)]; }
  uint8_t at(int x, int y) const { return rows_[static_cast<size_t>(y)][x]; }
  uint8_t& at(int x, int y) { return rows_[static_cast<size_t>(y)][x]; }
  // The part x0 .. x1-1, y0 .. y1-1 (inside the image).
  GlyphImage Crop(int x0, int y0, int x1, int y1) const {
    GlyphImage c(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) c.at(x - x0, y - y0) = at(x, y);
    return c;
  }

 private:
  static constexpr int kSpare = 8;
  static constexpr int kSpareRows = 4;
  int w_ = 0;
  int h_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t*> rows_;
};

}  // namespace learn
