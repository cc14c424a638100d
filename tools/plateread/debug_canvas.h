// A debug window of the recognisers on an image: what the readers draw at their debug
// levels lands on a 1280 x 1024 picture that can be saved, so a misread plate can be
// looked at stage by stage.
#pragma once

#include <QImage>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "plate/plate_debug.h"

namespace plateread {

class DebugCanvas : public plate::DebugDisplay {
 public:
  DebugCanvas();
  void Text(int x, int y, std::string_view cp949_text, int size_index) override;
  void ColorText(int x, int y, int colour, std::string_view cp949_text, int size_index) override;
  void Rect(int x0, int y0, int x1, int y1, int colour) override;
  void FillRect(int x0, int y0, int x1, int y1, int colour) override;
  void GrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) override;

  void Clear();
  bool Save(const std::string& path);
  // With a prefix set, a fill of the whole window (the readers clear it between stages)
  // first saves what was drawn since the last clear as <prefix>_<page>.png.
  void KeepPages(const std::string& prefix);
  int calls() const { return calls_; }

 private:
  std::mutex mutex_;
  QImage image_;
  int calls_ = 0;
  std::string page_prefix_;
  int page_ = 0;
};

}  // namespace plateread
