// The recognisers' debug drawings as a picture: a DebugDisplay that paints into an image
// (1920 x 1080, the 16-colour palette of the drawing layer) which can be saved as PNG.
#pragma once

#include <memory>
#include <string>

#include "plate/plate_debug.h"

class QImage;

namespace recogb_test {

class DebugCanvas : public plate::DebugDisplay {
 public:
  DebugCanvas(int width = 1920, int height = 1080);
  ~DebugCanvas() override;

  void Text(int x, int y, std::string_view cp949_text, int size_index) override;
  void ColorText(int x, int y, int colour, std::string_view cp949_text, int size_index) override;
  void Rect(int x0, int y0, int x1, int y1, int colour) override;
  void FillRect(int x0, int y0, int x1, int y1, int colour) override;
  void GrayRows(int x, int y, uint8_t** rows, int width, int height, float zoom) override;

  void Clear();
  bool Save(const std::string& path) const;
  int drawings() const { return drawings_; }

 private:
  std::unique_ptr<QImage> image_;
  int drawings_ = 0;
};

}  // namespace recogb_test
