// The walker of C values: compact integers byte for byte, round trips of
// scalars, records, bit fields, pointers and strings through the buffer
// writers, the ownership modes, and streams cut short or types it cannot code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "keelson/objects/KSUniqueCString.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSZone.h"
#include "objects_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const char* type, const void* value) {
  KSWalkCursor cursor{};
  cursor.primitives = &KSFastFuncList;
  _KSWalkData(KSWalkEncode, YES, &cursor, const_cast<void*>(value), type);
  Bytes bytes(cursor.start, cursor.position);
  KSZoneFree(nullptr, cursor.start);
  return bytes;
}

// Decodes value from bytes; answers how many bytes were read.
size_t decode(const char* type, const Bytes& bytes, void* value) {
  KSWalkCursor cursor{};
  cursor.start = cursor.position = const_cast<uint8_t*>(bytes.data());
  cursor.end = cursor.start + bytes.size();
  _KSWalkData(KSWalkDecode, YES, &cursor, value, type);
  return size_t(cursor.position - cursor.start);
}

}  // namespace

TEST(WalkData, CompactIntegersByteForByte) {
  struct Case {
    int32_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},         {5, {0x01, 0x05}},       {300, {0x02, 0x2C, 0x01}},
               {255, {0x01, 0xFF}}, {-1, {0xFF, 0xFF}},      {-256, {0xFF, 0x00}},
               {0x12345678, {0x04, 0x78, 0x56, 0x34, 0x12}}, {-129, {0xFF, 0x7F}}};
  for (const Case& c : cases) {
    EXPECT_EQ(encode("i", &c.value), c.bytes) << c.value;
    // At the stream's end, and followed by bytes that are not the value's.
    for (const Bytes& tail : {Bytes{}, Bytes(9, 0xA5)}) {
      Bytes stream = c.bytes;
      stream.insert(stream.end(), tail.begin(), tail.end());
      int32_t back = 12345;
      EXPECT_EQ(decode("i", stream, &back), c.bytes.size());
      EXPECT_EQ(back, c.value) << tail.size();
      int64_t wide = 12345;
      decode("q", stream, &wide);
      EXPECT_EQ(wide, c.value) << tail.size();
    }
  }
}

TEST(WalkData, ExtremeIntegersRoundTrip) {
  for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00FF0000u, 0xFF00FFFFu, 0x80u}) {
    uint32_t back = 7;
    decode("I", encode("I", &v), &back);
    EXPECT_EQ(back, v);
  }
  for (uint64_t v : {uint64_t(0), uint64_t(INT64_MAX), uint64_t(INT64_MIN), ~uint64_t(0), uint64_t(0xFF) << 56,
                     uint64_t(0x00FFFFFFFFFFFFFF), uint64_t(0xFFFF0000FFFFFFFF)}) {
    uint64_t back = 7;
    decode("Q", encode("Q", &v), &back);
    EXPECT_EQ(back, v);
  }
  double d = -2.5e300, dback = 0;
  decode("d", encode("d", &d), &dback);
  EXPECT_EQ(dback, d);
}

TEST(WalkData, RecordsAndScalarsRoundTrip) {
  struct Mixed {
    char c;
    short s;
    int i;
    double d;
    const char* atom;
    SEL sel;
    Class cls;
  } in{'x', -2, 70000, 0.125, "atom", sel_registerName("count"), Counted::class_()}, out{};
  const char* type = "{Mixed=csid%:#}";
  Bytes bytes = encode(type, &in);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(decode(type, bytes, &out), bytes.size());
  EXPECT_EQ(out.c, 'x');
  EXPECT_EQ(out.s, -2);
  EXPECT_EQ(out.i, 70000);
  EXPECT_EQ(out.d, 0.125);
  EXPECT_STREQ(out.atom, "atom");
  EXPECT_EQ(out.atom, _KSUniqueCString("atom"));
  EXPECT_EQ(out.sel, sel_registerName("count"));
  EXPECT_EQ(out.cls, Counted::class_());
}

// More selectors than a thread remembers, each read back as itself.
TEST(WalkData, SelectorsReadBackByName) {
  const char* names[] = {"count", "objectAtIndex:", "length", "initWithCoder:", "description", "hash", "count"};
  for (int round = 0; round < 2; round++)
    for (const char* name : names) {
      SEL in = sel_registerName(name), out = nullptr;
      decode(":", encode(":", &in), &out);
      EXPECT_EQ(out, in) << name;
    }
}

TEST(WalkData, BitFieldsShareWordsUntilOneDoesNotFit) {
  // Widths 3, 5 and 30: the first two share the first word, the third
  // starts the second.
  uint32_t in[2] = {0, 0};
  in[0] = 5u | (17u << 3);
  in[1] = 0x2ABCDEF1u & 0x3FFFFFFFu;
  const char* type = "{b=b3b5b30}";
  Bytes bytes = encode(type, in);
  EXPECT_EQ(bytes, (Bytes{0x01, 0x05, 0x01, 0x11, 0x04, 0xF1, 0xDE, 0xBC, 0x2A}));
  uint32_t out[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  decode(type, bytes, out);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[1]);
}

TEST(WalkData, OnlyTopLevelPointersAreFollowed) {
  int target = 300;
  int* pointer = &target;
  EXPECT_EQ(encode("^i", &pointer), (Bytes{0x01, 0x02, 0x2C, 0x01}));
  int* none = nullptr;
  EXPECT_EQ(encode("^i", &none), (Bytes{0x00}));

  struct Holder {
    int* p;
    int i;
  } holder{&target, 5}, back{nullptr, 0};
  EXPECT_EQ(encode("{H=^ii}", &holder), (Bytes{0x01, 0x05}));
  EXPECT_EQ(decode("{H=^ii}", Bytes{0x01, 0x05}, &back), 2u);
  EXPECT_EQ(back.p, nullptr);
  EXPECT_EQ(back.i, 5);

  int into = 0;
  int* destination = &into;
  decode("^i", Bytes{0x01, 0x01, 0x09}, &destination);
  EXPECT_EQ(into, 9);
  int* nowhere = nullptr;
  Raised raised = raisedBy([&] { decode("^i", Bytes{0x01, 0x01, 0x09}, &nowhere); });
  EXPECT_EQ(raised.name, "KSGenericException");
  EXPECT_EQ(raised.reason, "decodeDataTo:ofObrtType: no memory to decode ^i into");
}

TEST(WalkData, NullStringsAndClassesDecodeAsNull) {
  char* string = reinterpret_cast<char*>(1);
  decode("*", Bytes{0x00}, &string);
  EXPECT_EQ(string, nullptr);
  Class cls = reinterpret_cast<Class>(1);
  decode("#", Bytes{0x00}, &cls);
  EXPECT_EQ(cls, nullptr);
  const char* text = "walk";
  EXPECT_EQ(encode("*", &text), (Bytes{0x01, 0x01, 0x05, 'w', 'a', 'l', 'k', 0x00}));
  decode("*", encode("*", &text), &string);
  EXPECT_STREQ(string, "walk");
  EXPECT_NE(string, text);
  KSZoneFree(nullptr, string);
}

TEST(WalkData, RetainThenReleaseOfARecord) {
  struct Record {
    id object;
    char* string;
    int number;
  };
  Counted* object = newCounted();
  char* original = static_cast<char*>(KSZoneMalloc(nullptr, 4));
  memcpy(original, "abc", 4);
  Record record{object, original, 42};
  _KSParseAndRetain("{Record=@*i}", &record);
  EXPECT_EQ(object->retainCount(), 2u);
  EXPECT_NE(record.string, original);
  EXPECT_STREQ(record.string, "abc");
  EXPECT_EQ(record.number, 42);
  _KSParseAndRelease("{Record=@*i}", &record);  // frees the copy
  EXPECT_EQ(object->retainCount(), 1u);
  EXPECT_EQ(record.number, 42);
  object->release();
  KSZoneFree(nullptr, original);
}

TEST(WalkData, StreamsCutShortAndTypesItCannotCode) {
  struct Case {
    const char* type;
    Bytes bytes;
    std::string name, reason;
  } cases[] = {
      {"i", {}, "KSInternalInconsistencyException", "no more int data to decode (case 1)"},
      {"i", {0x02, 0x01}, "KSInternalInconsistencyException", "no more int data to decode (case 2)"},
      {"i", {0x05, 1, 2, 3, 4, 5}, "KSRangeException", "more significant bytes than room to hold them"},
      {"i", {0x80}, "KSRangeException", "more significant bytes than room to hold them"},
      {"c", {}, "KSInternalInconsistencyException", "no more string data to decode"},
      {"*", {0x01, 0x01, 0x09, 'a'}, "KSInternalInconsistencyException", "no more string data to decode"},
      {"*", {0x01, 0x01, 0x02, 'a', 'b'}, "KSInternalInconsistencyException", "no more string data to decode"},
      {"*", {0x01, 0x00}, "KSInternalInconsistencyException", "no more string data to decode"},
      {"v", {}, "KSGenericException", "encodeDataAt:ofObrtType: unencodable type (v)"},
      {"(ic)", {}, "KSGenericException", "encodeDataAt:ofObrtType: unencodable type ((ic))"},
      {"!", {}, "KSGenericException", "encodeDataAt:ofObrtType: unencodable type (!)"},
      {"?", {}, "KSGenericException", "decodeDataTo: unknown type descriptor ?"},
      {"{x=?}", {}, "KSGenericException", "decodeDataTo: unknown type descriptor {x=?}"},
      {"{xi}", {}, "KSGenericException", "decodeDataTo:ofObrtType: can't decode struct {xi}"},
      {"{x=i", {0}, "KSGenericException", "decodeDataTo:ofObrtType: couldn't decode {x=i"},
      {"[2i", {0, 0}, "KSGenericException", "badly formed array description"},
      // Sized as a record closed by ')' after the pointer: the walk may not run past it.
      {"{x=c^):", {0}, "KSGenericException", "decodeDataTo: unknown type descriptor {x=c^):"},
  };
  for (const Case& c : cases) {
    alignas(16) unsigned char value[64] = {};
    Raised raised = raisedBy([&] { decode(c.type, c.bytes, value); });
    EXPECT_EQ(raised.name, c.name) << c.type;
    EXPECT_EQ(raised.reason, c.reason) << c.type;
  }
}

TEST(WalkData, ByCopyPointersMustPointAtObjects) {
  int target = 1;
  int* pointer = &target;
  Raised raised = raisedBy([&] { encode("O^i", &pointer); });
  EXPECT_EQ(raised.reason, "encodeDataAt:ofObrtType: unencodable type (O^i)");
}

TEST(UniqueCString, OneCopyPerTextFromAnyThread) {
  EXPECT_EQ(_KSUniqueCString(nullptr), nullptr);
  std::vector<const char*> seen(4 * 64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 64; i++) seen[size_t(t * 64 + i)] = _KSUniqueCString(("unique-" + std::to_string(i)).c_str());
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 64; i++) {
    std::string text = "unique-" + std::to_string(i);
    EXPECT_STREQ(seen[size_t(i)], text.c_str());
    for (int t = 1; t < 4; t++) EXPECT_EQ(seen[size_t(t * 64 + i)], seen[size_t(i)]);
  }
}
