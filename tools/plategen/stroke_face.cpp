/*
 * Builds each glyph as a skeleton of thin lines and curves in a space 100 units high with y
 * downwards, then gives it the pen's width. StrokeFaceOutline sends digits and the three capitals
 * to Digit and everything else to Syllable. Both fill a Skeleton and hand it to Ink, which strokes
 * it with an even pen or, when nib is above 0, sweeps a tilted ellipse through NibInk. A character
 * that cannot be drawn gives an empty path. The functions share no mutable state, so a glyph
 * depends on its parameters and character alone.
 */
#include "stroke_face.h"

#include <QPainterPathStroker>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "rng.h"

namespace plategen {

namespace {

// Parameters given as fractions of the height are multiplied by this, so a stroke of 0.13 is a pen
// 13 units wide.
constexpr double kHeight = 100.0;

using Poly = std::vector<QPointF>;

// The skeleton of one character: open or closed lines, rounded rectangles and ellipses.
struct Skeleton {
  QPainterPath path;
  // Each call starts its own subpath, so separate strokes of a character are never joined to each
  // other.
  void Line(const Poly& p) {
    if (p.empty()) return;
    path.moveTo(p[0]);
    for (size_t i = 1; i < p.size(); ++i) path.lineTo(p[i]);
  }
  // Closing the subpath puts a corner join where the line meets its start; repeating the first
  // point instead would leave two caps there.
  void Closed(const Poly& p) {
    Line(p);
    if (!p.empty()) path.closeSubpath();
  }
  void RoundRect(const QRectF& r, double radius) {
    // Half the shorter side is the largest radius that fits. The rectangle must not have a
    // negative width or height, because std::clamp needs its upper bound to be at least the lower
    // one.
    const double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    path.addRoundedRect(r, rr, rr);
  }
  void Ellipse(const QRectF& r) { path.addEllipse(r); }
};

// The convex hull of a set of points, counter-clockwise (monotone chain).
QPolygonF Hull(std::vector<QPointF> pts) {
  // The two passes below rely on this order, by x and then by y. At least one point is required,
  // as size() - 1 would wrap on an empty set; NibInk passes 48.
  std::sort(pts.begin(), pts.end(), [](const QPointF& a, const QPointF& b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
  });
  const auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
  };
  std::vector<QPointF> h(2 * pts.size());
  size_t k = 0;
  // First chain, left to right. A point that makes no strict turn is dropped, which also removes
  // collinear points and the duplicates that arise when both ends of a piece coincide.
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // Second chain, right to left. The bound t keeps it from popping points of the finished first
  // chain.
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  QPolygonF out;
  // The second chain ends on the point the first one started from, so the last entry is left out.
  for (size_t i = 0; i + 1 < k; ++i) out << h[i];
  return out;
}

// The broad pen's ink: for each straight piece of the flattened skeleton the hull of the
// pen's ellipse at both ends, every hull turning the same way so that their union fills.
QPainterPath NibInk(const Skeleton& s, const StrokeFaceParams& p) {
  // Half the long and short axes of the pen. With stroke 0.13 and nib 0.2 they are 6.5 and 1.3;
  // the floor of 0.05 keeps the ellipse from collapsing into a line.
  const double a = p.stroke * kHeight / 2, b = a * std::clamp(p.nib, 0.05, 1.0);
  const double ca = std::cos(p.nib_angle), sa = std::sin(p.nib_angle);
  std::vector<QPointF> pen;
  for (int i = 0; i < 24; ++i) {
    const double t = i * 2 * M_PI / 24, x = a * std::cos(t), y = b * std::sin(t);
    pen.emplace_back(x * ca - y * sa, x * sa + y * ca);
  }
  QPainterPath ink;
  // Neighbouring hulls overlap at every shared vertex, and the default odd-even rule would cut
  // holes there.
  ink.setFillRule(Qt::WindingFill);
  for (const QPolygonF& poly : s.path.toSubpathPolygons()) {
    for (int i = 0; i < poly.size(); ++i) {
      // The last vertex is paired with itself, which keeps the index in range and adds just the
      // pen's own shape at that point.
      const QPointF from = poly[i], to = poly[std::min(i + 1, static_cast<int>(poly.size()) - 1)];
      std::vector<QPointF> pts;
      for (const QPointF& q : pen) {
        pts.push_back(from + q);
        pts.push_back(to + q);
      }
      ink.addPolygon(Hull(pts));
      // addPolygon leaves its subpath open, so it is closed by hand.
      ink.closeSubpath();
    }
  }
  return ink.simplified();
}

QPainterPath Ink(const Skeleton& s, const StrokeFaceParams& p) {
  // The broad pen has no caps or joins of its own: cap and round_join have no effect on this
  // route.
  if (p.nib > 0) return NibInk(s, p);
  QPainterPathStroker stroker;
  stroker.setWidth(p.stroke * kHeight);
  // Values of cap other than 0 and 1 give round ends.
  stroker.setCapStyle(p.cap == 0 ? Qt::FlatCap : p.cap == 1 ? Qt::SquareCap : Qt::RoundCap);
  stroker.setJoinStyle(p.round_join ? Qt::RoundJoin : Qt::MiterJoin);
  // Limits how far a mitred tip may stick out at a sharp corner, such as the top of a closed 4.
  stroker.setMiterLimit(3.0);
  QPainterPath ink = stroker.createStroke(s.path);
  ink.setFillRule(Qt::WindingFill);
  return ink.simplified();
}

// A box whose skeleton coordinates run from 0 to 1, the pen kept inside the box.
struct Box {
  double x0, y0, x1, y1;
  QPointF At(double u, double v) const { return {x0 + u * (x1 - x0), y0 + v * (y1 - y0)}; }
  // Normalized because a box narrower than the pen comes out of Inset with its edges swapped.
  QRectF Rect(double u0, double v0, double u1, double v1) const {
    return QRectF(At(u0, v0), At(u1, v1)).normalized();
  }
};

// With m at half the pen's width the ink reaches the outer edge but does not cross it: 0 to 50
// with m 6.5 gives a skeleton from 6.5 to 43.5.
Box Inset(double x0, double y0, double x1, double y1, double m) { return {x0 + m, y0 + m, x1 - m, y1 - m}; }

// --- digits -------------------------------------------------------------------------

QPainterPath Digit(const StrokeFaceParams& p, char32_t ch) {
  const double w = p.digit_aspect * kHeight;
  const double m = p.stroke * kHeight / 2;
  // The skeleton's edges, half a pen inside the glyph. The default parameters give L 6.5, R 43.5,
  // T 6.5 and B 93.5, so iw is 37 and ih 87.
  const double L = m, R = w - m, T = m, B = kHeight - m;
  const double iw = R - L, ih = B - T;
  // The default radius gives 0.35 * 37 = 12.95, below the cap of 18.5. The pen must leave iw at 1
  // or more for the clamp's bounds to stay in order.
  const double r = std::clamp(p.radius * iw, 0.5, iw / 2);
  Skeleton s;
  // A rounded corner: c is the sharp corner and serves as control point, so the curve leaves and
  // arrives along the two sides that meet there.
  auto q = [&](QPainterPath& path, QPointF c, QPointF e) { path.quadTo(c, e); };
  switch (ch) {
    case U'0':
      s.RoundRect(QRectF(L, T, iw, ih), r);
      break;
    case U'1': {
      const double x = L + iw * (p.one_foot ? 0.55 : 0.6);
      // The tail takes precedence: one_foot then still shifts the stem but draws no bar.
      if (p.one_tail) {
        auto& path = s.path;
        path.moveTo(x - iw * p.one_flag, T + ih * p.one_flag_drop);
        path.lineTo(x, T);
        path.lineTo(x, B - ih * 0.1);
        q(path, {x, B}, {R, B - ih * 0.08});
      } else {
        s.Line({{x - iw * p.one_flag, T + ih * p.one_flag_drop}, {x, T}, {x, B}});
        if (p.one_foot) s.Line({{L, B}, {R, B}});
      }
      break;
    }
    case U'2': {
      auto& path = s.path;
      if (p.two_loop) {
        // A round top, a neck falling to the lower left, a small loop and the foot.
        const double lw = iw * 0.4, lh = ih * 0.22;
        path.moveTo(L, T + ih * 0.22);
        path.cubicTo(L, T - ih * 0.02, R, T - ih * 0.02, R, T + ih * 0.24);
        // The neck ends exactly on the loop: measured from the ellipse's centre the point lies 0.4
        // of its width right and 0.3 of its height up, and 0.16 + 0.09 is 0.25, the square of one
        // half.
        path.cubicTo(R, T + ih * 0.45, L + iw * 0.45, T + ih * 0.6, L + lw * 0.9, B - lh * 0.8);
        s.Ellipse(QRectF(L, B - lh, lw, lh));
        path.moveTo(L + lw * 0.5, B);
        path.lineTo(R, B);
        break;
      }
      path.moveTo(L, T + r);
      q(path, {L, T}, {L + r, T});
      path.lineTo(R - r, T);
      q(path, {R, T}, {R, T + r});
      path.lineTo(R, T + ih * 0.38);
      q(path, {R, T + ih * 0.5}, {R - iw * 0.25, T + ih * 0.6});
      path.lineTo(L, B);
      path.lineTo(R, B);
      break;
    }
    case U'3': {
      const double ym = T + ih * p.top_ratio;
      auto& path = s.path;
      path.moveTo(L, T + r * 0.6);
      q(path, {L, T}, {L + r, T});
      path.lineTo(R - r, T);
      q(path, {R, T}, {R, T + r});
      path.lineTo(R, ym - r);
      q(path, {R, ym}, {R - r, ym});
      path.lineTo(L + iw * 0.3, ym);
      // The middle bar has run off to the left, so the pen goes back to where the upper bowl ended
      // and starts the lower one there.
      path.moveTo(R - r, ym);
      q(path, {R, ym}, {R, ym + r});
      path.lineTo(R, B - r);
      q(path, {R, B}, {R - r, B});
      path.lineTo(L + r, B);
      q(path, {L, B}, {L, B - r * 0.6});
      break;
    }
    case U'4': {
      const double yb = T + ih * 0.68;
      const double sx = R - iw * 0.22;
      if (p.four_open) {
        s.Line({{L + iw * p.four_lean, T}, {L, yb}, {R, yb}});
        s.Line({{sx, T + ih * 0.3}, {sx, B}});
      } else {
        // One line draws stem, slope and crossbar, so the top and the left corner get proper
        // joins; the bar runs past the stem by 0.22 of the width.
        s.Line({{sx, B}, {sx, T}, {L, yb}, {R, yb}});
      }
      break;
    }
    case U'5': {
      const double ym = T + ih * 0.42;
      auto& path = s.path;
      path.moveTo(R, T);
      path.lineTo(L, T);
      path.lineTo(L, ym);
      path.lineTo(R - r, ym);
      q(path, {R, ym}, {R, ym + r});
      path.lineTo(R, B - r);
      q(path, {R, B}, {R - r, B});
      path.lineTo(L + r, B);
      q(path, {L, B}, {L, B - r * 0.6});
      break;
    }
    case U'6': {
      const double ym = T + ih * 0.42;
      s.RoundRect(QRectF(L, ym, iw, B - ym), r);
      auto& path = s.path;
      path.moveTo(L, ym + r);
      path.lineTo(L, T + r);
      q(path, {L, T}, {L + r, T});
      path.lineTo(R - r * 0.5, T);
      break;
    }
    case U'7': {
      const double x = R - p.seven_lean * iw;
      s.Line({{L, T + ih * 0.1}, {L, T}, {R, T}, {R, T + ih * 0.12}, {x, B}});
      if (p.seven_bar) {
        // The middle between the stem's top and foot, so the bar follows the lean and sits roughly
        // centred on the stem.
        const double xm = (R + x) / 2;
        s.Line({{xm - iw * 0.3, T + ih * 0.5}, {xm + iw * 0.3, T + ih * 0.5}});
      }
      break;
    }
    case U'8': {
      const double ym = T + ih * p.top_ratio;
      s.RoundRect(QRectF(L + iw * 0.06, T, iw * 0.88, ym - T), r * 0.9);
      s.RoundRect(QRectF(L, ym, iw, B - ym), r);
      break;
    }
    case U'9': {
      if (p.nine_hook > 0) {
        // A round loop and a stem that curves down and left into a hook.
        const double ym = T + ih * 0.47;
        s.Ellipse(QRectF(L, T, iw, ym - T));
        auto& path = s.path;
        const double hx = R - iw * std::clamp(p.nine_hook, 0.0, 1.0);
        // Starts at the rightmost point of the ellipse, where its side is vertical, so the stem
        // continues the loop without a kink.
        path.moveTo(R, T + (ym - T) * 0.5);
        path.lineTo(R, B - ih * 0.3);
        path.cubicTo(R, B + ih * 0.05, hx + (R - hx) * 0.2, B, hx, B - ih * 0.2);
        break;
      }
      // This form is the 6 turned by half a turn: 0.58 here is 1 - 0.42 there, and the stem and
      // end stroke mirror it likewise.
      const double ym = T + ih * 0.58;
      s.RoundRect(QRectF(L, T, iw, ym - T), r);
      auto& path = s.path;
      path.moveTo(R, ym - r);
      path.lineTo(R, B - r);
      q(path, {R, B}, {R - r, B});
      path.lineTo(L + r * 0.5, B);
      break;
    }
    case U'K':
      s.Line({{L, T}, {L, B}});
      s.Line({{R, T}, {L, T + ih * 0.55}});
      s.Line({{L + iw * 0.35, T + ih * 0.4}, {R, B}});
      break;
    case U'O':
      // Uses the full half width instead of the face's radius, so the O is rounder than the 0
      // unless the radius is already at its largest.
      s.RoundRect(QRectF(L, T, iw, ih), iw / 2);
      break;
    case U'R': {
      const double ym = T + ih * 0.5;
      auto& path = s.path;
      path.moveTo(L, B);
      path.lineTo(L, T);
      path.lineTo(R - r, T);
      q(path, {R, T}, {R, T + r});
      path.lineTo(R, ym - r);
      q(path, {R, ym}, {R - r, ym});
      path.lineTo(L, ym);
      s.Line({{L + iw * 0.45, ym}, {R, B}});
      break;
    }
    default:
      return {};
  }
  return Ink(s, p);
}

// --- Hangul -------------------------------------------------------------------------

enum Lead { kG = 0, kN = 2, kD = 3, kL = 5, kM = 6, kB = 7, kS = 9, kO = 11, kJ = 12, kC = 14, kK = 15, kT = 16,
            kP = 17, kH = 18 };

// A consonant in its box (used for leads and for finals).
bool Consonant(Skeleton& s, int lead, const Box& b) {
  // The cases are the lead indexes that Syllable computes. The gaps 1, 4, 8, 10 and 13 are the
  // doubled consonants, which are not drawn: they return false and leave the skeleton untouched.
  switch (lead) {
    case kG:
      s.Line({b.At(0, 0), b.At(1, 0), b.At(1, 0.35), b.At(0.85, 1)});
      break;
    case kN:
      s.Line({b.At(0, 0), b.At(0, 1), b.At(1, 1)});
      break;
    case kD:
      s.Line({b.At(1, 0), b.At(0, 0), b.At(0, 1), b.At(1, 1)});
      break;
    case kL:
      s.Line({b.At(0, 0), b.At(1, 0), b.At(1, 0.5), b.At(0, 0.5), b.At(0, 1), b.At(1, 1)});
      break;
    case kM:
      s.Closed({b.At(0, 0), b.At(1, 0), b.At(1, 1), b.At(0, 1)});
      break;
    case kB:
      s.Line({b.At(0, 0), b.At(0, 1), b.At(1, 1), b.At(1, 0)});
      s.Line({b.At(0, 0.48), b.At(1, 0.48)});
      break;
    case kS:
      s.Line({b.At(0.5, 0), b.At(0.5, 0.2), b.At(0, 1)});
      s.Line({b.At(0.5, 0.35), b.At(1, 1)});
      break;
    case kO:
      s.Ellipse(b.Rect(0, 0, 1, 1));
      break;
    case kJ:
      s.Line({b.At(0, 0), b.At(1, 0)});
      s.Line({b.At(0.55, 0), b.At(0, 1)});
      s.Line({b.At(0.45, 0.42), b.At(1, 1)});
      break;
    case kC:
      s.Line({b.At(0.5, 0), b.At(0.5, 0.14)});
      s.Line({b.At(0, 0.26), b.At(1, 0.26)});
      s.Line({b.At(0.55, 0.26), b.At(0, 1)});
      s.Line({b.At(0.45, 0.58), b.At(1, 1)});
      break;
    case kK:
      s.Line({b.At(0, 0), b.At(1, 0), b.At(1, 0.35), b.At(0.85, 1)});
      // The right side slants inwards and is at about 0.965 at this height, so the bar stops at
      // 0.95.
      s.Line({b.At(0, 0.5), b.At(0.95, 0.5)});
      break;
    case kT:
      s.Line({b.At(1, 0), b.At(0, 0), b.At(0, 1), b.At(1, 1)});
      s.Line({b.At(0, 0.5), b.At(1, 0.5)});
      break;
    case kP:
      s.Line({b.At(0, 0), b.At(1, 0)});
      s.Line({b.At(0, 1), b.At(1, 1)});
      s.Line({b.At(0.3, 0), b.At(0.3, 1)});
      s.Line({b.At(0.7, 0), b.At(0.7, 1)});
      break;
    case kH:
      s.Line({b.At(0.5, 0), b.At(0.5, 0.12)});
      s.Line({b.At(0.05, 0.24), b.At(0.95, 0.24)});
      s.Ellipse(b.Rect(0.15, 0.4, 0.85, 1));
      break;
    default:
      return false;
  }
  return true;
}

// Final consonant index (of the syllable arithmetic) to lead index.
int FinalAsLead(int tail) {
  // Finals have their own numbering, which includes clusters, so no fixed offset leads to the lead
  // index and a table is needed. A final without an entry gives -1.
  switch (tail) {
    case 1:
      return kG;
    case 4:
      return kN;
    case 8:
      return kL;
    case 16:
      return kM;
    case 21:
      return kO;
    default:
      return -1;
  }
}

QPainterPath Syllable(const StrokeFaceParams& p, char32_t ch) {
  if (ch < 0xAC00 || ch > 0xD7A3) return {};
  const int index = static_cast<int>(ch - 0xAC00);
  // Unicode orders syllables by lead, then 21 vowels, then 28 finals with 0 for none. For 울
  // (0xC6B8) the index is 6840, which gives lead 11, vowel 13 and tail 8.
  const int lead = index / (21 * 28);
  const int vowel = (index / 28) % 21;
  const int tail = index % 28;
  const double W = p.hangul_aspect * kHeight;
  const double H = kHeight;
  const double m = p.stroke * kHeight / 2;
  const double gap = p.stroke * kHeight * 0.9;
  const int final_lead = tail ? FinalAsLead(tail) : -1;
  // Refused before anything is drawn, so a syllable never appears with its final missing.
  if (tail && final_lead < 0) return {};
  const bool has_final = tail != 0;
  Skeleton s;
  // Moves the horizontal vowels' bar and the lead's lower edge together: bar 0.6 shifts both down
  // by 0.02 of the height.
  const double shift = (p.bar - 0.5) * 0.2;

  // Vertical vowels: ㅏ 0, ㅐ 1, ㅓ 4, ㅔ 5, ㅕ 6, ㅣ 20. Horizontal: ㅗ 8, ㅜ 13. ㅘ 9, ㅝ 14.
  const bool vertical = vowel == 0 || vowel == 1 || vowel == 4 || vowel == 5 || vowel == 6 || vowel == 20;
  const bool horizontal = vowel == 8 || vowel == 13;
  const double top_h = has_final ? H * 0.55 : H;
  if (vertical) {
    const bool twin = vowel == 1 || vowel == 5;
    // A vowel with two uprights takes a further tenth of the width from the lead. With split 0.56
    // and W 95 the border moves from 53.2 to 43.7.
    const double split = (p.split - (twin ? 0.1 : 0.0)) * W;
    const Box lead_box = Inset(0, has_final ? 0 : H * 0.1, split - gap * 0.3, has_final ? top_h - gap * 0.4 : H * 0.9, m);
    if (!Consonant(s, lead, lead_box)) return {};
    // With a final this box ends at 60 and the final's begins at 64, so the ink of the two stays
    // apart.
    const Box v = Inset(split, 0, W, has_final ? top_h + H * 0.05 : H, m);
    switch (vowel) {
      case 0:
        s.Line({v.At(0.3, 0), v.At(0.3, 1)});
        s.Line({v.At(0.3, 0.48), v.At(1, 0.48)});
        break;
      case 1:
        s.Line({v.At(0.2, 0), v.At(0.2, 1)});
        s.Line({v.At(0.2, 0.46), v.At(0.95, 0.46)});
        s.Line({v.At(0.95, 0), v.At(0.95, 1)});
        break;
      case 4:
        s.Line({v.At(0.75, 0), v.At(0.75, 1)});
        s.Line({v.At(0, 0.48), v.At(0.75, 0.48)});
        break;
      case 5:
        s.Line({v.At(0.45, 0), v.At(0.45, 1)});
        s.Line({v.At(0, 0.46), v.At(0.45, 0.46)});
        s.Line({v.At(0.98, 0), v.At(0.98, 1)});
        break;
      case 6:
        s.Line({v.At(0.75, 0), v.At(0.75, 1)});
        s.Line({v.At(0, 0.34), v.At(0.75, 0.34)});
        s.Line({v.At(0, 0.64), v.At(0.75, 0.64)});
        break;
      default:
        s.Line({v.At(0.55, 0), v.At(0.55, 1)});
        break;
    }
  } else if (horizontal) {
    const double lead_bottom = (has_final ? 0.3 : vowel == 8 ? 0.5 : 0.42) + shift;
    // ㅗ has its stem above the bar and ㅜ below it, so ㅗ needs the lower bar: without a final 0.92
    // against 0.54, before the shift.
    const double bar_y = (has_final ? (vowel == 8 ? 0.48 : 0.4) : vowel == 8 ? 0.92 : 0.54) + shift;
    const Box lead_box = Inset(W * 0.12, 0, W * 0.88, H * lead_bottom - gap * 0.2, m);
    if (!Consonant(s, lead, lead_box)) return {};
    const Box full = Inset(0, 0, W, H, m);
    const double y = bar_y * H;
    if (vowel == 8) {
      s.Line({QPointF(W / 2, H * lead_bottom + gap * 0.3), QPointF(W / 2, y)});
    } else {
      s.Line({QPointF(W / 2, y), QPointF(W / 2, has_final ? y + H * 0.16 : full.y1)});
    }
    s.Line({QPointF(full.x0, y), QPointF(full.x1, y)});
  } else if (vowel == 14) {  // ㅝ
    // The left 74 percent holds the lead, the bar and its hanging stem; the rest holds the
    // upright, whose short stroke at 0.3 of the height points left.
    const double right = W * 0.74;
    const Box lead_box = Inset(W * 0.06, 0, right - gap * 0.4, H * (has_final ? 0.3 : 0.4), m);
    if (!Consonant(s, lead, lead_box)) return {};
    const double y = H * (has_final ? 0.42 : 0.54);
    s.Line({QPointF(m, y), QPointF(right - gap * 0.3, y)});
    s.Line({QPointF(right * 0.5, y), QPointF(right * 0.5, has_final ? y + H * 0.15 : H - m)});
    const double sx = W - m - W * 0.04;
    s.Line({QPointF(sx, m), QPointF(sx, has_final ? H * 0.6 : H - m)});
    s.Line({QPointF(right + gap * 0.1, H * 0.3), QPointF(sx, H * 0.3)});
  } else if (vowel == 9) {  // ㅘ
    const double right = W * 0.7;
    const double lead_bottom = has_final ? 0.28 : 0.4;
    const Box lead_box = Inset(W * 0.04, 0, right - gap * 0.4, H * lead_bottom, m);
    if (!Consonant(s, lead, lead_box)) return {};
    const double y = H * (has_final ? 0.48 : 0.62);
    s.Line({QPointF(right * 0.5, H * lead_bottom + gap * 0.2), QPointF(right * 0.5, y)});
    s.Line({QPointF(m, y), QPointF(right - gap * 0.2, y)});
    // Here the short stroke points right, so the upright stands at 0.8 of the width to leave room
    // for it.
    const double sx = W * 0.8;
    s.Line({QPointF(sx, m), QPointF(sx, has_final ? H * 0.58 : H - m)});
    s.Line({QPointF(sx, H * 0.3), QPointF(W - m, H * 0.3)});
  } else {
    return {};
  }
  if (has_final) {
    const Box f = Inset(W * 0.1, H * 0.64, W * 0.9, H, m);
    // The result can be ignored: every index FinalAsLead returns for an accepted final has a case
    // in Consonant.
    Consonant(s, final_lead, f);
  }
  return Ink(s, p);
}

}  // namespace

StrokeFaceParams StrokeFaceFromSeed(uint64_t stream, int index) {
  Rng rng(DeriveSeed(stream, {0x5354524Bu, static_cast<uint64_t>(index)}));
  StrokeFaceParams p;
  // The order of these draws is part of a face's identity: inserting or moving one changes the
  // values after it for every seed. Fields not set here keep their defaults.
  p.stroke = rng.Uniform(0.09, 0.17);
  p.cap = rng.Below(3);
  p.round_join = rng.Chance(0.5);
  p.radius = rng.Uniform(0.12, 0.5);
  p.digit_aspect = rng.Uniform(0.42, 0.6);
  p.hangul_aspect = rng.Uniform(0.8, 1.1);
  p.split = rng.Uniform(0.5, 0.62);
  p.bar = rng.Uniform(0.4, 0.6);
  p.one_foot = rng.Chance(0.85);
  p.four_open = rng.Chance(0.3);
  p.seven_lean = rng.Uniform(0.1, 0.6);
  p.top_ratio = rng.Uniform(0.42, 0.5);
  return p;
}

std::string StrokeFaceName(const StrokeFaceParams& p) {
  char name[96];
  // Adding 0.5 rounds to whole hundredths; the defaults give stroke-s13-c0-r35-a50. Other
  // parameters are not in the name, so two different faces can share one.
  std::snprintf(name, sizeof(name), "stroke-s%02d-c%d%s-r%02d-a%02d", static_cast<int>(p.stroke * 100 + 0.5), p.cap,
                p.round_join ? "j" : "", static_cast<int>(p.radius * 100 + 0.5),
                static_cast<int>(p.digit_aspect * 100 + 0.5));
  return name;
}

QPainterPath StrokeFaceOutline(const StrokeFaceParams& p, char32_t ch) {
  if ((ch >= U'0' && ch <= U'9') || ch == U'K' || ch == U'O' || ch == U'R') return Digit(p, ch);
  // Takes any other character; those outside the Hangul syllable block come back as an empty path.
  return Syllable(p, ch);
}

}  // namespace plategen
