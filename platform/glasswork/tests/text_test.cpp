// Text: strings and attributed strings drawn at a point and in a rectangle,
// in views whose y goes up and flipped ones; the recording's runs with font,
// colour and baseline origin; line breaking where the measured widths say;
// and the pixels of drawn text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;
using gwtest::font;

KSDictionary* attributes(KSFont* f, KSColor* c = nullptr) {
  if (!c) return KSDictionary::class_()->dictionaryWithObjectsAndKeys(f, ks::str<"KSFont">());
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(f, ks::str<"KSFont">(), c, ks::str<"KSColor">());
}

// A recorded text run.
struct TextRun {
  std::string characters, font;
  double x = 0, y = 0;
  std::string rest;  // colour and underline
};

std::vector<TextRun> runs(KSGraphicsContext* context) {
  std::vector<TextRun> found;
  for (const std::string& line : gw::recording(context)) {
    if (line.rfind("text \"", 0) != 0) continue;
    TextRun run;
    size_t close = line.find("\" font ");
    run.characters = line.substr(6, close - 6);
    size_t at = line.find(" at ", close);
    run.font = line.substr(close + 7, at - close - 7);
    size_t colour = line.find(' ', at + 4);
    sscanf(line.c_str() + at + 4, "%lf,%lf", &run.x, &run.y);
    run.rest = line.substr(colour + 1);
    found.push_back(run);
  }
  return found;
}

// Focuses a fresh recording of 300 by 200 for body; transform maps the
// drawing's coordinates to the window's (flipped: d -1).
template <class F>
KSGraphicsContext* record(const gw::Transform& t, F body) {
  KSGraphicsContext* context = KSGraphicsContext::class_()->recordingContextWithSize(KSMakeSize(300, 200));
  gw::focus(context, t, KSMakeRect(0, 0, 300, 200), "test");
  body();
  gw::unfocus();
  return context;
}

const gw::Transform upward{};
const gw::Transform flipped{1, -1, 0, 200};

TEST(Text, APointIsTheBoxCornerAndTheRecordingCarriesFontColourAndBaseline) {
  ks::AutoreleasePool pool;
  KSFont* f = font("DejaVuSans", 12);
  double ascent = f->ascender(), lineHeight = f->defaultLineHeightForFont();
  struct Case {
    const char* what;
    gw::Transform t;
    double baselineY;  // window coordinates
  };
  const Case cases[] = {
      // y up: the point is the lower left, the baseline a line minus the ascent above it.
      {"upward", upward, 20 + lineHeight - ascent},
      // flipped: the point is the upper left, 200 - 20 in the window.
      {"flipped", flipped, 180 - ascent},
  };
  for (const Case& c : cases) {
    KSGraphicsContext* context =
        record(c.t, [&] { gw::drawString(s("Glasswork"), KSMakePoint(10, 20), attributes(f, KSColor::class_()->redColor())); });
    std::vector<TextRun> got = runs(context);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].characters, "Glasswork");
    EXPECT_EQ(got[0].font, "DejaVuSans 12");
    EXPECT_NEAR(got[0].x, 10, 1e-4) << c.what;
    EXPECT_NEAR(got[0].y, c.baselineY, 1e-3) << c.what;
    EXPECT_EQ(got[0].rest, "rgba(1,0,0,1)");
  }
  // No attributes: the user font in black.
  std::vector<TextRun> plain = runs(record(upward, [] { gw::drawString(s("x"), KSMakePoint(0, 0), nullptr); }));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].font, "DejaVuSans 12");
  EXPECT_EQ(plain[0].rest, "rgba(0,0,0,1)");
}

TEST(Text, AttributedRunsFollowEachOther) {
  ks::AutoreleasePool pool;
  KSFont* sans = font("DejaVuSans", 12);
  KSFont* bold = font("DejaVuSerif-Bold", 12);
  KSMutableAttributedString* a =
      KSMutableAttributedString::class_()->alloc()->initWithString_attributes(s("Glass"), attributes(sans));
  KSAttributedString* tail = KSAttributedString::class_()->alloc()->initWithString_attributes(
      s("work"), KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                     bold, ks::str<"KSFont">(), KSColor::class_()->blueColor(), ks::str<"KSColor">(),
                     KSNumber::class_()->numberWithInt(1), ks::str<"KSUnderline">()));
  a->appendAttributedString(tail);
  KSRelease(tail);
  std::vector<TextRun> got = runs(record(upward, [&] { gw::drawString(a, KSMakePoint(5, 5)); }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].characters, "Glass");
  EXPECT_EQ(got[0].font, "DejaVuSans 12");
  EXPECT_EQ(got[0].rest, "rgba(0,0,0,1)");
  EXPECT_EQ(got[1].characters, "work");
  EXPECT_EQ(got[1].font, "DejaVuSerif-Bold 12");
  EXPECT_EQ(got[1].rest, "rgba(0,0,1,1) underline");
  EXPECT_NEAR(got[1].x, 5 + sans->widthOfString(s("Glass")), 1e-3);
  EXPECT_NEAR(got[1].y, got[0].y, 1e-3);  // one baseline
  KSSize size = gw::sizeOfString(a);
  EXPECT_NEAR(size.width, sans->widthOfString(s("Glass")) + bold->widthOfString(s("work")), 1e-3);
  KSRelease(a);
}

// The lines a greedy breaker makes of words at width, with the font's own
// measure: what drawing in a rectangle must match.
std::vector<std::string> expectedLines(KSFont* f, const std::vector<std::string>& words, double width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& w : words) {
    std::string longer = line.empty() ? w : line + " " + w;
    if (!line.empty() && f->widthOfString(s(longer.c_str())) > width) {
      lines.push_back(line);
      line = w;
    } else {
      line = longer;
    }
  }
  lines.push_back(line);
  return lines;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(Text, ARectangleBreaksLinesWhereTheWidthsSay) {
  ks::AutoreleasePool pool;
  const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::string sentence;
  for (const std::string& w : words) sentence += (sentence.empty() ? "" : " ") + w;
  KSFont* f = font("DejaVuSerif", 11);
  // Widths just at and just past a line's end, so an off-by-a-word breaker fails.
  double twoWords = f->widthOfString(s("alpha beta"));
  for (double width : {twoWords, twoWords + 0.01, twoWords - 0.01, 120.0, 300.0}) {
    std::vector<std::string> expected = expectedLines(f, words, width);
    for (const gw::Transform& t : {upward, flipped}) {
      KSGraphicsContext* context = record(t, [&] {
        gw::drawString(s(sentence.c_str()), KSMakeRect(0, 0, static_cast<float>(width), 200), attributes(f));
      });
      std::vector<TextRun> got = runs(context);
      ASSERT_EQ(got.size(), expected.size()) << width;
      for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(trimmed(got[i].characters), expected[i]) << width << " line " << i;
        EXPECT_NEAR(got[i].x, 0, 1e-4);
        // Lines go down from the rectangle's top (window y 200 both ways), a
        // line height apart.
        EXPECT_NEAR(got[i].y, 200 - f->ascender() - i * f->defaultLineHeightForFont(), 1e-3) << width << " " << i;
      }
    }
    KSAttributedString* a =
        KSAttributedString::class_()->alloc()->initWithString_attributes(s(sentence.c_str()), attributes(f));
    EXPECT_NEAR(gw::sizeOfString(a, static_cast<float>(width)).height,
                expected.size() * f->defaultLineHeightForFont(), 1e-3)
        << width;
    KSRelease(a);
  }
  KSSize one = gw::sizeOfString(s("alpha beta"), attributes(f));
  EXPECT_NEAR(one.width, twoWords, 1e-4);
  EXPECT_NEAR(one.height, f->defaultLineHeightForFont(), 1e-4);
}

uint32_t pixel(const std::string& path, int x, int y) {
  uint32_t argb = 0;
  EXPECT_TRUE(gw::pixelOfPNG(path.c_str(), x, y, &argb)) << path << " " << x << "," << y;
  return argb;
}

// The full block (U+2588) covers its advance from below the baseline to
// above the ascent: its middle is the text colour, whatever the rendering.
TEST(Text, DrawnTextMarksItsPixelsAndTheClipHoldsIt) {
  ks::AutoreleasePool pool;
  KSGraphicsContext* context = KSGraphicsContext::class_()->imageContextWithSize(KSMakeSize(200, 100));
  KSFont* f = font("DejaVuSansMono", 20);
  double advance = f->widthOfString(s("\u2588"));
  gw::focus(context, upward, KSMakeRect(0, 0, 200, 100), "test");
  PSsetgray(1);
  KSRectFill(KSMakeRect(0, 0, 200, 100));
  gw::drawString(s("\u2588\u2588"), KSMakePoint(10, 10), attributes(f, KSColor::class_()->redColor()));
  // Three blocks in a rectangle one and a half blocks wide: the line
  // breaks after the first, and the clip keeps the second line out.
  gw::drawString(s("\u2588\u2588\u2588"), KSMakeRect(100, 50, static_cast<float>(advance * 1.5), 25),
                 attributes(f, KSColor::class_()->blueColor()));
  gw::unfocus();
  std::string path = gwtest::outputPath("text-pixels.png");
  ASSERT_TRUE(context->writePNGToFile(s(path.c_str())));
  // Half the ascent above the baseline, which is a line minus the ascent above the point.
  double middle = 10 + f->defaultLineHeightForFont() - f->ascender() / 2;
  EXPECT_EQ(pixel(path, static_cast<int>(10 + advance / 2), static_cast<int>(middle)), 0xffff0000u);
  EXPECT_EQ(pixel(path, static_cast<int>(10 + advance * 1.5), static_cast<int>(middle)), 0xffff0000u);
  EXPECT_EQ(pixel(path, static_cast<int>(10 + advance * 2 + 4), static_cast<int>(middle)), 0xffffffffu);
  EXPECT_EQ(pixel(path, 5, static_cast<int>(middle)), 0xffffffffu);
  // In the rectangle: the first block at its top, nothing beside it (the
  // second went to the next line) and nothing below the rectangle.
  double top = 75 - f->ascender() / 2;
  EXPECT_EQ(pixel(path, static_cast<int>(100 + advance / 2), static_cast<int>(top)), 0xff0000ffu);
  EXPECT_EQ(pixel(path, static_cast<int>(100 + advance * 1.2), static_cast<int>(top)), 0xffffffffu);
  EXPECT_EQ(pixel(path, static_cast<int>(100 + advance / 2), 45), 0xffffffffu);
}

}  // namespace
