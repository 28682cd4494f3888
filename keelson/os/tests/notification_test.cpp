// Notification objects: equality by name, identical object and equal user
// information, the inline count of extra references, the text form, and
// coding, where the parts read back are checked before use.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace notification_test {

namespace {

KSNotification* make(KSString* name, id object, KSDictionary* userInfo = nullptr) {
  return KSNotification::class_()->notificationWithName_object_userInfo(name, object, userInfo);
}

KSDictionary* info(const char* value) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSString::class_()->stringWithCString(value),
                                                              ks::str<"key">());
}

std::string descriptionCString(id object) { return ks::rootFace(object)->description()->cString(); }

}  // namespace

TEST(Notification, EqualOnlyWithIdenticalObjectAndEqualUserInformation) {
  KSString* sender = ks::str<"sender">();
  KSNotification* bare = make(ks::str<"N">(), sender);
  struct Case {
    const char* what;
    id other;
    bool equal;
  } cases[] = {
      {"itself", bare, true},
      {"the same parts, no user information", make(ks::str<"N">(), sender), false},
      {"nil", nullptr, false},
      {"not a notification", sender, false},
  };
  for (const Case& c : cases) EXPECT_EQ(bare->isEqual(c.other) != NO, c.equal) << c.what;

  KSString* equalName = KSMutableString::class_()->stringWithCString("N");
  KSNotification* withInfo = make(ks::str<"N">(), sender, info("v"));
  EXPECT_TRUE(withInfo->isEqual(make(equalName, sender, info("v"))));
  EXPECT_FALSE(withInfo->isEqual(make(ks::str<"N">(), sender, info("w"))));
  EXPECT_FALSE(withInfo->isEqual(make(ks::str<"N">(), KSString::class_()->stringWithCString("sender"), info("v"))))
      << "objects are compared by identity";
  EXPECT_EQ(withInfo->hash(), ks::str<"N">()->hash());
}

TEST(Notification, NilNameMakesNoneAndInitRaises) {
  EXPECT_EQ(make(nullptr, nil), nullptr);
  KSString* reason = nullptr;
  KSNotification* fresh = KSNotification::class_()->alloc();
  KS_DURING
    fresh->init();
  KS_HANDLER
    reason = localException->reason();
  KS_ENDHANDLER
  fresh->dealloc();
  ASSERT_NE(reason, nullptr);
  EXPECT_NE(std::string(reason->cString()).find("should never be used"), std::string::npos);
}

TEST(Notification, ExtraReferencesOverflowTheTwoBitsAndComeBack) {
  KSNotification* n = KSNotification::class_()->alloc()->initWithName_object_userInfo(ks::str<"N">(), nil, nullptr);
  auto* concrete = static_cast<KSConcreteNotification*>(n);
  for (uint32_t extra = 1; extra <= 6; extra++) {
    n->retain();
    EXPECT_EQ(n->retainCount(), extra + 1);
  }
  for (uint32_t extra = 6; extra >= 1; extra--) {
    n->release();
    EXPECT_EQ(n->retainCount(), extra);
  }
  EXPECT_TRUE(n->name()->isEqualToString(ks::str<"N">())) << "the count's bits never show in the name";
  EXPECT_EQ(concrete->nameAndRefCount & 3, 0u);
  n->release();
}

TEST(Notification, DescriptionNamesThePartsThatAreThere) {
  KSNotification* n = make(ks::str<"N">(), nil);
  EXPECT_NE(descriptionCString(n).find("{name = N}"), std::string::npos) << descriptionCString(n);
  n = make(ks::str<"N">(), ks::str<"O">());
  EXPECT_NE(descriptionCString(n).find("{name = N; object = O}"), std::string::npos) << descriptionCString(n);
}

TEST(Notification, ArchivedAndReadBack) {
  KSNotification* n = make(ks::str<"N">(), nil, info("v"));
  id back = KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(n));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(n->isEqual(back));
  EXPECT_NE(back, n);
}

TEST(Notification, ArchiveWhoseNameIsNotAStringIsRefused) {
  // A name that is no string can only come from a forged archive; one is
  // made here through the concrete class, which copies what it is given.
  id number = KSNumber::class_()->numberWithInt(7);
  auto* forged = ks::send<KSNotification*>(KSNotification::class_()->alloc(), ks::sel<"initWithName:object:userInfo:">(),
                                           number, id(nil), id(nil));
  forged->autorelease();
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(forged);
  KSString* name = nullptr;
  KS_DURING
    KSUnarchiver::class_()->unarchiveObjectWithData(archive);
  KS_HANDLER
    name = localException->name();
  KS_ENDHANDLER
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->isEqualToString(KSInconsistentArchiveException));
}

}  // namespace notification_test
