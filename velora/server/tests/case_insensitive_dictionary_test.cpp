// The case-insensitive dictionary: one entry for keys that differ only in
// case, replacement, the key hash, copies, snapshots, an archive round trip
// and the nil texts.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "velora/server/VLCaseInsensitiveDictionary.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

namespace {

struct CaseInsensitiveDictionary : ::testing::Test {
  VLCaseInsensitiveDictionary* d = VLCaseInsensitiveDictionary::class_()->alloc()->init()->autorelease();
  KSNumber* N(int v) { return KSNumber::class_()->numberWithInt(v); }
  int valueFor(const char* key) { return ks::as<KSNumber>(d->objectForKey(S(key)))->intValue(); }
};

}  // namespace

TEST_F(CaseInsensitiveDictionary, KeysThatDifferInCaseAreOne) {
  d->setObject_forKey(N(1), S("Width"));
  EXPECT_EQ(valueFor("WIDTH"), 1);
  EXPECT_EQ(valueFor("width"), 1);
  EXPECT_EQ(d->count(), 1u);
  d->setObject_forKey(N(2), S("WIDTH"));
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(valueFor("wIdTh"), 2);
  d->setObject_forKey(N(3), S("height"));
  d->removeObjectForKey(S("HEIGHT"));
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(d->objectForKey(S("height")), nil);
}

TEST_F(CaseInsensitiveDictionary, HashOfFirstAndLastUpperCaseAndLength) {
  struct Case {
    const char* key;
    uint32_t hash;
  } cases[] = {{"", 0}, {"a", 'A' * 'A' + 1}, {"Width", 'W' * 'H' + 5}, {"wIDTh", 'W' * 'H' + 5}, {"1-", '1' * '-' + 2}};
  for (const Case& c : cases) EXPECT_EQ(vl::caseInsensitiveHash(S(c.key)), c.hash) << c.key;
}

TEST_F(CaseInsensitiveDictionary, CopiesSnapshotsAndEquality) {
  d->setObject_forKey(N(1), S("a"));
  d->setObject_forKey(N(2), S("B"));
  d->setObject_forKey(N(1), S("c"));
  KSEnumerator* keys = d->keyEnumerator();
  d->removeObjectForKey(S("A"));  // the enumerator walks the keys as they were
  int seen = 0;
  while (keys->nextObject()) seen++;
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(d->allKeysForObject(N(1))->count(), 1u);
  KSDictionary* copy = d->copy();
  EXPECT_TRUE(copy->isKindOfClass(VLCaseInsensitiveDictionary::class_()));
  EXPECT_EQ(ks::as<KSNumber>(copy->objectForKey(S("b")))->intValue(), 2);
  EXPECT_TRUE(d->isEqualToDictionary(copy));
  KSRelease(copy);
  KSDictionary* plain = KSDictionary::class_()->dictionaryWithObjectsAndKeys(N(2), S("B"), N(1), S("c"));
  EXPECT_TRUE(d->isEqualToDictionary(plain));
  VLCaseInsensitiveDictionary* built =
      VLCaseInsensitiveDictionary::class_()->alloc()->initWithDictionary_copyItems(plain, YES)->autorelease();
  EXPECT_EQ(ks::as<KSNumber>(built->objectForKey(S("c")))->intValue(), 1);
}

TEST_F(CaseInsensitiveDictionary, ArchiveRoundTrip) {
  d->setObject_forKey(N(1), S("Width"));
  d->setObject_forKey(S("text/html"), S("HTML"));
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(d);
  id back = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
  ASSERT_TRUE(ks::rootFace(back)->isKindOfClass(VLCaseInsensitiveDictionary::class_()));
  VLCaseInsensitiveDictionary* restored = ks::as<VLCaseInsensitiveDictionary>(back);
  EXPECT_EQ(restored->count(), 2u);
  EXPECT_EQ(ks::as<KSNumber>(restored->objectForKey(S("WIDTH")))->intValue(), 1);
  EXPECT_EQ(text(ks::as<KSString>(restored->objectForKey(S("html")))), "text/html");
}

TEST_F(CaseInsensitiveDictionary, NilKeysAndValuesRaise) {
  const char* prefix = "HTMLAttributeDictionary Exception: ";
  EXPECT_EQ(raised([&] { d->objectForKey(nil); }), std::string(prefix) + "Nil key passed to objectForKey:");
  EXPECT_EQ(raised([&] { d->setObject_forKey(N(1), nil); }), std::string(prefix) + "Nil key passed to setObject:forKey:");
  EXPECT_EQ(raised([&] { d->setObject_forKey(nil, S("k")); }),
            std::string(prefix) + "Nil object passed to setObject:forKey:");
  EXPECT_EQ(raised([&] { d->removeObjectForKey(nil); }), std::string(prefix) + "Nil key passed to removeObjectForKey:");
}
