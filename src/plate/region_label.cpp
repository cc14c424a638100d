#include "plate/region_label.h"

#include <algorithm>

namespace plate {

namespace {
// Neighbour order of the flood: left, right, lower-left, below, lower-right, upper-left,
// above, upper-right.
constexpr int kDx[8] = {-1, 1, -1, 0, 1, -1, 0, 1};
constexpr int kDy[8] = {0, 0, 1, 1, 1, -1, -1, -1};
}  // namespace

CRegionLabel::CRegionLabel(int min_size)
    : m_minSize(min_size), m_stack(new int16_t[2 * static_cast<size_t>(kMaxStack)]) {}

void CRegionLabel::SetImage(Rows rows, int width, int height, int target) {
  m_rows = rows;
  m_width = width;
  m_height = height;
  m_target = target;
  m_keptCount = 0;
}

void CRegionLabel::SetImageAndMinSize(Rows rows, int width, int height, int target, int min_size) {
  SetImage(rows, width, height, target);
  m_minSize = min_size;
  m_stackSize = 0;
}

void CRegionLabel::Flood(int x, int y) {
  const int label = m_label;
  const uint8_t mark = static_cast<uint8_t>(label % 254 + 1);
  PixelRect& box = m_labelBox[label];
  int32_t& count = m_labelCount[label];
  m_rows[y][x] = mark;
  m_stackSize = 0;
  for (;;) {
    int next = -1;
    for (int k = 0; k < 8; ++k)
      if (m_rows[y + kDy[k]][x + kDx[k]] == m_target) {
        next = k;
        break;
      }
    if (next >= 0) {
      if (m_stackSize >= kMaxStack || count >= kMaxStack) return;
      m_stack[2 * m_stackSize] = static_cast<int16_t>(x);
      m_stack[2 * m_stackSize + 1] = static_cast<int16_t>(y);
      ++m_stackSize;
      x += kDx[next];
      y += kDy[next];
      m_rows[y][x] = mark;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      ++count;
    } else {
      if (m_stackSize == 0) return;
      --m_stackSize;
      x = m_stack[2 * m_stackSize];
      y = m_stack[2 * m_stackSize + 1];
    }
  }
}

void CRegionLabel::Label(bool size_test) {
  if (!m_rows || m_width < 3 || m_height < 3) return;
  SetImageBorder(m_width, m_height, 1, 0, m_rows);
  for (int y = 1; y < m_height - 1; ++y)
    for (int x = 1; x < m_width - 1; ++x) {
      if (m_rows[y][x] != m_target) continue;
      m_label = m_keptCount + 1;
      if (m_label >= kMaxLabels) return;
      m_labelBox[m_label] = {x, y, x, y};
      m_labelCount[m_label] = 1;
      Flood(x, y);
      if (!size_test || m_labelCount[m_label] > m_minSize) {
        Region& r = m_kept[m_keptCount++];
        r.box = m_labelBox[m_label];
        r.box.x1 += 1;
        r.box.y1 += 1;
        r.count = m_labelCount[m_label];
      }
    }
}

void CRegionLabel::LabelRegions() { Label(true); }

void CRegionLabel::LabelImage() { Label(false); }

void CRegionLabel::LabelRegionAt(int y, int x) {
  if (!m_rows || m_width < 3 || m_height < 3) return;
  SetImageBorder(m_width, m_height, 1, 0, m_rows);
  m_label = std::min(m_keptCount + 1, kMaxLabels - 1);
  Region& r = m_kept[std::min(m_keptCount, kMaxLabels)];
  if (x < 1 || y < 1 || x > m_width - 2 || y > m_height - 2) {
    r = Region{{x, y, x, y}, 0};
    return;
  }
  m_labelBox[m_label] = {x, y, x, y};
  m_labelCount[m_label] = 1;
  Flood(x, y);
  r.box = m_labelBox[m_label];
  r.count = m_labelCount[m_label];
}

}  // namespace plate
