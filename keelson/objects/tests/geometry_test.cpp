// Tests of the geometry functions: intersection, union, integral and
// divided rectangles, point and mouse tests, the text forms and their
// readers, and the coder operations through an archive round trip.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSString.h"

namespace {

KSRect R(float x, float y, float w, float h) { return KSMakeRect(x, y, w, h); }

::testing::AssertionResult sameRect(KSRect a, KSRect b) {
  if (KSEqualRects(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "{" << a.origin.x << ", " << a.origin.y << ", " << a.size.width << ", "
                                       << a.size.height << "} is not {" << b.origin.x << ", " << b.origin.y << ", "
                                       << b.size.width << ", " << b.size.height << "}";
}

TEST(Geometry, CombiningRectangles) {
  struct Case {
    const char* what;
    KSRect (*op)(KSRect, KSRect);
    KSRect a, b, result;
  } cases[] = {
      {"touching rectangles do not intersect", KSIntersectionRect, R(0, 0, 10, 10), R(10, 0, 5, 5), R(0, 0, 0, 0)},
      {"overlap", KSIntersectionRect, R(0, 0, 10, 10), R(5, 5, 10, 10), R(5, 5, 5, 5)},
      {"intersection with an empty one", KSIntersectionRect, R(0, 0, 10, 10), R(1, 1, 0, 5), R(0, 0, 0, 0)},
      {"union with an empty one", KSUnionRect, R(100, 100, 0, 0), R(0, 0, 1, 1), R(0, 0, 1, 1)},
      {"union of two empty ones", KSUnionRect, R(100, 100, 0, 0), R(5, 5, -1, 3), R(0, 0, 0, 0)},
      {"union", KSUnionRect, R(0, 0, 1, 1), R(2, 3, 1, 1), R(0, 0, 3, 4)},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameRect(c.op(c.a, c.b), c.result)) << c.what;
  EXPECT_TRUE(sameRect(KSIntegralRect(R(0.5f, 0.5f, 1, 1)), R(0, 0, 2, 2)));
  EXPECT_TRUE(sameRect(KSIntegralRect(R(3.5f, 1, 0, 4)), R(0, 0, 0, 0)));
  EXPECT_TRUE(sameRect(KSInsetRect(R(0, 0, 10, 10), 2, -1), R(2, -1, 6, 12)));
  EXPECT_TRUE(sameRect(KSOffsetRect(R(0, 0, 10, 10), 2, -1), R(2, -1, 10, 10)));
  EXPECT_TRUE(KSIntersectsRect(R(0, 0, 10, 10), R(9, 9, 5, 5)));
  EXPECT_FALSE(KSIntersectsRect(R(0, 0, 10, 10), R(10, 0, 5, 5)));
  EXPECT_TRUE(KSContainsRect(R(0, 0, 10, 10), R(0, 0, 10, 10)));
  EXPECT_FALSE(KSContainsRect(R(0, 0, 10, 10), R(5, 5, 6, 1)));
}

TEST(Geometry, DividingRectangles) {
  struct Case {
    float amount;
    int edge;
    KSRect slice, remainder;
  } cases[] = {
      {3, KSMinXEdge, R(0, 0, 3, 10), R(3, 0, 7, 10)},
      {3, KSMaxXEdge, R(7, 0, 3, 10), R(0, 0, 7, 10)},
      {20, KSMinXEdge, R(0, 0, 10, 10), R(10, 0, 0, 10)},
      {3, KSMinYEdge, R(0, 0, 10, 3), R(0, 3, 10, 7)},
      {3, KSMaxYEdge, R(0, 7, 10, 3), R(0, 0, 10, 7)},
  };
  for (const Case& c : cases) {
    KSRect slice, remainder;
    KSDivideRect(R(0, 0, 10, 10), &slice, &remainder, c.amount, c.edge);
    EXPECT_TRUE(sameRect(slice, c.slice)) << c.amount << " at " << c.edge;
    EXPECT_TRUE(sameRect(remainder, c.remainder)) << c.amount << " at " << c.edge;
  }
}

TEST(Geometry, PointsAndTheMouse) {
  KSRect r = R(0, 0, 10, 10);
  struct Case {
    KSPoint point;
    bool inRect, mouse, mouseFlipped;
  } cases[] = {
      {{5, 5}, true, true, true},
      {{10, 5}, false, false, false},  // right edge
      {{0, 0}, true, false, true},     // bottom edge
      {{5, 10}, false, true, false},   // top edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(KSPointInRect(c.point, r)), c.inRect) << c.point.x << "," << c.point.y;
    EXPECT_EQ(bool(KSMouseInRect(c.point, r, NO)), c.mouse) << c.point.x << "," << c.point.y;
    EXPECT_EQ(bool(KSMouseInRect(c.point, r, YES)), c.mouseFlipped) << c.point.x << "," << c.point.y;
  }
}

TEST(Geometry, TextFormsAndTheirReaders) {
  ks::AutoreleasePool pool;
  auto S = [](const char* text) { return KSString::class_()->stringWithCString(text); };
  EXPECT_STREQ(KSStringFromRect(R(0, 0, 10, 20))->lossyCString(), "{{0, 0}, {10, 20}}");
  EXPECT_TRUE(sameRect(KSRectFromString(KSStringFromRect(R(0, 0, 10, 20))), R(0, 0, 10, 20)));
  EXPECT_STREQ(KSStringFromPoint(KSMakePoint(1.5f, -2))->lossyCString(), "{1.5, -2}");
  EXPECT_STREQ(KSStringFromSize(KSMakeSize(1e10f, 0.25f))->lossyCString(), "{1e+10, 0.25}");
  struct Case {
    const char* text;
    KSPoint point;
  } cases[] = {
      {"{1.5, -2}", {1.5f, -2}},
      {"3 4", {3, 0}},  // the last character is not read
      {"", {0, 0}},
      {"x=7;y=+8.5!", {7, 8.5f}},
  };
  for (const Case& c : cases) {
    KSPoint p = KSPointFromString(S(c.text));
    EXPECT_TRUE(KSEqualPoints(p, c.point)) << c.text << " gave " << p.x << "," << p.y;
  }
  KSSize size = KSSizeFromString(S("{10, 20}"));
  EXPECT_TRUE(KSEqualSizes(size, KSMakeSize(10, 20)));
  // A text longer than the stack buffer.
  std::string longText = std::string(3000, ' ') + "{{1, 2}, {3, 4}}";
  EXPECT_TRUE(sameRect(KSRectFromString(S(longText.c_str())), R(1, 2, 3, 4)));
}

struct GeometryHolder : KSObject {
  KS_CLASS_FACE(GeometryHolder)
  KSPoint point;
  KSSize size;
  KSRect rect;
};

void holderEncode(GeometryHolder* self, SEL, KSCoder* coder) {
  coder->encodePoint(self->point);
  coder->encodeSize(self->size);
  coder->encodeRect(self->rect);
}

id holderDecode(GeometryHolder* self, SEL, KSCoder* coder) {
  self->point = coder->decodePoint();
  self->size = coder->decodeSize();
  self->rect = coder->decodeRect();
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(GeometryHolder, KSObject);
KS_REGISTER_CLASS(GeometryHolder, {ks::method<holderEncode>("encodeWithCoder:"),
                                   ks::method<holderDecode>("initWithCoder:")});

namespace {

TEST(Geometry, CoderOperationsRoundTrip) {
  ks::AutoreleasePool pool;
  GeometryHolder* holder = GeometryHolder::class_()->alloc()->init()->autorelease();
  holder->point = KSMakePoint(1.5f, -2);
  holder->size = KSMakeSize(3, 4);
  holder->rect = R(0.25f, 8, 16, 1e6f);
  KSData* data = KSArchiver::class_()->archivedDataWithRootObject(holder);
  auto* back = ks::as<GeometryHolder>(KSUnarchiver::class_()->unarchiveObjectWithData(data));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(KSEqualPoints(back->point, holder->point));
  EXPECT_TRUE(KSEqualSizes(back->size, holder->size));
  EXPECT_TRUE(sameRect(back->rect, holder->rect));
}

}  // namespace
