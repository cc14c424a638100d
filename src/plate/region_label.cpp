#include "plate/region_label.h"

#include <algorithm>
#include <cstring>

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

void CRegionLabel::FloodSpans(int x, int y) {
  const uint8_t mark = static_cast<uint8_t>(m_label % 254 + 1);
  const uint8_t target = static_cast<uint8_t>(m_target);
  PixelRect& box = m_labelBox[m_label];
  int32_t count = 0;
  int16_t* stack = m_stack.get();
  int size = 0;
  stack[0] = static_cast<int16_t>(x);
  stack[1] = static_cast<int16_t>(y);
  size = 1;
  while (size > 0) {
    --size;
    const int sx = stack[2 * size];
    const int sy = stack[2 * size + 1];
    uint8_t* row = m_rows[sy];
    if (row[sx] != target) continue;  // its span was filled from another seed
    // The whole span of the seed (the cleared border ends it).
    int l = sx;
    while (row[l - 1] == target) --l;
    int r = sx;
    while (row[r + 1] == target) ++r;
    std::memset(row + l, mark, static_cast<size_t>(r - l + 1));
    count += r - l + 1;
    box.x0 = std::min(box.x0, l);
    box.x1 = std::max(box.x1, r);
    box.y0 = std::min(box.y0, sy);
    box.y1 = std::max(box.y1, sy);
    // One seed for every span of the rows above and below that touches columns
    // l - 1 .. r + 1 (eight neighbours).
    for (const int ny : {sy - 1, sy + 1}) {
      const uint8_t* next = m_rows[ny];
      for (int nx = l - 1; nx <= r + 1; ++nx) {
        if (next[nx] != target) continue;
        stack[2 * size] = static_cast<int16_t>(nx);
        stack[2 * size + 1] = static_cast<int16_t>(ny);
        ++size;
        while (nx <= r + 1 && next[nx] == target) ++nx;
      }
    }
  }
  m_labelCount[m_label] = count;
}

void CRegionLabel::FloodRegion(int x, int y) {
  // The span flood marks the same pixels, with the same count and box, as the pixel flood
  // wherever the latter is not cut by its stack limit: with the target never a mark and
  // an image of fewer than a quarter of the limit's pixels (at most one seed per pixel
  // and neighbouring span end), no region comes near it.
  // (A seed that is not of the target, as LabelRegionAt may be given, is left to Flood.)
  const bool spans = m_target == 255 && static_cast<int64_t>(m_width) * m_height < kMaxStack / 4 &&
                     m_width < 32768 && m_height < 32768 && m_rows[y][x] == m_target;
  if (spans)
    FloodSpans(x, y);
  else
    Flood(x, y);
}

void CRegionLabel::Label(bool size_test) {
  if (!m_rows || m_width < 3 || m_height < 3) return;
  SetImageBorder(m_width, m_height, 1, 0, m_rows);
  for (int y = 1; y < m_height - 1; ++y)
    for (int x = 1; x < m_width - 1; ++x) {
      if (m_rows[y][x] != m_target) {
        if (m_target < 0 || m_target > 255) continue;  // no pixel can hold it
        // The next target pixel of the row (rows are mostly clear).
        const void* next = std::memchr(m_rows[y] + x, m_target, static_cast<size_t>(m_width - 1 - x));
        if (next == nullptr) break;
        x = static_cast<int>(static_cast<const uint8_t*>(next) - m_rows[y]);
      }
      m_label = m_keptCount + 1;
      if (m_label >= kMaxLabels) return;
      m_labelBox[m_label] = {x, y, x, y};
      m_labelCount[m_label] = 1;
      FloodRegion(x, y);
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

CRunLabel::CRunLabel(size_t runs) : m_parent(runs), m_end(runs), m_stats(runs), m_kept(CRegionLabel::kMaxLabels) {}

bool CRunLabel::LabelRegions(const PixelRun* runs, const int32_t* row_start, int width, int height, int min_size) {
  m_keptCount = 0;
  if (width < 3 || height < 3) return true;
  const int32_t n = row_start[height];
  if (m_parent.size() < static_cast<size_t>(n)) {
    m_parent.resize(static_cast<size_t>(n));
    m_end.resize(static_cast<size_t>(n));
    m_stats.resize(static_cast<size_t>(n));
  }
  int32_t* parent = m_parent.data();
  int32_t* reach = m_end.data();
  RunStats* stats = m_stats.data();
  const int right = width - 2;  // last labelled column

  // Join each run with the runs of the row above that touch it (columns x0 - 1 .. x1 + 1);
  // the smaller index, the earlier run in raster order, becomes the root. Sizes and boxes
  // gather at the roots as they join (a root comes before the other runs of its region, so
  // its row is the region's top, and the row being joined is its bottom). The first and
  // last rows are left out: their runs are never read.
  for (int y = 1; y < height - 1; ++y) {
    int32_t p = y >= 2 ? row_start[y - 1] : row_start[y];
    const int32_t p_end = row_start[y];
    const int32_t i_end = row_start[y + 1];
    for (int32_t i = row_start[y]; i < i_end; ++i) {
      const int a = std::max(runs[i].x0, 1);
      const int b = std::min(runs[i].x1, right);
      if (a > b) {
        parent[i] = -1;
        reach[i] = -2;  // left of every run's start - 1: passed over below
        continue;
      }
      reach[i] = b;
      // Runs of the row above that end left of this one cannot touch the next ones either
      // (nor can runs outside the labelled area, whose reach is -2).
      while (p < p_end && reach[p] < a - 1) ++p;
      int32_t root = i;  // the root of run i as it joins
      RunStats own{b - a + 1, a, b, y, y};
      for (int32_t q = p; q < p_end; ++q) {
        if (runs[q].x0 > b + 1) break;  // (a clamped start is never further right)
        if (reach[q] < 0) continue;
        int32_t rq = q;  // its root, halving the path on the way
        while (parent[rq] != rq) {
          parent[rq] = parent[parent[rq]];
          rq = parent[rq];
        }
        if (rq == root) continue;
        if (root == i) {
          // The run joins its first region: its stats go straight to that root.
          RunStats& into = stats[rq];
          into.count += own.count;
          into.x0 = std::min(into.x0, own.x0);
          into.x1 = std::max(into.x1, own.x1);
          into.y1 = y;
          root = rq;
          continue;
        }
        const int32_t low = std::min(rq, root), high = std::max(rq, root);
        parent[high] = low;
        RunStats& into = stats[low];
        const RunStats& from = stats[high];
        into.count += from.count;
        into.x0 = std::min(into.x0, from.x0);
        into.x1 = std::max(into.x1, from.x1);
        into.y1 = y;
        root = low;
      }
      parent[i] = root;
      if (root == i) stats[i] = own;
    }
  }

  // Regions in the order of their first pixel, as the flood labeller meets them.
  for (int32_t i = row_start[1]; i < row_start[height - 1]; ++i) {
    if (parent[i] != i) continue;
    const RunStats& r = stats[i];
    if (r.count >= CRegionLabel::kMaxStack) {
      m_keptCount = 0;
      return false;
    }
    if (m_keptCount + 1 >= CRegionLabel::kMaxLabels) continue;
    if (r.count > min_size) m_kept[static_cast<size_t>(m_keptCount++)] = {{r.x0, r.y0, r.x1 + 1, r.y1 + 1}, r.count};
  }
  return true;
}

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
  FloodRegion(x, y);
  r.box = m_labelBox[m_label];
  r.count = m_labelCount[m_label];
}

}  // namespace plate
