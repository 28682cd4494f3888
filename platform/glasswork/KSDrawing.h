// The state behind a KSGraphicsContext, shared by the two drawing files
// (KSGraphicsContext.cpp, KSGraphics.cpp), the only ones that see cairo. The
// cairo context's matrix maps the focused view's coordinates to device
// pixels (top left, y down); the window's coordinates are the device's with
// y turned over, which is how recorded geometry is written.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/glasswork/KSGraphicsContext.h"

namespace gw {

struct Drawing {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int width = 0, height = 0;
  bool recording = false;
  std::vector<std::string> operations;
  // The colour in force, kept beside cairo's source for the recording; the
  // focus stack saves it with the cairo state.
  struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
  } colour;
  std::vector<Colour> savedColours;
  int focusDepth = 0;
  // The union of the clips focused since the display backend last took it
  // (window coordinates), and a recording rendered for it.
  bool damaged = false;
  double damageX0 = 0, damageY0 = 0, damageX1 = 0, damageY1 = 0;
  cairo_surface_t* rendered = nullptr;
};

Drawing* drawingOf(KSGraphicsContext* context);
// The focused drawing, or null.
Drawing* focused();

// Recording helpers: a point and a rectangle of user space in window
// coordinates, as text; the current path; the colour.
std::string windowPoint(Drawing* d, double x, double y);
std::string windowRect(Drawing* d, double x0, double y0, double x1, double y1);
std::string pathText(Drawing* d);
std::string colourText(const Drawing* d);
std::string pathExtentsText(Drawing* d);
void record(Drawing* d, const std::string& line);

}  // namespace gw
