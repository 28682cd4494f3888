// Invocations and replies through typed-stream archives, and what a peer's
// stream may not make a decoder do.
#include <gtest/gtest.h>

#include <string>

#include "archive_test_classes.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSUnarchiver.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace {

using ks::sel;

class InvocationCoding : public ::testing::Test {
 protected:
  void SetUp() override { pool = KSAutoreleasePool::class_()->alloc()->init(); }
  void TearDown() override { pool->release(); }
  KSArchiver* newArchiver() {
    return KSArchiver::class_()->alloc()->initForWritingWithMutableData(KSMutableData::class_()->data())->autorelease();
  }
  KSUnarchiver* readerOf(KSArchiver* archiver) {
    return KSUnarchiver::class_()->alloc()->initForReadingWithData(archiver->data())->autorelease();
  }
  KSAutoreleasePool* pool;
};

TEST_F(InvocationCoding, AnInvocationAndItsReplyTravelWhole) {
  KSInvocation* call = KSInvocation::class_()->invocationWithMethodSignature(
      KSMethodSignature::class_()->signatureWithObrtTypes("i@:@iN^i"));
  Leaf* target = newLeaf(3)->autorelease();
  Leaf* object = newLeaf(8)->autorelease();
  int value = 5, total = 10;
  int* into = &total;
  call->setTarget(target);
  call->setSelector(sel<"add:value:into:">());
  call->setArgument_atIndex(&object, 2);
  call->setArgument_atIndex(&value, 3);
  call->setArgument_atIndex(&into, 4);

  KSArchiver* out = newArchiver();
  call->encodeWithCoder(out);
  KSInvocation* received = KSInvocation::class_()->newInvocationWithCoder(readerOf(out));
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->methodSignature(), call->methodSignature());
  EXPECT_FALSE(received->_signatureValid());  // a Leaf has no such method
  EXPECT_TRUE(received->argumentsRetained());
  EXPECT_EQ(received->selector(), sel<"add:value:into:">());
  EXPECT_EQ(ks::as<Leaf>(received->target())->value, 3);
  Leaf* gotObject = nullptr;
  int gotValue = 0;
  int* gotInto = nullptr;
  received->getArgument_atIndex(&gotObject, 2);
  received->getArgument_atIndex(&gotValue, 3);
  received->getArgument_atIndex(&gotInto, 4);
  EXPECT_EQ(gotObject->value, 8);
  EXPECT_EQ(gotValue, 5);
  ASSERT_NE(gotInto, nullptr);
  EXPECT_NE(gotInto, &total);
  EXPECT_EQ(*gotInto, 10);

  // The receiving side runs it; the reply carries the result and the inout value.
  *gotInto += gotValue;
  int result = 42;
  received->setReturnValue(&result);
  KSArchiver* reply = newArchiver();
  received->encodeReturnValueWithCoder(reply);
  call->decodeReturnValueWithCoder(readerOf(reply));
  int back = 0;
  call->getReturnValue(&back);
  EXPECT_EQ(back, 42);
  EXPECT_EQ(total, 15);
  received->release();
}

TEST_F(InvocationCoding, AsAnArchivedObject) {
  KSInvocation* call = KSInvocation::class_()->invocationWithMethodSignature(
      KSMethodSignature::class_()->signatureWithObrtTypes("v@:{?=id}*"));
  struct {
    int i;
    double d;
  } record{7, 0.25};
  const char* text = "words";
  call->setSelector(sel<"record:text:">());
  call->setArgument_atIndex(&record, 2);
  call->setArgument_atIndex(&text, 3);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(call);
  auto* back = ks::as<KSInvocation>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->target(), nil);
  decltype(record) gotRecord{};
  const char* gotText = nullptr;
  back->getArgument_atIndex(&gotRecord, 2);
  back->getArgument_atIndex(&gotText, 3);
  EXPECT_EQ(gotRecord.i, 7);
  EXPECT_EQ(gotRecord.d, 0.25);
  EXPECT_STREQ(gotText, "words");
  EXPECT_NE(gotText, text);
}

// The header of an invocation written by hand, as a peer might.
KSArchiver* peerHeader(KSArchiver* out, const char* types, uint32_t count, int32_t code) {
  id target = nil;
  SEL s = sel<"peer:">();
  out->encodeValueOfObrtType_at("@", &target);
  out->encodeValueOfObrtType_at("I", &count);
  out->encodeValueOfObrtType_at(":", &s);
  out->encodeValueOfObrtType_at("*", &types);
  out->encodeValueOfObrtType_at("i", &code);
  return out;
}

TEST_F(InvocationCoding, PeerStreamsAreBoundedAndChecked) {
  struct Case {
    const char* name;
    const char* types;
    uint32_t count;
    int32_t code;
    bool presentPointer;
  } cases[] = {
      {"pointed-to value larger than the stream", "v@:^[1000000000c]", 3, 'v', true},
      {"out-only buffer larger than the stream", "v@:o^[1000000000c]", 3, 'v', true},
      {"framed value larger than the stream", "v@:{?=[1000000c]}", 3, 'v', false},
      {"type string that does not parse", "v@:{?=i", 3, 'v', false},
      {"type string no frame can hold", "v@:b3", 3, 'v', false},
      {"size past 32 bits", "v@:{?=[65536[65536[2c]]]}", 3, 'v', false},
      {"frame length past 32 bits", "v@:{?=[1048576[4000c]]}{?=[1048576[4000c]]}", 4, 'v', false},
      {"union, which no stream carries", "v@:(?=ic)", 3, 'v', false},
      {"bool, which no stream carries", "v@:B", 3, 'v', false},
      {"number inside a record, which no coder walks", "v@:^{?=2i}", 3, 'v', true},
      {"array without a count", "v@:[i]", 3, 'v', false},
      {"receiver that is no object", "v#:i", 3, 'v', false},
      {"argument count that disagrees", "v@:i", 7, 'v', false},
      {"return code that disagrees", "v@:i", 3, '{', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSArchiver* out = peerHeader(newArchiver(), c.types, c.count, c.code);
    char isNull = 0;
    if (c.presentPointer) out->encodeValueOfObrtType_at("c", &isNull);
    int filler = 1;
    for (int i = 0; i < 4; i++) out->encodeValueOfObrtType_at("i", &filler);
    LogCapture quiet;
    Raised r = raisedBy([&] { KSInvocation::class_()->newInvocationWithCoder(readerOf(out)); });
    EXPECT_EQ(r.name, "KSInconsistentArchiveException") << r.reason;
  }
}

}  // namespace
