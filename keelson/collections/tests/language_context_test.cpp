// Tests of the language context: the built-in English settings, the one
// shared English context, copies that have settings of their own against
// mutable copies that share them, archiving by language name, and the
// shipped English file, which must say what the built-in settings say.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

class LanguageContextTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSLanguageContext* english() {
    return KSLanguageContext::class_()->languageContextWithName(ks::str<"English">());
  }
};

TEST_F(LanguageContextTest, EnglishIsBuiltInAndShared) {
  KSLanguageContext* context = english();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(english(), context);
  EXPECT_EQ(KSLanguageContext::class_()->systemLanguageContext(), context);
  EXPECT_EQ(KSLanguageContext::class_()->languageContextWithName(ks::str<"Klingon">()), nullptr);
  EXPECT_EQ(context->count(), 30u);
  EXPECT_TRUE(context->languageName()->isEqualToString(ks::str<"English">()));
  EXPECT_TRUE(context->languageCode()->isEqualToString(ks::str<"ENG">()));
  // Each key's text is its own name.
  EXPECT_TRUE(KSShortMonthNameArray->isEqualToString(ks::str<"KSShortMonthNameArray">()));
  auto* months = ks::as<KSArray>(context->objectForKey(ks::str<"KSMonthNameArray">()));
  EXPECT_EQ(months->count(), 12u);
  EXPECT_TRUE(ks::as<KSString>(months->objectAtIndex(11))->isEqualToString(ks::str<"December">()));

  // 12 stands for both "noon" and "lunch".
  auto* hours = ks::as<KSArray>(context->objectForKey(KSHourNameDesignations));
  KSArray* twelve = nil;
  for (uint32_t i = 0; i < hours->count(); i++) {
    auto* entry = ks::as<KSArray>(hours->objectAtIndex(i));
    if (ks::as<KSString>(entry->objectAtIndex(0))->isEqualToString(ks::str<"12">())) twelve = entry;
  }
  ASSERT_NE(twelve, nullptr);
  EXPECT_TRUE(twelve->isEqual(KSArray::class_()->arrayWithObjects(ks::str<"12">(), ks::str<"noon">(), ks::str<"lunch">())));
}

TEST_F(LanguageContextTest, CopiesOwnTheirSettingsMutableCopiesShareThem) {
  KSLanguageContext* copy = ks::as<KSLanguageContext>(english()->copyWithZone(nullptr));
  KSLanguageContext* sharing = ks::as<KSLanguageContext>(copy->mutableCopyWithZone(nullptr));
  sharing->setObject_forKey(ks::str<",">(), KSDecimalSeparator);
  EXPECT_TRUE(ks::as<KSString>(copy->objectForKey(KSDecimalSeparator))->isEqualToString(ks::str<",">()));
  EXPECT_TRUE(ks::as<KSString>(english()->objectForKey(KSDecimalSeparator))->isEqualToString(ks::str<".">()));
  sharing->removeObjectForKey(KSDecimalSeparator);
  EXPECT_EQ(copy->count(), 29u);
  EXPECT_TRUE(english()->isEqual(english()->copyWithZone(nullptr)->autorelease()));
  sharing->release();
  copy->release();
  // Only made over settings.
  EXPECT_EQ(KSLanguageContext::class_()->alloc()->init(), nullptr);
}

// The English file shipped among the resources says what the built-in
// dictionary says.
TEST_F(LanguageContextTest, TheShippedEnglishFileMatchesTheBuiltInSettings) {
  char resources[4096];
  ASSERT_TRUE(_KSKeelsonResourceCPath(resources, sizeof resources));
  std::string path = std::string(resources) + "/Languages/English";
  KSDictionary* shipped =
      KSDictionary::class_()->dictionaryWithContentsOfFile(KSString::class_()->stringWithUTF8String(path.c_str()));
  ASSERT_NE(shipped, nullptr) << path;
  EXPECT_TRUE(shipped->isEqual(english()));
  EXPECT_TRUE(KSLanguageContext::class_()->allTheLanguageContextNamesInstalledOnTheSystem()->containsObject(
      ks::str<"English">()));
}

TEST_F(LanguageContextTest, ArchivesAsTheSharedContextOfItsLanguage) {
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(english());
  EXPECT_EQ(KSUnarchiver::class_()->unarchiveObjectWithData(archive), english());
}

}  // namespace
