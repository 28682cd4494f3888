// KSCoder's operations over its primitives: a coder that records every
// value sent to its primitive shows what each operation sends, and a direct
// instance shows the abstract primitives' report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>

#include "keelson/objects/KSCoder.h"
#include "keelson/os/KSZone.h"
#include "objects_fixtures.h"

namespace {

struct Sent {
  std::string type;
  const void* address;
};

// Records each value primitive call; decoding stores 7 into ints.
struct RecordingCoder : KSCoder {
  KS_CLASS_FACE(RecordingCoder)
  static inline std::vector<Sent> sent;
};

void recordEncode(RecordingCoder*, SEL, const char* type, const void* address) {
  RecordingCoder::sent.push_back({type, address});
}
void recordDecode(RecordingCoder*, SEL, const char* type, void* address) {
  RecordingCoder::sent.push_back({type, address});
  if (std::string(type) == "i") *static_cast<int*>(address) = 7;
}

}  // namespace

KS_CLASS_DEFINITION(RecordingCoder, KSCoder);
KS_REGISTER_CLASS(RecordingCoder, {
                                      ks::method<recordEncode>("encodeValueOfObrtType:at:"),
                                      ks::method<recordDecode>("decodeValueOfObrtType:at:"),
                                  });

class CoderOperations : public ::testing::Test {
 protected:
  void SetUp() override { RecordingCoder::sent.clear(); }
  RecordingCoder* coder = RecordingCoder::class_()->alloc()->init()->autorelease();
};

TEST_F(CoderOperations, ByteRunsAreALengthThenAnArrayOfChars) {
  const char bytes[3] = {'a', 'b', 'c'};
  coder->encodeBytes_length(bytes, 3);
  ASSERT_EQ(RecordingCoder::sent.size(), 2u);
  EXPECT_EQ(RecordingCoder::sent[0].type, "I");
  EXPECT_EQ(RecordingCoder::sent[1].type, "[3c]");
  EXPECT_EQ(RecordingCoder::sent[1].address, bytes);
}

TEST_F(CoderOperations, SeveralValuesEachWithItsOwnAddress) {
  id object = nil;
  int number = 0;
  struct Pair {
    int a, b;
  } pair{};
  coder->encodeValuesOfObrtTypes("@i{Pair=ii}", &object, &number, static_cast<void*>(&pair));
  ASSERT_EQ(RecordingCoder::sent.size(), 3u);
  EXPECT_EQ(RecordingCoder::sent[0].type, "@");
  EXPECT_EQ(RecordingCoder::sent[0].address, &object);
  EXPECT_EQ(RecordingCoder::sent[1].type, "i");
  EXPECT_EQ(RecordingCoder::sent[1].address, &number);
  EXPECT_EQ(RecordingCoder::sent[2].type, "{Pair=ii}");
  coder->decodeValuesOfObrtTypes("i", &number);
  EXPECT_EQ(number, 7);
  Raised raised = raisedBy([&] { coder->encodeValuesOfObrtTypes("ii", &number); });
  EXPECT_EQ(raised.reason, "*** fewer addresses than types");
  raised = raisedBy([&] { coder->encodeValuesOfObrtTypes("i", number); });
  EXPECT_EQ(raised.reason, "*** argument 0 is not an address");
}

TEST_F(CoderOperations, ArraysObjectsAndDefaults) {
  int values[5] = {};
  coder->decodeArrayOfObrtType_count_at("{Pair=ii}", 5, values);
  EXPECT_EQ(RecordingCoder::sent.back().type, "[5{Pair=ii}]");
  coder->encodeObject(nil);
  coder->encodeBycopyObject(nil);
  coder->encodeByrefObject(nil);
  coder->encodeRootObject(nil);
  coder->encodeConditionalObject(nil);
  ASSERT_EQ(RecordingCoder::sent.size(), 6u);
  for (size_t i = 1; i < 6; i++) EXPECT_EQ(RecordingCoder::sent[i].type, "@");
  EXPECT_EQ(coder->systemVersion(), 1000u);
  EXPECT_EQ(coder->objectZone(), KSDefaultMallocZone());
}

TEST(CoderAbstract, PrimitivesRaiseForADirectInstance) {
  KSCoder* coder = KSCoder::class_()->alloc()->init()->autorelease();
  int value = 0;
  std::vector<std::pair<std::string, std::function<void()>>> sends = {
      {"encodeValueOfObrtType:at:", [&] { coder->encodeValueOfObrtType_at("i", &value); }},
      {"encodeDataObject:", [&] { coder->encodeDataObject(nullptr); }},
      {"decodeValueOfObrtType:at:", [&] { coder->decodeValueOfObrtType_at("i", &value); }},
      {"decodeDataObject", [&] { coder->decodeDataObject(); }},
      {"versionForClassName:", [&] { coder->versionForClassName(nullptr); }},
      {"encodeValueOfObrtType:at:", [&] { coder->encodeObject(nil); }},
  };
  for (auto& [selector, send] : sends) {
    Raised raised = raisedBy(send);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason,
              "*** -" + selector + " cannot be sent to an abstract object of class KSCoder: Create a concrete instance!");
  }
}
