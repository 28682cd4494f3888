// Tests of archiving sets through the typed-stream archiver: each kind
// comes back as its class for coding with its members and, for a counted
// set, its counts; a counted set archived with a later class version, or
// with a member whose count is 0, is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSString.h"

namespace {

class SetCoding : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }
  static KSData* archive(id root) { return KSArchiver::class_()->archivedDataWithRootObject(root); }
  static id unarchive(KSData* data) { return KSUnarchiver::class_()->unarchiveObjectWithData(data); }
};

TEST_F(SetCoding, EachKindComesBackWithItsMembersAndCounts) {
  KSCountedSet* counted = KSCountedSet::class_()->set();
  for (int i = 0; i < 3; i++) counted->addObject(string("alpha"));
  counted->addObject(string("beta"));
  struct Case {
    const char* name;
    KSSet* set;
    Class decodedClass;
  } cases[] = {
      {"immutable", KSSet::class_()->setWithObjects(string("x"), string("y")), __KSConcreteSetClass},
      {"mutable", KSMutableSet::class_()->setWithObjects(string("x"), string("y")), __KSConcreteMutableSetClass},
      {"empty", KSSet::class_()->set(), __KSConcreteSetClass},
      {"counted", counted, KSCountedSet::class_()},
  };
  for (const Case& c : cases) {
    id decoded = unarchive(archive(c.set));
    ASSERT_NE(decoded, nil) << c.name;
    EXPECT_EQ(decoded->isa, c.decodedClass) << c.name;
    KSSet* set = ks::as<KSSet>(decoded);
    EXPECT_TRUE(set->isEqualToSet(c.set)) << c.name;
    EXPECT_TRUE(c.set->isEqualToSet(set)) << c.name;
  }
  KSSet* back = ks::as<KSSet>(unarchive(archive(counted)));
  EXPECT_EQ(back->countForObject(string("alpha")), 3u);
  EXPECT_EQ(back->countForObject(string("beta")), 1u);
}

TEST_F(SetCoding, ALaterCountedSetVersionRaises) {
  KSCountedSet* counted = KSCountedSet::class_()->setWithObject(string("alpha"));
  Class cls = KSCountedSet::class_();
  int version = ks::send<int>(cls, ks::sel<"version">());
  ks::send<void>(cls, ks::sel<"setVersion:">(), 2);
  KSData* data = archive(counted);
  ks::send<void>(cls, ks::sel<"setVersion:">(), version);
  Raised raised = raisedBy([&] { unarchive(data); });
  EXPECT_EQ(raised.name, "KSGenericException");
  EXPECT_NE(raised.reason.find("KSCountedSet cannot decode class version 2"), std::string::npos) << raised.reason;
}

// "A present member has a count of at least 1": a count of 0 read from an
// archive would leave a member whose next removal wraps its count.
TEST_F(SetCoding, ACountOfZeroIsRefused) {
  KSCountedSet* counted = KSCountedSet::class_()->set();
  for (int i = 0; i < 0x55; i++) counted->addObject(string("zz"));
  KSMutableData* data = archive(counted)->mutableCopy()->autorelease();
  auto* bytes = static_cast<uint8_t*>(data->mutableBytes());
  uint8_t* end = bytes + data->length();
  ASSERT_EQ(std::count(bytes, end, 0x55), 1) << "the count is the only byte of its value";
  *std::find(bytes, end, 0x55) = 0;
  Raised raised = raisedBy([&] { unarchive(data); });
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_NE(raised.reason.find("count of 0"), std::string::npos) << raised.reason;
}

// A member count the bytes left cannot fill raises where the count was
// read, before any room is made for it.
TEST_F(SetCoding, ACountBeyondTheBytesLeftRaisesBeforeAnythingIsMade) {
  struct Case {
    const char* name;
    KSMutableSet* set;
  } cases[] = {
      {"immutable", KSMutableSet::class_()->set()},
      {"mutable", KSMutableSet::class_()->set()},
      {"counted", KSCountedSet::class_()->set()},
  };
  for (Case& c : cases) {
    for (int i = 0; i < 0x55; i++) c.set->addObject(ks::format("s%d", i));
    KSSet* root = c.set;
    if (std::string(c.name) == "immutable") root = c.set->copy()->autorelease();
    KSData* data = archive(root);
    auto* bytes = static_cast<const uint8_t*>(data->bytes());
    std::vector<uint8_t> patched(bytes, bytes + data->length());
    ASSERT_EQ(std::count(patched.begin(), patched.end(), 0x55), 1) << c.name << ": the count is the only such byte";
    // The one-byte count becomes a four-byte one: 0x0FFFFFF0 members.
    auto at = std::find(patched.begin(), patched.end(), 0x55);
    size_t countEnd = size_t(at - patched.begin()) + 5;
    at = patched.erase(at);
    patched.insert(at, {0x82, 0xF0, 0xFF, 0xFF, 0x0F});
    Raised raised = raisedBy([&] {
      unarchive(KSData::class_()->dataWithBytes_length(patched.data(), uint32_t(patched.size())));
    });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.name;
    EXPECT_EQ(raised.reason, "*** End of archive encountered prematurely at " + std::to_string(countEnd)) << c.name;
  }
}

}  // namespace
