// The geometry functions. Every result is computed from its arguments alone;
// the text readers never read past the characters they were given, however
// long the string or whatever it holds.
#include "keelson/objects/KSGeometry.h"

#include <cmath>
#include <cstdlib>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSString.h"

namespace {

constexpr KSRect kZeroRect{{0, 0}, {0, 0}};

float maxX(KSRect r) { return r.origin.x + r.size.width; }
float maxY(KSRect r) { return r.origin.y + r.size.height; }

bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+'; }

// Reads count numbers from the first limit characters of text (limit may
// exceed the length): each found by skipping to a digit, sign or point and
// read with strtod from there; one not found reads as 0.
void readNumbers(KSString* text, uint32_t limit, double* numbers, int count) {
  uint32_t length = ks::send<uint32_t>(text, ks::sel<"length">());
  if (limit > length) limit = length;
  char onStack[1024];
  char* buffer = limit < sizeof onStack ? onStack : static_cast<char*>(malloc(size_t(limit) + 1));
  // Only ASCII characters can be part of a number; the others stand as spaces.
  for (uint32_t i = 0; i < limit; i++) {
    unichar c = ks::send<unichar>(text, ks::sel<"characterAtIndex:">(), i);
    buffer[i] = c < 0x80 && c != 0 ? static_cast<char>(c) : ' ';
  }
  buffer[limit] = '\0';
  char* p = buffer;
  for (int i = 0; i < count; i++) {
    while (*p && !isNumberStart(*p)) p++;
    numbers[i] = *p ? strtod(p, &p) : 0;
  }
  if (buffer != onStack) free(buffer);
}

// The point and size readers stop before the last character.
uint32_t allButLast(KSString* text) {
  uint32_t length = ks::send<uint32_t>(text, ks::sel<"length">());
  return length ? length - 1 : 0;
}

}  // namespace

extern "C" {

BOOL KSEqualPoints(KSPoint a, KSPoint b) { return a.x == b.x && a.y == b.y; }
BOOL KSEqualSizes(KSSize a, KSSize b) { return a.width == b.width && a.height == b.height; }
BOOL KSEqualRects(KSRect a, KSRect b) { return KSEqualPoints(a.origin, b.origin) && KSEqualSizes(a.size, b.size); }

BOOL KSIsEmptyRect(KSRect rect) { return !(rect.size.width > 0) || !(rect.size.height > 0); }

KSRect KSOffsetRect(KSRect rect, float dx, float dy) {
  rect.origin.x += dx;
  rect.origin.y += dy;
  return rect;
}

KSRect KSInsetRect(KSRect rect, float dx, float dy) {
  rect.origin.x += dx;
  rect.origin.y += dy;
  rect.size.width -= 2 * dx;
  rect.size.height -= 2 * dy;
  return rect;
}

KSRect KSIntegralRect(KSRect rect) {
  if (KSIsEmptyRect(rect)) return kZeroRect;
  float x = std::floor(rect.origin.x), y = std::floor(rect.origin.y);
  return KSRect{{x, y}, {std::ceil(maxX(rect)) - x, std::ceil(maxY(rect)) - y}};
}

KSRect KSUnionRect(KSRect a, KSRect b) {
  bool aEmpty = KSIsEmptyRect(a), bEmpty = KSIsEmptyRect(b);
  if (aEmpty && bEmpty) return kZeroRect;
  if (aEmpty) return b;
  if (bEmpty) return a;
  float x = std::fmin(a.origin.x, b.origin.x), y = std::fmin(a.origin.y, b.origin.y);
  return KSRect{{x, y}, {std::fmax(maxX(a), maxX(b)) - x, std::fmax(maxY(a), maxY(b)) - y}};
}

KSRect KSIntersectionRect(KSRect a, KSRect b) {
  if (KSIsEmptyRect(a) || KSIsEmptyRect(b)) return kZeroRect;
  float x = std::fmax(a.origin.x, b.origin.x), y = std::fmax(a.origin.y, b.origin.y);
  float width = std::fmin(maxX(a), maxX(b)) - x, height = std::fmin(maxY(a), maxY(b)) - y;
  if (!(width > 0) || !(height > 0)) return kZeroRect;
  return KSRect{{x, y}, {width, height}};
}

void KSDivideRect(KSRect rect, KSRect* slice, KSRect* remainder, float amount, int edge) {
  *slice = *remainder = rect;
  if (edge == KSMinXEdge || edge == KSMaxXEdge) {
    if (amount > rect.size.width) amount = rect.size.width;
    slice->size.width = amount;
    remainder->size.width = rect.size.width - amount;
    if (edge == KSMinXEdge) remainder->origin.x += amount;
    else slice->origin.x += remainder->size.width;
  } else {
    if (amount > rect.size.height) amount = rect.size.height;
    slice->size.height = amount;
    remainder->size.height = rect.size.height - amount;
    if (edge == KSMinYEdge) remainder->origin.y += amount;
    else slice->origin.y += remainder->size.height;
  }
}

BOOL KSPointInRect(KSPoint point, KSRect rect) {
  return point.x >= rect.origin.x && point.x < maxX(rect) && point.y >= rect.origin.y && point.y < maxY(rect);
}

BOOL KSMouseInRect(KSPoint point, KSRect rect, BOOL flipped) {
  if (!(point.x >= rect.origin.x && point.x < maxX(rect))) return NO;
  if (flipped) return point.y >= rect.origin.y && point.y < maxY(rect);
  return point.y > rect.origin.y && point.y <= maxY(rect);
}

BOOL KSIntersectsRect(KSRect a, KSRect b) {
  if (KSIsEmptyRect(a) || KSIsEmptyRect(b)) return NO;
  return a.origin.x < maxX(b) && b.origin.x < maxX(a) && a.origin.y < maxY(b) && b.origin.y < maxY(a);
}

BOOL KSContainsRect(KSRect a, KSRect b) {
  if (KSIsEmptyRect(a) || KSIsEmptyRect(b)) return NO;
  return b.origin.x >= a.origin.x && b.origin.y >= a.origin.y && maxX(b) <= maxX(a) && maxY(b) <= maxY(a);
}

KSString* KSStringFromPoint(KSPoint point) { return ks::format("{%g, %g}", double(point.x), double(point.y)); }

KSString* KSStringFromSize(KSSize size) { return ks::format("{%g, %g}", double(size.width), double(size.height)); }

KSString* KSStringFromRect(KSRect rect) {
  return ks::format("{{%g, %g}, {%g, %g}}", double(rect.origin.x), double(rect.origin.y), double(rect.size.width),
                    double(rect.size.height));
}

KSPoint KSPointFromString(KSString* text) {
  double n[2];
  readNumbers(text, allButLast(text), n, 2);
  return KSPoint{float(n[0]), float(n[1])};
}

KSSize KSSizeFromString(KSString* text) {
  double n[2];
  readNumbers(text, allButLast(text), n, 2);
  return KSSize{float(n[0]), float(n[1])};
}

KSRect KSRectFromString(KSString* text) {
  double n[4];
  readNumbers(text, 0xFFFFFFFFu, n, 4);
  return KSRect{{float(n[0]), float(n[1])}, {float(n[2]), float(n[3])}};
}

}  // extern "C"
