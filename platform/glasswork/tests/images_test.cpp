// Images and compositing: PNG and TIFF round trips by data and by file, a
// cut's size and pixels, the name registry, drawing into an image and
// compositing it, every compositing operation on pixels of known colour and
// alpha against a table worked out by hand, and bad image data refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;

using gwtest::outputPath;

// The plain (not premultiplied) 0xAARRGGBB pixel at (x, y) of image, read
// back from its PNG data through a file of this process's own (the suites
// run side by side).
uint32_t pixel(KSImage* image, int x, int y) {
  std::string path = outputPath("probe-" + std::to_string(getpid()) + ".png");
  EXPECT_TRUE(image->PNGRepresentation()->writeToFile_atomically(s(path), NO));
  uint32_t argb = 0xdeadbeef;
  EXPECT_TRUE(gw::pixelOfPNG(path.c_str(), x, y, &argb)) << x << "," << y;
  unlink(path.c_str());
  return argb;
}

// Channels within one step of each other: premultiplied 8-bit arithmetic
// rounds either way.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d < -1 || d > 1) return false;
  }
  return true;
}
std::string hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Fills rect of the focused drawing with exactly the colour (copy).
void paint(KSRect rect, float r, float g, float b, float a) {
  PSsetrgbcolor(r, g, b);
  PSsetalpha(a);
  KSRectFillUsingOperation(rect, KSCompositeCopy);
}

const float half = 128 / 255.0f;

// 8 by 8: bottom left opaque red, bottom right half blue, top left clear,
// top right opaque green (image coordinates, y up).
KSImage* quadrants() {
  KSImage* image = KSImage::class_()->alloc()->initWithSize(KSMakeSize(8, 8))->autorelease();
  image->lockFocus();
  paint(KSMakeRect(0, 0, 4, 4), 1, 0, 0, 1);
  paint(KSMakeRect(4, 0, 4, 4), 0, 0, 1, half);
  paint(KSMakeRect(0, 4, 4, 4), 0, 0, 0, 0);
  paint(KSMakeRect(4, 4, 4, 4), 0, 1, 0, 1);
  image->unlockFocus();
  return image;
}

void expectQuadrants(KSImage* image, const char* what) {
  ASSERT_NE(image, nil) << what;
  EXPECT_EQ(image->size().width, 8) << what;
  EXPECT_EQ(image->size().height, 8) << what;
  EXPECT_EQ(hex(pixel(image, 1, 1)), "ffff0000") << what;
  EXPECT_EQ(hex(pixel(image, 6, 2)), "800000ff") << what;
  EXPECT_EQ(hex(pixel(image, 2, 6)), "00000000") << what;
  EXPECT_EQ(hex(pixel(image, 7, 7)), "ff00ff00") << what;
}

TEST(Images, PNGAndTIFFRoundTripsKeepThePixels) {
  ks::AutoreleasePool pool;
  KSImage* original = quadrants();
  expectQuadrants(original, "drawn");
  KSData* png = original->PNGRepresentation();
  KSData* tiff = original->TIFFRepresentation();
  ASSERT_NE(png, nil);
  ASSERT_NE(tiff, nil);
  EXPECT_EQ(memcmp(tiff->bytes(), "II*\0", 4), 0);
  expectQuadrants(KSImage::class_()->imageWithData(png), "from PNG data");
  expectQuadrants(KSImage::class_()->imageWithData(tiff), "from TIFF data");
  for (const char* name : {"quadrants.png", "quadrants.tiff"}) {
    std::string path = outputPath(name);
    ASSERT_TRUE((name[10] == 'p' ? png : tiff)->writeToFile_atomically(s(path), NO));
    KSImage* now = KSImage::class_()->alloc()->initWithContentsOfFile(s(path));
    expectQuadrants(now, name);
    KSRelease(now);
    KSImage* later = KSImage::class_()->alloc()->initByReferencingFile(s(path));
    expectQuadrants(later, name);
    KSRelease(later);
  }
  // A file by reference is read on first use: one missing then is no image.
  KSImage* missing = KSImage::class_()->alloc()->initByReferencingFile(s(outputPath("no-such-image.png")));
  EXPECT_FALSE(missing->isValid());
  KSRelease(missing);
  EXPECT_EQ(KSImage::class_()->alloc()->initWithContentsOfFile(s(outputPath("no-such-image.png"))), nil);
  KSArray* types = KSImage::class_()->imageFileTypes();
  ASSERT_EQ(types->count(), 3u);
  EXPECT_TRUE(ks::str<"tiff">()->isEqual(types->objectAtIndex(0)));
  EXPECT_TRUE(ks::str<"tif">()->isEqual(types->objectAtIndex(1)));
  EXPECT_TRUE(ks::str<"png">()->isEqual(types->objectAtIndex(2)));
}

TEST(Images, ACutHasTheRectanglesSizeAndPixels) {
  ks::AutoreleasePool pool;
  KSImage* source = quadrants();
  const struct {
    KSRect rect;
    float width, height;
    int x, y;
    const char* pixel;
  } cases[] = {
      {KSMakeRect(2, 2, 4, 4), 4, 4, 0, 0, "ffff0000"},  // the middle: red at its bottom left
      {KSMakeRect(2, 2, 4, 4), 4, 4, 3, 3, "ff00ff00"},  // green at its top right
      {KSMakeRect(2, 2, 4, 4), 4, 4, 3, 0, "800000ff"},
      {KSMakeRect(4, 4, 10, 10), 4, 4, 0, 0, "ff00ff00"},  // cut to the image
      {KSMakeRect(-3, 0, 5, 2), 2, 2, 1, 1, "ffff0000"},
  };
  for (const auto& c : cases) {
    KSImage* cut = KSImage::class_()->alloc()->initFromImage_rect(source, c.rect)->autorelease();
    EXPECT_EQ(cut->size().width, c.width);
    EXPECT_EQ(cut->size().height, c.height);
    EXPECT_EQ(hex(pixel(cut, c.x, c.y)), c.pixel) << c.rect.origin.x << "," << c.rect.origin.y;
  }
}

TEST(Images, ANameBelongsToOneImageUntilItIsFreed) {
  ks::AutoreleasePool pool;
  KSImage* first = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2));
  KSImage* second = KSImage::class_()->alloc()->initWithSize(KSMakeSize(3, 3));
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon">()), nil);
  EXPECT_TRUE(first->setName(ks::str<"GWTestIcon">()));
  EXPECT_TRUE(first->setName(ks::str<"GWTestIcon">()));  // its own name again
  EXPECT_FALSE(second->setName(ks::str<"GWTestIcon">()));
  EXPECT_EQ(second->name(), nil);
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon">()), first);
  KSRelease(first);
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon">()), nil);
  EXPECT_TRUE(second->setName(ks::str<"GWTestIcon">()));
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon">()), second);
  // Renaming frees the old name.
  EXPECT_TRUE(second->setName(ks::str<"GWTestIcon2">()));
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon">()), nil);
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon2">()), second);
  KSRelease(second);
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWTestIcon2">()), nil);
}

TEST(Images, DrawnIntoThenCompositedIntoARecording) {
  ks::AutoreleasePool pool;
  KSImage* icon = quadrants();
  KSGraphicsContext* context = KSGraphicsContext::class_()->recordingContextWithSize(KSMakeSize(40, 30));
  // A flipped view at window (10, 5): the point is still the image's lower
  // left, which lands 8 above it in the window.
  gw::focus(context, gw::Transform{1, -1, 10, 25}, KSMakeRect(0, 0, 40, 30), "test");
  icon->compositeToPoint_operation(KSMakePoint(2, 10), KSCompositeSourceOver);
  icon->compositeToPoint_fromRect_operation(KSMakePoint(20, 10), KSMakeRect(4, 4, 4, 4), KSCompositeCopy);
  icon->dissolveToPoint_fraction(KSMakePoint(2, 20), 0.25f);
  gw::unfocus();
  std::vector<std::string> expected = {
      "focus test rect(0,0,40,30)",
      "composite rect(12,15,8,8) operation 2",
      "composite rect(30,15,4,4) operation 1",
      "dissolve rect(12,5,8,8) operation 2 fraction 0.25",
  };
  EXPECT_EQ(gw::recording(context), expected);
  std::string path = outputPath("composited.png");
  ASSERT_TRUE(context->writePNGToFile(s(path)));
  uint32_t argb = 0;
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 13, 16, &argb));
  EXPECT_EQ(hex(argb), "ffff0000");  // the icon's red corner
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 31, 16, &argb));
  EXPECT_EQ(hex(argb), "ff00ff00");  // the cut's green
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 35, 16, &argb));
  EXPECT_EQ(hex(argb), "00000000");  // beside the cut: nothing
  ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), 13, 6, &argb));
  EXPECT_TRUE(near(argb, 0x40ff0000)) << hex(argb);  // red at a quarter
}

// Each operation on one pixel pair, as S op D over premultiplied values:
// A: opaque red onto green at alpha 128/255; B: blue at 128/255 onto opaque
// green. Worked out as Fs * S + Fd * D with the operation's factors, then
// written unpremultiplied.
TEST(Compositing, EveryOperationOnKnownPixels) {
  ks::AutoreleasePool pool;
  const struct {
    int operation;
    uint32_t a, b;
  } cases[] = {
      {KSCompositeClear, 0x00000000, 0x00000000},
      {KSCompositeCopy, 0xffff0000, 0x800000ff},
      {KSCompositeSourceOver, 0xffff0000, 0xff007f80},
      {KSCompositeSourceIn, 0x80ff0000, 0x800000ff},
      {KSCompositeSourceOut, 0x7fff0000, 0x00000000},
      {KSCompositeSourceAtop, 0x80ff0000, 0xff007f80},
      {KSCompositeDestinationOver, 0xff7f8000, 0xff00ff00},
      {KSCompositeDestinationIn, 0x8000ff00, 0x8000ff00},
      {KSCompositeDestinationOut, 0x00000000, 0x7f00ff00},
      {KSCompositeDestinationAtop, 0xff7f8000, 0x8000ff00},
      {KSCompositeXOR, 0x7fff0000, 0x7f00ff00},
      {KSCompositeHighlight, 0xffff0000, 0xff007f80},
      {KSCompositePlusLighter, 0xffff8000, 0xff00ff80},
  };
  struct Pair {
    float s[4], d[4];
  };
  const Pair pairs[] = {{{1, 0, 0, 1}, {0, 1, 0, half}}, {{0, 0, 1, half}, {0, 1, 0, 1}}};
  for (const auto& c : cases) {
    for (int p = 0; p < 2; p++) {
      const Pair& pair = pairs[p];
      KSImage* source = KSImage::class_()->alloc()->initWithSize(KSMakeSize(4, 4))->autorelease();
      source->lockFocus();
      paint(KSMakeRect(0, 0, 4, 4), pair.s[0], pair.s[1], pair.s[2], pair.s[3]);
      source->unlockFocus();
      KSImage* destination = KSImage::class_()->alloc()->initWithSize(KSMakeSize(8, 4))->autorelease();
      destination->lockFocus();
      paint(KSMakeRect(0, 0, 8, 4), pair.d[0], pair.d[1], pair.d[2], pair.d[3]);
      source->compositeToPoint_operation(KSMakePoint(0, 0), c.operation);
      destination->unlockFocus();
      uint32_t expected = p == 0 ? c.a : c.b;
      uint32_t got = pixel(destination, 1, 1);
      EXPECT_TRUE(near(got, expected)) << "operation " << c.operation << " pair " << "AB"[p] << ": " << hex(got)
                                       << " for " << hex(expected);
      // Outside the source's rectangle the destination is untouched.
      uint32_t untouched = p == 0 ? 0x8000ff00 : 0xff00ff00;
      EXPECT_TRUE(near(pixel(destination, 6, 1), untouched)) << "operation " << c.operation;
    }
  }
}

TEST(Compositing, DissolveAndRefusedOperations) {
  ks::AutoreleasePool pool;
  KSImage* red = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2))->autorelease();
  red->lockFocus();
  paint(KSMakeRect(0, 0, 2, 2), 1, 0, 0, 1);
  red->unlockFocus();
  const struct {
    float fraction;
    uint32_t expected;
  } dissolves[] = {{0, 0xff00ff00}, {0.5f, 0xff807f00}, {1, 0xffff0000}, {-1, 0xff00ff00}, {2, 0xffff0000}};
  for (const auto& c : dissolves) {
    KSImage* green = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2))->autorelease();
    green->lockFocus();
    paint(KSMakeRect(0, 0, 2, 2), 0, 1, 0, 1);
    red->dissolveToPoint_fraction(KSMakePoint(0, 0), c.fraction);
    green->unlockFocus();
    EXPECT_TRUE(near(pixel(green, 0, 0), c.expected)) << c.fraction << ": " << hex(pixel(green, 0, 0));
  }
  KSImage* target = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2))->autorelease();
  target->lockFocus();
  for (int bad : {static_cast<int>(KSCompositePlusDarker), 14, -1}) {
    std::string name;
    KS_DURING
      red->compositeToPoint_operation(KSMakePoint(0, 0), bad);
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, "KSInvalidArgumentException") << bad;
  }
  target->unlockFocus();
}

// A PNG signature and IHDR chunk claiming width by height, then nothing.
std::string pngHeader(uint32_t width, uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
  bytes += std::string("\x08\x06\0\0\0", 5);
  bytes += std::string("\0\0\0\0", 4);  // a CRC that does not match
  return bytes;
}

// A little-endian TIFF of one IFD with the given (tag, value) short entries.
std::string tiffWith(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
  std::string bytes("II*\0\x08\0\0\0", 8);
  auto put16 = [&](uint32_t v) { bytes += static_cast<char>(v & 0xff), bytes += static_cast<char>((v >> 8) & 0xff); };
  auto put32 = [&](uint32_t v) { put16(v & 0xffff), put16(v >> 16); };
  put16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(e.first);
    put16(4);  // LONG
    put32(1);
    put32(e.second);
  }
  put32(0);
  return bytes;
}

TEST(Images, BadDataIsRefusedClearly) {
  ks::AutoreleasePool pool;
  std::string goodPNG;
  {
    KSData* png = quadrants()->PNGRepresentation();
    goodPNG.assign(static_cast<const char*>(png->bytes()), png->length());
  }
  std::string goodTIFF;
  {
    KSData* tiff = quadrants()->TIFFRepresentation();
    goodTIFF.assign(static_cast<const char*>(tiff->bytes()), tiff->length());
  }
  const struct {
    const char* what;
    std::string bytes;
    const char* outcome;  // "nil" or the exception's name
  } cases[] = {
      {"empty", "", "nil"},
      {"garbage", "this is not a picture at all", "nil"},
      {"PNG signature alone", goodPNG.substr(0, 8), "nil"},
      {"truncated PNG", goodPNG.substr(0, goodPNG.size() / 2), "nil"},
      {"PNG of 100000 by 100000", pngHeader(100000, 100000), "KSInvalidArgumentException"},
      {"PNG of 16000 by 16000 in 33 bytes", pngHeader(16000, 16000), "KSInvalidArgumentException"},
      {"PNG with a bad header CRC", pngHeader(4, 4), "nil"},
      {"truncated TIFF", goodTIFF.substr(0, goodTIFF.size() / 2), "nil"},
      {"TIFF header alone", goodTIFF.substr(0, 8), "nil"},
      {"TIFF with no strips", tiffWith({{256, 4}, {257, 4}, {258, 8}, {262, 2}, {277, 3}}), "nil"},
      {"TIFF of 100000 by 100000", tiffWith({{256, 100000}, {257, 100000}, {258, 8}, {262, 2}, {273, 8}, {277, 3}, {278, 100000}, {279, 30}}),
       "KSInvalidArgumentException"},
      {"TIFF of 4000 by 4000 in one strip of 30 bytes",
       tiffWith({{256, 4000}, {257, 4000}, {258, 8}, {262, 2}, {273, 8}, {277, 3}, {278, 4000}, {279, 30}}),
       "KSInvalidArgumentException"},
  };
  for (const auto& c : cases) {
    std::string outcome;
    KS_DURING
      KSData* data = KSData::class_()->dataWithBytes_length(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
      outcome = KSImage::class_()->imageWithData(data) ? "an image" : "nil";
    KS_HANDLER
      outcome = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
  EXPECT_EQ(KSImage::class_()->imageWithData(nullptr), nil);
  for (KSSize bad : {KSMakeSize(-1, 4), KSMakeSize(4, 20000)}) {
    std::string name;
    KS_DURING
      KSRelease(KSImage::class_()->alloc()->initWithSize(bad));
    KS_HANDLER
      name = localException->name()->UTF8String();
    KS_ENDHANDLER
    EXPECT_EQ(name, "KSInvalidArgumentException");
  }
}

}  // namespace
