// Drawing and measuring text in the focused graphics context: strings with
// a dictionary of attributes, and Keelson's attributed strings. The keys are
// "KSFont" (a KSFont; the user font of 12 points when absent), "KSColor" (a
// KSColor; black when absent) and "KSUnderline" (a number, non-zero: a
// single underline). At a point, text is one line per line break and its
// box's lower left corner is the point (the upper left in a flipped view);
// in a rectangle, lines break between words (inside a word too long for the
// width) to fit its width, start at its top and are clipped to it. A
// recording keeps one line per run of one font and colour on one line:
// `text "<characters>" font <full name> at x,y rgba(...)`, at its baseline's
// start in window coordinates. Measuring answers the size the same text
// would cover when drawn.
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSAttributedString;
struct KSDictionary;
struct KSString;

namespace gw {

inline KSSize sizeOfString(KSString* string, KSDictionary* attributes) {
  return ks::send<KSSize>(string, ks::sel<"sizeWithAttributes:">(), attributes);
}
inline void drawString(KSString* string, KSPoint point, KSDictionary* attributes) {
  ks::send<void>(string, ks::sel<"drawAtPoint:withAttributes:">(), point, attributes);
}
inline void drawString(KSString* string, KSRect rect, KSDictionary* attributes) {
  ks::send<void>(string, ks::sel<"drawInRect:withAttributes:">(), rect, attributes);
}
// A string on one line in rect, aligned across (KSCell.h's alignments) and
// centred up and down, clipped to rect: what gw::drawAligned draws, laid
// out once for both the measure and the drawing.
void drawAlignedString(KSString* string, KSRect rect, KSDictionary* attributes, int alignment);
// Rich text laid out in lines to width with an alignment (KSCell.h's), as
// a text view shows it: drawn from rect's top, clipped to it; its size;
// the caret's rectangle before index and the index nearest a point, both
// from the text's top left, y downward.
void drawText(KSAttributedString* text, KSRect rect, int alignment);
KSSize sizeOfText(KSAttributedString* text, float width, int alignment);
KSRect caretRectOfText(KSAttributedString* text, float width, int alignment, uint32_t index);
uint32_t indexOfTextAtPoint(KSAttributedString* text, float width, int alignment, KSPoint point);
inline KSSize sizeOfString(KSAttributedString* string) { return ks::send<KSSize>(string, ks::sel<"size">()); }
// The size string covers broken into lines of at most width.
inline KSSize sizeOfString(KSAttributedString* string, float width) {
  return ks::send<KSSize>(string, ks::sel<"sizeWithWidth:">(), width);
}
inline void drawString(KSAttributedString* string, KSPoint point) {
  ks::send<void>(string, ks::sel<"drawAtPoint:">(), point);
}
inline void drawString(KSAttributedString* string, KSRect rect) {
  ks::send<void>(string, ks::sel<"drawInRect:">(), rect);
}

}  // namespace gw
