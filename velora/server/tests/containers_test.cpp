// The small containers of the web library: the multi-key dictionary, the
// pointer box, the files' read stamps, the re-raising of key-value coding
// failures and the path comparison.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "velora/server/VLKeelsonExtensions.h"
#include "velora/server/VLMultiKeyDictionary.h"
#include "velora/server/VLPointer.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

namespace {

VLMultiKeyDictionary* newDictionary() { return VLMultiKeyDictionary::class_()->alloc()->init()->autorelease(); }

}  // namespace

TEST(Containers, MultiKeyListsMatchByLengthAndPosition) {
  VLMultiKeyDictionary* d = newDictionary();
  KSString* two = S("two");
  KSString* three = S("three");
  d->setObject_forKeys(two, S("A"), S("B"));
  d->setObject_forKeys(three, S("A"), S("B"), S("C"));
  EXPECT_EQ(d->objectForKeys(S("A"), S("B")), two);
  EXPECT_EQ(d->objectForKeys(S("A"), S("B"), S("C")), three);
  EXPECT_EQ(d->objectForKeys(S("A")), nil);
  EXPECT_EQ(d->objectForKeys(S("B"), S("A")), nil);  // same hash, other order
  EXPECT_EQ(d->objectForKeys(S("A"), S("B"), S("C"), S("D")), nil);
  // An optional last key that is nil ends the list there.
  KSString* none = nil;
  EXPECT_EQ(d->objectForKeys(S("A"), S("B"), none), two);

  d->setObject_forKeys(S("again"), S("A"), S("B"));
  EXPECT_EQ(text(ks::as<KSString>(d->objectForKeys(S("A"), S("B")))), "again");
  d->removeAllObjects();
  EXPECT_EQ(d->objectForKeys(S("A"), S("B"), S("C")), nil);
}

TEST(Containers, MultiKeyEqualStringsInOtherObjectsFindTheEntry) {
  VLMultiKeyDictionary* d = newDictionary();
  KSMutableString* name = KSMutableString::class_()->stringWithString(S("Main"));
  KSString* stored = S("stored");
  d->setObject_forKeys(stored, name, S("English"));
  KSString* probe = S("Main");
  ASSERT_NE(static_cast<id>(probe), static_cast<id>(name));
  EXPECT_EQ(d->objectForKeys(probe, S("English")), stored);
  EXPECT_EQ(d->objectForKeys(probe, S("French")), nil);
}

TEST(Containers, MultiKeyKeepsKeysAndValuesAlive) {
  VLMultiKeyDictionary* d = VLMultiKeyDictionary::class_()->alloc()->initWithCapacity(1);
  KSString* key = KSString::class_()->alloc()->initWithString(S("k"));
  KSString* value = KSString::class_()->alloc()->initWithString(S("v"));
  uint32_t keyCount = key->retainCount(), valueCount = value->retainCount();
  d->setObject_forKeys(value, key, S("x"));
  EXPECT_EQ(key->retainCount(), keyCount + 1);
  EXPECT_EQ(value->retainCount(), valueCount + 1);
  d->setObject_forKeys(S("w"), S("k"), S("x"));  // a present list keeps its stored keys
  EXPECT_EQ(key->retainCount(), keyCount + 1);
  EXPECT_EQ(value->retainCount(), valueCount);
  EXPECT_EQ(text(ks::rootFace(d)->description()).find("(k, x)") != std::string::npos, true)
      << text(ks::rootFace(d)->description());
  KSMutableArray* values = KSMutableArray::class_()->array();
  KSEnumerator* e = d->objectEnumerator();
  while (id v = e->nextObject()) values->addObject(v);
  EXPECT_EQ(values->count(), 1u);
  KSRelease(d);
  EXPECT_EQ(key->retainCount(), keyCount);
  KSRelease(key);
  KSRelease(value);
}

TEST(Containers, PointerBoxAnswersItsPointer) {
  int target = 7;
  VLPointer* box = VLPointer::class_()->alloc()->initWithPointer(&target)->autorelease();
  EXPECT_EQ(box->pointerValue(), &target);
}

namespace {

struct TempFile {
  std::string path;
  TempFile() {
    char name[] = "/tmp/vlstampXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
  // Moves the modification time by seconds.
  void touch(int seconds) const {
    struct stat st {};
    stat(path.c_str(), &st);
    struct timeval times[2] = {{st.st_atime, 0}, {st.st_mtime + seconds, 0}};
    utimes(path.c_str(), times);
  }
};

}  // namespace

TEST(Containers, ReadStampsFollowTheFilesDate) {
  KSString::class_()->_initVLFileCacheManager();
  TempFile file;
  KSString* path = S(file.path.c_str());
  id reader = S("reader");
  id other = S("other reader");
  EXPECT_TRUE(path->hasPathBeenModifiedSinceReadBy(reader)) << "never read";
  path->pathWasReadBy(reader);
  EXPECT_FALSE(path->hasPathBeenModifiedSinceReadBy(reader)) << "read";
  EXPECT_FALSE(S(file.path.c_str())->hasPathBeenModifiedSinceReadBy(reader)) << "another string of the path";
  EXPECT_TRUE(path->hasPathBeenModifiedSinceReadBy(other)) << "read by another reader only";
  file.touch(5);
  EXPECT_TRUE(path->hasPathBeenModifiedSinceReadBy(reader)) << "touched";
  path->pathWasReadBy(reader);
  EXPECT_FALSE(path->hasPathBeenModifiedSinceReadBy(reader)) << "read again";
  path->resetPathTimeStampForReader(reader);
  EXPECT_TRUE(path->hasPathBeenModifiedSinceReadBy(reader)) << "stamp reset";
  path->pathWasReadBy(reader);
  unlink(file.path.c_str());
  EXPECT_TRUE(path->hasPathBeenModifiedSinceReadBy(reader)) << "deleted";
  path->pathWasReadBy(other);  // a missing file records nothing and raises nothing
  EXPECT_EQ(path->getPathTimeStampForReader(other), nil);
}

TEST(Containers, KeyValueFailuresAreRaisedAgainWithTheirTarget) {
  id target = S("target");
  char address[32];
  snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(ks::pointerBits(target)));
  std::string klass = class_getName(ks::rootFace(target)->getClass());
  KSException* caught = KSException::class_()->exceptionWithName_reason_userInfo(
      S("Broken"), S("R"), KSDictionary::class_()->dictionaryWithObject_forKey(S("v"), S("k")));

  KSException* reading = nil;
  KS_DURING
    KSException::class_()->raiseValueForKeyExceptionWithTarget_key_localException(target, S("a.b"), caught);
  KS_HANDLER
    reading = localException;
  KS_ENDHANDLER
  ASSERT_NE(reading, nil);
  EXPECT_NE(reading, caught);
  EXPECT_EQ(text(reading->name()), "Broken");
  EXPECT_EQ(text(reading->reason()),
            "Exception occured while evaluating 'a.b', on target:<" + klass + " 0x" + address + ">:\nR");
  EXPECT_EQ(reading->userInfo(), caught->userInfo());
  EXPECT_EQ(ks::rootFace(reading)->getClass(), ks::rootFace(caught)->getClass());

  EXPECT_EQ(raised([&] {
              KSException::class_()->raiseTakeValueForKeyExceptionWithTarget_key_localException(target, S("x"), caught);
            }),
            "Broken: Exception while evaluating takeValue:forKeyPath:'x', on target:<" + klass + " 0x" + address +
                ">:\nR");

  KSException* unknown =
      KSException::class_()->exceptionWithName_reason_userInfo(S("OVUnknownKeyException"), S("no key"), nil);
  KSException* passed = nil;
  KS_DURING
    KSException::class_()->raiseValueForKeyExceptionWithTarget_key_localException(target, S("k"), unknown);
  KS_HANDLER
    passed = localException;
  KS_ENDHANDLER
  EXPECT_EQ(passed, unknown);
}

TEST(Containers, PathComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"/tmp/app/Main.vl", "/tmp/app/Main.vl", true},
      {"/tmp/app/./Main.vl", "/tmp/app/Main.vl", true},
      {"/tmp/app//Main.vl/", "/tmp/app/Main.vl", true},
      {"/tmp/App/Main.vl", "/tmp/app/Main.vl", false},  // case counts on this platform
      {"/tmp/app/Main.vl", "/tmp/app/Other.vl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.a)->pathIsEqualToString(S(c.b)) == YES, c.equal) << c.a << " vs " << c.b;
  EXPECT_FALSE(S("/tmp")->pathIsEqualToString(nil));
}

TEST(ContainersThreads, ReadStampsFromSeveralThreadsAtOnce) {
  KSString::class_()->_initVLFileCacheManager();
  TempFile file;
  std::string path = file.path;
  std::atomic<int> unmodified{0};
  vltest::onThreads(4, [&](int i) {
    ks::AutoreleasePool pool;
    KSString* p = S(path.c_str());
    KSString* reader = KSString::class_()->stringWithFormat(ks::str<"reader %d">(), i);
    for (int round = 0; round < 50; round++) {
      p->pathWasReadBy(reader);
      if (!p->hasPathBeenModifiedSinceReadBy(reader)) unmodified++;
    }
  });
  EXPECT_EQ(unmodified.load(), 4 * 50);
}
