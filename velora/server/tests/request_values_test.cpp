// The exported request value names, and the framework's "Languages"
// resource as the build lays it out: a property list of browser language
// codes to language names.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRequestValues.h"

TEST(RequestValueNames, HoldTheirTexts) {
  struct Case {
    KSString* name;
    const char* text;
  } cases[] = {
      {VLRequestValueSessionID, "vlsid"},  {VLRequestValueInstance, "vlinst"},
      {VLRequestValueContextID, "vlcid"},  {VLRequestValueSenderID, "vleid"},
      {VLRequestValuePageName, "vlpage"},  {VLRequestValueData, "vldata"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name->cString(), c.text);
}

TEST(VeloraFramework, ShipsTheLanguagesList) {
  std::string path = ks::rootDirectoryPath() + "/Frameworks/Velora.framework/Resources/Languages.plist";
  KSString* file = KSString::class_()->stringWithCString(path.c_str());
  KSDictionary* languages = KSDictionary::class_()->dictionaryWithContentsOfFile(file);
  ASSERT_NE(languages, nullptr) << path;
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {{"en", "English"}, {"fr", "French"}, {"de-ch", "German"}, {"zh-tw", "TraditionalChinese"}};
  for (const Case& c : cases) {
    KSString* name = ks::as<KSString>(languages->objectForKey(KSString::class_()->stringWithCString(c.code)));
    ASSERT_NE(name, nullptr) << c.code;
    EXPECT_STREQ(name->cString(), c.name);
  }
}
