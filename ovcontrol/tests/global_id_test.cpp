// Tests of global IDs: the temporary IDs' generator (consecutive sequence
// numbers, the time bump after a second's 65 536 IDs, the seeding), the
// equality of the three concrete classes, the subclass ID's names and
// descriptions, the key ID's count with its carry into the extra-reference
// table, and archive round trips with the refusal of a short byte run.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeySubclassGlobalID.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"

namespace global_id_test {

// Archives as an OVTemporaryGlobalID whose byte run is 11 bytes long.
struct ShortTemporaryID : KSObject {
  KS_CLASS_FACE(ShortTemporaryID)
};

namespace {

Class shortClassForArchiver(ShortTemporaryID*, SEL) { return OVTemporaryGlobalID::class_(); }
void shortEncode(ShortTemporaryID*, SEL, KSCoder* coder) { coder->encodeBytes_length("elevenbytes", 11); }

}  // namespace

KS_CLASS_DEFINITION(ShortTemporaryID, KSObject);
KS_REGISTER_CLASS(ShortTemporaryID, {ks::method<shortClassForArchiver>("classForArchiver"),
                                     ks::method<shortEncode>("encodeWithCoder:")});

namespace {

uint32_t heldSeconds;
uint32_t heldClock() { return heldSeconds; }

// Holds the generator's clock at a second no earlier test has used.
struct HeldClock {
  ov::GlobalIDClock previous;
  explicit HeldClock(uint32_t offset) {
    heldSeconds = static_cast<uint32_t>(time(nullptr)) + offset;
    previous = ov::setGlobalIDClock(heldClock);
  }
  ~HeldClock() { ov::setGlobalIDClock(previous); }
};

uint16_t sequenceOf(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
uint32_t timeOf(const uint8_t* bytes) {
  return uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
}

OVKeyGlobalID* keyID(const char* entity, std::vector<id> values) {
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(
      KSString::class_()->stringWithCString(entity), values.data(), static_cast<uint32_t>(values.size()), nullptr);
}

KSNumber* number(int value) { return KSNumber::class_()->numberWithInt(value); }

TEST(GlobalID, ConsecutiveTemporaryIDsAreOneSequenceApartInOneSecond) {
  ks::AutoreleasePool pool;
  HeldClock clock(1000);
  OVTemporaryGlobalID* first = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  OVTemporaryGlobalID* second = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(static_cast<uint16_t>(sequenceOf(first->_bytes) + 1), sequenceOf(second->_bytes));
  EXPECT_EQ(timeOf(first->_bytes), heldSeconds);
  EXPECT_EQ(timeOf(second->_bytes), heldSeconds);
  uint16_t pid = static_cast<uint16_t>(_OVProcessID());
  EXPECT_EQ(first->_bytes[2], pid & 0xFF);
  EXPECT_EQ(first->_bytes[3], pid >> 8);
  EXPECT_EQ(0, memcmp(first->_bytes + 8, second->_bytes + 8, 4));
  EXPECT_FALSE(first->isEqual(second));
  EXPECT_TRUE(first->isTemporary());
  EXPECT_TRUE(first->isEqual(first->copy()));
  first->release();  // the copy's reference
}

TEST(GlobalID, TheIDAfterASecondsSixtyFiveThousandFiveHundredThirtySixCarriesTheNextSecond) {
  HeldClock clock(2000);
  uint8_t bytes[12];
  uint8_t firstBytes[12];
  OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(firstBytes);
  for (uint32_t i = 1; i < 65536; i++) {
    OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(bytes);
    ASSERT_EQ(timeOf(bytes), heldSeconds) << "ID " << i + 1;
  }
  OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(bytes);
  EXPECT_EQ(sequenceOf(bytes), sequenceOf(firstBytes));
  EXPECT_EQ(timeOf(bytes), heldSeconds + 1);
  // The clock going back does not take the time field with it.
  heldSeconds -= 5;
  OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(bytes);
  EXPECT_EQ(timeOf(bytes), heldSeconds + 6);
}

TEST(GlobalID, EqualityAcrossTheFamilies) {
  ks::AutoreleasePool pool;
  OVTemporaryGlobalID* temporary = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  KSString* movie = KSString::class_()->stringWithCString("Movie");
  id one[] = {number(7)};
  OVKeySubclassGlobalID* subclassID =
      OVKeySubclassGlobalID::class_()->globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(
          movie, ks::str<"Short">(), nil, one, 1, nullptr);
  struct Case {
    const char* name;
    id a;
    id b;
    bool equal;
  } cases[] = {
      {"same entity, equal value, distinct objects", keyID("Movie", {number(7)}), keyID("Movie", {number(7)}), true},
      {"two values in order", keyID("Role", {number(1), number(2)}), keyID("Role", {number(1), number(2)}), true},
      {"other value", keyID("Movie", {number(7)}), keyID("Movie", {number(8)}), false},
      {"other entity", keyID("Movie", {number(7)}), keyID("Studio", {number(7)}), false},
      {"other count", keyID("Role", {number(1)}), keyID("Role", {number(1), number(2)}), false},
      {"values swapped", keyID("Role", {number(1), number(2)}), keyID("Role", {number(2), number(1)}), false},
      {"subclass ID against its base", subclassID, keyID("Movie", {number(7)}), true},
      {"temporary against key", temporary, keyID("Movie", {number(7)}), false},
      {"key against temporary", keyID("Movie", {number(7)}), temporary, false},
      {"key against nil", keyID("Movie", {number(7)}), nil, false},
      {"temporary against nil", temporary, nil, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(ks::rootFace(c.a)->isEqual(c.b)), c.equal) << c.name;
    if (c.equal) {
      EXPECT_EQ(ks::rootFace(c.a)->hash(), ks::rootFace(c.b)->hash()) << c.name;
    }
  }
}

TEST(GlobalID, SubclassIDNamesDescriptionsAndFinality) {
  ks::AutoreleasePool pool;
  KSString* movie = KSString::class_()->stringWithCString("Movie");
  id one[] = {number(7)};
  struct Case {
    KSString* sub;
    KSString* best;
    const char* entity;
    bool final;
    const char* description;
  } cases[] = {
      {ks::str<"Short">(), ks::str<"Film">(), "Short", true, "[GID: Movie(Short), (7)]"},
      {nil, ks::str<"Film">(), "Film", false, "[GID: Movie(Film or subclass), (7)]"},
      {nil, nil, "Movie", false, "[GID: Movie(or subclass), (7)]"},
  };
  for (const Case& c : cases) {
    OVKeySubclassGlobalID* gid =
        OVKeySubclassGlobalID::class_()->globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(
            movie, c.sub, c.best, one, 1, nullptr);
    EXPECT_EQ(text(gid->entityName()), c.entity);
    EXPECT_EQ(bool(gid->isFinal()), c.final) << c.entity;
    EXPECT_EQ(describe(gid), c.description);
  }
  EXPECT_EQ(describe(keyID("Movie", {number(7), ks::str<"x">()})), "[GID: Movie, (7, x)]");
  EXPECT_TRUE(keyID("Movie", {number(7)})->isFinal());
  EXPECT_FALSE(keyID("Movie", {number(7)})->isTemporary());
}

TEST(GlobalID, TemporaryDescriptionShowsTheClassAndTheBytes) {
  ks::AutoreleasePool pool;
  OVTemporaryGlobalID* gid = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  std::string description = describe(gid);
  KSData* bytes = KSData::class_()->dataWithBytes_length(gid->_bytes, 12);
  EXPECT_EQ(description, "<OVTemporaryGlobalID: " + describe(bytes) + ">");
}

TEST(GlobalID, KeyIDCountCarriesIntoTheExtraReferenceTable) {
  ks::AutoreleasePool pool;
  // The key value shows when the ID is freed: the ID holds one reference to it.
  KSNumber* value = KSNumber::class_()->numberWithInt(123456789);
  uint32_t valueCount = value->retainCount();
  OVKeyGlobalID* gid;
  {
    ks::AutoreleasePool inner;
    gid = keyID("Movie", {value})->retain();
  }
  ASSERT_EQ(gid->retainCount(), 1u);
  struct Step {
    uint32_t retains;
    uint32_t expected;
  } steps[] = {{0x7FFF, 0x8000}, {1, 0x8001}, {0x8000, 0x10001}, {3 * 0x8000, 0x28001}};
  uint32_t total = 0;
  for (const Step& step : steps) {
    for (uint32_t i = 0; i < step.retains; i++) gid->retain();
    total += step.retains;
    EXPECT_EQ(gid->retainCount(), step.expected) << total;
  }
  for (uint32_t i = 0; i < total; i++) gid->release();
  EXPECT_EQ(gid->retainCount(), 1u);
  EXPECT_EQ(value->retainCount(), valueCount + 1);
  gid->release();
  EXPECT_EQ(value->retainCount(), valueCount);
}

TEST(GlobalID, TemporaryIDKeepsItsOwnCount) {
  OVTemporaryGlobalID* gid = OVTemporaryGlobalID::class_()->alloc()->init();
  for (int i = 0; i < 3; i++) gid->retain();
  EXPECT_EQ(gid->retainCount(), 4u);
  EXPECT_EQ(gid->_refCount, 3u);
  for (int i = 0; i < 3; i++) gid->release();
  EXPECT_EQ(gid->retainCount(), 1u);
  gid->release();  // freed: AddressSanitizer reports a leak otherwise
}

TEST(GlobalID, ArchiveRoundTrips) {
  ks::AutoreleasePool pool;
  OVTemporaryGlobalID* temporary = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  id keys[] = {number(1), ks::str<"two">(), number(3)};
  OVKeySubclassGlobalID* subclassID =
      OVKeySubclassGlobalID::class_()->globalIDWithEntityName_subEntityName_bestEntityName_keys_keyCount_zone(
          ks::str<"Movie">(), ks::str<"Short">(), ks::str<"Film">(), keys, 3, nullptr);
  id roots[] = {temporary, keyID("Role", {number(1), ks::str<"two">(), number(3)}), subclassID,
                keyID("Empty", {})};
  for (id root : roots) {
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(root);
    id decoded = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    ASSERT_NE(decoded, nil) << describe(root);
    EXPECT_EQ(ks::rootFace(decoded)->getClass(), ks::rootFace(root)->getClass()) << describe(root);
    EXPECT_TRUE(ks::rootFace(root)->isEqual(decoded)) << describe(root);
    EXPECT_EQ(describe(decoded), describe(root));
  }
  auto* decoded = ks::as<OVTemporaryGlobalID>(
      KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(temporary)));
  EXPECT_EQ(0, memcmp(decoded->_bytes, temporary->_bytes, 12));
}

TEST(GlobalID, RefusedInputs) {
  ks::AutoreleasePool pool;
  KSData* shortRun = KSArchiver::class_()->archivedDataWithRootObject(ShortTemporaryID::class_()->new_()->autorelease());
  Raised decoding = raisedBy([&] { KSUnarchiver::class_()->unarchiveObjectWithData(shortRun); });
  EXPECT_EQ(decoding.name, "KSInconsistentArchiveException");
  Raised tooMany = raisedBy([] {
    OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::str<"Movie">(), nullptr, 65536, nullptr);
  });
  EXPECT_EQ(tooMany.name, "KSInvalidArgumentException");
}

// Two threads draw unique bytes and retain and release the same IDs across
// the key ID's carry at once: no bytes repeat and every count comes back.
TEST(GlobalIDThreads, CountsAndTheGeneratorStayExactUnderContention) {
  ks::AutoreleasePool pool;
  OVKeyGlobalID* keyGID = keyID("Movie", {number(7)});
  OVTemporaryGlobalID* temporary = OVTemporaryGlobalID::class_()->alloc()->init()->autorelease();
  constexpr int kThreads = 2;
  constexpr uint32_t kIDs = 4000;
  constexpr uint32_t kRetains = 0x9000;
  std::vector<std::vector<std::string>> drawn(kThreads);
  runOnThreads(kThreads, [&](int t) {
    for (uint32_t i = 0; i < kIDs; i++) {
      uint8_t bytes[12];
      OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(bytes);
      drawn[t].emplace_back(reinterpret_cast<const char*>(bytes), 12);
    }
    for (uint32_t i = 0; i < kRetains; i++) {
      keyGID->retain();
      temporary->retain();
    }
    for (uint32_t i = 0; i < kRetains; i++) {
      keyGID->release();
      temporary->release();
    }
  });
  std::set<std::string> unique;
  for (const auto& run : drawn) unique.insert(run.begin(), run.end());
  EXPECT_EQ(unique.size(), size_t(kThreads) * kIDs);
  EXPECT_EQ(keyGID->retainCount(), 1u);
  EXPECT_EQ(temporary->retainCount(), 1u);
}

}  // namespace

}  // namespace global_id_test
