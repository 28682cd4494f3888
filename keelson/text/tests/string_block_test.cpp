// Strings carved from blocks of strings: each is an inline 8-bit string as
// any other (equal, hashed, copied, described, archived and used as a key as
// one made on its own), outlives the maker's hold and its neighbours, and
// its block goes with the last of them (ASan and its leak check tell),
// whichever threads release them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSStringBlock.h"
#include "keelson/text/tests/text_test_support.h"

namespace string_block_test {

namespace {

// The string's C string, with any zero bytes it holds.
std::string cStringBytes(KSString* s) { return std::string(s->cString(), s->cStringLength()); }

bool inBlock(KSString* s) {
  return ks::loadFlagWord(&ks::as<KSInlineCString>(s)->_flags) & ks::inlineflags::inBlock;
}

KSString* carved(ks::StringBlock** block, const std::string& bytes) {
  return ks::newBlockCString(block, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

TEST(StringBlocks, ACarvedStringIsAStringLikeAnyOther) {
  const std::string texts[] = {"", "a", "count", "exactly8", std::string(200, 'w'), "caf\xe9", std::string(300, 'l')};
  ks::StringBlock* block = nullptr;
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.size());
    KSString* s = carved(&block, t);
    KSString* plain = ks::newCString(t.data(), static_cast<uint32_t>(t.size()), nullptr);
    EXPECT_EQ(className(s), "KSInlineCString");
    EXPECT_EQ(inBlock(s), t.size() <= 256) << "a long string is made on its own";
    EXPECT_EQ(cStringBytes(s), t);
    EXPECT_EQ(s->length(), t.size());
    EXPECT_TRUE(s->isEqual(plain));
    EXPECT_TRUE(plain->isEqual(s));
    EXPECT_TRUE(s->isEqualToString(plain));
    EXPECT_EQ(s->hash(), plain->hash());
    EXPECT_EQ(s->compare(plain), KSOrderedSame);
    for (KSString* either : {s, plain}) {
      const char* stored = nullptr;
      uint32_t count = 0;
      ASSERT_TRUE(ks::storedBytes(either, &stored, &count)) << className(either);
      EXPECT_EQ(std::string(stored, count), t) << className(either);
    }
    EXPECT_EQ(KSZoneFromPointer(s), KSDefaultMallocZone());
    EXPECT_TRUE(s->description()->isEqualToString(plain));
    KSString* copy = s->copyWithZone(nullptr);
    EXPECT_EQ(copy, s) << "an immutable string of the zone copies as itself";
    copy->release();

    {
      ks::AutoreleasePool pool;  // the dictionaries and their keys go before the counts are read
      KSMutableDictionary* byCarved = KSMutableDictionary::class_()->dictionary();
      byCarved->setObject_forKey(plain, s);
      EXPECT_EQ(byCarved->objectForKey(plain), plain);
      KSMutableDictionary* byPlain = KSMutableDictionary::class_()->dictionary();
      byPlain->setObject_forKey(s, plain);
      EXPECT_EQ(byPlain->objectForKey(s), s);

      id back = KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(s));
      ASSERT_NE(back, nil);
      EXPECT_TRUE(plain->isEqual(back));
    }

    EXPECT_EQ(s->retainCount(), 1u);
    s->retain();
    EXPECT_EQ(s->retainCount(), 2u);
    s->release();
    plain->release();
    s->release();
  }
  ks::releaseStringBlock(block);
}

// Only strings that keep 8-bit bytes answer them; the constant ones read
// in place too.
TEST(StringBlocks, OnlyEightBitStringsAnswerTheirStoredBytes) {
  const unichar wide[] = {0x436, 'x'};
  KSString* sixteen = KSString::class_()->alloc()->initWithCharacters_length(wide, 2)->autorelease();
  const char* stored = nullptr;
  uint32_t count = 0;
  EXPECT_FALSE(ks::storedBytes(nil, &stored, &count));
  EXPECT_FALSE(ks::storedBytes(sixteen, &stored, &count));
  ASSERT_TRUE(ks::storedBytes(ks::str<"constant">(), &stored, &count));
  EXPECT_EQ(std::string(stored, count), "constant");
}

// Strings over many blocks, the maker's hold let go early, every seventh
// string kept past its neighbours, some past the 255 retains a string
// counts in its flag word.
TEST(StringBlocks, AStringOutlivesTheMakerAndItsNeighbours) {
  ks::StringBlock* block = nullptr;
  std::vector<KSString*> strings;
  for (int i = 0; i < 2000; i++) strings.push_back(carved(&block, "token" + std::to_string(i)));
  ks::releaseStringBlock(block);
  for (int i = 0; i < 2000; i++)
    if (i % 7) strings[i]->release();
  for (int i = 0; i < 2000; i += 7) {
    ASSERT_EQ(cStringBytes(strings[i]), "token" + std::to_string(i));
    if (i % 49 == 0)
      for (int r = 0; r < 300; r++) strings[i]->retain();
  }
  for (int i = 0; i < 2000; i += 7) {
    if (i % 49 == 0) {
      EXPECT_EQ(strings[i]->retainCount(), 301u);
      for (int r = 0; r < 300; r++) strings[i]->release();
    }
    EXPECT_EQ(cStringBytes(strings[i]), "token" + std::to_string(i));
    strings[i]->release();
  }
  // A block let go with no string in it, and one let go before any went.
  block = nullptr;
  KSString* only = carved(&block, "only");
  only->release();
  ks::releaseStringBlock(block);
  ks::releaseStringBlock(nullptr);
}

namespace {
// The zombie's memory, and so its block, is kept for good: reachable from
// here, not leaked.
KSString* keptZombie = nil;
}  // namespace

TEST(StringBlocks, AZombieKeepsItsPlace) {
  BOOL zombies = KSZombieEnabled, deallocate = KSDeallocateZombies;
  KSZombieEnabled = YES;
  KSDeallocateZombies = NO;
  ks::StringBlock* block = nullptr;
  KSString* dead = carved(&block, "zombie");
  KSString* neighbour = carved(&block, "neighbour");
  ks::releaseStringBlock(block);
  dead->release();
  KSZombieEnabled = zombies;
  KSDeallocateZombies = deallocate;
  EXPECT_EQ(std::string(dead->isa->name).rfind("KSZombie_", 0), 0u) << dead->isa->name;
  EXPECT_EQ(cStringBytes(neighbour), "neighbour");
  neighbour->release();
  keptZombie = dead;
}

// The strings of the blocks one thread is still carving are released by
// other threads at once, the last of each block freeing it.
TEST(StringBlockThreads, StringsOfOneBlockAreFreedOnManyThreads) {
  constexpr int kThreads = 6, kStrings = 3000;
  for (int round = 0; round < 5; round++) {
    ks::StringBlock* block = nullptr;
    std::vector<KSString*> strings;
    for (int i = 0; i < kStrings; i++) strings.push_back(carved(&block, "w" + std::to_string(i)));
    std::vector<KSString*> later;
    onThreads(
        kThreads,
        [&strings](int t) {
          for (int i = t; i < kStrings; i += kThreads) {
            KSString* s = strings[i];
            s->retain();
            EXPECT_EQ(s->cStringLength(), ("w" + std::to_string(i)).size());
            s->release();
            s->release();
          }
        },
        [&] {
          for (int i = 0; i < 500; i++) later.push_back(carved(&block, "later" + std::to_string(i)));
        });
    ks::releaseStringBlock(block);
    for (size_t i = 0; i < later.size(); i++) {
      EXPECT_EQ(cStringBytes(later[i]), "later" + std::to_string(i));
      later[i]->release();
    }
  }
}

}  // namespace string_block_test
