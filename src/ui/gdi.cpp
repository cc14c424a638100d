#include "ui/gdi.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <set>
#include <thread>

#include "platform/text.h"
#include "ui/gui.h"
#include "ui/wnd.h"
#include "ui/wnd_internal.h"

namespace ui {

namespace {

constexpr const char* kKoreanFace = "NanumGothic";
constexpr const char* kMonoFace = "NanumGothicCoding";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QString ToQ(LPCSTR text, int len) {
  if (!text) return {};
  size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
  return ToQString(std::string_view(text, n));
}

// The average width of the Latin letters, as the original platform measures a font.
double LatinAverage(const QFont& f) {
  QFontMetricsF m(f);
  return m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
}

void OnTextThread(const std::function<void()>& fn);

// Made on the text thread, so that threads using it for the first time at once wait for
// that thread, never for each other.
std::shared_ptr<const QFont> SystemFont() {
  using Font = std::shared_ptr<const QFont>;
  static std::atomic<Font*> made{nullptr};  // lives until the process ends once made
  if (Font* f = made.load(std::memory_order_acquire)) return *f;
  OnTextThread([] {
    if (made.load(std::memory_order_acquire)) return;
    CFont f;
    f.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "System");
    auto* font = new Font(f.IsValid() ? f.shared() : std::make_shared<const QFont>());
    Font* none = nullptr;
    // Without a text thread two callers may both get here: the first one's font stays.
    if (!made.compare_exchange_strong(none, font, std::memory_order_acq_rel)) delete font;
  });
  return *made.load(std::memory_order_acquire);
}

const CPen& StockPen(int object) {
  static const CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  static const CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  static const CPen none(PS_NULL, 0, RGB(0, 0, 0));
  return object == WHITE_PEN ? white : object == NULL_PEN ? none : black;
}

const CBrush& StockBrush(int object) {
  static const CBrush white(RGB(255, 255, 255));
  static const CBrush black(RGB(0, 0, 0));
  static const CBrush hollow = [] {
    CBrush b;
    b.CreateHollowBrush();
    return b;
  }();
  return object == BLACK_BRUSH ? black : object == NULL_BRUSH ? hollow : white;
}

// Measures and draws the text of every device context on one thread. Qt keeps a font
// face per thread that uses a font, each with a mapping of the whole font file (2-3 MB
// resident of a Hangul face), and the station draws text from its main thread, both
// decision threads and both init loops. The caller waits for its text: the painter and
// the context's state stay the caller's, only the font work moves. The thread is made on
// first use and stopped and joined when the application object ends (fonts end with it);
// without an application, or after it ended, the text is done on the caller.
class TextThread {
 public:
  void Run(const std::function<void()>& fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == id_ || !Start(lock)) {
      lock.unlock();
      fn();
      return;
    }
    Job job;
    job.fn = &fn;
    jobs_.push_back(&job);
    wake_.notify_one();
    done_.wait(lock, [&] { return job.done; });
    lock.unlock();
    if (job.error) std::rethrow_exception(job.error);
  }

  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
      thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    id_ = std::thread::id();
  }

 private:
  struct Job {
    const std::function<void()>* fn = nullptr;
    bool done = false;
    std::exception_ptr error;
  };

  // Under mutex_. False when there is no application to tie the thread's end to.
  bool Start(std::unique_lock<std::mutex>&) {
    if (thread_.joinable()) return !stopping_;
    if (stopping_ || !QCoreApplication::instance()) return false;
    thread_ = std::thread([this] { Loop(); });
    id_ = thread_.get_id();
    qAddPostRoutine(&StopTextThread);
    return true;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Jobs already queued are served before the thread ends: their callers wait.
      if (jobs_.empty()) return;
      Job* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      try {
        (*job->fn)();
      } catch (...) {
        job->error = std::current_exception();
      }
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  static void StopTextThread();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job*> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id id_;
};

TextThread& TheTextThread() {
  static auto* text_thread = new TextThread();  // lives until the process ends; its thread ends with the application
  return *text_thread;
}

void TextThread::StopTextThread() { TheTextThread().Stop(); }

void OnTextThread(const std::function<void()>& fn) { TheTextThread().Run(fn); }

// Text drawn with a painter: on the text thread, except on a widget (a window's paint
// event), which Qt lets only the GUI thread paint; that thread keeps its own face anyway.
void DrawOnTextThread(QPainter* painter, const std::function<void()>& fn) {
  const QPaintDevice* device = painter != nullptr ? painter->device() : nullptr;
  if (device != nullptr && device->devType() == QInternal::Widget) {
    fn();
    return;
  }
  OnTextThread(fn);
}

std::mutex g_icon_mutex;
std::set<const QImage*>& Icons() {
  static auto* icons = new std::set<const QImage*>();
  return *icons;
}

}  // namespace

std::string ResolveFaceName(std::string_view face_cp949, bool* bold_face) {
  std::string face = platform::Cp949ToUtf8(face_cp949);
  while (!face.empty() && face.back() == ' ') face.pop_back();
  bool bold = false;
  if (face.size() > 5 && Lower(face.substr(face.size() - 5)) == " bold") {
    bold = true;
    face.resize(face.size() - 5);
  }
  if (bold_face) *bold_face = bold;
  if (face.empty()) return kKoreanFace;
  if (QGuiApplication::instance() && QFontDatabase::hasFamily(QString::fromStdString(face))) return face;
  std::string l = Lower(face);
  if (l.find("courier") != std::string::npos || l == "fixedsys" || l == "terminal" ||
      l.find("mono") != std::string::npos || l.find("coding") != std::string::npos) {
    return kMonoFace;
  }
  return kKoreanFace;
}

BOOL CFont::CreateFont(int height, int width, int, int, int weight, BYTE italic, BYTE underline, BYTE strike_out, BYTE,
                       BYTE, BYTE, BYTE, BYTE, LPCSTR face) {
  if (!QGuiApplication::instance()) return FALSE;  // fonts need the GUI application
  // The font database and the measures below load the face: on the text thread.
  OnTextThread([&] { font_ = MakeFont(height, width, weight, italic, underline, strike_out, face); });
  return TRUE;
}

std::shared_ptr<const QFont> CFont::MakeFont(int height, int width, int weight, BYTE italic, BYTE underline,
                                             BYTE strike_out, LPCSTR face) {
  bool bold_face = false;
  std::string family = ResolveFaceName(face ? face : "", &bold_face);
  QFont f;
  f.setFamilies({QString::fromStdString(family)});
  int w = weight <= 0 ? FW_NORMAL : weight;
  if (bold_face) w = std::max(w, FW_BOLD);
  f.setWeight(static_cast<QFont::Weight>(std::clamp(w, 1, 1000)));
  f.setItalic(italic != 0);
  f.setUnderline(underline != 0);
  f.setStrikeOut(strike_out != 0);
  int pixels = 12;
  if (height < 0) {
    pixels = -height;
  } else if (height > 0) {
    // A positive height is the cell (ascent + descent): find the character height for it.
    QFont probe = f;
    probe.setPixelSize(100);
    QFontMetricsF m(probe);
    double cell = m.ascent() + m.descent();
    pixels = cell > 0 ? static_cast<int>(std::lround(height * 100.0 / cell)) : height;
  }
  f.setPixelSize(std::max(1, pixels));
  if (width > 0) {
    double average = LatinAverage(f);
    if (average > 0) f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * width / average)), 25, 400));
  }
  return std::make_shared<const QFont>(f);
}

BOOL CFont::CreatePointFont(int point_size_tenths, LPCSTR face) {
  // Points at 96 dots per inch; a negative height asks for the character height.
  int pixels = static_cast<int>(std::lround(point_size_tenths / 10.0 * 96.0 / 72.0));
  return CreateFont(-std::max(1, pixels), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

BOOL CFont::DeleteObject() {
  bool had = IsValid();
  font_.reset();
  return had ? TRUE : FALSE;
}

CFont::CFont() = default;
CFont::~CFont() = default;

CFont* DefaultGuiFont() {
  static CFont* font = [] {
    auto* f = new CFont();  // lives until the process ends
    f->CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, kKoreanFace);
    return f;
  }();
  return font;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
  valid_ = true;
  style_ = style;
  width_ = std::max(1, width);
  colour_ = colour;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  valid_ = true;
  hollow_ = false;
  colour_ = colour;
  return TRUE;
}

void CBrush::CreateHollowBrush() {
  valid_ = true;
  hollow_ = true;
}

HICON CreateSolidIcon(COLORREF colour, int size) {
  size = std::clamp(size, 4, 256);
  auto* image = new QImage(size, size, QImage::Format_ARGB32_Premultiplied);  // lives until the process ends
  image->fill(Qt::transparent);
  QPainter p(image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(64, 64, 64), 1));
  p.setBrush(ToQColor(colour));
  p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
  p.end();
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  Icons().insert(image);
  return reinterpret_cast<HICON>(image);
}

const QImage* IconImage(HICON icon) {
  auto* image = reinterpret_cast<const QImage*>(icon);
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  return Icons().count(image) ? image : nullptr;
}

// ---------------------------------------------------------------------------
// CDC

CDC::CDC() = default;

CDC::~CDC() = default;

void CDC::Begin(QPainter* painter) {
  painter_ = painter;
  if (!painter_) return;
  stock_font_ = SystemFont();
  painter_->setRenderHint(QPainter::Antialiasing, false);
}

void CDC::End() { painter_ = nullptr; }

void CDC::ApplyFont() {
  if (!painter_) return;
  if (font_ && font_->IsValid()) {
    painter_->setFont(font_->qfont());
  } else if (stock_font_) {
    painter_->setFont(*stock_font_);
  }
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* before = font_;
  font_ = font;
  return before;
}

CPen* CDC::SelectObject(CPen* pen) {
  CPen* before = pen_;
  pen_ = pen;
  return before;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* before = brush_;
  brush_ = brush;
  return before;
}

void CDC::SelectStockObject(int object) {
  switch (object) {
    case NULL_BRUSH:
    case WHITE_BRUSH:
    case BLACK_BRUSH:
      brush_ = const_cast<CBrush*>(&StockBrush(object));
      break;
    case NULL_PEN:
    case WHITE_PEN:
    case BLACK_PEN:
      pen_ = const_cast<CPen*>(&StockPen(object));
      break;
    case SYSTEM_FONT:
      font_ = nullptr;
      break;
    case DEFAULT_GUI_FONT:
      font_ = DefaultGuiFont();
      break;
    default:
      break;
  }
}

COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(text_colour_, colour); }
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(bk_colour_, colour); }
int CDC::SetBkMode(int mode) { return std::exchange(bk_mode_, mode); }
int CDC::SetStretchBltMode(int mode) { return std::exchange(stretch_mode_, mode); }

BOOL CDC::TextOut(int x, int y, LPCSTR text, int len) {
  if (!painter_ || !text) return FALSE;
  DrawOnTextThread(painter_, [&] {
    ApplyFont();
    QString s = ToQ(text, len);
    QFontMetrics fm(painter_->font());
    if (bk_mode_ == OPAQUE) painter_->fillRect(x, y, fm.horizontalAdvance(s), fm.height(), ToQColor(bk_colour_));
    painter_->setPen(ToQColor(text_colour_));
    painter_->drawText(x, y + fm.ascent(), s);
  });
  return TRUE;
}

SIZE CDC::GetTextExtent(LPCSTR text, int len) {
  SIZE size{0, 0};
  OnTextThread([&] {
    QFont font = (font_ && font_->IsValid()) ? font_->qfont() : (stock_font_ ? *stock_font_ : *SystemFont());
    QFontMetrics fm(font);
    size = SIZE{fm.horizontalAdvance(ToQ(text, len)), fm.height()};
  });
  return size;
}

int CDC::DrawText(LPCSTR text, int len, RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  int height = 0;
  DrawOnTextThread(painter_, [&] { height = DrawTextHere(text, len, rect, format); });
  return height;
}

int CDC::DrawTextHere(LPCSTR text, int len, RECT* rect, UINT format) {
  QString all = ToQ(text, len);
  all.remove(QLatin1Char('\r'));
  QStringList lines = (format & DT_SINGLELINE) ? QStringList{all} : all.split(QLatin1Char('\n'));
  QFont font = (font_ && font_->IsValid()) ? font_->qfont() : (stock_font_ ? *stock_font_ : *SystemFont());
  QFontMetrics fm(font);
  int line_height = fm.height();
  int height = line_height * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  if (!painter_) return 0;
  ApplyFont();
  painter_->save();
  if (!(format & DT_NOCLIP))
    painter_->setClipRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  int top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - line_height) / 2;
    if (format & DT_BOTTOM) top = rect->bottom - line_height;
  }
  painter_->setPen(ToQColor(text_colour_));
  for (int i = 0; i < lines.size(); ++i) {
    int w = fm.horizontalAdvance(lines[i]);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    int y = top + i * line_height;
    if (bk_mode_ == OPAQUE) painter_->fillRect(x, y, w, line_height, ToQColor(bk_colour_));
    painter_->drawText(x, y + fm.ascent(), lines[i]);
  }
  painter_->restore();
  return height;
}

POINT CDC::MoveTo(int x, int y) { return std::exchange(pos_, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y) {
  if (!painter_) return FALSE;
  const CPen& pen = pen_ ? *pen_ : StockPen(BLACK_PEN);
  if (pen.style() != PS_NULL) {
    painter_->setPen(QPen(ToQColor(pen.colour()), pen.width()));
    painter_->drawLine(pos_.x, pos_.y, x, y);
  }
  pos_ = POINT{x, y};
  return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!painter_) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return TRUE;
  const CBrush& brush = brush_ ? *brush_ : StockBrush(WHITE_BRUSH);
  const CPen& pen = pen_ ? *pen_ : StockPen(BLACK_PEN);
  if (!brush.hollow()) painter_->fillRect(left, top, right - left, bottom - top, ToQColor(brush.colour()));
  if (pen.style() != PS_NULL) {
    // A one-pixel outline on the rectangle's own pixels: right and bottom exclusive.
    int w = pen.width();
    QColor c = ToQColor(pen.colour());
    int width = right - left, height = bottom - top;
    painter_->fillRect(left, top, width, std::min(w, height), c);
    painter_->fillRect(left, std::max(top, bottom - w), width, std::min(w, height), c);
    painter_->fillRect(left, top, std::min(w, width), height, c);
    painter_->fillRect(std::max(left, right - w), top, std::min(w, width), height, c);
  }
  return TRUE;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  bk_colour_ = colour;
  if (painter_) painter_->fillRect(x, y, cx, cy, ToQColor(colour));
}

int CDC::StretchDIBits(int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src, int src_width,
                       int src_height, const void* bits, const BITMAPINFO* info, UINT, DWORD) {
  if (!painter_ || !bits || !info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if ((h.biBitCount != 8 && h.biBitCount != 24) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
    return 0;
  if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0) return 0;
  int width = h.biWidth;
  int rows = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  bool bottom_up = h.biHeight > 0;
  QImage view;
  if (h.biBitCount == 8) {
    int stride = (width + 3) / 4 * 4;
    QList<QRgb> table(256, qRgb(0, 0, 0));
    int colours = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : 256;
    for (int i = 0; i < colours; ++i) {
      const RGBQUAD& q = info->bmiColors[i];
      table[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    view = QImage(static_cast<const uchar*>(bits), width, rows, stride, QImage::Format_Indexed8);
    view.setColorTable(table);
  } else {
    // Three bytes a pixel in blue, green, red order, rows padded to four bytes.
    int stride = (width * 3 + 3) / 4 * 4;
    view = QImage(static_cast<const uchar*>(bits), width, rows, stride, QImage::Format_BGR888);
  }
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, stretch_mode_ == HALFTONE);
  QRectF target(x_dest, y_dest, dest_width, dest_height);
  if (bottom_up) {
    // Stored rows run from the bottom of the picture up.
    painter_->translate(x_dest, y_dest + dest_height);
    painter_->scale(1, -1);
    target = QRectF(0, 0, dest_width, dest_height);
  }
  painter_->drawImage(target, view, QRectF(x_src, y_src, src_width, src_height));
  painter_->restore();
  return src_height;
}

// ---------------------------------------------------------------------------
// CClientDC, CPaintDC

struct CClientDC::Held {
  std::shared_ptr<detail::WndImpl> impl;
  std::unique_lock<std::recursive_mutex> lock;
};

CClientDC::CClientDC(CWnd* wnd) {
  if (!wnd || !wnd->impl()) return;
  auto held = std::make_unique<Held>();
  held->impl = wnd->shared_impl();
  detail::WndImpl& impl = *held->impl;
  held->lock = std::unique_lock<std::recursive_mutex>(impl.bb_mutex);
  if (impl.client_w <= 0 || impl.client_h <= 0) return;  // no window: nothing to draw on
  if (impl.bb_contexts == 0) {
    impl.FitBackBuffer(true);
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&impl.back_buffer)) return;
    impl.bb_painter = std::move(painter);
  }
  // A context this thread already holds shares its painter: each drawing call sets the
  // pen, font and colours it uses.
  ++impl.bb_contexts;
  held_ = std::move(held);
  Begin(impl.bb_painter.get());
}

CClientDC::~CClientDC() {
  if (!held_) return;
  End();
  detail::WndImpl& impl = *held_->impl;
  if (--impl.bb_contexts == 0) {
    impl.bb_painter->end();
    impl.bb_painter.reset();
    if (impl.client_w <= 0 || impl.client_h <= 0) impl.back_buffer = QImage();  // destroyed meanwhile
  }
  held_->lock.unlock();
  impl.RequestRepaint();
}

CPaintDC::CPaintDC(CWnd* wnd) {
  if (wnd && wnd->impl() && wnd->impl()->painting) {
    wnd->impl()->painting->save();
    Begin(wnd->impl()->painting);
  }
}

CPaintDC::~CPaintDC() {
  if (QPainter* p = painter()) p->restore();
  End();
}

}  // namespace ui
