// A request-shaped distributed-objects stream (kind, sequence, an invocation
// of a method taking an int, a double and a 16-character string, no
// conversation, no released proxies) encoded by one port coder and decoded
// by another, against writing the same bytes by hand into a std::vector and
// reading them back into scalars and a std::string. Both print their heap
// allocations per round trip: this program counts every malloc, calloc and
// realloc; the coders themselves come from their cache.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

struct BenchService : KSObject {
  KS_CLASS_FACE(BenchService)
};

namespace {

KSConnection* sharedConnection = nullptr;

void takeValues(BenchService*, SEL, int32_t, double, KSString*) {}

}  // namespace

KS_CLASS_DEFINITION(BenchService, KSObject);
KS_REGISTER_CLASS(BenchService, {ks::method<takeValues>("takeInt:double:string:")});

namespace {

constexpr int32_t kRequest = 0x0E1FFEED;
const char kText[] = "sixteen chars!!!";

void reportAllocations(benchmark::State& state, uint64_t before) {
  uint64_t made = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs_per_round_trip"] = double(made) / double(state.iterations());
}

// ---- The reference's own writer and reader of the same format.

void putCompact(std::vector<uint8_t>& out, const void* value, uint32_t width) {
  uint8_t bytes[9];
  uint32_t n = ks::compactInteger(value, width, bytes);
  out.insert(out.end(), bytes, bytes + n);
}
void putInt(std::vector<uint8_t>& out, int32_t value) { putCompact(out, &value, 4); }
void putCString(std::vector<uint8_t>& out, const char* text) {
  out.push_back(1);
  putInt(out, int32_t(strlen(text) + 1));
  out.insert(out.end(), text, text + strlen(text) + 1);
}
// A class's version block, as the coder writes it.
void putVersions(std::vector<uint8_t>& out, Class cls) {
  bool any = false;
  for (Class c = cls; c; c = class_getSuperclass(c)) any = any || class_getVersion(c) != 0;
  if (!any) {
    out.push_back(0);
    return;
  }
  out.push_back(1);
  putInt(out, class_getVersion(cls));
  for (Class c = class_getSuperclass(cls); c; c = class_getSuperclass(c))
    if (class_getVersion(c)) {
      out.push_back(1);
      putCString(out, class_getName(c));
      putInt(out, class_getVersion(c));
    }
  out.push_back(0);
}

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  int32_t compact() {
    int8_t count = int8_t(*p++);
    uint32_t n = count < 0 ? uint32_t(-count) : uint32_t(count);
    uint64_t value = count < 0 ? ~uint64_t{0} : 0;
    memcpy(&value, p, n);
    p += n;
    return int32_t(value);
  }
  double real() {
    int8_t count = int8_t(*p++);
    uint64_t bits = 0;
    memcpy(&bits, p, uint32_t(count));
    p += count;
    double d;
    memcpy(&d, &bits, 8);
    return d;
  }
  void skip(const std::vector<uint8_t>& expected) {
    if (size_t(end - p) < expected.size() || memcmp(p, expected.data(), expected.size()) != 0) abort();
    p += expected.size();
  }
};

struct Request {
  std::vector<uint8_t> invocationHead;  // object header, target, count, selector, types, return code
  std::vector<uint8_t> stringHead;      // the string argument's object header
  Request() {
    KSMethodSignature* s = BenchService::class_()->instanceMethodSignatureForSelector(ks::sel<"takeInt:double:string:">());
    invocationHead.push_back(1);
    putCString(invocationHead, "KSInvocation");
    putVersions(invocationHead, KSInvocation::class_());
    invocationHead.push_back(0);  // no target
    putInt(invocationHead, s->_nargs);
    putCString(invocationHead, "takeInt:double:string:");
    putCString(invocationHead, s->_types);
    putInt(invocationHead, 'v');
    stringHead.push_back(1);
    putCString(stringHead, "KSString");
    putVersions(stringHead, KSString::class_());
  }
};

void writeByHand(const Request& r, std::vector<uint8_t>& out, int32_t sequence, int32_t number, double real,
                 const std::string& text) {
  putInt(out, kRequest);
  putInt(out, sequence);
  out.insert(out.end(), r.invocationHead.begin(), r.invocationHead.end());
  putInt(out, number);
  putCompact(out, &real, 8);
  out.insert(out.end(), r.stringHead.begin(), r.stringHead.end());
  putInt(out, int32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(1);  // the string's end
  out.push_back(1);  // the invocation's end
  out.push_back(0);  // no conversation
  out.push_back(0);  // no released proxies
}

// ---- The coders.

KSInvocation* request() {
  static KSInvocation* invocation = [] {
    SEL sel = ks::sel<"takeInt:double:string:">();
    KSInvocation* i = KSInvocation::class_()->newInvocationWithMethodSignature(
        BenchService::class_()->instanceMethodSignatureForSelector(sel));
    i->setSelector(sel);
    int32_t number = -5;
    double real = 2.5;
    KSString* text = KSString::class_()->stringWithCString(kText)->retain();
    i->setArgument_atIndex(&number, 2);
    i->setArgument_atIndex(&real, 3);
    i->setArgument_atIndex(&text, 4);
    return i;
  }();
  return invocation;
}

void setUpConnection() {
  if (sharedConnection) return;
  sharedConnection = KSConnection::class_()->alloc()->initWithReceivePort_sendPort(
      KSPort::class_()->alloc()->init(), KSPort::class_()->alloc()->init());
  sharedConnection->addClassNamed_version(ks::str<"KSString">(), 1);
}

// One encoding coder's payload (after the header room), for the decoder.
KSConcretePortCoder* encode(int32_t sequence) {
  KSConcretePortCoder* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(sharedConnection, kRequest);
  int32_t kind = kRequest;
  id none = nil;
  coder->encodeValueOfObrtType_at("i", &kind);
  coder->encodeValueOfObrtType_at("i", &sequence);
  coder->encodeObject(request());
  coder->encodeValueOfObrtType_at("@", &none);
  coder->encodeBytes_length(nullptr, 0);
  return coder;
}

void BM_PortCoderRoundTrip(benchmark::State& state) {
  setUpConnection();
  ks::AutoreleasePool pool;
  // The transport's side: the received stream as component 0.
  KSConcretePortCoder* first = encode(1);
  uint32_t reserved = first->reservedLength;
  uint32_t length = first->streamData.length() - reserved;
  std::vector<uint8_t> byHand;
  writeByHand(Request(), byHand, 1, -5, 2.5, kText);
  bool same = byHand.size() == length && memcmp(byHand.data(), first->streamData.stream.start + reserved, length) == 0;
  first->release();
  if (!same) {
    state.SkipWithError("the hand-written request differs from the coder's");
    return;
  }
  void* buffer = malloc(length);
  KSData* received =
      KSData::class_()->alloc()->initWithBytes_length_copy_freeWhenDone_bytesAreVM(buffer, length, NO, NO, NO);
  KSMutableArray* components = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  components->addObject(received);
  // Sequence numbers stay below 128, so every stream has the same length.
  int32_t sequence = 0;
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    ks::AutoreleasePool each;
    KSConcretePortCoder* out = encode(sequence = sequence % 127 + 1);
    memcpy(buffer, out->streamData.stream.start + reserved, length);
    out->release();
    // The coder takes a copy of the components: invalidating it empties its own.
    KSConcretePortCoder* in = KSConcretePortCoder::class_()->portCoderWithReceivePort_sendPort_components(
        sharedConnection->receivePort(), sharedConnection->sendPort(), components);
    int32_t kind = 0, seq = 0, number = 0;
    double real = 0;
    KSString* text = nil;
    in->decodeValueOfObrtType_at("i", &kind);
    in->decodeValueOfObrtType_at("i", &seq);
    KSInvocation* invocation = ks::asUnchecked<KSInvocation>(in->decodeObject());  // decoded as an invocation
    id conversation = in->decodeObject();
    uint32_t run = 0;
    in->decodeBytesWithReturnedLength(&run);
    invocation->getArgument_atIndex(&number, 2);
    invocation->getArgument_atIndex(&real, 3);
    invocation->getArgument_atIndex(&text, 4);
    benchmark::DoNotOptimize(kind + seq + number + real + double(run) + double(text->length()));
    benchmark::DoNotOptimize(conversation);
    in->invalidate();
  }
  reportAllocations(state, before);
  components->release();
  received->release();
  free(buffer);
}
BENCHMARK(BM_PortCoderRoundTrip);

void BM_VectorRoundTrip(benchmark::State& state) {
  setUpConnection();
  Request r;
  std::string text = kText;
  int32_t sequence = 0;
  uint64_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    std::vector<uint8_t> out;
    writeByHand(r, out, sequence = sequence % 127 + 1, -5, 2.5, text);
    Reader in{out.data(), out.data() + out.size()};
    int32_t kind = in.compact();
    int32_t seq = in.compact();
    in.skip(r.invocationHead);
    int32_t number = in.compact();
    double real = in.real();
    in.skip(r.stringHead);
    int32_t length = in.compact();
    std::string back(reinterpret_cast<const char*>(in.p), size_t(length));
    in.p += length + 4;
    benchmark::DoNotOptimize(kind + seq + number + real);
    benchmark::DoNotOptimize(back);
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_VectorRoundTrip);

}  // namespace

TARVO_RATIO("BM_PortCoderRoundTrip", "BM_VectorRoundTrip");
