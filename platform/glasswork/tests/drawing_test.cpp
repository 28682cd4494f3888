// Drawing: the recording of a window of views (fill, stroke, clip, a
// flipped subview), PSinfill around a star, every user-path operator and
// the user paths refused, the graphics state stack, colours, and a PNG of
// coloured views read back pixel by pixel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Draws as its mode says: 0 fills its bounds, 1 strokes a line across its
// lower half, 2 clips to a small square and fills its bounds, 3 fills a
// small rectangle at its origin. framed adds a black frame on its bounds.
struct GWDrawingView : KSView {
  KS_CLASS_FACE(GWDrawingView)
  int mode;
  float r, g, b;
  BOOL framed;
};

struct GWFlippedDrawingView : GWDrawingView {
  KS_CLASS_FACE(GWFlippedDrawingView)
};

namespace {

using gwtest::raisedBy;

using gwtest::KitTest;

void draw(GWDrawingView* self, SEL, KSRect) {
  KSRect bounds = self->bounds();
  PSsetrgbcolor(self->r, self->g, self->b);
  switch (self->mode) {
    case 0: KSRectFill(bounds); break;
    case 1:
      PSnewpath();
      PSmoveto(0, 0);
      PSlineto(bounds.size.width, bounds.size.height / 2);
      PSstroke();
      break;
    case 2:
      KSRectClip(KSMakeRect(5, 5, 10, 10));
      KSRectFill(bounds);
      break;
    case 3: KSRectFill(KSMakeRect(0, 0, 10, 5)); break;
  }
  if (self->framed) {
    KSColor::class_()->blackColor()->set();
    KSFrameRect(bounds);
  }
}

BOOL drawingViewIsFlipped(GWDrawingView*, SEL) { return YES; }

std::vector<std::string> lines(KSGraphicsContext* context) { return gw::recording(context); }

class DrawingTest : public KitTest {
 protected:
  GWDrawingView* drawing(KSView* parent, KSRect frame, int mode, float r, float g, float b, bool flipped = false) {
    Class cls = flipped ? static_cast<Class>(GWFlippedDrawingView::class_()) : static_cast<Class>(GWDrawingView::class_());
    GWDrawingView* v = ks::as<GWDrawingView>(view(cls, parent, frame));
    v->mode = mode;
    v->r = r, v->g = g, v->b = b;
    return v;
  }
  // A recording window whose content view is focused for the body.
  template <class F>
  std::vector<std::string> recorded(F body) {
    KSWindow* w = window("Record", 100, 100, KSBackingStoreRecording);
    KSView* content = w->contentView();
    content->lockFocus();
    body();
    content->unlockFocus();
    std::vector<std::string> all = lines(w->graphicsContext());
    return std::vector<std::string>(all.begin() + 1, all.end());  // without the focus line
  }
};

TEST_F(DrawingTest, TheRecordingOfThreeViewsIsTheirOperationsInWindowCoordinates) {
  KSWindow* w = window("Recorded", 200, 100, KSBackingStoreRecording);
  w->setBackgroundColor(KSColor::class_()->whiteColor());
  KSView* content = w->contentView();
  GWDrawingView* filled = drawing(content, KSMakeRect(10, 10, 80, 80), 0, 1, 0, 0);
  drawing(filled, KSMakeRect(20, 20, 40, 40), 3, 0, 0, 1, true);
  drawing(content, KSMakeRect(100, 10, 90, 40), 1, 0, 0, 0);
  drawing(content, KSMakeRect(100, 60, 30, 30), 2, 0, 1, 0);
  w->display();
  std::vector<std::string> expected = {
      "focus KSWindow rect(0,0,200,100)",
      "fill rect(0,0,200,100) rgba(1,1,1,1)",
      "focus KSView rect(0,0,200,100)",
      "focus GWDrawingView rect(10,10,80,80)",
      "fill rect(10,10,80,80) rgba(1,0,0,1)",
      // The flipped subview's origin is its top left.
      "focus GWFlippedDrawingView rect(30,30,40,40)",
      "fill rect(30,65,10,5) rgba(0,0,1,1)",
      "focus GWDrawingView rect(100,10,90,40)",
      "stroke M 100,10 L 190,30 rgba(0,0,0,1)",
      "focus GWDrawingView rect(100,60,30,30)",
      "clip rect(105,65,10,10)",
      "fill rect(100,60,30,30) rgba(0,1,0,1)",
  };
  EXPECT_EQ(lines(w->graphicsContext()), expected);
}

TEST_F(DrawingTest, DisplayIfNeededDrawsOnlyTheMarkedViews) {
  KSWindow* w = window("Marked", 100, 100, KSBackingStoreRecording);
  KSView* content = w->contentView();
  GWDrawingView* red = drawing(content, KSMakeRect(0, 0, 10, 10), 0, 1, 0, 0);
  drawing(content, KSMakeRect(20, 0, 10, 10), 0, 0, 1, 0);
  w->display();
  w->graphicsContext()->clearRecording();
  w->displayIfNeeded();
  EXPECT_TRUE(lines(w->graphicsContext()).empty());
  red->setNeedsDisplay(YES);
  EXPECT_TRUE(red->needsDisplay());
  w->displayIfNeeded();
  std::vector<std::string> expected = {"focus GWDrawingView rect(0,0,10,10)", "fill rect(0,0,10,10) rgba(1,0,0,1)"};
  EXPECT_EQ(lines(w->graphicsContext()), expected);
  EXPECT_FALSE(red->needsDisplay());
}

TEST_F(DrawingTest, PSinfillInAndOutOfAStar) {
  KSWindow* w = window("Star", 100, 100);
  KSView* content = w->contentView();
  content->lockFocus();
  // Every second corner of a pentagon: the arms wind once, the middle twice.
  PSnewpath();
  for (int k = 0; k < 5; k++) {
    double a = (90 + 144 * k) * M_PI / 180;
    float x = static_cast<float>(50 + 40 * std::cos(a)), y = static_cast<float>(50 + 40 * std::sin(a));
    if (k == 0)
      PSmoveto(x, y);
    else
      PSlineto(x, y);
  }
  PSclosepath();
  struct Case {
    const char* where;
    float x, y;
    int inside;
  } cases[] = {
      {"the middle", 50, 50, 1},
      {"the top arm", 50, 82, 1},
      {"between two arms", 32.4f, 74.3f, 0},
      {"outside the corners", 95, 95, 0},
      {"below the star", 50, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    int inside = -1;
    PSinfill(c.x, c.y, &inside);
    EXPECT_EQ(inside, c.inside);
  }
  PSnewpath();
  int inside = -1;
  PSinfill(50, 50, &inside);
  EXPECT_EQ(inside, 0);
  content->unlockFocus();
  PSinfill(50, 50, &inside);  // nothing focused
  EXPECT_EQ(inside, 0);
}

TEST_F(DrawingTest, EveryUserPathOperator) {
  using Op = unsigned char;
  struct Case {
    const char* name;
    std::vector<float> coords;
    std::vector<Op> ops;
    int action;
    std::string recorded;  // a prefix of the one line
  } cases[] = {
      {"setbbox, moveto, lineto, closepath",
       {0, 0, 50, 50, 10, 10, 40, 10, 40, 40},
       {KSUPSetBBox, KSUPMoveTo, KSUPLineTo, KSUPLineTo, KSUPClosePath},
       KSUPStroke,
       "stroke M 10,10 L 40,10 L 40,40 Z M 10,10"},
      {"ucache, rmoveto and rlineto",
       {0, 0, 50, 50, 10, 10, 5, 5, 20, 0},
       {KSUPUCache, KSUPSetBBox, KSUPMoveTo, KSUPRMoveTo, KSUPRLineTo},
       KSUPStroke,
       "stroke M 15,15 L 35,15"},
      {"curveto and rcurveto",
       {0, 0, 1, 2, 3, 4, 5, 1, 1, 1, 2, 2, 3, 3},
       {KSUPMoveTo, KSUPCurveTo, KSUPRCurveTo},
       KSUPStroke,
       "stroke M 0,0 C 1,2 3,4 5,1 C 6,2 7,3 8,4"},
      {"arc", {50, 50, 10, 0, 90}, {KSUPArc}, KSUPStroke, "stroke M 60,50 C "},
      {"arcn", {50, 50, 10, 0, -90}, {KSUPArcN}, KSUPStroke, "stroke M 60,50 C "},
      // Tangent to the line in from (0, 0) and the line up to (10, 10).
      {"arct", {0, 0, 10, 0, 10, 10, 5}, {KSUPMoveTo, KSUPArcT}, KSUPStroke, "stroke M 0,0 L 5,0 C "},
      {"fill", {0, 0, 20, 0, 20, 20}, {KSUPMoveTo, KSUPLineTo, KSUPLineTo}, KSUPFill,
       "fill rect(0,0,20,20) rgba(0,0,0,1)"},
      {"eofill", {0, 0, 20, 0, 20, 20}, {KSUPMoveTo, KSUPLineTo, KSUPLineTo}, KSUPEOFill,
       "eofill rect(0,0,20,20) rgba(0,0,0,1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got = recorded([&] {
      PSDoUserPath(c.coords.data(), static_cast<int>(c.coords.size()), KSUPFloat32, c.ops.data(),
                   static_cast<int>(c.ops.size()), nullptr, c.action);
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, c.recorded.size()), c.recorded) << got[0];
  }
  // Appending keeps the path for a stroke after it; integers read as such.
  std::vector<std::string> appended = recorded([] {
    const int32_t coords[] = {1, 2, 3, 4};
    const Op ops[] = {KSUPMoveTo, KSUPLineTo};
    PSnewpath();
    PSDoUserPath(coords, 4, KSUPInt32, ops, 2, nullptr, KSUPAppend);
    PSstroke();
  });
  EXPECT_EQ(appended, std::vector<std::string>{"stroke M 1,2 L 3,4 rgba(0,0,0,1)"});
}

TEST_F(DrawingTest, BadUserPathsAreRefusedAndDrawNothing) {
  using Op = unsigned char;
  const float coords[] = {1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    int numCoords;
    std::vector<Op> ops;
    int format, action;
  } cases[] = {
      {"too few operands", 3, {KSUPMoveTo, KSUPLineTo}, KSUPFloat32, KSUPStroke},
      {"too many operands", 5, {KSUPMoveTo, KSUPLineTo}, KSUPFloat32, KSUPStroke},
      {"an unknown operator", 4, {KSUPMoveTo, 42}, KSUPFloat32, KSUPStroke},
      {"an unknown number format", 4, {KSUPMoveTo, KSUPLineTo}, 7, KSUPStroke},
      {"an unknown action", 4, {KSUPMoveTo, KSUPLineTo}, KSUPFloat32, 9},
      {"a negative count", -1, {KSUPMoveTo}, KSUPFloat32, KSUPStroke},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raised;
    std::vector<std::string> got = recorded([&] {
      raised = raisedBy([&] {
        PSDoUserPath(coords, c.numCoords, c.format, c.ops.data(), static_cast<int>(c.ops.size()), nullptr,
                     c.action);
      });
    });
    EXPECT_EQ(raised, "KSInvalidArgumentException");
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(DrawingTest, TheStateStackGivesBackColourAndClip) {
  std::vector<std::string> got = recorded([] {
    PSgsave();
    PSsetrgbcolor(1, 0, 0);
    PSrectclip(0, 0, 10, 10);
    PSgrestore();
    PSgrestore();  // one too many: nothing to give back
    PSrectfill(0, 0, 50, 50);
    PSsetgray(0.5f);
    PStranslate(10, 20);
    PSscale(2, 2);
    PSrectfill(0, 0, 5, 5);
  });
  std::vector<std::string> expected = {"clip rect(0,0,10,10)", "fill rect(0,0,50,50) rgba(0,0,0,1)",
                                       "fill rect(10,20,10,10) rgba(0.5,0.5,0.5,1)"};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(raisedBy([] {
              const float dash[] = {2, -1};
              PSsetdash(dash, 2, 0);
            }),
            "KSInvalidArgumentException");
}

TEST_F(DrawingTest, ColoursClampAndName) {
  struct Case {
    KSColor* color;
    const char* text;
  } cases[] = {
      {KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(1.5f, -1, 0.25f, 1), "rgba(1,0,0.25,1)"},
      {KSColor::class_()->colorWithCalibratedWhite_alpha(0.5f, 0.5f), "gray(0.5,0.5)"},
      {KSColor::class_()->blackColor(), "gray(0,1)"},
      {KSColor::class_()->clearColor(), "gray(0,0)"},
      {KSColor::class_()->redColor()->colorWithAlphaComponent(0.5f), "rgba(1,0,0,0.5)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.color->description()->UTF8String(), c.text);
  EXPECT_TRUE(KSColor::class_()->controlBackgroundColor()->isEqual(KSColor::class_()->whiteColor()));
  EXPECT_FLOAT_EQ(KSColor::class_()->darkGrayColor()->whiteComponent(), 85 / 255.0f);
}

TEST_F(DrawingTest, ARecordingIsWrittenAsTheImageItRecords) {
  KSWindow* w = window("Recorded image", 40, 20, KSBackingStoreRecording);
  w->setBackgroundColor(KSColor::class_()->whiteColor());
  drawing(w->contentView(), KSMakeRect(0, 0, 10, 20), 0, 0, 0, 1);
  std::string path = gwtest::outputPath("recorded.png");
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(path.c_str())));
  uint32_t inside = 0, outside = 0;
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 5, 10, &inside));
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 30, 10, &outside));
  EXPECT_EQ(inside, 0xff0000ffu);
  EXPECT_EQ(outside, 0xffffffffu);
  EXPECT_FALSE(gw::pixelOfPNG(path.c_str(), 40, 10, &outside));  // past the right edge
}

TEST_F(DrawingTest, BadContextsAreRefused) {
  EXPECT_EQ(raisedBy([] { KSGraphicsContext::class_()->imageContextWithSize(KSMakeSize(-1, 5)); }),
            "KSInvalidArgumentException");
  EXPECT_EQ(raisedBy([] { KSGraphicsContext::class_()->recordingContextWithSize(KSMakeSize(1e9f, 5)); }),
            "KSInvalidArgumentException");
  KSGraphicsContext* c = KSGraphicsContext::class_()->imageContextWithSize(KSMakeSize(4, 4));
  EXPECT_FALSE(c->writePNGToFile(ks::str<"/nonexistent/dir/x.png">()));
  EXPECT_FALSE(c->writePNGToFile(nil));
  uint32_t pixel = 0;
  EXPECT_FALSE(gw::pixelOfPNG("/nonexistent/dir/x.png", 0, 0, &pixel));
}

TEST_F(DrawingTest, APNGOfAWindowOfColouredViewsShowsThemPixelByPixel) {
  KSWindow* w = window("Coloured views", 240, 120);
  w->setBackgroundColor(KSColor::class_()->whiteColor());
  KSView* content = w->contentView();
  drawing(content, KSMakeRect(10, 10, 60, 40), 0, 1, 0, 0)->framed = YES;
  drawing(content, KSMakeRect(80, 10, 60, 40), 0, 0, 1, 0)->framed = YES;
  GWDrawingView* blue = drawing(content, KSMakeRect(150, 10, 80, 100), 0, 0, 0, 1, true);
  blue->framed = YES;
  // A yellow view in the blue one's top left corner: flipped coordinates.
  drawing(blue, KSMakeRect(10, 10, 20, 20), 0, 1, 1, 0);
  std::string path = gwtest::outputPath("coloured-views.png");
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(path.c_str())));
  std::vector<gwtest::PixelSample> samples = {
      {"inside red", 30, 30, 0xffff0000},
      {"inside green", 110, 30, 0xff00ff00},
      {"inside blue", 190, 40, 0xff0000ff},
      {"inside yellow, near the blue one's top", 170, 90, 0xffffff00},
      {"red's left border", 10, 30, 0xff000000},
      {"red's top border", 30, 49, 0xff000000},
      {"green's right border", 139, 30, 0xff000000},
      {"just left of red", 9, 30, 0xffffffff},
      {"just above red", 30, 50, 0xffffffff},
      {"between red and green", 75, 30, 0xffffffff},
      {"outside every view", 100, 100, 0xffffffff},
  };
  gwtest::expectPixels(path, samples);
}

}  // namespace

KS_CLASS_DEFINITION(GWDrawingView, KSView);
KS_REGISTER_CLASS(GWDrawingView, {ks::method<draw>("drawRect:")});
KS_CLASS_DEFINITION(GWFlippedDrawingView, GWDrawingView);
KS_REGISTER_CLASS(GWFlippedDrawingView, {ks::method<drawingViewIsFlipped>("isFlipped")});
