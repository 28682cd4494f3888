// What every component request costs its session's page cache: the save of
// the answered page and the restore of one answered ten requests before,
// in a cache of size 30 where the user stays on one page (one run of 30
// context IDs), against a std::unordered_map insert and find by the same
// decimal ID texts with a std::deque bounding the map to 30 IDs.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <unordered_map>

#include "bench_ratio.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"

// The application's limits, and a page that wakes up in a context.
struct VLBenchPageCacheApplication : KSObject {
  KS_CLASS_FACE(VLBenchPageCacheApplication)
};
struct VLBenchPage : KSObject {
  KS_CLASS_FACE(VLBenchPage)
};

namespace {

constexpr uint32_t kSize = 30;
constexpr uint32_t kBack = 10;

uint32_t limit(VLBenchPageCacheApplication*, SEL) { return kSize; }
void awakeInContext(VLBenchPage*, SEL, VLContext*) {}
KSString* sessionName(VLBenchPageCacheApplication*, SEL) { return ks::str<"Bench">(); }
void debugWithFormat(VLBenchPageCacheApplication*, SEL, KSString*, KSArgList) {}
id noStatisticsStore(VLBenchPageCacheApplication*, SEL) { return nil; }
void finishInitializingSession(VLBenchPageCacheApplication*, SEL, id) {}

void BM_PageCacheSaveRestore(benchmark::State& state) {
  ks::AutoreleasePool setUp;
  VLApp = VLBenchPageCacheApplication::class_()->alloc()->init();
  VLSession* session = VLSession::class_()->alloc()->init();
  VLContext* context = VLContext::class_()->alloc()->init();
  VLComponent* page = reinterpret_cast<VLComponent*>(VLBenchPage::class_()->alloc()->init());  // a page is an object
  session->_setContext(context);
  uint32_t next = 0;
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    context->_contextID = next;
    session->_savePage_forChange(page, NO);
    if (next >= kBack)
      benchmark::DoNotOptimize(session->restorePageForContextID(KSString::class_()->_sharedUnsignedInt(next - kBack)));
    next++;
  }
  session->_setContext(nil);
  KSRelease(session);
  KSRelease(context);
  KSRelease(reinterpret_cast<id>(page));
  KSRelease(VLApp);
  VLApp = nil;
}
BENCHMARK(BM_PageCacheSaveRestore);

void BM_UnorderedMapDequeInsertFind(benchmark::State& state) {
  std::unordered_map<std::string, const void*> records;
  std::deque<std::string> ids;
  const void* page = &records;
  uint32_t id = 0;
  for (auto _ : state) {
    std::string key = std::to_string(id);
    records[key] = page;
    ids.push_back(key);
    if (ids.size() > kSize) {
      records.erase(ids.front());
      ids.pop_front();
    }
    if (id >= kBack) benchmark::DoNotOptimize(records.find(std::to_string(id - kBack)));
    id++;
  }
}
BENCHMARK(BM_UnorderedMapDequeInsertFind);

TARVO_RATIO("BM_PageCacheSaveRestore", "BM_UnorderedMapDequeInsertFind");

}  // namespace

KS_CLASS_DEFINITION(VLBenchPageCacheApplication, KSObject);
KS_REGISTER_CLASS(VLBenchPageCacheApplication,
                  {ks::method<limit>("pageCacheSize"), ks::method<limit>("permanentPageCacheSize"),
                   ks::method<sessionName>("name"), ks::method<debugWithFormat>("debugWithFormat:"),
                   ks::method<noStatisticsStore>("statisticsStore"),
                   ks::method<finishInitializingSession>("_finishInitializingSession:")},
                  {}, {});
KS_CLASS_DEFINITION(VLBenchPage, KSObject);
KS_REGISTER_CLASS(VLBenchPage, {ks::method<awakeInContext>("_awakeInContext:")}, {}, {});
