// The drawing surface of the stop-line images of one camera: an off-screen picture on
// which the band at the camera's plate line is drawn (black frame, white fill) before
// it is carried into the camera frame. Qt stays inside this file pair.
#pragma once

#include <memory>
#include <string>

#include "platform/win_types.h"

class StopLineSurface {
 public:
  // A surface of width x height pixels with the stamp font (NanumGothic in place of the
  // original face, 20 pixels high, weight 600; the font is set up only when a GUI
  // application exists).
  StopLineSurface(int width, int height, int font_height, int font_width);
  ~StopLineSurface();
  StopLineSurface(const StopLineSurface&) = delete;
  StopLineSurface& operator=(const StopLineSurface&) = delete;

  // Draws the band rectangle from (x - 1, y - 1) to (x + band_width + 1, y +
  // band_height + 1) on the surface, then for every pixel (x + k, y + r) of the band sets
  // the frame byte at that place to 255 where the surface is black and to 150 elsewhere
  // (a place outside the surface counts as not black). Frame bytes outside the frame
  // (frame_width x frame_height) are left alone.
  void PaintBand(BYTE* frame, int frame_width, int frame_height, int x, int y, int band_width, int band_height);

  int width() const;
  int height() const;
  bool has_font() const;
  // The family the font resolved to (UTF-8); empty without a font.
  std::string font_family() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
