// KSGraphicsContext over cairo, focusing, and the recording's text. A
// recording context draws into a cairo recording surface (so paths, clips
// and PSinfill behave as on an image) and also appends one line per
// operation; it is rendered to pixels only when written as PNG.
#include "platform/glasswork/KSGraphicsContext.h"

#include <cmath>
#include <cstdio>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSDrawing.h"

namespace gw {

namespace {

// Focusing is for the main thread only, as all drawing is.
struct FocusEntry {
  KSGraphicsContext* context;
};
std::vector<FocusEntry>& focusStack() {
  static std::vector<FocusEntry> stack;
  return stack;
}

std::string number(double v) {
  char text[32];
  if (std::fabs(v) < 5e-5) v = 0;
  snprintf(text, sizeof text, "%g", std::round(v * 10000) / 10000);
  return text;
}

}  // namespace

KSRect Transform::apply(KSRect r) const {
  KSPoint p = apply(r.origin), q = apply(KSPoint{r.origin.x + r.size.width, r.origin.y + r.size.height});
  return KSMakeRect(std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y));
}

KSRect Transform::invert(KSRect r) const {
  KSPoint p = invert(r.origin), q = invert(KSPoint{r.origin.x + r.size.width, r.origin.y + r.size.height});
  return KSMakeRect(std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y));
}

Drawing* drawingOf(KSGraphicsContext* context) {
  return context ? static_cast<Drawing*>(context->_drawing) : nullptr;
}

Drawing* focused() { return focusStack().empty() ? nullptr : drawingOf(focusStack().back().context); }

KSGraphicsContext* focusedContext() { return focusStack().empty() ? nil : focusStack().back().context; }

std::string windowPoint(Drawing* d, double x, double y) {
  cairo_user_to_device(d->cr, &x, &y);
  return number(x) + "," + number(d->height - y);
}

std::string windowRect(Drawing* d, double x0, double y0, double x1, double y1) {
  cairo_user_to_device(d->cr, &x0, &y0);
  cairo_user_to_device(d->cr, &x1, &y1);
  double left = std::fmin(x0, x1), right = std::fmax(x0, x1);
  double bottom = d->height - std::fmax(y0, y1), top = d->height - std::fmin(y0, y1);
  return "rect(" + number(left) + "," + number(bottom) + "," + number(right - left) + "," + number(top - bottom) +
         ")";
}

std::string pathText(Drawing* d) {
  cairo_path_t* path = cairo_copy_path(d->cr);
  std::string text;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    cairo_path_data_t* data = &path->data[i];
    auto point = [&](int k) { return windowPoint(d, data[k].point.x, data[k].point.y); };
    if (!text.empty()) text += " ";
    switch (data->header.type) {
      case CAIRO_PATH_MOVE_TO: text += "M " + point(1); break;
      case CAIRO_PATH_LINE_TO: text += "L " + point(1); break;
      case CAIRO_PATH_CURVE_TO: text += "C " + point(1) + " " + point(2) + " " + point(3); break;
      case CAIRO_PATH_CLOSE_PATH: text += "Z"; break;
    }
  }
  cairo_path_destroy(path);
  return text;
}

std::string pathExtentsText(Drawing* d) {
  double x0, y0, x1, y1;
  cairo_path_extents(d->cr, &x0, &y0, &x1, &y1);
  return windowRect(d, x0, y0, x1, y1);
}

std::string colourText(const Drawing* d) {
  return "rgba(" + number(d->colour.r) + "," + number(d->colour.g) + "," + number(d->colour.b) + "," +
         number(d->colour.a) + ")";
}

void record(Drawing* d, const std::string& line) {
  if (d->recording) d->operations.push_back(line);
}

void focus(KSGraphicsContext* context, const Transform& t, KSRect clip, const char* label) {
  Drawing* d = drawingOf(context);
  if (!d) return;
  focusStack().push_back(FocusEntry{context});
  cairo_save(d->cr);
  d->savedColours.push_back(d->colour);
  d->focusDepth++;
  // From window coordinates to the device's, then from the view's.
  cairo_identity_matrix(d->cr);
  cairo_reset_clip(d->cr);
  cairo_translate(d->cr, 0, d->height);
  cairo_scale(d->cr, 1, -1);
  cairo_rectangle(d->cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
  cairo_clip(d->cr);
  if (clip.size.width > 0 && clip.size.height > 0) {
    double x0 = clip.origin.x, y0 = clip.origin.y, x1 = x0 + clip.size.width, y1 = y0 + clip.size.height;
    if (d->damaged) {
      x0 = std::fmin(x0, d->damageX0), y0 = std::fmin(y0, d->damageY0);
      x1 = std::fmax(x1, d->damageX1), y1 = std::fmax(y1, d->damageY1);
    }
    d->damaged = true;
    d->damageX0 = x0, d->damageY0 = y0, d->damageX1 = x1, d->damageY1 = y1;
  }
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, 0, 0, t.d, t.tx, t.ty);
  cairo_transform(d->cr, &m);
  cairo_new_path(d->cr);
  cairo_set_source_rgba(d->cr, d->colour.r, d->colour.g, d->colour.b, d->colour.a);
  if (d->recording) {
    char text[160];
    snprintf(text, sizeof text, "focus %s rect(%s,%s,%s,%s)", label, number(clip.origin.x).c_str(),
             number(clip.origin.y).c_str(), number(clip.size.width).c_str(), number(clip.size.height).c_str());
    d->operations.push_back(text);
  }
}

void unfocus() {
  if (focusStack().empty()) return;
  Drawing* d = drawingOf(focusStack().back().context);
  focusStack().pop_back();
  cairo_restore(d->cr);
  d->colour = d->savedColours.back();
  d->savedColours.pop_back();
  d->focusDepth--;
}

void setColor(float r, float g, float b, float a) {
  Drawing* d = focused();
  if (!d) return;
  d->colour = Drawing::Colour{r, g, b, a};
  cairo_set_source_rgba(d->cr, r, g, b, a);
}

std::vector<std::string> recording(KSGraphicsContext* context) {
  Drawing* d = drawingOf(context);
  return d ? d->operations : std::vector<std::string>{};
}

Pixels pixelsOf(KSGraphicsContext* context) {
  Drawing* d = drawingOf(context);
  cairo_surface_t* image = d->surface;
  if (d->recording) {
    if (!d->rendered) d->rendered = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d->width, d->height);
    cairo_t* cr = cairo_create(d->rendered);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, d->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    image = d->rendered;
  }
  cairo_surface_flush(image);
  return Pixels{reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image)), d->width, d->height,
                cairo_image_surface_get_stride(image) / 4};
}

bool takeDamage(KSGraphicsContext* context, KSRect* rect) {
  Drawing* d = drawingOf(context);
  if (!d || !d->damaged) return false;
  d->damaged = false;
  *rect = KSMakeRect(static_cast<float>(d->damageX0), static_cast<float>(d->damageY0),
                     static_cast<float>(d->damageX1 - d->damageX0), static_cast<float>(d->damageY1 - d->damageY0));
  return true;
}

bool writePixelsAsPNG(const uint32_t* rgb, int width, int height, const char* path) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; y++) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; x++) row[x] = 0xff000000u | rgb[static_cast<size_t>(y) * width + x];
    }
    cairo_surface_mark_dirty(image);
    ok = cairo_surface_write_to_png(image, path) == CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_destroy(image);
  return ok;
}

bool pixelsOfPNG(const char* path, std::vector<uint32_t>* argb, int* width, int* height) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path);
  bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(image);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    argb->resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < w; x++) {
        uint32_t p = row[x];  // a 32-bit native pixel
        // Premultiplied in the surface: give the plain colour back.
        uint32_t a = p >> 24;
        auto plain = [&](uint32_t c) { return a ? (c * 255 + a / 2) / a : 0; };
        (*argb)[static_cast<size_t>(y) * w + x] =
            a << 24 | plain((p >> 16) & 0xff) << 16 | plain((p >> 8) & 0xff) << 8 | plain(p & 0xff);
      }
    }
    *width = w, *height = h;
  }
  cairo_surface_destroy(image);
  return ok;
}

bool pixelOfPNG(const char* path, int x, int y, uint32_t* argb) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!pixelsOfPNG(path, &pixels, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return false;
  *argb = pixels[static_cast<size_t>(h - 1 - y) * w + x];
  return true;
}

}  // namespace gw

namespace {

using gw::Drawing;

constexpr float largestSide = 16384;

id makeContext(Class self, SEL _cmd, KSSize size, bool recording) {
  if (!(size.width >= 0 && size.height >= 0 && size.width <= largestSide && size.height <= largestSide))
    ks::raise(KSInvalidArgumentException, "%s: size %gx%g is negative or too large", sel_getName(_cmd),
              static_cast<double>(size.width), static_cast<double>(size.height));
  KSGraphicsContext* context = ks::asClass<KSGraphicsContext>(self)->alloc()->init();
  Drawing* d = new Drawing;
  d->width = static_cast<int>(std::ceil(size.width));
  d->height = static_cast<int>(std::ceil(size.height));
  d->recording = recording;
  if (recording) {
    cairo_rectangle_t extents{0, 0, static_cast<double>(d->width), static_cast<double>(d->height)};
    d->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  } else {
    d->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d->width, d->height);
  }
  d->cr = cairo_create(d->surface);
  cairo_set_antialias(d->cr, CAIRO_ANTIALIAS_NONE);
  context->_drawing = d;
  return context->autorelease();
}

id imageContext(Class self, SEL _cmd, KSSize size) { return makeContext(self, _cmd, size, false); }
id recordingContext(Class self, SEL _cmd, KSSize size) { return makeContext(self, _cmd, size, true); }
id currentContext(Class, SEL) { return gw::focusedContext(); }

void dealloc(KSGraphicsContext* self, SEL _cmd) {
  if (Drawing* d = gw::drawingOf(self)) {
    cairo_destroy(d->cr);
    cairo_surface_destroy(d->surface);
    if (d->rendered) cairo_surface_destroy(d->rendered);
    delete d;
  }
  ks::sendSuper<void>(&KSGraphicsContext::_obrt_class, self, _cmd);
}

KSSize size(KSGraphicsContext* self, SEL) {
  Drawing* d = gw::drawingOf(self);
  return KSMakeSize(static_cast<float>(d->width), static_cast<float>(d->height));
}

BOOL isRecording(KSGraphicsContext* self, SEL) { return gw::drawingOf(self)->recording ? YES : NO; }

void saveState(KSGraphicsContext* self, SEL) {
  Drawing* d = gw::drawingOf(self);
  cairo_save(d->cr);
  d->savedColours.push_back(d->colour);
}

void restoreState(KSGraphicsContext* self, SEL) {
  Drawing* d = gw::drawingOf(self);
  // More restores than saves: nothing to give back.
  if (d->savedColours.size() <= static_cast<size_t>(d->focusDepth)) return;
  cairo_restore(d->cr);
  d->colour = d->savedColours.back();
  d->savedColours.pop_back();
}

id recordedOperations(KSGraphicsContext* self, SEL) {
  KSMutableArray* lines = KSMutableArray::class_()->array();
  for (const std::string& line : gw::drawingOf(self)->operations)
    lines->addObject(KSString::class_()->stringWithUTF8String(line.c_str()));
  return lines;
}

void clearRecording(KSGraphicsContext* self, SEL) { gw::drawingOf(self)->operations.clear(); }

BOOL writePNG(KSGraphicsContext* self, SEL, KSString* path) {
  Drawing* d = gw::drawingOf(self);
  if (!path) return NO;
  cairo_surface_flush(d->surface);
  cairo_surface_t* image = d->surface;
  if (d->recording) {
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d->width, d->height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, d->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_status_t status = cairo_surface_write_to_png(image, path->UTF8String());
  if (image != d->surface) cairo_surface_destroy(image);
  return status == CAIRO_STATUS_SUCCESS ? YES : NO;
}

}  // namespace

KS_CLASS_DEFINITION(KSGraphicsContext, KSObject);
KS_REGISTER_CLASS(KSGraphicsContext,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<size>("size"),
                      ks::method<isRecording>("isRecording"),
                      ks::method<saveState>("saveGraphicsState"),
                      ks::method<restoreState>("restoreGraphicsState"),
                      ks::method<recordedOperations>("recordedOperations"),
                      ks::method<clearRecording>("clearRecording"),
                      ks::method<writePNG>("writePNGToFile:"),
                  },
                  {
                      ks::method<imageContext>("imageContextWithSize:"),
                      ks::method<recordingContext>("recordingContextWithSize:"),
                      ks::method<currentContext>("currentContext"),
                  });
