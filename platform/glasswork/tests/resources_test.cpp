// Named images from bundles and custom resources: the kit's own images
// found by name in its framework, an image of the test program's main
// bundle, and a custom resource that decodes as its image, through the
// category below that replaces loadImageWithName: for every resource.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSCustomResource.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;

// As an application's category does: the kit's image when there is one,
// else a new empty image of that name, so a resource never decodes as nil.
id loadOrMake(KSCustomResource*, SEL, KSString* name) {
  if (KSImage* found = KSImage::class_()->imageNamed(name)) return found;
  KSImage* made = KSImage::class_()->alloc()->initWithSize(KSMakeSize(1, 1))->autorelease();
  made->setName(name);
  return made;
}

}  // namespace

KS_REGISTER_CATEGORY(KSCustomResource, GWTestImageSearch, {ks::method<loadOrMake>("loadImageWithName:")});

namespace {

uint32_t resourcePixel(KSImage* image, int x, int y) {
  std::string path = gwtest::outputPath(std::string("resource-probe-") + std::to_string(getpid()) + ".png");
  EXPECT_TRUE(image->PNGRepresentation()->writeToFile_atomically(s(path), NO));
  uint32_t argb = 0;
  EXPECT_TRUE(gw::pixelOfPNG(path.c_str(), x, y, &argb));
  unlink(path.c_str());
  return argb;
}

TEST(Images, TheKitsOwnImagesByName) {
  ks::AutoreleasePool pool;
  const struct {
    const char* name;
    float width, height;
    int x, y;
    uint32_t pixel;
  } cases[] = {
      {"KSBranch", 8, 9, 0, 4, 0xff000000},      // the point's base, on the left
      {"KSBranch", 8, 9, 7, 0, 0x00000000},
      {"KSBranchOpen", 9, 8, 0, 7, 0xff000000},  // pointing down: wide at the top
      {"KSBranchOpen", 9, 8, 0, 0, 0x00000000},
      {"KSSwitch", 13, 13, 6, 6, 0xffffffff},
      {"KSSwitchOn", 13, 13, 0, 0, 0xff404040},
  };
  for (const auto& c : cases) {
    KSImage* image = KSImage::class_()->imageNamed(s(c.name));
    ASSERT_NE(image, nil) << c.name;
    EXPECT_EQ(image->size().width, c.width) << c.name;
    EXPECT_EQ(image->size().height, c.height) << c.name;
    EXPECT_EQ(resourcePixel(image, c.x, c.y), c.pixel) << c.name << " " << c.x << "," << c.y;
    // Kept under its name: the same image again.
    EXPECT_EQ(KSImage::class_()->imageNamed(s(c.name)), image);
    EXPECT_TRUE(image->name()->isEqualToString(s(c.name)));
  }
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"KSNoSuchImage">()), nil);
  EXPECT_EQ(KSImage::class_()->imageNamed(nullptr), nil);
}

TEST(Images, ACustomResourceDecodesAsItsImage) {
  ks::AutoreleasePool pool;
  KSImage* registered = KSImage::class_()->alloc()->initWithSize(KSMakeSize(5, 3));
  ASSERT_TRUE(registered->setName(ks::str<"GWResourceImage">()));
  const struct {
    const char* name;
    float width;
  } cases[] = {
      {"GWResourceImage", 5},  // registered
      {"KSSwitch", 13},        // the kit's bundle
      {"GWNowhere", 1},        // the category's empty image
  };
  for (const auto& c : cases) {
    KSCustomResource* resource = KSCustomResource::class_()->alloc()->initWithName(s(c.name));
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(resource);
    KSRelease(resource);
    KSImage* image = ks::asIfInstance<KSImage>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
    ASSERT_NE(image, nil) << c.name;
    EXPECT_EQ(image->size().width, c.width) << c.name;
    EXPECT_TRUE(image->name()->isEqualToString(s(c.name))) << c.name;
  }
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWResourceImage">()), registered);
  KSRelease(registered);
}

}  // namespace

namespace {

// An image put among the test program's own resources is found by name.
TEST(Images, TheMainBundlesImagesComeFirst) {
  ks::AutoreleasePool pool;
  KSBundle* main = KSBundle::class_()->mainBundle();
  ASSERT_NE(main, nil);
  std::string resources = main->resourcePath()->UTF8String();
  mkdir(resources.c_str(), 0755);
  KSImage* drawn = KSImage::class_()->alloc()->initWithSize(KSMakeSize(6, 2))->autorelease();
  drawn->lockFocus();
  PSsetrgbcolor(0, 0, 1);
  KSRectFill(KSMakeRect(0, 0, 6, 2));
  drawn->unlockFocus();
  std::string path = resources + "/GWMainBundleImage.tiff";
  ASSERT_TRUE(drawn->TIFFRepresentation()->writeToFile_atomically(s(path), NO));
  KSImage* found = KSImage::class_()->imageNamed(ks::str<"GWMainBundleImage">());
  unlink(path.c_str());
  ASSERT_NE(found, nil);
  EXPECT_EQ(found->size().width, 6);
  EXPECT_EQ(resourcePixel(found, 5, 1), 0xff0000ffu);
  // Kept under the name once read: the file is no longer needed.
  EXPECT_EQ(KSImage::class_()->imageNamed(ks::str<"GWMainBundleImage">()), found);
}

}  // namespace
