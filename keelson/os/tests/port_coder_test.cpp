// The port coder: values and objects on the wire byte for byte and back,
// the four message kinds, components, the delegate hooks, the coder cache,
// and what a decoder agrees to make from a peer's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/tests/connection_stand_in.h"
#include "keelson/os/tests/port_coder_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace port_coder_test {

using dotest::Bytes;
using dotest::concat;
using dotest::cstringBytes;
using dotest::decoderOver;
using dotest::newEncoder;
using dotest::payload;
using dotest::reasonOf;

// A value that travels by copy with one integer of its own; its subclass
// lets a superclass's version show in the version block.
struct PCValue : KSObject {
  KS_CLASS_FACE(PCValue)
  int32_t number;
};
struct PCValueChild : PCValue {
  KS_CLASS_FACE(PCValueChild)
};
// A plain subclass of the root class: it travels by reference only.
struct PCPlain : KSObject {
  KS_CLASS_FACE(PCPlain)
};
// Names PCPlain as its class: how a peer's stream would name it.
struct PCPlainCarrier : KSObject {
  KS_CLASS_FACE(PCPlainCarrier)
};
// The target of the request-shaped invocation.
struct PCTarget : KSObject {
  KS_CLASS_FACE(PCTarget)
};
// Records what the coder hands it.
struct PCDelegate : KSObject {
  KS_CLASS_FACE(PCDelegate)
  uint32_t seenLength;
  uint32_t seenCount;
  BOOL answer;
  BOOL answersNil;
};

namespace {

id replacementSelf(id self, SEL, id) { return self; }
void encodeNumber(PCValue* self, SEL, KSCoder* coder) { coder->encodeValueOfObrtType_at("i", &self->number); }
id initNumber(PCValue* self, SEL, KSCoder* coder) {
  coder->decodeValueOfObrtType_at("i", &self->number);
  return self;
}
Class plainClass(id, SEL) { return PCPlain::class_(); }
void encodeNothing(id, SEL, KSCoder*) {}
void takeValues(PCTarget*, SEL, int32_t, double, KSString*) {}

uint32_t firstLength(PCDelegate* self, KSArray* components) {
  self->seenCount = components->count();
  return ks::as<KSData>(components->objectAtIndex(0))->length();
}
KSData* authenticationData(PCDelegate* self, SEL, KSArray* components) {
  self->seenLength = firstLength(self, components);
  return self->answersNil ? nil : KSData::class_()->dataWithBytes_length("sig", 3);
}
BOOL authenticate(PCDelegate* self, SEL, KSArray* components, KSData* data) {
  self->seenCount = components->count();
  self->seenLength = data->length();
  return self->answer;
}
void seeComponents(PCDelegate* self, SEL, KSArray* components) { self->seenLength = firstLength(self, components); }

}  // namespace

KS_CLASS_DEFINITION(PCValue, KSObject);
KS_REGISTER_CLASS(PCValue, {
                               ks::method<replacementSelf>("replacementObjectForPortCoder:"),
                               ks::method<encodeNumber>("encodeWithCoder:"),
                               ks::method<initNumber>("initWithCoder:"),
                           });
KS_CLASS_DEFINITION(PCValueChild, PCValue);
KS_REGISTER_CLASS(PCValueChild, {});
KS_CLASS_DEFINITION(PCPlain, KSObject);
KS_REGISTER_CLASS(PCPlain, {});
KS_CLASS_DEFINITION(PCPlainCarrier, KSObject);
KS_REGISTER_CLASS(PCPlainCarrier, {
                                      ks::method<replacementSelf>("replacementObjectForPortCoder:"),
                                      ks::method<plainClass>("classForPortCoder"),
                                      ks::method<encodeNothing>("encodeWithCoder:"),
                                  });
KS_CLASS_DEFINITION(PCTarget, KSObject);
KS_REGISTER_CLASS(PCTarget, {ks::method<takeValues>("takeInt:double:string:")});
KS_CLASS_DEFINITION(PCDelegate, KSObject);
KS_REGISTER_CLASS(PCDelegate, {
                                  ks::method<authenticationData>("authenticationDataForComponents:"),
                                  ks::method<authenticate>("authenticateComponents:withData:"),
                                  ks::method<seeComponents>("encryptComponents:"),
                                  ks::method<seeComponents>("decryptComponents:"),
                              });

namespace {

class PortCoderTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSConcretePortCoder* coder = newEncoder();
  void TearDown() override {
    coder->invalidate();
    coder->release();
  }
};

TEST_F(PortCoderTest, ValuesHaveTheirWireBytesAndReadBack) {
  struct Case {
    const char* type;
    Bytes value;  // the memory of the value
    Bytes wire;
  };
  auto bytesOf = [](auto v) {
    Bytes b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
  };
  const Case cases[] = {
      {"i", bytesOf(int32_t{0}), {0x00}},
      {"I", bytesOf(uint32_t{0}), {0x00}},
      {"l", bytesOf(int32_t{0}), {0x00}},
      {"L", bytesOf(uint32_t{0}), {0x00}},
      {"q", bytesOf(int64_t{0}), {0x00}},
      {"Q", bytesOf(uint64_t{0}), {0x00}},
      {"c", bytesOf(char{0}), {0x00}},
      {"C", bytesOf(uint8_t{0}), {0x00}},
      {"s", bytesOf(int16_t{0}), {0x00, 0x00}},
      {"s", bytesOf(int16_t{0x1234}), {0x34, 0x12}},
      {"i", bytesOf(int32_t{-1}), {0xFF, 0xFF}},
      {"i", bytesOf(int32_t{-200}), {0xFF, 0x38}},
      {"I", bytesOf(uint32_t{0x12345678}), {0x04, 0x78, 0x56, 0x34, 0x12}},
      {"f", bytesOf(1.0f), {0x04, 0x00, 0x00, 0x80, 0x3F}},
      {"d", bytesOf(1.0), {0x08, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"q", bytesOf(int64_t{-1}), {0xFF, 0xFF}},
      {"*", bytesOf(static_cast<char*>(nullptr)), {0x00}},
      {":", bytesOf(static_cast<SEL>(nullptr)), {0x00}},
      {"#", bytesOf(static_cast<Class>(nullptr)), {0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KSConcretePortCoder* one = newEncoder();
    one->encodeValueOfObrtType_at(c.type, c.value.data());
    EXPECT_EQ(payload(one), c.wire);
    Bytes back(c.value.size(), 0xAB);
    decoderOver(c.wire)->decodeValueOfObrtType_at(c.type, back.data());
    EXPECT_EQ(back, c.value);
    one->release();
  }
}

TEST_F(PortCoderTest, StringsSelectorsAndClassesReadBackByName) {
  const char* text = "hello";
  SEL selector = ks::sel<"takeInt:double:string:">();
  Class cls = PCValue::class_();
  coder->encodeValueOfObrtType_at("*", &text);
  coder->encodeValueOfObrtType_at(":", &selector);
  coder->encodeValueOfObrtType_at("#", &cls);
  Bytes wire = payload(coder);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 9), concat({{0x01, 0x01, 0x06}, cstringBytes("hello")}));
  KSConcretePortCoder* reader = decoderOver(wire);
  char* textBack = nullptr;
  SEL selectorBack = nullptr;
  Class clsBack = nil;
  reader->decodeValueOfObrtType_at("*", &textBack);
  reader->decodeValueOfObrtType_at(":", &selectorBack);
  reader->decodeValueOfObrtType_at("#", &clsBack);
  EXPECT_STREQ(textBack, "hello");
  EXPECT_NE(textBack, text) << "the reader owns a copy";
  EXPECT_EQ(selectorBack, selector);
  EXPECT_EQ(clsBack, cls);
  free(textBack);
}

TEST_F(PortCoderTest, APointerInsideAStructureIsNeitherWrittenNorRead) {
  struct Record {
    int32_t a;
    int32_t* p;
    int32_t b;
  };
  int32_t target = 5, other = 6;
  Record out{7, &target, -1};
  coder->encodeValueOfObrtType_at("{Record=i^ii}", &out);
  EXPECT_EQ(payload(coder), (Bytes{0x01, 0x07, 0xFF, 0xFF}));
  Record in{0, &other, 0};
  decoderOver(payload(coder))->decodeValueOfObrtType_at("{Record=i^ii}", &in);
  EXPECT_EQ(in.a, 7);
  EXPECT_EQ(in.p, &other);
  EXPECT_EQ(in.b, -1);
}

TEST_F(PortCoderTest, ObjectsCarryTheirClassNameAndVersionBlock) {
  int savedParent = class_getVersion(PCValue::class_());
  struct RestoreVersion {
    int saved;
    ~RestoreVersion() { class_setVersion(PCValue::class_(), saved); }
  } restore{savedParent};

  PCValue* plain = PCValue::class_()->alloc()->init();
  plain->number = 5;
  PCValueChild* child = PCValueChild::class_()->alloc()->init();
  child->number = 6;
  struct Case {
    const char* what;
    id object;
    int parentVersion;
    Bytes wire;
  };
  const Case cases[] = {
      {"nil", nil, 0, {0x00}},
      {"a class", ks::classAsObject(PCValue::class_()), 0, concat({{0x03, 0x01, 0x01, 0x08}, cstringBytes("PCValue")})},
      {"all versions 0", plain, 0, concat({{0x01, 0x01, 0x01, 0x08}, cstringBytes("PCValue"), {0x00, 0x01, 0x05, 0x01}})},
      {"a superclass with a version", child, 2,
       concat({{0x01, 0x01, 0x01, 0x0D}, cstringBytes("PCValueChild"), {0x01, 0x00, 0x01, 0x01, 0x01, 0x08},
               cstringBytes("PCValue"), {0x01, 0x02, 0x00, 0x01, 0x06, 0x01}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    class_setVersion(PCValue::class_(), c.parentVersion);
    KSConcretePortCoder* one = newEncoder();
    one->encodeObject(c.object);
    EXPECT_EQ(payload(one), c.wire);
    KSConcretePortCoder* reader = decoderOver(c.wire);
    id back = reader->decodeObject();
    if (!c.object) {
      EXPECT_EQ(back, nil);
    } else if (c.object == ks::classAsObject(PCValue::class_())) {
      EXPECT_EQ(back, c.object);
    } else {
      ASSERT_NE(back, nil);
      EXPECT_EQ(back->isa, c.object->isa);
      EXPECT_EQ(static_cast<PCValue*>(back)->number, static_cast<PCValue*>(c.object)->number);
      EXPECT_EQ(reader->versionForClassName(ks::str<"PCValue">()), uint32_t(c.parentVersion));
    }
    one->release();
  }
  plain->release();
  child->release();
}

// Kind codes and streams of the four distributed-objects messages.
TEST_F(PortCoderTest, TheFourKindsHaveTheirStreams) {
  auto emptyRun = [](KSConcretePortCoder* c) { c->encodeBytes_length(nullptr, 0); };
  {
    uint32_t kind = 0x0E2FFEE1;
    KSConcretePortCoder* released = newEncoder(kind);
    released->encodeValueOfObrtType_at("I", &kind);
    const uint8_t pairs[] = {0x01, 0x05, 0x01, 0x01};  // object 5 gives back 1
    released->encodeBytes_length(pairs, 4);
    EXPECT_EQ(payload(released), (Bytes{0x04, 0xE1, 0xFE, 0x2F, 0x0E, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01}));
    released->release();
  }
  {
    uint32_t kind = 0x0E2FFEE2, number = 7;
    KSConcretePortCoder* wire = newEncoder(kind);
    wire->encodeValueOfObrtType_at("I", &kind);
    wire->encodeValueOfObrtType_at("I", &number);
    KSPort* port = KSPort::class_()->port();
    wire->encodePortObject(port);
    EXPECT_EQ(payload(wire), (Bytes{0x04, 0xE2, 0xFE, 0x2F, 0x0E, 0x01, 0x07}));
    EXPECT_EQ(wire->components()->count(), 2u);
    EXPECT_EQ(wire->components()->objectAtIndex(1), port);
    wire->invalidate();
    wire->release();
  }
  {
    uint32_t kind = 0x0E2FFECE, sequence = 3;
    int32_t result = 42;
    KSConcretePortCoder* reply = newEncoder(kind);
    reply->encodeValueOfObrtType_at("I", &kind);
    reply->encodeValueOfObrtType_at("I", &sequence);
    reply->encodeObject(nil);
    reply->encodeValueOfObrtType_at("i", &result);
    emptyRun(reply);
    EXPECT_EQ(payload(reply), (Bytes{0x04, 0xCE, 0xFE, 0x2F, 0x0E, 0x01, 0x03, 0x00, 0x01, 0x2A, 0x00}));
    reply->release();
  }
  // A request: its invocation reads back whole, and the stream ends where
  // the released-proxies run does.
  int32_t kind = 0x0E1FFEED, sequence = 1, number = -5;
  double real = 2.5;
  KSString* text = ks::str<"sixteen chars!!!">();
  SEL selector = ks::sel<"takeInt:double:string:">();
  KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(
      PCTarget::class_()->instanceMethodSignatureForSelector(selector));
  invocation->setSelector(selector);
  invocation->setArgument_atIndex(&number, 2);
  invocation->setArgument_atIndex(&real, 3);
  invocation->setArgument_atIndex(&text, 4);
  coder->encodeValueOfObrtType_at("i", &kind);
  coder->encodeValueOfObrtType_at("i", &sequence);
  coder->encodeObject(invocation);
  coder->encodeObject(nil);
  emptyRun(coder);
  Bytes wire = payload(coder);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 11),
            (Bytes{0x04, 0xED, 0xFE, 0x1F, 0x0E, 0x01, 0x01, 0x01, 0x01, 0x01, 0x0D}));
  EXPECT_EQ(Bytes(wire.end() - 3, wire.end()), (Bytes{0x01, 0x00, 0x00})) << "end byte, no conversation, empty run";

  KSConcretePortCoder* reader = decoderOver(wire);
  int32_t kindBack = 0, sequenceBack = 0, numberBack = 0;
  double realBack = 0;
  KSString* textBack = nil;
  reader->decodeValueOfObrtType_at("i", &kindBack);
  reader->decodeValueOfObrtType_at("i", &sequenceBack);
  auto* invocationBack = ks::as<KSInvocation>(reader->decodeObject());
  id conversation = reader->decodeObject();
  uint32_t runLength = 99;
  reader->decodeBytesWithReturnedLength(&runLength);
  EXPECT_EQ(kindBack, kind);
  EXPECT_EQ(sequenceBack, 1);
  ASSERT_NE(invocationBack, nil);
  EXPECT_EQ(invocationBack->selector(), selector);
  invocationBack->getArgument_atIndex(&numberBack, 2);
  invocationBack->getArgument_atIndex(&realBack, 3);
  invocationBack->getArgument_atIndex(&textBack, 4);
  EXPECT_EQ(numberBack, -5);
  EXPECT_EQ(realBack, 2.5);
  EXPECT_TRUE(textBack->isEqualToString(text));
  EXPECT_EQ(conversation, nil);
  EXPECT_EQ(runLength, 0u);
  EXPECT_EQ(reader->streamData.stream.position, reader->streamData.stream.end);
}

TEST_F(PortCoderTest, ComponentsStartWithTheStreamAndPortsFollowIt) {
  KSMutableArray* components = coder->components();
  ASSERT_EQ(components->count(), 1u);
  EXPECT_EQ(components->objectAtIndex(0), &coder->streamData);
  KSPort* port = KSPort::class_()->port();
  coder->encodePortObject(port);
  EXPECT_EQ(components->objectAtIndex(1), port);
  KSData* page = KSMutableData::class_()->dataWithLength(static_cast<uint32_t>(KSPageSize()));
  KSData* small = KSData::class_()->dataWithBytes_length("abc", 3);
  coder->encodeDataObject(page);
  coder->encodeDataObject(small);
  EXPECT_EQ(components->count(), 3u) << "a page travels as a component, three bytes in the stream";
  EXPECT_EQ(components->objectAtIndex(2), page);
  EXPECT_EQ(payload(coder), (Bytes{0x01, 0x00, 0x01, 0x03, 'a', 'b', 'c'}));

  KSConcretePortCoder* reader = decoderOver(payload(coder), {port, page});
  EXPECT_EQ(reader->decodePortObject(), port);
  EXPECT_EQ(reader->decodeDataObject(), page);
  EXPECT_TRUE(reader->decodeDataObject()->isEqual(small));
  EXPECT_EQ(reader->decodePortObject(), nil) << "no component is left";
}

TEST_F(PortCoderTest, AByteRunReadsInPlaceAndAnEmptyOneIsNull) {
  coder->encodeBytes_length("xyz", 3);
  coder->encodeBytes_length(nullptr, 0);
  EXPECT_EQ(payload(coder), (Bytes{0x01, 0x03, 'x', 'y', 'z', 0x00}));
  KSConcretePortCoder* reader = decoderOver(payload(coder));
  uint32_t length = 0;
  void* bytes = reader->decodeBytesWithReturnedLength(&length);
  EXPECT_EQ(bytes, reader->streamData.stream.start + 2);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(reader->decodeBytesWithReturnedLength(&length), nullptr);
  EXPECT_EQ(length, 0u);
}

// Lengths and counts come from a peer: none may reach past the stream.
TEST_F(PortCoderTest, CutStreamsAndOverlongLengthsRaise) {
  struct Case {
    const char* what;
    Bytes wire;
    const char* type;  // null: a byte run
    const char* reason;
  };
  const Case cases[] = {
      {"a string longer than the stream", {0x01, 0x01, 0x09, 'a', 0}, "*", "no more string data to decode"},
      {"a string count that wraps", {0x01, 0xFF, 0xFF}, "*", "no more string data to decode"},
      {"a byte run longer than the stream", {0x04, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, nullptr, "no more string data to decode"},
      {"an integer cut short", {0x04, 0x01}, "i", "no more int data to decode (case 2)"},
      {"an empty stream", {}, "c", "no more string data to decode"},
      {"an object's class name cut short", {0x01, 0x01, 0x01, 0x08, 'P', 'C'}, "@", "no more string data to decode"},
      {"an object without its end byte", concat({{0x01, 0x01, 0x01, 0x07}, cstringBytes("KSData"), {0x00, 0x00, 0x01, 0x03}, {'a', 'b', 'c'}}),
       "@", "no more string data to decode"},
      {"an object with a zero end byte", concat({{0x01, 0x01, 0x01, 0x07}, cstringBytes("KSData"), {0x00, 0x00, 0x01, 0x03}, {'a', 'b', 'c', 0x00}}),
       "@", "decodeObject-2"},
      {"an array whose count is cut", concat({{0x01, 0x01, 0x01, 0x08}, cstringBytes("KSArray"), {0x00, 0x04, 0x01}}), "@",
       "no more int data to decode (case 2)"},
      {"an array longer than the stream", concat({{0x01, 0x01, 0x01, 0x08}, cstringBytes("KSArray"), {0x00, 0x04, 0xFF, 0xFF, 0xFF, 0x0F}}), "@",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSConcretePortCoder* reader = decoderOver(c.wire);
    alignas(8) uint8_t value[16] = {};
    std::string name;
    std::string reason = reasonOf(
        [&] {
          if (c.type) {
            reader->decodeValueOfObrtType_at(c.type, value);
            if (*c.type == '*') free(*reinterpret_cast<char**>(value));
          } else {
            uint32_t length = 0;
            reader->decodeBytesWithReturnedLength(&length);
          }
        },
        &name);
    if (c.reason) {
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_NE(reason, "");
  }
}

TEST_F(PortCoderTest, ObjectsNestOnlyToABoundedDepth) {
  // 600 arrays, each holding the next: written freely, refused when read.
  id inner = KSArray::class_()->array();
  for (int i = 0; i < 600; i++) inner = KSArray::class_()->arrayWithObjects(inner);
  coder->encodeObject(inner);
  std::string name;
  std::string reason = reasonOf([&] { decoderOver(payload(coder))->decodeObject(); }, &name);
  EXPECT_EQ(reason, "decodeObject: objects nested too deeply");
  EXPECT_EQ(name, "KSInternalInconsistencyException");
}

Class aliasOfString(KSString* name) {
  return strcmp(name->cString(), "PCAlias") == 0 ? KSString::class_() : nil;
}

// Only classes that travel by copy, and those with a decoding path of their
// own, are made from a peer's stream.
TEST_F(PortCoderTest, DecodingMakesOnlyClassesThatTravelByCopy) {
  KSMutableString* mutableText = KSMutableString::class_()->stringWithCString("grows");
  KSException* exception =
      KSException::class_()->exceptionWithName_reason_userInfo(ks::str<"PCName">(), ks::str<"why">(), nil);
  SEL selector = ks::sel<"takeInt:double:string:">();
  KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(
      PCTarget::class_()->instanceMethodSignatureForSelector(selector));
  invocation->setSelector(selector);
  KSString* none = nil;
  invocation->setArgument_atIndex(&none, 4);
  struct Arrives {
    const char* what;
    id object;
    Class arrivesAs;
  };
  const Arrives arrivals[] = {
      {"a string", ks::str<"text">(), KSString::class_()},
      {"a mutable string", mutableText, KSMutableString::class_()},
      {"data", KSData::class_()->dataWithBytes_length("abc", 3), KSData::class_()},
      {"a number", KSNumber::class_()->numberWithInt(7), KSNumber::class_()},
      {"an array of dates",
       KSArray::class_()->arrayWithObjects(KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(1.5),
                                           KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(2.5)),
       KSArray::class_()},
      {"an exception", exception, KSException::class_()},
      {"an invocation", invocation, KSInvocation::class_()},
  };
  for (const Arrives& a : arrivals) {
    SCOPED_TRACE(a.what);
    KSConcretePortCoder* one = newEncoder();
    one->encodeBycopyObject(a.object);
    id back = decoderOver(payload(one))->decodeObject();
    ASSERT_NE(back, nil);
    EXPECT_TRUE(ks::rootFace(back)->isKindOfClass(a.arrivesAs));
    if (a.object != invocation) {
      EXPECT_TRUE(ks::rootFace(back)->isEqual(a.object));
    }
    one->release();
  }

  KSConcretePortCoder* carrier = newEncoder();
  carrier->encodeObject(PCPlainCarrier::class_()->alloc()->init()->autorelease());
  Class (*saved)(KSString*) = _KSAltClassNameFromString;
  _KSAltClassNameFromString = aliasOfString;
  struct Refused {
    const char* what;
    Bytes wire;
    const char* reason;
  };
  const Refused refusals[] = {
      {"a plain subclass of the root class", payload(carrier), "deserializeObjectAt: class \"PCPlain\" does not travel by copy"},
      {"an unknown class", concat({{0x01, 0x01, 0x01, 0x0C}, cstringBytes("PCNoSuchOne"), {0x00, 0x01}}),
       "deserializeObjectAt: class \"PCNoSuchOne\" not loaded"},
      {"a class only the hook answers", concat({{0x01, 0x01, 0x01, 0x08}, cstringBytes("PCAlias"), {0x00, 0x00, 0x01}}),
       "deserializeObjectAt: class \"PCAlias\" not loaded"},
  };
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.what);
    std::string name;
    EXPECT_EQ(reasonOf([&] { decoderOver(r.wire)->decodeObject(); }, &name), r.reason);
    EXPECT_EQ(name, "KSInternalInconsistencyException");
  }
  _KSAltClassNameFromString = saved;
  carrier->release();
}

TEST_F(PortCoderTest, TheDelegateHooksSeeThePayloadAndTheSignature) {
  PCDelegate* delegate = PCDelegate::class_()->alloc()->init()->autorelease();
  int32_t value = 1000;
  coder->encodeValueOfObrtType_at("i", &value);
  coder->authenticateWithDelegate(delegate);
  EXPECT_EQ(delegate->seenLength, 3u) << "the stream shows only what was written";
  EXPECT_EQ(coder->components()->count(), 2u) << "the signature is the last component";
  coder->encryptWithDelegate(delegate);
  EXPECT_EQ(delegate->seenLength, 3u);
  EXPECT_EQ(coder->streamData.length(), 36u + 3u) << "the header room is back after each call";

  delegate->answersNil = YES;
  KSConcretePortCoder* unsigned_ = newEncoder();
  EXPECT_EQ(reasonOf([&] { unsigned_->authenticateWithDelegate(delegate); }),
            "*** Connection delegate returned nil from -authenticationDataForComponents:");
  unsigned_->invalidate();
  unsigned_->release();

  KSConcretePortCoder* reader = decoderOver(payload(coder), {KSData::class_()->dataWithBytes_length("sig", 3)});
  reader->decryptWithDelegate(delegate);
  EXPECT_EQ(delegate->seenLength, 3u) << "the whole received stream";
  int32_t back = 0;
  reader->decodeValueOfObrtType_at("i", &back);
  EXPECT_EQ(back, 1000) << "decryption left the cursor where it was";
  delegate->answer = YES;
  EXPECT_TRUE(reader->verifyWithDelegate(delegate));
  EXPECT_EQ(delegate->seenCount, 1u);
  EXPECT_EQ(delegate->seenLength, 3u);
  EXPECT_FALSE(reader->verifyWithDelegate(delegate)) << "no component is left";
  EXPECT_FALSE(decoderOver(payload(coder))->verifyWithDelegate(delegate));
}

TEST_F(PortCoderTest, AbstractOperationsRaiseAndTheConcreteClassIsMade) {
  KSPortCoder* abstract = KSPortCoder::class_()->alloc()->init()->autorelease();
  EXPECT_NE(reasonOf([&] { abstract->dispatch(); }), "");
  KSMutableArray* components = KSMutableArray::class_()->arrayWithObjects(KSData::class_()->data());
  KSPortCoder* made = KSPortCoder::class_()->portCoderWithReceivePort_sendPort_components(
      KSPort::class_()->port(), KSPort::class_()->port(), components);
  EXPECT_EQ(made->isa, KSConcretePortCoder::class_());
  EXPECT_EQ(KSConcretePortCoder::class_()->alloc()->initWithConnection_components_msgid(nil, nil, 0), nil);
}

TEST_F(PortCoderTest, DispatchSwallowsWhatTheConnectionRaisesAndInvalidates) {
  KSConcretePortCoder* reader = decoderOver({0x00})->retain();
  {
    dotest::CoderWatch watch([](KSConcretePortCoder*) { ks::raise(KSGenericException, "handler failed"); });
    reader->dispatch();
  }
  EXPECT_EQ(reader->connection(), nil);
  EXPECT_FALSE(reader->isValid_);
  reader->release();
}

TEST_F(PortCoderTest, TheRunLoopHookNeverShortensTheWait) {
  KSDate* limit = KSConcretePortCoder::class_()->limitDateForMode(ks::str<"mode">());
  EXPECT_EQ(limit, KSDate::class_()->distantFuture());
}

std::vector<std::string>* loggedLines = nullptr;
void keepLine(const char* text, uint32_t length, BOOL) { loggedLines->push_back(std::string(text, length)); }

TEST_F(PortCoderTest, LoggingWritesItsLinesWhileTurnedOn) {
  std::vector<std::string> lines;
  loggedLines = &lines;
  _KSSetLogCStringFunction(keepLine);
  KSConcretePortCoder::class_()->_enableLogging(YES);
  KSConcretePortCoder::class_()->_enableLogging(YES);
  KSConcretePortCoder::class_()->_enableLogging(NO);
  coder->encodeObject(nil);
  decoderOver({0x00})->decodeObject();
  KSConcretePortCoder* reader = decoderOver({0x00})->retain();
  {
    dotest::CoderWatch watch([](KSConcretePortCoder*) { ks::raise(KSGenericException, "handler failed"); });
    reader->dispatch();
  }
  reader->release();
  KSConcretePortCoder::class_()->_enableLogging(NO);
  coder->encodeObject(nil);
  _KSSetLogCStringFunction(nullptr);
  loggedLines = nullptr;
  ASSERT_EQ(lines.size(), 4u) << "nothing once the count is back at 0";
  EXPECT_EQ(lines[0], "encodeObject: 0 (<nil>) isBycopy:(0) isByref:(0)\n");
  EXPECT_EQ(lines[1].rfind("decodeObject: ", 0), 0u);
  EXPECT_EQ(lines[2], "deserializeObjectAt: nil received\n");
  EXPECT_EQ(lines[3].rfind("[KSPortCoder] exception ignored:'", 0), 0u);
  EXPECT_NE(lines[3].find("handler failed"), std::string::npos);
}

std::vector<id>* reallyFreed = nullptr;
BOOL noteFree(id object) {
  if (reallyFreed && object->isa == KSConcretePortCoder::class_()) reallyFreed->push_back(object);
  return NO;
}

// Four freed coders stay for reuse; the fifth is really freed.
TEST_F(PortCoderTest, TheCacheKeepsFourCoders) {
  std::vector<KSConcretePortCoder*> drain, five;
  for (int i = 0; i < 4; i++) drain.push_back(newEncoder());  // the cache is empty now
  for (int i = 0; i < 5; i++) five.push_back(newEncoder());
  std::vector<id> freed;
  reallyFreed = &freed;
  BOOL (*saved)(id) = _KSDeallocateObjectHook;
  _KSDeallocateObjectHook = noteFree;
  for (KSConcretePortCoder* c : five) c->release();
  _KSDeallocateObjectHook = saved;
  reallyFreed = nullptr;
  EXPECT_EQ(freed, std::vector<id>{five.back()});
  KSConcretePortCoder* again = newEncoder();
  EXPECT_EQ(again, five.front()) << "the first slot holds the first coder kept";
  again->release();
  for (KSConcretePortCoder* c : drain) c->release();
}

// A coder from the cache writes into the buffer its last stream grew, past
// header bytes a send left in front.
TEST_F(PortCoderTest, AReusedCoderStartsItsStreamClean) {
  std::vector<KSConcretePortCoder*> drain;
  for (int i = 0; i < 4; i++) drain.push_back(newEncoder());  // the cache is empty now
  KSConcretePortCoder* first = newEncoder();
  Bytes run(300, 0xEE);
  first->encodeBytes_length(run.data(), uint32_t(run.size()));
  memset(first->streamData.stream.start, 0x5A, first->reservedLength);
  first->release();
  KSConcretePortCoder* again = newEncoder();
  ASSERT_EQ(again, first);
  int32_t five = 5;
  again->encodeValueOfObrtType_at("i", &five);
  EXPECT_EQ(payload(again), (Bytes{0x01, 0x05}));
  EXPECT_EQ(Bytes(again->streamData.stream.start, again->streamData.stream.start + again->reservedLength),
            Bytes(again->reservedLength, 0));
  EXPECT_EQ(again->streamData.length(), again->reservedLength + 2);
  again->release();
  for (KSConcretePortCoder* c : drain) c->release();
}

}  // namespace

}  // namespace port_coder_test
