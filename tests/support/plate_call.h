// The plate benches' call of plate::RecognizePlate: the caller's buffers (work, box, plate
// and window rows) and the image record, filled as the station's decision fills them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plate/plate_front.h"
#include "plate/plate_text.h"

namespace tvtest {

// Whether a reading is the truth or is left unread (the station's completeness test on the
// text padded with blanks): a reading that is neither is a wrong plate.
inline bool ReadRightOrUnread(const std::string& text, const std::string& truth) {
  if (text == truth) return true;
  std::string padded = text;
  padded.resize(16, ' ');
  return !plate::IsPlateTextComplete(padded.data());
}

// Whether the station would take a reading as read (and file it): every character of the
// station's twelve bytes, and of as much more of the truth as the text holds, is read. A
// complete text shorter or longer than the truth (a plate of one layout read as another
// layout) counts as complete, so it counts as a wrong plate, not as an unread one.
inline bool ReadingComplete(const std::string& text, size_t truth_size) {
  if (text.size() < 12) return false;
  const size_t n = std::min(text.size(), std::max<size_t>(truth_size, 12));
  for (size_t i = 0; i < n; ++i)
    if (text[i] == ' ' || text[i] == '?') return false;
  return true;
}

// Whether the benches count a reading as right or unread, not as a wrong plate: the truth,
// or a text the station would not take as read (ReadingComplete).
inline bool RightOrUnreadAsBenched(const std::string& text, const std::string& truth) {
  return text == truth || !ReadingComplete(text, truth.size());
}

class PlateCall {
 public:
  // width x height: the largest image read.
  PlateCall(int width, int height) {
    Alloc(source_, source_rows_, width, height);
    Alloc(work_, work_rows_, width, height);
    Alloc(box_, box_rows_, width + 401, height + 401);
    Alloc(plate_, plate_rows_, std::max(width, plate::kSavedPlateSize), std::max(height, plate::kSavedPlateSize));
    window_.assign(700 * 700, 0);
    window_rows_.resize(700);
    for (int r = 0; r < 700; ++r) window_rows_[static_cast<size_t>(r)] = window_.data() + r * 700 + 100;
  }

  // Reads a whole image in place (rows of `width` bytes), searching all of it.
  const plate::PLATEIMAGEINFO& ReadImage(uint8_t* pixels, int width, int height, int ref_width, int instance) {
    for (int y = 0; y < height; ++y) source_rows_[static_cast<size_t>(y)] = pixels + static_cast<size_t>(y) * width;
    return Call(width, height, {0, 0, width, height}, ref_width, instance);
  }

  // Copies the cut of a frame (rows of `frame_width` bytes) and reads it in `search` (cut
  // coordinates).
  const plate::PLATEIMAGEINFO& ReadCut(const uint8_t* frame, int frame_width, const plate::PixelRect& cut,
                                       const plate::PixelRect& search, int ref_width, int instance) {
    const int cw = cut.x1 - cut.x0, ch = cut.y1 - cut.y0;
    for (int y = 0; y < ch; ++y) {
      source_rows_[static_cast<size_t>(y)] = source_.data() + static_cast<size_t>(y) * source_width_;
      std::memcpy(source_rows_[static_cast<size_t>(y)],
                  frame + static_cast<size_t>(cut.y0 + y) * frame_width + cut.x0, static_cast<size_t>(cw));
    }
    return Call(cw, ch, search, ref_width, instance);
  }

  const plate::PLATEIMAGEINFO& info() const { return info_; }
  // The plate image handed out by the last call (rows of kSavedPlateSize bytes or wider).
  const std::vector<uint8_t>& plate_image() const { return plate_; }
  // 0 reads the first pass only; 2 (the default) lets a second pass complete the reading.
  void set_second_pass(int second_pass) { second_pass_ = second_pass; }
  // The plate text of the last call (up to its NUL, at most 14 bytes).
  std::string text() const { return std::string(info_.szPlateText, strnlen(info_.szPlateText, 14)); }

 private:
  void Alloc(std::vector<uint8_t>& px, std::vector<uint8_t*>& rows, int cols, int n) {
    px.assign(static_cast<size_t>(cols) * n, 0);
    rows.resize(static_cast<size_t>(n));
    for (int y = 0; y < n; ++y) rows[static_cast<size_t>(y)] = px.data() + static_cast<size_t>(y) * cols;
    if (&px == &source_) source_width_ = cols;
  }
  const plate::PLATEIMAGEINFO& Call(int width, int height, const plate::PixelRect& search, int ref_width,
                                    int instance) {
    info_ = plate::PLATEIMAGEINFO{};
    info_.nWidth = width;
    info_.nHeight = height;
    info_.nRefPlateWidth = ref_width;
    info_.rcSearch = search;
    info_.ppSource = source_rows_.data();
    info_.ppPlateBox = box_rows_.data();
    info_.ppPlateImage = plate_rows_.data();
    info_.ppWork = work_rows_.data();
    info_.ppWindow = window_rows_.data() + 100;
    info_.pl_attr = -1;
    std::fill(plate_.begin(), plate_.end(), 0);
    plate::RecognizePlate(&info_, second_pass_, 5, 0, 0.0f, 1, 0, instance);
    return info_;
  }

  int source_width_ = 0;
  int second_pass_ = 2;
  std::vector<uint8_t> source_, work_, box_, plate_, window_;
  std::vector<uint8_t*> source_rows_, work_rows_, box_rows_, plate_rows_, window_rows_;
  plate::PLATEIMAGEINFO info_;
};

}  // namespace tvtest
