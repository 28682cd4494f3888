// Fonts: names to the kit's faces, metrics and string widths of each face
// against a table taken on Debian 12 (pango 1.50, DejaVu 2.37), the
// fixed-pitch face's equal advances, the font manager's trait conversions,
// and a program that makes fonts without measuring starting no thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSFontManager.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::s;
using gwtest::utf8;

using gwtest::font;

TEST(Fonts, NamesMapToTheKitsFaces) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    float size;
    const char* fullName;  // "(nil)": no font
    const char* family;
  };
  const Case cases[] = {
      {"DejaVuSans", 12, "DejaVuSans 12", "DejaVu Sans"},
      {"DejaVuSans-BoldOblique", 9.5f, "DejaVuSans-BoldOblique 9.5", "DejaVu Sans"},
      {"DejaVu Serif", 14, "DejaVuSerif 14", "DejaVu Serif"},
      {"DejaVu Sans Mono", 0, "DejaVuSansMono 12", "DejaVu Sans Mono"},  // 0: the user size
      {"DejaVuSerif-Italic", 10, "DejaVuSerif-Italic 10", "DejaVu Serif"},
      {"DejaVuSerif-Oblique", 10, "(nil)", nullptr},  // the serif face is italic, not oblique
      {"NoSuchFace", 12, "(nil)", nullptr},
      {"dejavusans", 12, "(nil)", nullptr},
      {"", 12, "(nil)", nullptr},
  };
  for (const Case& c : cases) {
    KSFont* f = font(c.name, c.size);
    EXPECT_EQ(utf8(f ? f->fullName() : nullptr), c.fullName) << c.name;
    if (f && c.family) {
      EXPECT_EQ(utf8(f->familyName()), c.family) << c.name;
    }
  }
  EXPECT_EQ(KSFont::class_()->fontWithName_size(nullptr, 12), nil);
}

TEST(Fonts, FullNamesWithAndWithoutASize) {
  ks::AutoreleasePool pool;
  const struct {
    const char* fullName;
    const char* expected;
  } cases[] = {
      {"DejaVuSans-Bold 10", "DejaVuSans-Bold 10"},
      {"DejaVuSansMono 8.5", "DejaVuSansMono 8.5"},
      {"DejaVuSerif", "DejaVuSerif 12"},            // no blank: size 12
      {"DejaVu Sans", "DejaVuSans 12"},             // the last word is no number
      {"DejaVu Sans Mono 11", "DejaVuSansMono 11"},  // the name holds blanks
      {"Unknown 12", "(nil)"},
      {"DejaVuSans -3", "raise"},
  };
  for (const auto& c : cases) {
    std::string got;
    KS_DURING
      KSFont* f = KSFont::class_()->fontWithFullName(s(c.fullName));
      got = utf8(f ? f->fullName() : nullptr);
    KS_HANDLER
      got = localException->name()->isEqualToString(KSInvalidArgumentException) ? "raise" : "other exception";
    KS_ENDHANDLER
    EXPECT_EQ(got, c.expected) << c.fullName;
  }
  EXPECT_EQ(KSFont::class_()->fontWithFullName(nullptr), nil);
}

TEST(Fonts, TheKitsFontsAndBadSizes) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(utf8(KSFont::class_()->userFontOfSize(11)->fullName()), "DejaVuSans 11");
  EXPECT_EQ(utf8(KSFont::class_()->userFixedPitchFontOfSize(0)->fullName()), "DejaVuSansMono 12");
  EXPECT_EQ(utf8(KSFont::class_()->systemFontOfSize(13)->fullName()), "DejaVuSans 13");
  EXPECT_EQ(utf8(KSFont::class_()->boldSystemFontOfSize(13)->fullName()), "DejaVuSans-Bold 13");
  for (float bad : {-1.0f, 20000.0f, NAN}) {
    bool raised = false;
    KS_DURING
      font("DejaVuSans", bad);
    KS_HANDLER
      raised = localException->name()->isEqualToString(KSInvalidArgumentException);
    KS_ENDHANDLER
    EXPECT_TRUE(raised) << bad;
  }
}

// Metrics and widths per face, to a thousandth of a point.
TEST(Fonts, MetricsAndWidthsOfEveryFace) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    float size;
    double ascender, descender, lineHeight, maxAdvance;
    double glasswork, sentence;  // widths of "Glasswork" and "The quick fox, 42."
  };
  const Case cases[] = {
#include "fonts_table.inc"
  };
  for (const Case& c : cases) {
    KSFont* f = font(c.name, c.size);
    ASSERT_NE(f, nil) << c.name;
    EXPECT_NEAR(f->ascender(), c.ascender, 1e-3) << c.name;
    EXPECT_NEAR(f->descender(), c.descender, 1e-3) << c.name;
    EXPECT_NEAR(f->defaultLineHeightForFont(), c.lineHeight, 1e-3) << c.name;
    EXPECT_NEAR(f->maximumAdvancement().width, c.maxAdvance, 1e-3) << c.name;
    EXPECT_NEAR(f->widthOfString(s("Glasswork")), c.glasswork, 1e-3) << c.name;
    EXPECT_NEAR(f->widthOfString(s("The quick fox, 42.")), c.sentence, 1e-3) << c.name;
  }
  // Unrounded positions: pango rounding each glyph would answer 60.
  EXPECT_NEAR(font("DejaVuSans", 12)->widthOfString(s("Glasswork")), 61.529, 1e-3);
  EXPECT_EQ(font("DejaVuSans", 12)->widthOfString(nullptr), 0);
  EXPECT_EQ(font("DejaVuSans", 12)->widthOfString(s("")), 0);
}

TEST(Fonts, FixedPitchFacesAdvanceEqually) {
  ks::AutoreleasePool pool;
  for (const char* name : {"DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSansMono-Oblique"}) {
    KSFont* f = font(name, 10);
    EXPECT_TRUE(f->isFixedPitch()) << name;
    double one = f->widthOfString(s("i"));
    for (const char* word : {"W", "iiii", "WWWW", "m.l,", "0123456789"})
      EXPECT_NEAR(f->widthOfString(s(word)), one * strlen(word), 1e-3) << name << " " << word;
    EXPECT_NEAR(f->maximumAdvancement().width, one, 1e-3) << name;
  }
  KSFont* sans = font("DejaVuSans", 10);
  EXPECT_FALSE(sans->isFixedPitch());
  EXPECT_GT(sans->widthOfString(s("WWWW")), sans->widthOfString(s("iiii")) * 2);
}

int threadsOfThisProcess() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') count++;
    closedir(dir);
  }
  return count;
}

// The child half of the test below, run in a fresh process of this
// program (the font map of this one is loaded by the tests before it):
// making fonts and attributed strings must start no thread and no font map,
// measuring must make the font map. It answers through its exit status.
TEST(Fonts, ChildMakingFontsWithoutMeasuring) {
  if (!getenv("GW_FONTS_CHILD")) GTEST_SKIP() << "run by NoThreadUntilTheFirstMeasuring";
  int status = 0;
  {
    ks::AutoreleasePool pool;
    int before = threadsOfThisProcess();
    KSFont* f = font("DejaVuSerif-Bold", 14);
    KSDictionary* attributes = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        f, ks::str<"KSFont">(), KSColor::class_()->redColor(), ks::str<"KSColor">());
    KSAttributedString* a = KSAttributedString::class_()->alloc()->initWithString_attributes(s("text"), attributes);
    KSFontManager::class_()->sharedFontManager()->convertFont_toHaveTrait(f, KSItalicFontMask);
    KSRelease(a);
    if (threadsOfThisProcess() != before || gw::fontMapLoaded()) status |= 1;
    f->widthOfString(s("measured"));
    if (!gw::fontMapLoaded()) status |= 2;
  }
  _exit(status);
}

TEST(Fonts, NoThreadUntilTheFirstMeasuring) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("GW_FONTS_CHILD", "1", 1);
    execl("/proc/self/exe", "Glasswork_tests", "--gtest_filter=Fonts.ChildMakingFontsWithoutMeasuring",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a thread or the font map before measuring; 2: no font map after";
}

TEST(FontManager, TraitsInEveryOrder) {
  ks::AutoreleasePool pool;
  KSFontManager* manager = KSFontManager::class_()->sharedFontManager();
  EXPECT_EQ(manager, KSFontManager::class_()->sharedFontManager());
  const unsigned masks[] = {KSBoldFontMask, KSUnboldFontMask, KSItalicFontMask, KSUnitalicFontMask};
  // Every start face of each family, every pair of masks in both orders: the
  // result has the last bold-ness and italic-ness asked, the family and size kept.
  for (const char* start : {"DejaVuSans", "DejaVuSansMono-BoldOblique", "DejaVuSerif-Italic"}) {
    for (unsigned first : masks) {
      for (unsigned second : masks) {
        KSFont* f = font(start, 11);
        unsigned before = manager->traitsOfFont(f);
        bool bold = before & KSBoldFontMask, italic = before & KSItalicFontMask;
        for (unsigned m : {first, second}) {
          if (m == KSBoldFontMask) bold = true;
          if (m == KSUnboldFontMask) bold = false;
          if (m == KSItalicFontMask) italic = true;
          if (m == KSUnitalicFontMask) italic = false;
        }
        KSFont* got = manager->convertFont_toHaveTrait(manager->convertFont_toHaveTrait(f, first), second);
        unsigned traits = manager->traitsOfFont(got);
        EXPECT_EQ((traits & KSBoldFontMask) != 0, bold) << start << " " << first << " " << second;
        EXPECT_EQ((traits & KSItalicFontMask) != 0, italic) << start << " " << first << " " << second;
        EXPECT_EQ(utf8(got->familyName()), utf8(f->familyName()));
        EXPECT_EQ(got->pointSize(), 11);
      }
    }
  }
  EXPECT_EQ(manager->convertFont_toHaveTrait(nullptr, KSBoldFontMask), nil);
  KSFont* f = font("DejaVuSerif", 9);
  EXPECT_EQ(manager->convertFont_toHaveTrait(f, 0x8), f);  // no such trait: the font itself
}

// A table column's cell converts its font with the bold flag, then the
// italic flag: bold 0 must come out not bold, an unbound italic not italic.
TEST(FontManager, BoldThenItalicFromRowValues) {
  ks::AutoreleasePool pool;
  KSFontManager* manager = KSFontManager::class_()->sharedFontManager();
  const struct {
    const char* start;
    int bold, italic;
    const char* expected;
  } cases[] = {
      {"DejaVuSans-BoldOblique", 0, 0, "DejaVuSans 12"},
      {"DejaVuSans", 1, 0, "DejaVuSans-Bold 12"},
      {"DejaVuSans", 0, 1, "DejaVuSans-Oblique 12"},
      {"DejaVuSerif-Bold", 7, 1, "DejaVuSerif-BoldItalic 12"},
      {"DejaVuSansMono-Oblique", 1, 0, "DejaVuSansMono-Bold 12"},
  };
  for (const auto& c : cases) {
    KSFont* f = font(c.start, 12);
    f = manager->convertFont_toHaveTrait(f, c.bold ? KSBoldFontMask : KSUnboldFontMask);
    f = manager->convertFont_toHaveTrait(f, c.italic ? KSItalicFontMask : KSUnitalicFontMask);
    EXPECT_EQ(utf8(f->fullName()), c.expected) << c.start << " " << c.bold << " " << c.italic;
  }
}

TEST(FontManager, FamiliesWeightsAndTheSelectedFont) {
  ks::AutoreleasePool pool;
  KSFontManager* manager = KSFontManager::class_()->sharedFontManager();
  const struct {
    const char* family;
    unsigned traits;
    int weight;
    const char* expected;
  } cases[] = {
      {"DejaVu Sans", 0, 5, "DejaVuSans 10"},
      {"DejaVu Sans", KSBoldFontMask, 5, "DejaVuSans-Bold 10"},
      {"DejaVu Sans Mono", KSItalicFontMask, 9, "DejaVuSansMono-BoldOblique 10"},  // weight 9: bold
      {"DejaVu Serif", KSItalicFontMask, 3, "DejaVuSerif-Italic 10"},
      {"No Family", 0, 5, "(nil)"},
  };
  for (const auto& c : cases) {
    KSFont* f = manager->fontWithFamily_traits_weight_size(s(c.family), c.traits, c.weight, 10);
    EXPECT_EQ(utf8(f ? f->fullName() : nullptr), c.expected) << c.family;
  }
  EXPECT_EQ(manager->weightOfFont(font("DejaVuSerif-Bold", 10)), 9);
  EXPECT_EQ(manager->weightOfFont(font("DejaVuSerif", 10)), 5);
  EXPECT_EQ(manager->traitsOfFont(font("DejaVuSansMono-Bold", 10)), KSBoldFontMask | KSFixedPitchFontMask);
  KSFont* chosen = font("DejaVuSerif", 16);
  manager->setSelectedFont_isMultiple(chosen, YES);
  EXPECT_EQ(manager->selectedFont(), chosen);
  EXPECT_TRUE(manager->isMultiple());
  manager->setSelectedFont_isMultiple(nullptr, NO);
  EXPECT_EQ(manager->selectedFont(), nil);
}

}  // namespace
