// The methods of VLGeometricRegion and its three shapes, the map-file
// reader and the process-wide cache of what it read. The cache maps a
// path to an immutable array of regions; every look-up, the reading and
// parsing included, holds TheGlobalLock, and an answer leaves the lock
// retained and autoreleased, so a later replacement of its entry cannot
// free it under the caller.
#include "velora/pages/dynamic/VLGeometricRegion.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"

namespace {

using ks::sel;
using ks::str;
using Text = std::u16string_view;

KSMutableDictionary* TheGeometricRegionArrayCache = nil;
KSLock* TheGlobalLock = nil;

// ---- Reading text.

// The scanner's white space: ASCII asked directly, the rest of the set.
bool isWhite(char16_t c, KSCharacterSet* white) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return white->characterIsMember(c);
}

KSString* stringOf(Text text) {
  return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()),
                                                         static_cast<uint32_t>(text.size()));
}

std::u16string charactersOf(KSString* string) {
  std::u16string out(string->length(), u'\0');
  if (!out.empty())
    string->getCharacters_range(reinterpret_cast<unichar*>(out.data()),
                                KSRange{0, static_cast<uint32_t>(out.size())});
  return out;
}

// Reads the coordinates of one region line: optionally signed decimal
// integers that fit 32 bits, a "," between the two of a pair, white space
// around anything. Nothing else is taken for a number: a value beyond 32
// bits is a format error, not a clamped or wrapped one.
class CoordinateScanner {
 public:
  explicit CoordinateScanner(KSString* coordinates)
      : text_(charactersOf(coordinates)), white_(KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet()) {}

  bool atEnd() {
    skip();
    return at_ == text_.size();
  }
  bool integer(int32_t& value) {
    skip();
    size_t i = at_;
    bool negative = false;
    if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) negative = text_[i++] == u'-';
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text_.size() && text_[i] >= u'0' && text_[i] <= u'9'; ++i, ++digits) {
      magnitude = magnitude * 10 + (text_[i] - u'0');
      if (magnitude > int64_t{INT32_MAX} + 1) return false;  // too large for any 32-bit value
    }
    if (!digits || (!negative && magnitude > INT32_MAX)) return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    at_ = i;
    return true;
  }
  bool comma() {
    skip();
    if (at_ == text_.size() || text_[at_] != u',') return false;
    ++at_;
    return true;
  }
  bool pair(int32_t& x, int32_t& y) { return integer(x) && comma() && integer(y); }

 private:
  void skip() {
    while (at_ < text_.size() && isWhite(text_[at_], white_)) ++at_;
  }
  std::u16string text_;
  KSCharacterSet* white_;
  size_t at_ = 0;
};

// ---- The base.

void initialize(Class self, SEL) {
  if (self != VLGeometricRegion::class_()) return;
  TheGlobalLock = KSLock::class_()->alloc()->init();
  TheGeometricRegionArrayCache = KSMutableDictionary::class_()->alloc()->init();
}

// Runs body, the parsing part of a shape's initialiser, after the base's:
// any failure releases the half-built region and is raised again with
// the class name before its reason.
VLGeometricRegion* buildRegion(VLGeometricRegion* self, Class cls, KSString* shape, KSString* coordinates,
                               KSString* name, void (*body)(VLGeometricRegion*, KSString*)) {
  KS_DURING
    if (!ks::sendSuper<id>(cls, self,
                           sel<"initWithShape:coordinates:userDefinedString:">(), shape, coordinates, name))
      ks::raise(KSGenericException, "Superclass initialization.");
    body(self, coordinates);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "%@: %@", KSStringFromClass(cls), localException->reason());
  KS_ENDHANDLER
  return self;
}

VLGeometricRegion* initBase(VLGeometricRegion* self, SEL, KSString*, KSString*, KSString* name) {
  self = ks::sendSuper<VLGeometricRegion*>(&VLGeometricRegion::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_userDefinedString = name ? ks::as<KSString>(name->copy()) : nil;
  return self;
}

void dealloc(VLGeometricRegion* self, SEL cmd) {
  KSRelease(self->_userDefinedString);
  ks::sendSuper<void>(&VLGeometricRegion::_obrt_class, self, cmd);
}

BOOL hitNothing(VLGeometricRegion*, SEL, uint32_t, uint32_t) { return NO; }

BOOL hitTest(VLGeometricRegion* self, SEL, VLIntPoint* point) {
  return point && self->hitTestX_y(static_cast<uint32_t>(point->x), static_cast<uint32_t>(point->y));
}

KSString* userDefinedString(VLGeometricRegion* self, SEL) { return self->_userDefinedString; }

KSString* description(VLGeometricRegion* self, SEL) {
  return ks::format("<%@: userDefinedString: %@, %@>", KSStringFromClass(self->isa), self->_userDefinedString,
                    self->_subclassDescription());
}

KSString* noSubclassDescription(VLGeometricRegion*, SEL) { return str<"**Subclass description not implemented**">(); }

id regionWithShape(Class self, SEL, KSString* shape, KSString* coordinates, KSString* name) {
  Class cls = nil;
  if (shape && shape->caseInsensitiveCompare(str<"circle">()) == KSOrderedSame)
    cls = VLCircularRegion::class_();
  else if (shape && shape->caseInsensitiveCompare(str<"rect">()) == KSOrderedSame)
    cls = VLRectangularRegion::class_();
  else if (shape && shape->caseInsensitiveCompare(str<"poly">()) == KSOrderedSame)
    cls = VLPolygonRegion::class_();
  else
    ks::raise(KSInvalidArgumentException, "VLGeometricRegion: unrecognized shape:%@", shape);
  (void)self;
  id made = ks::send<id>(reinterpret_cast<id>(cls), sel<"alloc">());
  made = ks::send<id>(made, sel<"initWithShape:coordinates:userDefinedString:">(), shape, coordinates, name);
  return KSAutorelease(made);
}

// ---- The reader.

// The keyword the line starts with (after white space), matched ignoring
// case as a prefix, as its own characters; empty when none.
Text keywordAt(Text line, size_t& at) {
  static constexpr std::string_view keywords[] = {"circle", "rect", "poly"};
  for (std::string_view word : keywords) {
    if (line.size() - at < word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) {
      char16_t c = line[at + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      same = c == static_cast<char16_t>(word[i]);
    }
    if (same) {
      Text found = line.substr(at, word.size());
      at += word.size();
      return found;
    }
  }
  return {};
}

KSMutableArray* readRegions(Class self, SEL, KSString* path) {
  KSString* text = path ? KSString::class_()->stringWithContentsOfFile(path) : nil;
  if (!text) return nil;
  std::u16string all = charactersOf(text);
  Text rest(all);
  KSCharacterSet* white = KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet();
  KSCharacterSet* illegal = KSCharacterSet::class_()->illegalCharacterSet();
  KSMutableArray* regions = KSMutableArray::class_()->array();
  auto spaceOrTab = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!rest.empty()) {
    size_t end = rest.find(u'\n');
    Text line = rest.substr(0, end);
    rest = end == Text::npos ? Text() : rest.substr(end + 1);
    size_t at = 0;
    while (at < line.size() && isWhite(line[at], white)) ++at;
    // A region line? Comments, "default" lines and anything else are not.
    Text shape = keywordAt(line, at);
    if (shape.empty()) continue;
    while (at < line.size() && spaceOrTab(line[at])) ++at;
    size_t nameStart = at;
    while (at < line.size() && !spaceOrTab(line[at])) ++at;
    if (at == nameStart) continue;
    Text name = line.substr(nameStart, at - nameStart);
    while (at < line.size() && spaceOrTab(line[at])) ++at;
    size_t coordinatesStart = at;
    while (at < line.size() && !illegal->characterIsMember(line[at])) ++at;
    if (at == coordinatesStart) continue;
    Text coordinates = line.substr(coordinatesStart, at - coordinatesStart);
    regions->addObject(ks::send<id>(reinterpret_cast<id>(self), sel<"regionWithShape:coordinates:userDefinedString:">(),
                                    stringOf(shape), stringOf(coordinates), stringOf(name)));
  }
  return regions;
}

}  // namespace

namespace vl {

int polygonVertexCount(const VLPolygonRegion* polygon) {
  int n = 0;
  while (n < VLPolygonRegion::kCapacity && polygon->_poly[n].x != -1.0) ++n;
  return n;
}

KSArray* cachedRegions(KSLock* lock, KSMutableDictionary* cache, id reader, KSString* path,
                       KSArray* (*read)(KSString*)) {
  KSArray* answer = nil;
  lock->lock();
  KS_DURING
    VLApplication* app = VLApplication::class_()->application();
    if (!path) {
      answer = nil;
    } else if (app && app->isCachingEnabled()) {
      answer = ks::as<KSArray>(cache->objectForKey(path));
      if (!answer) {
        answer = read(path);
        cache->setObject_forKey(answer, path);
      }
    } else {
      answer = path->hasPathBeenModifiedSinceReadBy(reader) ? nil : ks::as<KSArray>(cache->objectForKey(path));
      if (!answer) {
        answer = read(path);
        path->pathWasReadBy(reader);
        cache->setObject_forKey(answer, path);
      }
    }
    answer = KSAutorelease(KSRetain(answer));
  KS_HANDLER
    lock->unlock();
    localException->raise();
  KS_ENDHANDLER
  lock->unlock();
  return answer;
}

}  // namespace vl

namespace {

// The file as regions, as an immutable array; a file that cannot be read
// raises, so that no nil reaches the cache.
KSArray* readGeometric(KSString* path) {
  KSMutableArray* read = VLGeometricRegion::class_()->_geometricRegionsWithFile(path);
  if (!read) ks::raise(KSInvalidArgumentException, "VLGeometricRegion: cannot read the map file '%@'", path);
  return KSAutorelease(KSArray::class_()->alloc()->initWithArray(read));
}

KSArray* geometricRegionsWithFile(Class, SEL, KSString* path) {
  return vl::cachedRegions(TheGlobalLock, TheGeometricRegionArrayCache,
                           reinterpret_cast<id>(VLGeometricRegion::class_()), path, readGeometric);
}

// ---- The rectangle.

void parseRectangle(VLGeometricRegion* region, KSString* coordinates) {
  auto* self = static_cast<VLRectangularRegion*>(region);
  CoordinateScanner scan(coordinates);
  int32_t x1, y1, x2, y2;
  if (!scan.pair(x1, y1) || !scan.pair(x2, y2))
    ks::raise(KSInvalidArgumentException, "VLRectangularRegion: Invalid format for rectangle: %@", coordinates);
  // The size as the corners' difference, wrapping instead of overflowing.
  self->_rect = VLIntRect{{x1, y1},
                          {static_cast<int32_t>(static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1)),
                           static_cast<int32_t>(static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1))}};
}

VLGeometricRegion* initRectangle(VLGeometricRegion* self, SEL, KSString* shape, KSString* coordinates,
                                 KSString* name) {
  return buildRegion(self, &VLRectangularRegion::_obrt_class, shape, coordinates, name, parseRectangle);
}

// Edges included; compared unsigned, so a negative coordinate stands far
// right or below.
BOOL hitRectangle(VLRectangularRegion* self, SEL, uint32_t x, uint32_t y) {
  uint32_t left = static_cast<uint32_t>(self->_rect.origin.x), top = static_cast<uint32_t>(self->_rect.origin.y);
  uint32_t right = left + static_cast<uint32_t>(self->_rect.size.width);
  uint32_t bottom = top + static_cast<uint32_t>(self->_rect.size.height);
  return left <= x && x <= right && top <= y && y <= bottom;
}

KSString* describeRectangle(VLRectangularRegion* self, SEL) {
  return ks::format("[rectangular region origin=(%d,%d) width=%d, height=%d]", self->_rect.origin.x,
                    self->_rect.origin.y, self->_rect.size.width, self->_rect.size.height);
}

// ---- The circle.

void parseCircle(VLGeometricRegion* region, KSString* coordinates) {
  auto* self = static_cast<VLCircularRegion*>(region);
  CoordinateScanner scan(coordinates);
  int32_t cx, cy, ex, ey;
  if (!scan.pair(cx, cy) || !scan.pair(ex, ey))
    ks::raise(KSInvalidArgumentException, "VLCircularRegion: Invalid format for circle: %@", coordinates);
  self->_circle = VLIntCircle{{cx, cy}, {ex, ey}};
}

VLGeometricRegion* initCircle(VLGeometricRegion* self, SEL, KSString* shape, KSString* coordinates, KSString* name) {
  return buildRegion(self, &VLCircularRegion::_obrt_class, shape, coordinates, name, parseCircle);
}

// A difference of two 32-bit coordinates squared: below 2^64.
uint64_t squared(int64_t a, int64_t b) {
  uint64_t d = static_cast<uint64_t>(a > b ? a - b : b - a);
  return d * d;
}

// The circumference included. The squared distances are sums of two
// squares below 2^64 each, so they are worked out in 128 bits: nothing
// wraps, whatever the coordinates.
BOOL hitCircle(VLCircularRegion* self, SEL, uint32_t x, uint32_t y) {
  const VLIntCircle& c = self->_circle;
  // The point as the request meant it: a large unsigned value is a negative one.
  int64_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
  unsigned __int128 r2 = static_cast<unsigned __int128>(squared(c.origin.x, c.edgePoint.x)) +
                         squared(c.origin.y, c.edgePoint.y);
  unsigned __int128 d2 = static_cast<unsigned __int128>(squared(c.origin.x, px)) + squared(c.origin.y, py);
  return d2 <= r2;
}

KSString* describeCircle(VLCircularRegion* self, SEL) {
  return ks::format("[circular region center=(%d,%d) edgePoint=(%d,%d)]", self->_circle.origin.x,
                    self->_circle.origin.y, self->_circle.edgePoint.x, self->_circle.edgePoint.y);
}

// ---- The polygon.

void parsePolygon(VLGeometricRegion* region, KSString* coordinates) {
  auto* self = static_cast<VLPolygonRegion*>(region);
  CoordinateScanner scan(coordinates);
  int n = 0;
  // Room for the end marker after the last vertex: 99 are read at most.
  while (!scan.atEnd() && n < VLPolygonRegion::kCapacity - 1) {
    int32_t x, y;
    if (!scan.pair(x, y))
      ks::raise(KSInvalidArgumentException, "VLPolygonRegion: Invalid format for polygon: %@", coordinates);
    self->_poly[n++] = VLPolygonVertex{double(x), double(y)};
  }
  self->_poly[n].x = -1.0;
  if (n <= 2) ks::raise(KSInvalidArgumentException, "VLPolygonRegion: Not enough points for polygon: %@", coordinates);
}

VLGeometricRegion* initPolygon(VLGeometricRegion* self, SEL, KSString* shape, KSString* coordinates,
                               KSString* name) {
  return buildRegion(self, &VLPolygonRegion::_obrt_class, shape, coordinates, name, parsePolygon);
}

// Even-odd crossings of a ray towards increasing x. A vertex of x -1 in
// the file ends the polygon where it stands; fewer than three vertices
// before the end enclose nothing.
BOOL hitPolygon(VLPolygonRegion* self, SEL, uint32_t x, uint32_t y) {
  int n = vl::polygonVertexCount(self);
  if (n < 3) return NO;
  double tx = static_cast<double>(x), ty = static_cast<double>(y);
  bool inside = false;
  const VLPolygonVertex* a = &self->_poly[n - 1];
  for (int i = 0; i < n; ++i) {
    const VLPolygonVertex* b = &self->_poly[i];
    // Does the edge straddle the ray's line?
    if ((a->y >= ty) != (b->y >= ty)) {
      if (a->x >= tx && b->x >= tx)
        inside = !inside;
      else if (a->x >= tx || b->x >= tx)
        if (a->x - (a->y - ty) * (b->x - a->x) / (b->y - a->y) >= tx) inside = !inside;
    }
    a = b;
  }
  return inside;
}

KSString* describePolygon(VLPolygonRegion*, SEL) { return str<"[polygonal region]">(); }

}  // namespace

KS_CLASS_DEFINITION(VLGeometricRegion, KSObject);
KS_REGISTER_CLASS(VLGeometricRegion,
                  {ks::method<initBase>("initWithShape:coordinates:userDefinedString:"),
                   ks::method<dealloc>("dealloc"), ks::method<hitNothing>("hitTestX:y:"),
                   ks::method<hitTest>("hitTest:"), ks::method<userDefinedString>("userDefinedString"),
                   ks::method<description>("description"),
                   ks::method<noSubclassDescription>("_subclassDescription")},
                  {ks::method<initialize>("initialize"),
                   ks::method<regionWithShape>("regionWithShape:coordinates:userDefinedString:"),
                   ks::method<readRegions>("_geometricRegionsWithFile:"),
                   ks::method<geometricRegionsWithFile>("geometricRegionsWithFile:")});
KS_CLASS_DEFINITION(VLRectangularRegion, VLGeometricRegion);
KS_REGISTER_CLASS(VLRectangularRegion,
                  {ks::method<initRectangle>("initWithShape:coordinates:userDefinedString:"),
                   ks::method<hitRectangle>("hitTestX:y:"),
                   ks::method<describeRectangle>("_subclassDescription")},
                  {});
KS_CLASS_DEFINITION(VLCircularRegion, VLGeometricRegion);
KS_REGISTER_CLASS(VLCircularRegion,
                  {ks::method<initCircle>("initWithShape:coordinates:userDefinedString:"),
                   ks::method<hitCircle>("hitTestX:y:"), ks::method<describeCircle>("_subclassDescription")},
                  {});
KS_CLASS_DEFINITION(VLPolygonRegion, VLGeometricRegion);
KS_REGISTER_CLASS(VLPolygonRegion,
                  {ks::method<initPolygon>("initWithShape:coordinates:userDefinedString:"),
                   ks::method<hitPolygon>("hitTestX:y:"), ks::method<describePolygon>("_subclassDescription")},
                  {});
