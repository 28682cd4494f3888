// Boxes and image views: where the content view goes for each title
// position and border, setFrameFromContentFrame: as the inverse, bad
// input refused; an image view's frame and image by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSImageView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::KitTest;

class Boxes : public KitTest {
 protected:
  KSWindow* w = window("Boxes", 300, 200);
  KSBox* box = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    box = ks::as<KSBox>(view(KSBox::class_(), w->contentView(), KSMakeRect(10, 10, 200, 100)));
    box->setTitle(ks::str<"Group">());
  }
};

TEST_F(Boxes, TheContentViewFillsWhatTheBorderAndTitleLeave) {
  float h = KSFont::class_()->systemFontOfSize(0)->defaultLineHeightForFont();
  struct Case {
    int position, border;
    KSRect content;
  } cases[] = {
      {KSNoTitle, KSGrooveBorder, KSMakeRect(7, 7, 186, 86)},
      {KSAtTop, KSGrooveBorder, KSMakeRect(7, 7, 186, 86 - h)},
      {KSAboveTop, KSLineBorder, KSMakeRect(6, 6, 188, 88 - h)},
      {KSBelowTop, KSBezelBorder, KSMakeRect(7, 7, 186, 86 - h)},
      {KSAtBottom, KSNoBorder, KSMakeRect(5, 5 + h, 190, 90 - h)},
      {KSBelowBottom, KSNoBorder, KSMakeRect(5, 5 + h, 190, 90 - h)},
  };
  for (const Case& c : cases) {
    box->setTitlePosition(c.position);
    box->setBorderType(c.border);
    KSRect f = box->contentView()->frame();
    SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.border));
    EXPECT_NEAR(f.origin.x, c.content.origin.x, 0.01);
    EXPECT_NEAR(f.origin.y, c.content.origin.y, 0.01);
    EXPECT_NEAR(f.size.width, c.content.size.width, 0.01);
    EXPECT_NEAR(f.size.height, c.content.size.height, 0.01);
    // The inverse: the box that gives the content view this frame.
    box->setFrameFromContentFrame(KSMakeRect(40, 30, 100, 50));
    KSRect g = box->contentView()->frame();
    EXPECT_NEAR(box->frame().origin.x + g.origin.x, 40, 0.01);
    EXPECT_NEAR(box->frame().origin.y + g.origin.y, 30, 0.01);
    EXPECT_NEAR(g.size.width, 100, 0.01);
    EXPECT_NEAR(g.size.height, 50, 0.01);
    box->setFrame(KSMakeRect(10, 10, 200, 100));
  }
}

TEST_F(Boxes, BadInputIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> body;
  } cases[] = {
      {"nil title", [this] { box->setTitle(nil); }},
      {"title position 7", [this] { box->setTitlePosition(7); }},
      {"border type 4", [this] { box->setBorderType(4); }},
      {"negative margins", [this] { box->setContentViewMargins(KSMakeSize(-1, 0)); }},
      {"nil content view", [this] { box->setContentView(nil); }},
  };
  for (const Case& c : cases) {
    std::string name;
    KS_DURING
      c.body();
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, "KSInvalidArgumentException") << c.name;
  }
  KSView* replacement = view(KSView::class_(), nullptr, KSMakeRect(0, 0, 1, 1));
  KSView* old = box->contentView();
  box->setContentView(replacement);
  EXPECT_EQ(box->contentView(), replacement);
  EXPECT_EQ(replacement->superview(), static_cast<KSView*>(box));
  EXPECT_EQ(old->superview(), nullptr);
}

TEST_F(Boxes, AnImageViewDrawsItsFrameAndImage) {
  KSImage* red = KSImage::class_()->alloc()->initWithSize(KSMakeSize(10, 10))->autorelease();
  red->lockFocus();
  KSColor::class_()->redColor()->set();
  KSRectFill(KSMakeRect(0, 0, 10, 10));
  red->unlockFocus();
  w->setBackgroundColor(KSColor::class_()->whiteColor());
  KSImageView* iv = ks::as<KSImageView>(view(KSImageView::class_(), w->contentView(), KSMakeRect(220, 20, 30, 30)));
  iv->setImage(red);
  iv->setImageFrameStyle(KSImageFramePhoto);
  EXPECT_EQ(iv->objectValue(), static_cast<id>(red));
  std::string path = gwtest::outputPath("image-view.png");
  ASSERT_TRUE(w->writePNGToFile(KSString::class_()->stringWithUTF8String(path.c_str())));
  std::vector<gwtest::PixelSample> samples = {
      {"the photo frame", 220, 20, 0xff000000u},
      {"between frame and image", 222, 22, 0xffffffffu},
      {"the image", 235, 35, 0xffff0000u},
  };
  gwtest::expectPixels(path, samples);
  std::string name;
  KS_DURING
    iv->setImageFrameStyle(5);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInvalidArgumentException");
}

}  // namespace
