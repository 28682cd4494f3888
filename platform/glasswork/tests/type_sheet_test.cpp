// The type sheet: every face at three sizes and a row of composited icons in
// one PNG under the build tree, for a person to look at; checked here by
// sampled pixels where each line's ink must be and must not be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSStringDrawing.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;

// A 16-point icon: a disc of colour over a clear square with a dark frame.
KSImage* icon(float r, float g, float b) {
  KSImage* image = KSImage::class_()->alloc()->initWithSize(KSMakeSize(16, 16))->autorelease();
  image->lockFocus();
  PSsetrgbcolor(r, g, b);
  PSarc(8, 8, 6, 0, 360);
  PSfill();
  PSsetgray(0.2f);
  KSFrameRect(KSMakeRect(0, 0, 16, 16));
  image->unlockFocus();
  return image;
}

TEST(Text, ASheetOfEveryFaceAndAnIconRow) {
  ks::AutoreleasePool pool;
  const float sizes[] = {9, 12, 18};
  int count;
  const gw::FontFaceInfo* faces = gw::fontFaces(&count);
  const float width = 760, line = 26, height = count * line + 40;
  KSGraphicsContext* context = KSGraphicsContext::class_()->imageContextWithSize(KSMakeSize(width, height));
  gw::focus(context, gw::Transform{}, KSMakeRect(0, 0, width, height), "type sheet");
  PSsetgray(1);
  KSRectFill(KSMakeRect(0, 0, width, height));
  // One line per face from the top; each line the face's name at each size.
  for (int i = 0; i < count; i++) {
    float x = 8, baselineBox = height - (i + 1) * line;
    for (float size : sizes) {
      KSFont* f = KSFont::class_()->fontWithName_size(s(faces[i].postScriptName), size);
      KSDictionary* attributes = KSDictionary::class_()->dictionaryWithObjectsAndKeys(f, ks::str<"KSFont">());
      std::string text = std::string(faces[i].postScriptName) + " \u2588";
      gw::drawString(s(text), KSMakePoint(x, baselineBox), attributes);
      x += f->widthOfString(s(text)) + 12;
    }
  }
  // The icon row: each icon composited source-over onto a grey band, the
  // last dissolved at half.
  PSsetgray(0.8f);
  KSRectFill(KSMakeRect(0, 0, width, 32));
  const float colours[][3] = {{1, 0, 0}, {0, 0.6f, 0}, {0, 0, 1}, {1, 0.8f, 0}};
  for (int i = 0; i < 4; i++)
    icon(colours[i][0], colours[i][1], colours[i][2])
        ->compositeToPoint_operation(KSMakePoint(8 + 24.0f * i, 8), KSCompositeSourceOver);
  icon(1, 0, 0)->dissolveToPoint_fraction(KSMakePoint(8 + 24 * 4, 8), 0.5f);
  gw::unfocus();
  std::string path = gwtest::outputPath("type-sheet.png");
  ASSERT_TRUE(context->writePNGToFile(s(path)));

  auto at = [&](float x, float y) {
    uint32_t argb = 0;
    EXPECT_TRUE(gw::pixelOfPNG(path.c_str(), static_cast<int>(x), static_cast<int>(y), &argb));
    return argb;
  };
  for (int i = 0; i < count; i++) {
    // The full block ending the first sample of the line is solid black in
    // its middle; just left of the line's start is paper.
    KSFont* f = KSFont::class_()->fontWithName_size(s(faces[i].postScriptName), sizes[0]);
    float box = height - (i + 1) * line;
    float blockX = 8 + f->widthOfString(s(std::string(faces[i].postScriptName) + " ")) +
                   f->widthOfString(s("\u2588")) / 2;
    float blockY = box + f->defaultLineHeightForFont() - f->ascender() / 2;
    EXPECT_EQ(at(blockX, blockY), 0xff000000u) << faces[i].postScriptName;
    EXPECT_EQ(at(4, blockY), 0xffffffffu) << faces[i].postScriptName;
  }
  // Each icon's centre is its colour, its frame dark grey, the band between grey.
  EXPECT_EQ(at(16, 16), 0xffff0000u);
  EXPECT_EQ(at(16 + 24 * 2, 16), 0xff0000ffu);
  EXPECT_EQ(at(8, 8), 0xff333333u);
  EXPECT_EQ(at(28, 16), 0xffccccccu);
  uint32_t dissolved = at(16 + 24 * 4, 16);  // half red over the band's grey
  EXPECT_NEAR(static_cast<int>((dissolved >> 16) & 0xff), (255 + 204) / 2, 2);
  EXPECT_NEAR(static_cast<int>((dissolved >> 8) & 0xff), 204 / 2, 2);
}

}  // namespace
