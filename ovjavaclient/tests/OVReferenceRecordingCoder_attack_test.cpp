// Hostile bodies: lengths and counts beyond the message, value types a
// body picks for itself, persistent numbers outside the peer's half, class
// numbers past 16 bits and nesting past the bound. Each is refused with a
// clear exception before anything is allocated for it, and leaves the
// coder's persistent tables and class table as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovjavaclient/tests/coder_fixtures.h"

namespace {

using ovtest::CoderPair;
using ovtest::raisedBy;
using Coder = OVReferenceRecordingCoder;

using ovtest::hexOfText;
using ovtest::i16;
using ovtest::named;
using ovtest::run;
using ovtest::u32;

struct Tables {
  uint32_t persistentByNumber, persistentByObject, nextClass;
  int32_t nextPersistent;
  bool operator==(const Tables&) const = default;
};

Tables tablesOf(Coder* c) {
  return {KSCountMapTable(c->_persistentReferenceToObjectMap), KSCountMapTable(c->_persistentObjectToReferenceMap),
          uint16_t(c->_nextClassNumber), c->_nextPersistentReference};
}

class ReferenceRecordingCoderAttack : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  CoderPair pair;
};

// Lengths and counts from the wire are checked against the bytes left
// before anything is made for them: a C string of 0xFFFFFFFF bytes would
// ask for n + 1 bytes, which wraps to none, and then copy n.
TEST_F(ReferenceRecordingCoderAttack, LengthsBeyondTheBodyAreRefusedFirst) {
  std::string sixteen = std::string(32, '0');
  struct Row {
    const char* what;
    std::string body;
    std::function<void(Coder*)> read;
  };
  std::vector<Row> rows = {
      {"C string of 0xFFFFFFFF bytes", u32(0xFFFFFFFF) + sixteen,
       [](Coder* c) {
         char* text = nullptr;
         c->decodeValueOfObrtType_at("*", &text);
         KSZoneFree(nullptr, text);
       }},
      {"byte run of 0x7FFFFFFF bytes", u32(0x7FFFFFFF) + sixteen,
       [](Coder* c) { c->decodeBytesWithReturnedLength(nullptr); }},
      {"data object of 0x7FFFFFFF bytes", u32(0x7FFFFFFF) + sixteen, [](Coder* c) { c->decodeDataObject(); }},
      {"string object of 0x7FFFFFFF bytes", u32(1) + named("client.String") + u32(0x7FFFFFFF),
       [](Coder* c) { c->decodeObject(); }},
      {"array of 0x40000000 elements", u32(1) + named("client.Array") + u32(0x40000000) + u32(0),
       [](Coder* c) { c->decodeObject(); }},
      // The array's initializer raises before it can free itself: the
      // coder frees it (the leak checker watches).
      {"array whose count is cut off", u32(1) + named("client.Array") + "0001", [](Coder* c) { c->decodeObject(); }},
      {"array type of 0x40000000 ints", sixteen, [](Coder* c) {
         int32_t room[4];
         c->decodeValueOfObrtType_at("[1073741824i]", room);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CoderPair fresh;  // each body names its classes afresh
    ovtest::startReading(fresh.server, row.body);
    ovtest::Raised raised = raisedBy([&] { row.read(fresh.server); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_NE(raised.reason.find("exceeds data length"), std::string::npos) << raised.reason;
  }
}

// A number's body names its own type; only the scalar letters are taken,
// before the number (or room for its value) is made: the reader is still
// at the start of the body when it refuses.
TEST_F(ReferenceRecordingCoderAttack, NumberBodiesOfOtherTypesAreRefusedBeforeAnythingIsMade) {
  const char* types[] = {"[100000000i]", "{?=iiii}", "^i", "q", "@", "*", "ii", ""};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    CoderPair fresh;
    std::string head = u32(1) + named("client.Number");
    ovtest::startReading(fresh.server, head + run(type) + std::string(64, '0'));
    ovtest::Raised raised = raisedBy([&] { fresh.server->decodeObject(); });
    EXPECT_EQ(raised.name, "KSGenericException");
    EXPECT_EQ(raised.reason, std::string("decodeValueOfObrtType:at: unsupported type ") + type);
    EXPECT_EQ(fresh.server->_decodingCursor, head.size() / 2);
    EXPECT_EQ(KSCountMapTable(fresh.server->_referenceMap), 0u);
  }
}

TEST_F(ReferenceRecordingCoderAttack, DecimalMantissaCountsBeyondEightAreRefused) {
  for (uint32_t count : {9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    // exponent, length, sign, compact, the word count, then eight words.
    std::string body = u32(1) + named("client.Decimal") + u32(0) + i16(1) + "00" "00" + u32(count) +
                       std::string(32, '0');
    CoderPair fresh;
    ovtest::startReading(fresh.server, body);
    ovtest::Raised raised = raisedBy([&] { fresh.server->decodeObject(); });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
    EXPECT_EQ(KSCountMapTable(fresh.server->_referenceMap), 0u);
  }
}

// Each side keeps its own half of the persistent numbers: a client body
// announcing a new object under a number of the server's half (or of no
// half) is refused before its class is read.
TEST_F(ReferenceRecordingCoderAttack, PersistentNumbersOutsideThePeersHalfAreRefused) {
  // A key global ID of entity "E" with the key "k".
  std::string gidBody =
      named("client.KeyGlobalID") + u32(2) + named("client.String") + run("E") + i16(1) + u32(3) + i16(2) + run("k");
  struct Row {
    int32_t number;
    bool serverReads;
  };
  Row rows[] = {
      {-1, true},
      {Coder::kServerLast, true},
      {INT32_MIN, true},
      {-1073741824, true},
      {Coder::kClientFirst, false},
      {Coder::kClientLast, false},
      {INT32_MIN, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.number) + (row.serverReads ? " read by the server" : " read by the client"));
    Coder* reader = row.serverReads ? pair.server : pair.client;
    Tables before = tablesOf(reader);
    ovtest::startReading(reader, u32(uint32_t(row.number)) + gidBody);
    ovtest::Raised raised = raisedBy([&] { reader->decodeObject(); });
    EXPECT_EQ(raised.name, "KSGenericException");
    EXPECT_EQ(raised.reason,
              "*** OVReferenceRecordingCoder: reference " + std::to_string(row.number) + " is not the peer's to assign");
    EXPECT_EQ(reader->_decodingCursor, 4u);
    EXPECT_EQ(tablesOf(reader), before);
  }
  // The peer's own half is taken.
  ovtest::startReading(pair.server, u32(uint32_t(Coder::kClientFirst)) + gidBody);
  EXPECT_NE(pair.server->decodeObject(), nil);
  EXPECT_EQ(KSCountMapTable(pair.server->_persistentReferenceToObjectMap), 1u);
}

// A coder whose next persistent number would leave its half raises rather
// than hand out a number of its peer's.
TEST_F(ReferenceRecordingCoderAttack, OwnPersistentNumbersStopAtTheEndOfTheHalf) {
  struct Row {
    Coder* coder;
    int32_t last;
  };
  for (const Row& row : {Row{pair.server, Coder::kServerLast}, Row{pair.client, Coder::kClientLast}}) {
    row.coder->_nextPersistentReference = row.last;
    id key = KSString::class_()->stringWithCString("k");
    OVKeyGlobalID* first = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(
        KSString::class_()->stringWithCString("A"), &key, 1, nullptr);
    OVKeyGlobalID* second = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(
        KSString::class_()->stringWithCString("B"), &key, 1, nullptr);
    std::string body = ovtest::writeMessage(row.coder, [&](Coder* c) { c->encodeObject(first); });
    EXPECT_EQ(body.substr(0, 8), u32(uint32_t(row.last)));
    ovtest::Raised raised = raisedBy([&] { ovtest::writeMessage(row.coder, [&](Coder* c) { c->encodeObject(second); }); });
    EXPECT_EQ(raised.name, "KSGenericException");
    EXPECT_EQ(raised.reason, "*** OVReferenceRecordingCoder: no persistent reference numbers left");
    EXPECT_EQ(KSCountMapTable(row.coder->_persistentObjectToReferenceMap), 1u);
  }
}

// A name announced again under -1, for a class this coder numbered, would
// give it a second number; the two sides' tables would part.
TEST_F(ReferenceRecordingCoderAttack, ClassNamedTwiceIsRefused) {
  std::string first = u32(1) + named("client.String") + run("a");
  ovtest::readObject(pair.server, first);
  Tables before = tablesOf(pair.server);
  ovtest::startReading(pair.server, first);
  ovtest::Raised raised = raisedBy([&] { pair.server->decodeObject(); });
  EXPECT_EQ(raised.name, "KSGenericException");
  EXPECT_EQ(raised.reason, "*** OVReferenceRecordingCoder: class client.String named again");
  EXPECT_EQ(tablesOf(pair.server), before);
}

// Class numbers are 16-bit: the 32767th class is the last, written or read.
TEST_F(ReferenceRecordingCoderAttack, The32768thClassIsRefused) {
  constexpr uint32_t kClasses = 32768;
  ovtest::ClassRecords classes(kClasses, "ManyClass");
  for (uint32_t i = 0; i < kClasses; i++) pair.names.add(classes.at(i), "c" + std::to_string(i));
  std::string body = ovtest::writeMessage(pair.server, [&](Coder* c) {
    for (uint32_t i = 0; i < kClasses - 1; i++) {
      Class cls = classes.at(i);
      c->encodeValueOfObrtType_at("#", &cls);
    }
  });
  EXPECT_EQ(pair.server->_classCapacity, 32767);
  Class last = classes.at(kClasses - 1);
  ovtest::Raised written = raisedBy([&] {
    ovtest::writeMessage(pair.server, [&](Coder* c) { c->encodeValueOfObrtType_at("#", &last); });
  });
  EXPECT_EQ(written.name, "KSGenericException");
  EXPECT_EQ(written.reason, "*** OVReferenceRecordingCoder: more than 32767 classes");
  EXPECT_EQ(pair.server->encodingData()->length(), 0u);
  // The client reads the 32767 classes, the last one by number too, and
  // refuses a 32768th.
  ovtest::startReading(pair.client, body + i16(32767) + named("c32767"));
  Class read = nil;
  for (uint32_t i = 0; i < kClasses - 1; i++) pair.client->decodeValueOfObrtType_at("#", &read);
  pair.client->decodeValueOfObrtType_at("#", &read);
  EXPECT_EQ(read, classes.at(kClasses - 2));
  ovtest::Raised readRaised = raisedBy([&] { pair.client->decodeValueOfObrtType_at("#", &read); });
  EXPECT_EQ(readRaised.reason, "*** OVReferenceRecordingCoder: more than 32767 classes");
  EXPECT_EQ(uint16_t(pair.client->_nextClassNumber), 32768u);
  pair.client->prepareForReadingWithData(nil);
}

// Arrays inside arrays: 512 levels are read, a 513th raises instead of
// running the stack out, and everything made on the way is let go.
TEST_F(ReferenceRecordingCoderAttack, NestingBeyondTheBoundIsRefused) {
  auto nested = [](uint32_t depth) {
    std::string body;
    for (uint32_t level = 1; level <= depth; level++) body += u32(level) + (level == 1 ? named("client.Array") : i16(1)) + u32(level < depth ? 1 : 0);
    return body;
  };
  struct Row {
    uint32_t depth;
    bool refused;
  };
  for (const Row& row : {Row{512, false}, Row{513, true}, Row{100000, true}}) {
    SCOPED_TRACE(row.depth);
    CoderPair fresh;
    ovtest::startReading(fresh.server, nested(row.depth));
    ovtest::Raised raised = raisedBy([&] { fresh.server->decodeObject(); });
    if (row.refused) {
      EXPECT_EQ(raised.name, "KSGenericException");
      EXPECT_EQ(raised.reason, "*** OVReferenceRecordingCoder: objects nested more than 512 deep");
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
    }
    EXPECT_EQ(fresh.server->_decodingDepth, 0u);
  }
}

}  // namespace
