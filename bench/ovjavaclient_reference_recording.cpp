// A reply-shaped desktop client body (an array of 50 strings, 50 numbers and
// one global ID three times) written by a server coder and read by a
// client-parity coder, against writing the same bytes by hand into a
// std::vector and reading them back into plain C++ values. Both run in the
// steady state of a session: the classes and the global ID went out in an
// earlier message, so they travel by number. The two byte streams are
// compared once before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/value_class_mapper_definitions.h"

namespace {

constexpr int kStrings = 50, kNumbers = 50, kGlobalIDRepeats = 3;

std::string itemText(int i) {
  char text[16];
  snprintf(text, sizeof text, "item-%02d", i);
  return text;
}
int32_t itemNumber(int i) { return 100000 + i * 7; }

// ---- The coder's side: one session, its classes and the gid sent once.

struct Session {
  ovtest::ClassNames names = ovtest::valueClassNames();
  id mapper = ovtest::newClassMapper(&names);
  OVReferenceRecordingCoder* server =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper);
  OVReferenceRecordingCoder* client =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(NO, mapper);
  KSArray* reply = nil;
  KSMutableData* buffer = KSMutableData::class_()->alloc()->initWithCapacity(4096);

  Session() {
    ks::AutoreleasePool pool;
    KSMutableArray* items = KSMutableArray::class_()->array();
    for (int i = 0; i < kStrings; i++) items->addObject(KSString::class_()->stringWithCString(itemText(i).c_str()));
    for (int i = 0; i < kNumbers; i++) items->addObject(KSNumber::class_()->numberWithInt(itemNumber(i)));
    id key = KSNumber::class_()->numberWithInt(7);
    OVKeyGlobalID* gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(
        KSString::class_()->stringWithCString("Employee"), &key, 1, nullptr);
    for (int i = 0; i < kGlobalIDRepeats; i++) items->addObject(gid);
    reply = KSArray::class_()->alloc()->initWithArray(items);
    roundTrip();  // the first message names the classes and sends the gid in full
  }

  // One message written by the server and read by the client.
  void roundTrip() {
    ks::AutoreleasePool pool;
    buffer->setLength(0);
    server->prepareForWritingWithMutableData(buffer);
    server->encodeObject(reply);
    client->prepareForReadingWithData(buffer);
    id read = client->decodeObject();
    benchmark::DoNotOptimize(read);
  }
};

Session& session() {
  static Session* s = new Session;
  return *s;
}

// ---- The hand-written reference: the same bytes, plain values back.

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
uint32_t take32(const uint8_t*& p, const uint8_t* end) {
  if (end - p < 4) abort();
  uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  p += 4;
  return v;
}
uint16_t take16(const uint8_t*& p, const uint8_t* end) {
  if (end - p < 2) abort();
  uint16_t v = uint16_t(p[0] << 8 | p[1]);
  p += 2;
  return v;
}

struct Plain {
  std::vector<std::string> strings;
  std::vector<int32_t> numbers;
  std::vector<int32_t> references;
};

// The class numbers the session gave: array 1, string 2, number 3.
void writeByHand(const std::vector<std::string>& strings, const std::vector<int32_t>& numbers, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t reference = 1;
  put32(out, reference++);
  put16(out, 1);
  put32(out, uint32_t(strings.size() + numbers.size() + kGlobalIDRepeats));
  for (const std::string& s : strings) {
    put32(out, reference++);
    put16(out, 2);
    put32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  for (int32_t n : numbers) {
    put32(out, reference++);
    put16(out, 3);
    put32(out, 1);
    out.push_back('i');
    put32(out, uint32_t(n));
  }
  for (int i = 0; i < kGlobalIDRepeats; i++) put32(out, uint32_t(-1));
}

void readByHand(const std::vector<uint8_t>& in, Plain& plain) {
  plain.strings.clear();
  plain.numbers.clear();
  plain.references.clear();
  const uint8_t* p = in.data();
  const uint8_t* end = p + in.size();
  take32(p, end);
  take16(p, end);
  uint32_t count = take32(p, end);
  for (uint32_t i = 0; i < count; i++) {
    int32_t reference = int32_t(take32(p, end));
    if (reference < 0) {
      plain.references.push_back(reference);
      continue;
    }
    uint16_t cls = take16(p, end);
    uint32_t length = take32(p, end);
    if (uint32_t(end - p) < length) abort();
    if (cls == 2) {
      plain.strings.emplace_back(reinterpret_cast<const char*>(p), length);
      p += length;
    } else {
      p += length;  // the type, "i"
      plain.numbers.push_back(int32_t(take32(p, end)));
    }
  }
}

void BM_CoderRoundTrip(benchmark::State& state) {
  Session& s = session();
  for (auto _ : state) s.roundTrip();
}
BENCHMARK(BM_CoderRoundTrip);

void BM_HandWrittenRoundTrip(benchmark::State& state) {
  std::vector<std::string> strings;
  std::vector<int32_t> numbers;
  for (int i = 0; i < kStrings; i++) strings.push_back(itemText(i));
  for (int i = 0; i < kNumbers; i++) numbers.push_back(itemNumber(i));
  std::vector<uint8_t> bytes;
  bytes.reserve(4096);
  Plain plain;
  for (auto _ : state) {
    writeByHand(strings, numbers, bytes);
    readByHand(bytes, plain);
    benchmark::DoNotOptimize(plain.strings.data());
    benchmark::DoNotOptimize(plain.numbers.data());
  }
}
BENCHMARK(BM_HandWrittenRoundTrip);

TARVO_RATIO("BM_CoderRoundTrip", "BM_HandWrittenRoundTrip");

// The two sides write the same bytes, checked before anything is timed.
const bool sameBytes = [] {
  Session& s = session();
  s.roundTrip();
  std::vector<std::string> strings;
  std::vector<int32_t> numbers;
  for (int i = 0; i < kStrings; i++) strings.push_back(itemText(i));
  for (int i = 0; i < kNumbers; i++) numbers.push_back(itemNumber(i));
  std::vector<uint8_t> bytes;
  writeByHand(strings, numbers, bytes);
  if (s.buffer->length() != bytes.size() || memcmp(s.buffer->bytes(), bytes.data(), bytes.size()) != 0) {
    fprintf(stderr, "the coder and the hand-written writer disagree\n");
    abort();
  }
  return true;
}();

}  // namespace
