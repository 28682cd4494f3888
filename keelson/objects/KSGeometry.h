// Points, sizes and rectangles: plain records of floats passed by value,
// and the functions that compare, combine and write them. A rectangle is
// empty when its width or its height is not positive; coordinates grow to
// the right and upward, and only KSMouseInRect knows about flipped views.
#pragma once

#include "runtime/obrt_encoding.h"

struct KSString;

struct KSPoint {
  float x;
  float y;
};
KS_ENCODE_STRUCT(KSPoint, "{_KSPoint=ff}");

struct KSSize {
  float width;
  float height;
};
KS_ENCODE_STRUCT(KSSize, "{_KSSize=ff}");

struct KSRect {
  KSPoint origin;
  KSSize size;
};
KS_ENCODE_STRUCT(KSRect, "{_KSRect={_KSPoint=ff}{_KSSize=ff}}");

// The edges KSDivideRect cuts from.
enum KSRectEdge : int { KSMinXEdge = 0, KSMinYEdge = 1, KSMaxXEdge = 2, KSMaxYEdge = 3 };

inline KSPoint KSMakePoint(float x, float y) { return KSPoint{x, y}; }
inline KSSize KSMakeSize(float width, float height) { return KSSize{width, height}; }
inline KSRect KSMakeRect(float x, float y, float width, float height) {
  return KSRect{{x, y}, {width, height}};
}

extern "C" {

// All fields exactly equal.
BOOL KSEqualPoints(KSPoint a, KSPoint b);
BOOL KSEqualSizes(KSSize a, KSSize b);
BOOL KSEqualRects(KSRect a, KSRect b);
BOOL KSIsEmptyRect(KSRect rect);
// The origin moved by (dx, dy), the size kept.
KSRect KSOffsetRect(KSRect rect, float dx, float dy);
// The origin moved by (dx, dy), each side shrunk by twice its inset
// (negative insets grow the rectangle).
KSRect KSInsetRect(KSRect rect, float dx, float dy);
// The smallest rectangle of whole numbers around rect; empty gives zero.
KSRect KSIntegralRect(KSRect rect);
// The smallest rectangle around both; an empty one takes no part, two
// empty ones give the zero rectangle.
KSRect KSUnionRect(KSRect a, KSRect b);
// The overlap; the zero rectangle when either is empty or they only touch.
KSRect KSIntersectionRect(KSRect a, KSRect b);
// Cuts amount (at most the side's length) from the edge into *slice and
// leaves the rest in *remainder.
void KSDivideRect(KSRect rect, KSRect* slice, KSRect* remainder, float amount, int edge);
// Left and bottom edges inside, right and top edges outside.
BOOL KSPointInRect(KSPoint point, KSRect rect);
// As KSPointInRect when flipped; otherwise the bottom edge is outside and
// the top edge inside.
BOOL KSMouseInRect(KSPoint point, KSRect rect, BOOL flipped);
BOOL KSIntersectsRect(KSRect a, KSRect b);
// YES when b lies wholly inside a; NO when either is empty.
BOOL KSContainsRect(KSRect a, KSRect b);
// "{x, y}", "{width, height}" and "{{x, y}, {width, height}}" with %g,
// autoreleased.
KSString* KSStringFromPoint(KSPoint point);
KSString* KSStringFromSize(KSSize size);
KSString* KSStringFromRect(KSRect rect);
// The numbers found in text in order (a missing one reads as 0). The point
// and size readers leave the last character unread, the closing brace of
// the written form.
KSPoint KSPointFromString(KSString* text);
KSSize KSSizeFromString(KSString* text);
KSRect KSRectFromString(KSString* text);
}
