#include "plate/region_label.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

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

CRunLabel::CRunLabel(size_t runs) : m_parent(runs), m_stats(runs), m_roots(runs), m_kept(CRegionLabel::kMaxLabels) {}

namespace {

// Joins the regions of runs r1 and r2 (two runs of earlier rows, or their roots): finds
// both roots, halving the paths on the way, hangs the later root under the earlier and
// returns that. Out of the labeller's loop, which it is rarely needed in.
[[gnu::noinline]] int32_t JoinRuns(int32_t* parent, int32_t r1, int32_t r2) {
  while (parent[r1] != r1) {
    parent[r1] = parent[parent[r1]];
    r1 = parent[r1];
  }
  while (parent[r2] != r2) {
    parent[r2] = parent[parent[r2]];
    r2 = parent[r2];
  }
  const int32_t root = std::min(r1, r2);
  parent[std::max(r1, r2)] = root;  // (the same root when r1 == r2)
  return root;
}

}  // namespace

bool CRunLabel::LabelRegions(const PixelRun* runs, const int32_t* row_start, int width, int height, int min_size) {
  m_keptCount = 0;
  if (width < 3 || height < 3) return true;
  const int32_t n = row_start[height];
  if (m_parent.size() < static_cast<size_t>(n)) {
    m_parent.resize(static_cast<size_t>(n));
    m_stats.resize(static_cast<size_t>(n));
    m_roots.resize(static_cast<size_t>(n));
  }
  int32_t* parent = m_parent.data();
  RunStats* stats = m_stats.data();
  int32_t* roots = m_roots.data();
  const int right = width - 2;  // last labelled column
  int32_t root_count = 0;

  // The first and last rows are left out: their runs are never read. Runs that reach the
  // first or last column are cut to the labelled columns (a lone pixel there is passed
  // over); where no run of the labelled rows reaches them, a copy of the passes without
  // the cut runs.
  auto passes = [&](auto edges) {
    constexpr bool kEdges = decltype(edges)::value;
    auto span = [&](int32_t i, int& a, int& b) {
      a = kEdges ? std::max(runs[i].x0, 1) : runs[i].x0;
      b = kEdges ? std::min(runs[i].x1, right) : runs[i].x1;
    };
    // First pass: join each run with the runs of the row above that touch it (columns
    // x0 - 1 .. x1 + 1). Every parent comes before its run in raster order, so a region's
    // root is its first run. A run that touches one region only takes the parent of the
    // first run it touches, root or not (no walk); where it meets a second region the
    // two roots are found and the later one is hung under the earlier. The walks over
    // the row above stop at its end mark (row 1 starts at row 0's: row 0 is not read).
    for (int y = 1; y < height - 1; ++y) {
      const PixelRun* above = runs + (y >= 2 ? row_start[y - 1] : row_start[y] - 1);
      const int32_t i_end = row_start[y + 1] - 1;
      for (int32_t i = row_start[y]; i < i_end; ++i) {
        int a, b;
        span(i, a, b);
        if (kEdges && a > b) {  // a lone pixel in the first or last column
          parent[i] = -1;
          continue;
        }
        // Runs of the row above that end left of this one cannot touch the next ones
        // either. (Their uncut ends compare as the cut ones would: only the lone pixels
        // of the first and last columns differ, and those are passed over below.)
        while (above->x1 < a - 1) ++above;
        int32_t cur = i;  // a run of the region that run i joins (i itself when none yet)
        const int32_t* up = parent + (above - runs);
        for (const PixelRun* q = above; q->x0 <= b + 1; ++q, ++up) {
          const int32_t pq = *up;
          if ((kEdges && pq < 0) || pq == cur) continue;
          cur = cur == i ? pq : JoinRuns(parent, cur, pq);
        }
        parent[i] = cur;
      }
    }
    // Second pass, in raster order: each run's parent comes before it and already holds
    // its root, so one look gives the run's root. Sizes and boxes gather at the roots;
    // the roots, in the order of their first pixel, go to a list.
    for (int y = 1; y < height - 1; ++y) {
      const int32_t i_end = row_start[y + 1] - 1;
      for (int32_t i = row_start[y]; i < i_end; ++i) {
        const int32_t up = parent[i];
        if (kEdges && up < 0) continue;
        const int32_t root = parent[up];
        parent[i] = root;
        int a, b;
        span(i, a, b);
        if (root == i) {
          stats[i] = {b - a + 1, a, b, y, y};
          roots[root_count++] = i;
          continue;
        }
        RunStats& into = stats[root];
        into.count += b - a + 1;
        into.x0 = std::min(into.x0, a);
        into.x1 = std::max(into.x1, b);
        into.y1 = y;
      }
    }
  };
  bool edges = false;
  for (int y = 1; y < height - 1 && !edges; ++y)
    if (row_start[y] < row_start[y + 1] - 1)
      edges = runs[row_start[y]].x0 <= 0 || runs[row_start[y + 1] - 2].x1 >= width - 1;
  if (edges)
    passes(std::true_type{});
  else
    passes(std::false_type{});

  // Regions in the order of their first pixel, as the flood labeller meets them.
  for (int32_t k = 0; k < root_count; ++k) {
    const RunStats& r = stats[roots[k]];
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
