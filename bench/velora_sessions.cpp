// Two costs of every component request. The check-in of a session the
// in-memory store knows already, among 10 000 and among 100 000 sessions,
// against a std::unordered_map look-up by the same ID text followed by two
// stores (what the check-in's time-out bookkeeping is: a look-up and two
// stores); the store's cost should stay flat as the sessions grow. And the
// element ID edits of a walk through a page four levels deep (append a
// level, step through four children at each, delete the level) on a
// VLElementIDString, against the same edits on a std::string.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLServerSessionStore.h"
#include "velora/server/VLSession.h"

namespace {

// A store holding count sessions, and a context for one in the middle.
struct StoreOf {
  VLServerSessionStore* store = VLServerSessionStore::class_()->alloc()->init();
  VLContext* context = VLContext::class_()->alloc()->init();
  std::vector<std::string> ids;

  explicit StoreOf(int count) {
    for (int i = 0; i < count; i++) {
      ks::AutoreleasePool pool;
      VLSession* session = VLSession::class_()->alloc()->init();
      context->_setSession(session);
      store->checkInSessionForContext(context);
      ids.emplace_back(session->sessionID()->cString());
      KSRelease(session);
    }
    ks::AutoreleasePool pool;
    VLSession* known = store->restoreSessionWithID_request(
        KSString::class_()->stringWithCString(ids[ids.size() / 2].c_str()), nullptr);
    context->_setSession(known);
  }
  ~StoreOf() {
    KSRelease(context);
    KSRelease(store);
  }
};

void BM_CheckInKnownSession(benchmark::State& state) {
  ks::AutoreleasePool setUp;
  StoreOf fixture(static_cast<int>(state.range(0)));
  // A check-in runs inside its request's autorelease pool.
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    fixture.store->checkInSessionForContext(fixture.context);
  }
}
BENCHMARK(BM_CheckInKnownSession)->Arg(10000)->Arg(100000);

struct Record {
  double lastAccess, timeOut;
};

void BM_MapLookupTwoStores(benchmark::State& state) {
  std::unordered_map<std::string, Record> records;
  std::vector<std::string> ids;
  for (int i = 0; i < state.range(0); i++) {
    std::string id = std::to_string(i);
    id += "aZ09bY18cX27dW36eV45fGh";  // as long as a session ID
    ids.push_back(id);
    records[ids.back()] = Record{0, 3600};
  }
  const std::string& known = ids[ids.size() / 2];
  double now = 1;
  for (auto _ : state) {
    Record& r = records.find(known)->second;
    r.lastAccess = now;
    r.timeOut = 3600;
    benchmark::DoNotOptimize(r);
    now += 1;
  }
}
BENCHMARK(BM_MapLookupTwoStores)->Arg(10000)->Arg(100000);

constexpr int kDepth = 4, kChildren = 4;

template <class Edits>
void walk(Edits& e, int depth) {
  e.appendZero();
  for (int child = 0; child < kChildren; child++) {
    if (child) e.increment();
    if (depth + 1 < kDepth) walk(e, depth + 1);
  }
  e.deleteLast();
}

struct ElementIDEdits {
  VLElementIDString* id;
  void appendZero() { id->appendZeroElementIDComponent(); }
  void increment() { id->incrementLastElementIDComponent(); }
  void deleteLast() { id->deleteLastElementIDComponent(); }
};

// The same edits on a std::string: the textbook way, with the last
// component parsed, raised and written back.
struct StringEdits {
  std::string id;
  void appendZero() { id += id.empty() ? "0" : ".0"; }
  void increment() {
    size_t dot = id.rfind('.');
    size_t start = dot == std::string::npos ? 0 : dot + 1;
    id.replace(start, std::string::npos, std::to_string(std::stoul(id.substr(start)) + 1));
  }
  void deleteLast() {
    size_t dot = id.rfind('.');
    id.erase(dot == std::string::npos ? 0 : dot);
  }
};

void BM_ElementIDWalk(benchmark::State& state) {
  ks::AutoreleasePool pool;
  ElementIDEdits edits{VLElementIDString::class_()->alloc()->init()};
  for (auto _ : state) {
    walk(edits, 0);
    benchmark::DoNotOptimize(edits.id);
  }
  KSRelease(edits.id);
}
BENCHMARK(BM_ElementIDWalk);

void BM_StdStringWalk(benchmark::State& state) {
  StringEdits edits;
  for (auto _ : state) {
    walk(edits, 0);
    benchmark::DoNotOptimize(edits.id);
  }
}
BENCHMARK(BM_StdStringWalk);

}  // namespace

TARVO_RATIO("BM_CheckInKnownSession/10000", "BM_MapLookupTwoStores/10000");
TARVO_RATIO("BM_CheckInKnownSession/100000", "BM_MapLookupTwoStores/100000");
TARVO_RATIO("BM_CheckInKnownSession/100000", "BM_CheckInKnownSession/10000");
TARVO_RATIO("BM_ElementIDWalk", "BM_StdStringWalk");
