// Text of device contexts is measured and drawn on one thread of the drawing layer: the
// threads that draw into a window's back buffer share one font face (one mapping of the
// font file), and the pixels are those of the painter drawing the text itself.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "support/gui_test_support.h"
#include "support/test_support.h"
#include "ui/gdi.h"
#include "ui/gui.h"
#include "ui/wnd.h"

namespace {

// How many times each font file is mapped into this process.
std::map<std::string, int> FontFileMappings() {
  std::map<std::string, int> count;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    if (path.size() > 4 && (path.ends_with(".ttf") || path.ends_with(".otf") || path.ends_with(".ttc"))) ++count[path];
  }
  return count;
}

struct Line {
  int x, y;
  COLORREF colour;
  std::string text;  // CP949
};

TEST(TextThread, TextDrawnFromSeveralThreadsUsesOneFaceAndGivesThePaintersOwnPixels) {
  tvtest::GuiApp();
  ASSERT_TRUE(ui::InitGui());
  CWnd view;
  ASSERT_TRUE(view.CreateEx(0, "TextView", "", WS_POPUP, RECT{0, 0, 480, 240}, nullptr, 0));
  // The vehicle view's kind of fonts: a bold cell height with a width, a plain one.
  CFont bold, plain;
  ASSERT_TRUE(bold.CreateFont(26, 13, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial Bold"));
  ASSERT_TRUE(plain.CreateFont(14, 7, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, ""));
  const std::vector<Line> lines = {
      {4, 10, RGB(255, 255, 0), platform::Utf8ToCp949("12가3456 현재시간 수신상태")},
      {30, 60, RGB(0, 255, 0), platform::Utf8ToCp949("서울34나5678 97 km/h")},
      {200, 110, RGB(255, 0, 0), platform::Utf8ToCp949("루->무 ABC xyz 0123")},
  };
  QImage before = ui::BackBufferCopy(&view);
  if (before.isNull()) {
    {
      CClientDC dc(&view);  // makes the back buffer
    }
    before = ui::BackBufferCopy(&view);
  }
  ASSERT_FALSE(before.isNull());

  // Each line from a thread of its own, which stays alive while the mappings are counted.
  std::atomic<int> drawn{0};
  std::atomic<bool> finish{false};
  std::vector<SIZE> extents(lines.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < lines.size(); ++i) {
    threads.emplace_back([&, i] {
      {
        CClientDC dc(&view);
        dc.SelectObject(i == 1 ? &plain : &bold);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(lines[i].colour);
        dc.TextOut(lines[i].x, lines[i].y, lines[i].text.c_str());
        extents[i] = dc.GetTextExtent(lines[i].text.c_str());
      }
      ++drawn;
      while (!finish) std::this_thread::yield();
    });
  }
  ASSERT_TRUE(tvtest::WaitFor([&] { return drawn == static_cast<int>(lines.size()); }));
  std::map<std::string, int> mapped = FontFileMappings();
  finish = true;
  for (auto& t : threads) t.join();
  EXPECT_FALSE(mapped.empty());  // the faces are mapped font files on this system
  for (const auto& [path, n] : mapped) EXPECT_EQ(n, 1) << path;

  // The same lines drawn by a painter itself, as the context did on the calling thread.
  QImage expected = before.copy();
  {
    QPainter p(&expected);
    for (size_t i = 0; i < lines.size(); ++i) {
      const QFont& f = (i == 1 ? plain : bold).qfont();
      p.setFont(f);
      QFontMetrics fm(f);
      QString s = ui::ToQString(lines[i].text);
      p.setPen(QColor(GetRValue(lines[i].colour), GetGValue(lines[i].colour), GetBValue(lines[i].colour)));
      p.drawText(lines[i].x, lines[i].y + fm.ascent(), s);
      EXPECT_EQ(extents[i].cx, fm.horizontalAdvance(s)) << i;
      EXPECT_EQ(extents[i].cy, fm.height()) << i;
    }
  }
  QImage after = ui::BackBufferCopy(&view);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, expected);
}

TEST(TextThread, DrawTextMeasuresAndDrawsWithTheStockFontFromAnotherThread) {
  tvtest::GuiApp();
  ASSERT_TRUE(ui::InitGui());
  CWnd view;
  ASSERT_TRUE(view.CreateEx(0, "TextView2", "", WS_POPUP, RECT{0, 0, 300, 120}, nullptr, 0));
  RECT measured{10, 10, 10, 10};
  RECT box{0, 0, 300, 120};
  int height = 0, calc = 0;
  std::thread worker([&] {
    CClientDC dc(&view);
    calc = dc.DrawText("two\nlines", -1, &measured, DT_CALCRECT);
    dc.SetBkMode(OPAQUE);
    height = dc.DrawText("two\nlines", -1, &box, DT_CENTER);
  });
  worker.join();
  EXPECT_GT(calc, 0);
  EXPECT_EQ(height, calc);
  EXPECT_GT(measured.right, 10);
  EXPECT_EQ(measured.bottom - measured.top, calc);
  QImage img = ui::BackBufferCopy(&view);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(qAlpha(img.pixel(150, 2)), 255);  // the opaque background of the first line
}

}  // namespace
