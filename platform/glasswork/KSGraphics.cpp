// The drawing functions over the focused context's cairo state. Each one
// that marks the surface (fill, stroke, clip) adds its line to a recording
// before the path is consumed; building a path records nothing.
#include "platform/glasswork/KSGraphics.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "keelson/objects/KSRaise.h"
#include "platform/glasswork/KSDrawing.h"

namespace {

using gw::Drawing;

constexpr double degrees = M_PI / 180;

// The thinnest line of the device: one pixel, whatever the scale.
void applyLineWidth(Drawing* d, double width) {
  if (width > 0) {
    cairo_set_line_width(d->cr, width);
    return;
  }
  double dx = 1, dy = 1;
  cairo_device_to_user_distance(d->cr, &dx, &dy);
  cairo_set_line_width(d->cr, std::fmax(std::fabs(dx), std::fabs(dy)));
}

void strokePath(Drawing* d) {
  if (d->recording) gw::record(d, "stroke " + gw::pathText(d) + " " + gw::colourText(d));
  cairo_stroke(d->cr);
}

void fillPath(Drawing* d, bool evenOdd) {
  cairo_set_fill_rule(d->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (d->recording) gw::record(d, (evenOdd ? "eofill " : "fill ") + gw::pathExtentsText(d) + " " + gw::colourText(d));
  cairo_fill(d->cr);
  cairo_set_fill_rule(d->cr, CAIRO_FILL_RULE_WINDING);
}

void clipPath(Drawing* d) {
  if (d->recording) gw::record(d, "clip " + gw::pathExtentsText(d));
  cairo_clip(d->cr);
}

// Operands each user-path operator takes.
int operandsOf(unsigned char op) {
  static const int counts[] = {4, 2, 2, 2, 2, 6, 6, 5, 5, 5, 0, 0};
  return op <= KSUPUCache ? counts[op] : -1;
}

double operand(const void* coords, int numberFormat, int i) {
  if (numberFormat == KSUPFloat32) return static_cast<const float*>(coords)[i];
  return static_cast<const int32_t*>(coords)[i];
}

}  // namespace

extern "C" {

void PSsetgray(float gray) { gw::setColor(gray, gray, gray, gw::focused() ? gw::focused()->colour.a : 1); }

void PSsetrgbcolor(float red, float green, float blue) {
  if (Drawing* d = gw::focused()) gw::setColor(red, green, blue, static_cast<float>(d->colour.a));
}

void PSsetalpha(float alpha) {
  if (Drawing* d = gw::focused())
    gw::setColor(static_cast<float>(d->colour.r), static_cast<float>(d->colour.g), static_cast<float>(d->colour.b),
                 alpha);
}

void PSsetlinewidth(float width) {
  if (Drawing* d = gw::focused()) applyLineWidth(d, width);
}

void PSsetdash(const float* pattern, int count, float offset) {
  if (count < 0 || (count > 0 && !pattern)) ks::raise(KSInvalidArgumentException, "PSsetdash: bad count %d", count);
  std::vector<double> lengths;
  for (int i = 0; i < count; i++) {
    if (pattern[i] < 0) ks::raise(KSInvalidArgumentException, "PSsetdash: negative length %g", pattern[i]);
    lengths.push_back(pattern[i]);
  }
  if (Drawing* d = gw::focused()) cairo_set_dash(d->cr, lengths.data(), count, offset);
}

void PSgsave(void) {
  if (KSGraphicsContext* c = gw::focusedContext()) c->saveGraphicsState();
}

void PSgrestore(void) {
  if (KSGraphicsContext* c = gw::focusedContext()) c->restoreGraphicsState();
}

void PStranslate(float x, float y) {
  if (Drawing* d = gw::focused()) cairo_translate(d->cr, x, y);
}

void PSscale(float x, float y) {
  if (Drawing* d = gw::focused()) cairo_scale(d->cr, x, y);
}

void PSnewpath(void) {
  if (Drawing* d = gw::focused()) cairo_new_path(d->cr);
}

void PSmoveto(float x, float y) {
  if (Drawing* d = gw::focused()) cairo_move_to(d->cr, x, y);
}

void PSrmoveto(float x, float y) {
  if (Drawing* d = gw::focused()) {
    if (cairo_has_current_point(d->cr)) cairo_rel_move_to(d->cr, x, y);
  }
}

void PSlineto(float x, float y) {
  if (Drawing* d = gw::focused()) cairo_line_to(d->cr, x, y);
}

void PSrlineto(float x, float y) {
  if (Drawing* d = gw::focused()) {
    if (cairo_has_current_point(d->cr)) cairo_rel_line_to(d->cr, x, y);
  }
}

void PScurveto(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (Drawing* d = gw::focused()) cairo_curve_to(d->cr, x1, y1, x2, y2, x3, y3);
}

void PSarc(float x, float y, float radius, float angle1, float angle2) {
  if (Drawing* d = gw::focused()) cairo_arc(d->cr, x, y, radius, angle1 * degrees, angle2 * degrees);
}

void PSarcn(float x, float y, float radius, float angle1, float angle2) {
  if (Drawing* d = gw::focused()) cairo_arc_negative(d->cr, x, y, radius, angle1 * degrees, angle2 * degrees);
}

void PSclosepath(void) {
  if (Drawing* d = gw::focused()) cairo_close_path(d->cr);
}

void PSstroke(void) {
  if (Drawing* d = gw::focused()) strokePath(d);
}

void PSfill(void) {
  if (Drawing* d = gw::focused()) fillPath(d, false);
}

void PSeofill(void) {
  if (Drawing* d = gw::focused()) fillPath(d, true);
}

void PSclip(void) {
  if (Drawing* d = gw::focused()) clipPath(d);
}

void PSrectfill(float x, float y, float width, float height) { KSRectFill(KSMakeRect(x, y, width, height)); }

void PSrectstroke(float x, float y, float width, float height) {
  if (Drawing* d = gw::focused()) {
    cairo_new_path(d->cr);
    cairo_rectangle(d->cr, x, y, width, height);
    strokePath(d);
  }
}

void PSrectclip(float x, float y, float width, float height) { KSRectClip(KSMakeRect(x, y, width, height)); }

void PSinfill(float x, float y, int* inside) {
  if (!inside) return;
  Drawing* d = gw::focused();
  *inside = d && cairo_in_fill(d->cr, x, y) ? 1 : 0;
}

void PSDoUserPath(const void* coords, int numCoords, int numberFormat, const unsigned char* ops, int numOps,
                  const void* bbox, int action) {
  if (numberFormat != KSUPFloat32 && numberFormat != KSUPInt32)
    ks::raise(KSInvalidArgumentException, "PSDoUserPath: unknown number format %d", numberFormat);
  if (action < KSUPStroke || action > KSUPAppend)
    ks::raise(KSInvalidArgumentException, "PSDoUserPath: unknown action %d", action);
  if (numCoords < 0 || numOps < 0 || (numCoords && !coords) || (numOps && !ops))
    ks::raise(KSInvalidArgumentException, "PSDoUserPath: %d operands, %d operators", numCoords, numOps);
  // Check every operator against its operands before anything is drawn.
  int needed = 0;
  for (int i = 0; i < numOps; i++) {
    int n = operandsOf(ops[i]);
    if (n < 0) ks::raise(KSInvalidArgumentException, "PSDoUserPath: unknown operator %d at %d", ops[i], i);
    needed += n;
  }
  if (needed != numCoords)
    ks::raise(KSInvalidArgumentException, "PSDoUserPath: the operators take %d operands, %d given", needed,
              numCoords);
  Drawing* d = gw::focused();
  if (!d) return;
  cairo_t* cr = d->cr;
  if (action != KSUPAppend) cairo_new_path(cr);
  (void)bbox;  // the bounds only promise where the path lies; cairo finds them itself
  int k = 0;
  auto next = [&]() { return operand(coords, numberFormat, k++); };
  for (int i = 0; i < numOps; i++) {
    switch (ops[i]) {
      case KSUPSetBBox:
        k += 4;
        break;
      case KSUPMoveTo: {
        double x = next(), y = next();
        cairo_move_to(cr, x, y);
        break;
      }
      case KSUPRMoveTo: {
        double x = next(), y = next();
        if (cairo_has_current_point(cr)) cairo_rel_move_to(cr, x, y);
        break;
      }
      case KSUPLineTo: {
        double x = next(), y = next();
        cairo_line_to(cr, x, y);
        break;
      }
      case KSUPRLineTo: {
        double x = next(), y = next();
        if (cairo_has_current_point(cr)) cairo_rel_line_to(cr, x, y);
        break;
      }
      case KSUPCurveTo:
      case KSUPRCurveTo: {
        double v[6];
        for (double& x : v) x = next();
        if (ops[i] == KSUPCurveTo)
          cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (cairo_has_current_point(cr))
          cairo_rel_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case KSUPArc:
      case KSUPArcN: {
        double x = next(), y = next(), r = next(), a1 = next() * degrees, a2 = next() * degrees;
        if (ops[i] == KSUPArc)
          cairo_arc(cr, x, y, r, a1, a2);
        else
          cairo_arc_negative(cr, x, y, r, a1, a2);
        break;
      }
      case KSUPArcT: {
        // The arc of radius r tangent to the lines from the current point
        // to (x1, y1) and from there to (x2, y2); without a current point
        // it starts at (x1, y1).
        double x1 = next(), y1 = next(), x2 = next(), y2 = next(), r = next();
        if (!cairo_has_current_point(cr)) {
          cairo_move_to(cr, x1, y1);
          break;
        }
        double x0, y0;
        cairo_get_current_point(cr, &x0, &y0);
        double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
        double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        double cross = ux * vy - uy * vx;
        if (lu == 0 || lv == 0 || std::fabs(cross) < 1e-12 || r <= 0) {
          cairo_line_to(cr, x1, y1);
          break;
        }
        ux /= lu, uy /= lu, vx /= lv, vy /= lv;
        double half = std::acos(std::fmax(-1.0, std::fmin(1.0, ux * vx + uy * vy))) / 2;
        double along = r / std::tan(half);
        double t1x = x1 + ux * along, t1y = y1 + uy * along, t2x = x1 + vx * along, t2y = y1 + vy * along;
        double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
        double centre = r / std::sin(half);
        double cx = x1 + bx / lb * centre, cy = y1 + by / lb * centre;
        double start = std::atan2(t1y - cy, t1x - cx), end = std::atan2(t2y - cy, t2x - cx);
        cairo_line_to(cr, t1x, t1y);
        if (cross > 0)
          cairo_arc_negative(cr, cx, cy, r, start, end);
        else
          cairo_arc(cr, cx, cy, r, start, end);
        break;
      }
      case KSUPClosePath:
        cairo_close_path(cr);
        break;
      case KSUPUCache:
        break;
    }
  }
  switch (action) {
    case KSUPStroke: strokePath(d); break;
    case KSUPFill: fillPath(d, false); break;
    case KSUPEOFill: fillPath(d, true); break;
    default: break;
  }
}

void KSRectFill(KSRect r) {
  Drawing* d = gw::focused();
  if (!d || KSIsEmptyRect(r)) return;
  cairo_new_path(d->cr);
  cairo_rectangle(d->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  fillPath(d, false);
}

void KSFrameRectWithWidth(KSRect r, float width) {
  Drawing* d = gw::focused();
  if (!d || KSIsEmptyRect(r) || width <= 0) return;
  if (d->recording)
    gw::record(d, "frame " + gw::windowRect(d, r.origin.x, r.origin.y, r.origin.x + r.size.width,
                                            r.origin.y + r.size.height) +
                      " width " + std::to_string(static_cast<int>(width)) + " " + gw::colourText(d));
  // Four fills inside the edges, so the frame covers whole pixels.
  float w = std::fmin(width, std::fmin(r.size.width, r.size.height) / 2);
  cairo_new_path(d->cr);
  cairo_rectangle(d->cr, r.origin.x, r.origin.y, r.size.width, w);
  cairo_rectangle(d->cr, r.origin.x, r.origin.y + r.size.height - w, r.size.width, w);
  cairo_rectangle(d->cr, r.origin.x, r.origin.y + w, w, r.size.height - 2 * w);
  cairo_rectangle(d->cr, r.origin.x + r.size.width - w, r.origin.y + w, w, r.size.height - 2 * w);
  cairo_fill(d->cr);
}

void KSFrameRect(KSRect r) { KSFrameRectWithWidth(r, 1); }

void KSRectClip(KSRect r) {
  Drawing* d = gw::focused();
  if (!d) return;
  cairo_new_path(d->cr);
  cairo_rectangle(d->cr, r.origin.x, r.origin.y, std::fmax(r.size.width, 0.0f), std::fmax(r.size.height, 0.0f));
  clipPath(d);
}

}  // extern "C"
