// The coder between a server and a client over several messages both ways:
// reference numbers, class numbers, forgetting, the delegate, the refused
// types and their texts, reading past the end and the debug lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovjavaclient/tests/coder_fixtures.h"

namespace {

using ovtest::CoderPair;
using ovtest::raisedBy;
using Coder = OVReferenceRecordingCoder;

using ovtest::str;

OVKeyGlobalID* globalID(const char* entity, int key) {
  id value = KSNumber::class_()->numberWithInt(key);
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(str(entity), &value, 1, nullptr);
}

std::string writeObject(Coder* coder, id object) {
  return ovtest::writeMessage(coder, [object](Coder* c) { c->encodeObject(object); });
}

std::vector<Class> classesOf(Coder* coder) {
  uint32_t count = uint16_t(coder->_nextClassNumber) - 1;
  return std::vector<Class>(coder->_classesByNumber, coder->_classesByNumber + count);
}

class ReferenceRecordingCoderParity : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  CoderPair pair;
};

// Messages go both ways with classes new and known; after each, both sides
// hold the same classes under the same numbers.
TEST_F(ReferenceRecordingCoderParity, ClassNumbersAgreeOverMessagesBothWays) {
  struct Step {
    bool serverWrites;
    id root;
  };
  std::vector<Step> steps = {
      {true, str("a")},
      {false, KSArray::class_()->arrayWithObject(str("b"))},
      {true, KSNumber::class_()->numberWithDouble(2.5)},
      {false, globalID("Emp", 3)},
      {true, KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithInt(1))},
  };
  for (size_t i = 0; i < steps.size(); i++) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    Coder* writer = steps[i].serverWrites ? pair.server : pair.client;
    Coder* reader = steps[i].serverWrites ? pair.client : pair.server;
    std::string body = writeObject(writer, steps[i].root);
    id read = ovtest::readObject(reader, body);
    EXPECT_TRUE(ks::rootFace(read)->isEqual(steps[i].root));
    EXPECT_EQ(classesOf(pair.server), classesOf(pair.client));
  }
  EXPECT_EQ(classesOf(pair.server).size(), 4u);  // string, array, number, global ID
}

// The client sends back, by its number alone, a global ID the server sent:
// the server reads its own object.
TEST_F(ReferenceRecordingCoderParity, GlobalIDSentBackByNumberIsTheSameObject) {
  OVKeyGlobalID* gid = globalID("Emp", 7);
  id atClient = ovtest::readObject(pair.client, writeObject(pair.server, gid));
  std::string back = writeObject(pair.client, KSArray::class_()->arrayWithObject(atClient));
  // An array numbered 1 (class named), one element: the gid as -1 alone.
  EXPECT_EQ(back.substr(back.size() - 16), "00000001FFFFFFFF");
  KSArray* read = ks::as<KSArray>(ovtest::readObject(pair.server, back));
  EXPECT_EQ(read->objectAtIndex(0), gid);
}

// A client's persistent numbers count up from -1073741823 and come back to
// it as the same objects too.
TEST_F(ReferenceRecordingCoderParity, ClientPersistentNumbersCountUp) {
  OVKeyGlobalID* first = globalID("Emp", 1);
  OVKeyGlobalID* second = globalID("Emp", 2);
  std::string body = ovtest::writeMessage(pair.client, [&](Coder* c) {
    c->encodeObject(first);
    c->encodeObject(second);
  });
  EXPECT_EQ(body.substr(0, 8), "C0000001");
  ovtest::startReading(pair.server, body);
  id readFirst = pair.server->decodeObject();
  id readSecond = pair.server->decodeObject();
  std::string again = ovtest::writeMessage(pair.server, [&](Coder* c) {
    c->encodeObject(readSecond);
    c->encodeObject(readFirst);
  });
  EXPECT_EQ(again, "C0000002C0000001");
  ovtest::startReading(pair.client, again);
  EXPECT_EQ(pair.client->decodeObject(), second);
  EXPECT_EQ(pair.client->decodeObject(), first);
}

TEST_F(ReferenceRecordingCoderParity, PerMessageNumbersRestartWithEveryMessage) {
  KSString* s = str("x");
  std::string first = writeObject(pair.server, s);
  std::string second = writeObject(pair.server, s);
  EXPECT_EQ(first.substr(0, 8), "00000001");
  // Written in full again, under 1 again, its class by number now.
  EXPECT_EQ(second, "00000001000100000001" "78");
  // And the reader forgets message 1's numbers: 1 alone reads as nothing
  // known, so the class after it is read.
  ovtest::readObject(pair.client, first);
  ovtest::startReading(pair.client, "00000001");
  EXPECT_EQ(raisedBy([&] { pair.client->decodeObject(); }).name, "KSRangeException");
}

TEST_F(ReferenceRecordingCoderParity, ForgottenObjectIsWrittenInFullUnderANewNumber) {
  OVKeyGlobalID* gid = globalID("Emp", 7);
  std::string first = writeObject(pair.server, gid);
  pair.server->forgetObject(gid);
  pair.server->forgetObject(str("never recorded"));  // ignored
  std::string second = writeObject(pair.server, gid);
  EXPECT_EQ(first.substr(0, 8), "FFFFFFFF");
  ASSERT_GT(second.size(), 8u);
  EXPECT_EQ(second.substr(0, 12), "FFFFFFFE0001");  // -2, then its class by number
  EXPECT_EQ(KSCountMapTable(pair.server->_persistentObjectToReferenceMap), 1u);
  EXPECT_EQ(KSCountMapTable(pair.server->_persistentReferenceToObjectMap), 1u);
}

// Class 0 and a class number beyond the last assigned read as no class; the
// object is nil and nothing is recorded under its number.
TEST_F(ReferenceRecordingCoderParity, MissingClassReadsAsNilUnrecorded) {
  writeObject(pair.server, str("a"));  // class 1 named
  ovtest::readObject(pair.client, writeObject(pair.server, str("a")));
  for (const char* body : {"00000005" "0000", "00000005" "0002", "FFFFFFFF" "7FFF"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(ovtest::readObject(pair.client, body), nil);
    EXPECT_EQ(KSCountMapTable(pair.client->_referenceMap), 0u);
    EXPECT_EQ(KSCountMapTable(pair.client->_persistentReferenceToObjectMap), 0u);
  }
}

TEST_F(ReferenceRecordingCoderParity, NullCStringGoesOutEmptyAndReadsBackEmpty) {
  const char* none = nullptr;
  std::string body = ovtest::writeMessage(pair.server, [&](Coder* c) { c->encodeValueOfObrtType_at("*", &none); });
  EXPECT_EQ(body, "00000000");
  ovtest::startReading(pair.client, body);
  char* text = nullptr;
  pair.client->decodeValueOfObrtType_at("*", &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  KSZoneFree(nullptr, text);
}

// A decimal number travels as itself, under its own class's wire name, and
// reads back as the same value.
TEST_F(ReferenceRecordingCoderParity, DecimalNumberTravelsAsItself) {
  KSDecimalNumber* price = KSDecimalNumber::class_()->decimalNumberWithString(str("12.50"));
  std::string body = writeObject(pair.server, price);
  std::string name = ovtest::hexOf("client.Decimal", 14);
  EXPECT_EQ(body.substr(8, 12 + name.size()), "FFFF0000000E" + name);
  id read = ovtest::readObject(pair.client, body);
  EXPECT_TRUE(ks::rootFace(read)->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_TRUE(ks::rootFace(read)->isEqual(price));
}

// Decoded objects are made in the coder's object zone.
TEST_F(ReferenceRecordingCoderParity, ObjectsAreMadeInTheObjectZone) {
  KSZone* zone = KSCreateZone(4096, 4096, YES);
  pair.client->setObjectZone(zone);
  EXPECT_EQ(pair.client->objectZone(), zone);
  id read = ovtest::readObject(pair.client, writeObject(pair.server, KSArray::class_()->arrayWithObject(str("z"))));
  EXPECT_EQ(KSZoneFromPointer(read), zone);
  pair.client->setObjectZone(nullptr);
  EXPECT_EQ(pair.client->objectZone(), KSDefaultMallocZone());
  // The array is the pool's; the zone goes with the process.
}

// ---- The delegate.

struct ReplacingDelegate : KSObject {
  KS_CLASS_FACE(ReplacingDelegate)
  id from;
  id to;
};

id replaceEncoded(ReplacingDelegate* self, SEL, id object) { return object == self->from ? self->to : object; }
id replaceDecoded(ReplacingDelegate* self, SEL, id object) {
  KSString* s = ks::asIfInstance<KSString>(object);
  return s && s->isEqualToString(ks::as<KSString>(self->from)) ? self->to : object;
}

// Answers only the encoding question.
struct EncodingDelegate : ReplacingDelegate {
  KS_CLASS_FACE(EncodingDelegate)
};

}  // namespace

KS_CLASS_DEFINITION(ReplacingDelegate, KSObject);
static ks::ClassRegistration<ReplacingDelegate> replacingDelegateRegistration({
    ks::method<replaceEncoded>("replacementObjectForEncodedObject:"),
    ks::method<replaceDecoded>("replacementObjectForDecodedObject:"),
});
KS_CLASS_DEFINITION(EncodingDelegate, KSObject);
static ks::ClassRegistration<EncodingDelegate> encodingDelegateRegistration({
    ks::method<replaceEncoded>("replacementObjectForEncodedObject:"),
});

namespace {

template <class D>
D* newDelegate(id from, id to) {
  D* d = D::class_()->alloc()->init();
  d->from = from;
  d->to = to;
  return d;
}

std::string addressText(id object) { return ks::formatText("%lx", static_cast<unsigned long>(ks::pointerBits(object))); }

TEST_F(ReferenceRecordingCoderParity, DelegateReplacesObjectsBothWays) {
  KSString* asked = str("asked");
  KSString* instead = str("instead");
  ReplacingDelegate* delegate = newDelegate<ReplacingDelegate>(asked, instead);
  pair.server->setDelegate(delegate);
  pair.client->setDelegate(delegate);
  EXPECT_EQ(pair.server->delegate(), delegate);

  Coder::class_()->setDebugEnabled(YES);
  ovtest::LogCapture log;
  std::string body = writeObject(pair.server, KSArray::class_()->arrayWithObject(asked));
  Coder::class_()->setDebugEnabled(NO);
  std::vector<std::string> lines = log.lines();
  std::string expected = std::string("delegate replaced ") + class_getName(asked->isa) + " " + addressText(asked) +
                         " with " + class_getName(instead->isa) + " " + addressText(instead);
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;

  // The client reads "instead" and its delegate, asked to replace "asked",
  // leaves it; read back by the server, "instead" is not replaced either.
  KSArray* atClient = ks::as<KSArray>(ovtest::readObject(pair.client, body));
  EXPECT_EQ(ks::as<KSString>(atClient->objectAtIndex(0))->cString(), std::string("instead"));

  // Decoding: a body naming "asked" twice hands out the replacement both
  // times: it is recorded in place of what was read.
  pair.server->setDelegate(nil);
  id twice[2] = {asked, asked};
  std::string named = writeObject(pair.server, KSArray::class_()->arrayWithObjects_count(twice, 2));
  KSArray* read = ks::as<KSArray>(ovtest::readObject(pair.client, named));
  EXPECT_EQ(read->objectAtIndex(0), instead);
  EXPECT_EQ(read->objectAtIndex(1), instead);
  KSRelease(delegate);
}

TEST_F(ReferenceRecordingCoderParity, DelegateIsAskedOnlyWhatItAnswers) {
  KSString* asked = str("asked");
  EncodingDelegate* delegate = newDelegate<EncodingDelegate>(asked, str("instead"));
  pair.client->setDelegate(delegate);
  // A delegate without the decoding question is not sent it.
  id read = ovtest::readObject(pair.client, writeObject(pair.server, asked));
  EXPECT_EQ(ks::as<KSString>(read)->cString(), std::string("asked"));
  pair.client->setDelegate(nil);
  KSRelease(delegate);
}

// ---- Refusals and their texts.

class ReferenceRecordingCoderErrors : public ReferenceRecordingCoderParity {};

TEST_F(ReferenceRecordingCoderErrors, UnsupportedTypesAreRefusedWithTheirText) {
  const char* types[] = {"q", "Q", ":", "^i", "{?=ii}", "v", "%", "(?=ic)", ""};
  uint64_t room[4] = {};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    ovtest::Raised written = raisedBy([&] {
      ovtest::writeMessage(pair.server, [&](Coder* c) { c->encodeValueOfObrtType_at(type, room); });
    });
    EXPECT_EQ(written.name, "KSGenericException");
    EXPECT_EQ(written.reason, std::string("encodeValueOfObrtType:at: unsupported type ") + type);
    ovtest::startReading(pair.client, "0000000000000000");
    ovtest::Raised read = raisedBy([&] { pair.client->decodeValueOfObrtType_at(type, room); });
    EXPECT_EQ(read.name, "KSGenericException");
    EXPECT_EQ(read.reason, std::string("decodeValueOfObrtType:at: unsupported type ") + type);
    EXPECT_EQ(pair.client->_decodingCursor, 0u);
  }
}

TEST_F(ReferenceRecordingCoderErrors, MissingBracketIsRefusedBeforeAnythingIsCoded) {
  int32_t values[3] = {1, 2, 3};
  std::string body;
  ovtest::Raised written = raisedBy([&] {
    pair.server->prepareForWritingWithMutableData(KSMutableData::class_()->data());
    pair.server->encodeValueOfObrtType_at("[3i", values);
  });
  EXPECT_EQ(written.name, "KSGenericException");
  EXPECT_EQ(written.reason, "encodeValueOfObrtType:at: missing ']' in type descriptor [3i");
  EXPECT_EQ(pair.server->encodingData()->length(), 0u);
  ovtest::startReading(pair.client, "000000010000000200000003");
  ovtest::Raised read = raisedBy([&] { pair.client->decodeValueOfObrtType_at("[3i", values); });
  EXPECT_EQ(read.reason, "decodeValueOfObrtType:at: missing ']' in type descriptor [3i");
  EXPECT_EQ(pair.client->_decodingCursor, 0u);
}

// A C++ long is 64 bits here; on the wire it is the 32-bit int it fits in.
TEST_F(ReferenceRecordingCoderErrors, LongNumbersNarrowToIntsOrAreRefused) {
  struct Row {
    KSNumber* number;
    const char* body;  // after the number's reference and class name
  };
  Row rows[] = {
      {KSNumber::class_()->numberWithLong(3000000000l), "0000000149B2D05E00"},
      {KSNumber::class_()->numberWithLongLong(4294967295ll), "0000000149FFFFFFFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    ASSERT_TRUE(row.number->obrtType()[0] == 'q' || row.number->obrtType()[0] == 'Q');
    std::string body = writeObject(pair.server, row.number);
    EXPECT_EQ(body.substr(body.size() - strlen(row.body)), row.body);
    KSNumber* read = ks::as<KSNumber>(ovtest::readObject(pair.client, body));
    EXPECT_TRUE(read->isEqual(row.number));
  }
  for (KSNumber* wide : {KSNumber::class_()->numberWithLong(1l << 40), KSNumber::class_()->numberWithLong(-2147483649l),
                         KSNumber::class_()->numberWithLong(4294967296l),
                         KSNumber::class_()->numberWithUnsignedLongLong(1ull << 32)}) {
    ovtest::Raised raised = raisedBy([&] { writeObject(pair.server, wide); });
    EXPECT_EQ(raised.name, "KSGenericException");
    EXPECT_EQ(raised.reason, std::string("encodeValueOfObrtType:at: unsupported type ") + wide->obrtType());
  }
}

TEST_F(ReferenceRecordingCoderErrors, ReadingPastTheEndRaisesTheDataRangeException) {
  struct Row {
    const char* body;
    const char* type;
  };
  Row rows[] = {
      {"000000", "i"},      {"00", "s"},         {"", "c"},        {"3FF00000", "d"},
      {"00000005616263", "*"}, {"00000001", "@"}, {"0000000100", "[2i]"},
  };
  uint64_t room[2] = {};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    ovtest::startReading(pair.client, row.body);
    char* text = nullptr;
    void* address = row.type[0] == '*' ? static_cast<void*>(&text) : static_cast<void*>(room);
    ovtest::Raised raised = raisedBy([&] { pair.client->decodeValueOfObrtType_at(row.type, address); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_NE(raised.reason.find("exceeds data length"), std::string::npos) << raised.reason;
    EXPECT_EQ(text, nullptr);
  }
}

TEST_F(ReferenceRecordingCoderErrors, UnknownClassesAreRefusedBothWays) {
  ovtest::ClassRecords unnamed(1, "Unnamed");
  Class cls = unnamed.at(0);
  ovtest::Raised written = raisedBy([&] {
    ovtest::writeMessage(pair.server, [&](Coder* c) { c->encodeValueOfObrtType_at("#", &cls); });
  });
  EXPECT_EQ(written.name, "KSInternalInconsistencyException");
  EXPECT_EQ(written.reason, "no OVTestClassMapper name for Unnamed1");
  EXPECT_EQ(uint16_t(pair.server->_nextClassNumber), 1u);
  ovtest::startReading(pair.client, "FFFF00000003" "414243");
  ovtest::Raised read = raisedBy([&] { pair.client->decodeValueOfObrtType_at("#", &cls); });
  EXPECT_EQ(read.name, "KSGenericException");
  EXPECT_EQ(read.reason, "no class for decoded name ABC");
}

// ---- Debug lines.

TEST(ReferenceRecordingCoderDebug, EveryOperationLogsItsLines) {
  ks::AutoreleasePool pool;
  CoderPair pair;
  KSString* s = str("hi");
  OVKeyGlobalID* gid = globalID("E", 1);
  std::string a = std::string(class_getName(s->isa)) + " " + addressText(s);
  struct Row {
    const char* what;
    std::function<void(Coder*)> run;
    std::vector<std::string> lines;
  };
  int32_t i = -3;
  int16_t h = 7;
  uint8_t b = 200;
  int32_t l = 9;
  float f = 1.5f;
  double d = 2.25;
  const char* text = "abc";
  // Each row runs on the server, writing, and then the client reads what it
  // wrote with the same operation.
  std::vector<Row> rows = {
      {"int", [&](Coder* c) { c->encodeValueOfObrtType_at("i", &i); }, {"encoding int -3"}},
      {"short", [&](Coder* c) { c->encodeValueOfObrtType_at("s", &h); }, {"encoding short 7"}},
      {"byte", [&](Coder* c) { c->encodeValueOfObrtType_at("C", &b); }, {"encoding byte 200"}},
      {"long", [&](Coder* c) { c->encodeValueOfObrtType_at("l", &l); }, {"encoding long 9"}},
      {"float", [&](Coder* c) { c->encodeValueOfObrtType_at("f", &f); }, {"encoding float 1.500000"}},
      {"double", [&](Coder* c) { c->encodeValueOfObrtType_at("d", &d); }, {"encoding double 2.250000"}},
      {"c string", [&](Coder* c) { c->encodeValueOfObrtType_at("*", &text); }, {"encoding c string of length 3"}},
      {"bytes", [&](Coder* c) { c->encodeBytes_length("xy", 2); }, {"encoding 2 bytes"}},
      {"data", [&](Coder* c) { c->encodeDataObject(KSData::class_()->dataWithBytes_length("xyz", 3)); },
       {"encoding data of length 3"}},
      {"object",
       [&](Coder* c) { c->encodeObject(s); },
       {"encoding object " + a + " with reference 1", "encoding int 1", "encoding class KSString",
        "encoding class number:", "registering class KSString = 1", "encoding class name:", "encoding short -1",
        "encoding data of length 13", "encoding 2 bytes"}},
      {"object twice",
       [&](Coder* c) {
         c->encodeObject(s);
         c->encodeObject(s);
       },
       {"encoding object " + a + " with reference 1", "encoding int 1", "encoding class KSString",
        "encoding class number:", "class reference hit:", "encoding short 1", "encoding 2 bytes",
        "encoding object " + a + " with reference 1", "reference hit", "encoding int 1"}},
      {"nil", [&](Coder* c) { c->encodeObject(nil); }, {"encoding object nil 0 with reference 0", "encoding int 0"}},
  };
  std::vector<std::vector<std::string>> readLines = {
      {"decoded int -3"},
      {"decoded short 7"},
      {"decoded byte 200"},
      {"decoded long 9"},
      {"decoded float 1.500000"},
      {"decoded double 2.250000"},
      {"decoded c string of length 3"},
      {"decoded 2 bytes"},
      {"decoded data of length 3"},
      {"decoding reference number:", "decoded int 1", "decoding class number:", "decoded short -1",
       "decoding class name:", "decoded data of length 13", "registering class KSString = 1",
       "decoded class KSString with number 1", "decoded 2 bytes", "decoded object * with reference 1"},
      {"decoding reference number:", "decoded int 1", "decoding class number:", "decoded short 1",
       "decoded class KSString with number 1", "decoded 2 bytes", "decoded object * with reference 1",
       "decoding reference number:", "decoded int 1", "decoded object * with reference 1", "reference hit"},
      {"decoding reference number:", "decoded int 0", "decoded nil object"},
  };
  ASSERT_EQ(rows.size(), readLines.size());
  Coder::class_()->setDebugEnabled(YES);
  EXPECT_TRUE(Coder::class_()->isDebugEnabled());
  for (size_t r = 0; r < rows.size(); r++) {
    SCOPED_TRACE(rows[r].what);
    ovtest::LogCapture log;
    std::string body = ovtest::writeMessage(pair.server, rows[r].run);
    EXPECT_EQ(log.lines(), rows[r].lines);
    ovtest::startReading(pair.client, body);
    log.clear();
    uint64_t room[2] = {};
    char* readText = nullptr;
    switch (r) {
      case 0: pair.client->decodeValueOfObrtType_at("i", room); break;
      case 1: pair.client->decodeValueOfObrtType_at("s", room); break;
      case 2: pair.client->decodeValueOfObrtType_at("C", room); break;
      case 3: pair.client->decodeValueOfObrtType_at("l", room); break;
      case 4: pair.client->decodeValueOfObrtType_at("f", room); break;
      case 5: pair.client->decodeValueOfObrtType_at("d", room); break;
      case 6:
        pair.client->decodeValueOfObrtType_at("*", &readText);
        KSZoneFree(nullptr, readText);
        break;
      case 7: pair.client->decodeBytesWithReturnedLength(nullptr); break;
      case 8: pair.client->decodeDataObject(); break;
      case 9: pair.client->decodeObject(); break;
      case 10:
        pair.client->decodeObject();
        pair.client->decodeObject();
        break;
      default: pair.client->decodeObject(); break;
    }
    std::vector<std::string> got = log.lines();
    // The reader's new string has a class and an address of its own.
    for (std::string& line : got) {
      size_t with = line.find(" with reference");
      if (line.rfind("decoded object ", 0) == 0 && with != std::string::npos)
        line = "decoded object *" + line.substr(with);
    }
    EXPECT_EQ(got, readLines[r]);
  }
  // Forgetting, and the class line of a gid.
  {
    ovtest::LogCapture log;
    ovtest::writeMessage(pair.server, [&](Coder* c) { c->encodeObject(gid); });
    pair.server->forgetObject(gid);
    std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "encoding object OVKeyGlobalID " + addressText(gid) + " with reference -1");
    EXPECT_EQ(lines.back(), "forgetting reference for object OVKeyGlobalID " + addressText(gid));
  }
  Coder::class_()->setDebugEnabled(NO);
  {
    ovtest::LogCapture log;
    writeObject(pair.server, s);
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace
