// The pango side of the kit's text, shared by the files that measure and
// draw it (KSFont.cpp, KSStringDrawing.cpp), the only ones that see pango.
// One font map and one layout serve the whole process, made on the first
// measuring or drawing; the layout is refilled for each string, which costs
// less than a layout per string.
#pragma once

#include <pango/pangocairo.h>

#include "platform/glasswork/KSFont.h"

namespace gw {

struct FontMetrics {
  PangoFontDescription* description = nullptr;
  double ascent = 0, descent = 0, height = 0, maxAdvance = 0;
};

// The layout kept for measuring and drawing, on the kit's pango context
// (72 dots per inch, metrics not hinted, positions not rounded); made on
// first use.
PangoLayout* sharedLayout();
// The loaded metrics of font (loading its face on first use).
FontMetrics* metricsOf(KSFont* font);

}  // namespace gw
