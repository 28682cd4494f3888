// Two costs every request can pay. One transaction's start and end in the
// statistics store (its recursive lock, the clock, the counts and the
// moving sums) against a std::mutex around the same additions with a
// system clock read at each end. And reading a 1 MiB upload posted in three
// parts (two fields and the file) into form values, request made and all,
// against splitting the same body at its delimiter with memmem and finding
// each part's empty line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLStatisticsStore.h"

namespace {

void BM_StoreTransaction(benchmark::State& state) {
  ks::AutoreleasePool setUp;
  VLStatisticsStore* store = VLStatisticsStore::class_()->alloc()->init();
  for (auto _ : state) {
    store->_applicationWillHandleComponentActionRequest();
    store->_applicationDidHandleComponentActionRequest();
  }
  KSRelease(store);
}
BENCHMARK(BM_StoreTransaction);

struct Figures {
  std::mutex lock;
  int transactions = 0, components = 0, moving = 0;
  double start = 0, end = 0, idle = 0, total = 0, movingIdle = 0, movingTotal = 0, components_total = 0;
};

double seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void BM_MutexTransaction(benchmark::State& state) {
  Figures f;
  const int n = 100;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> held(f.lock);
      double t = seconds();
      f.components++;
      f.transactions++;
      f.start = t;
      f.idle += t - f.end;
      if (++f.moving > n) f.movingIdle -= f.movingIdle / n;
      f.movingIdle += t - f.end;
    }
    {
      std::lock_guard<std::mutex> held(f.lock);
      double t = seconds();
      f.end = t;
      f.total += t - f.start;
      f.components_total += t - f.start;
      f.movingTotal += t - f.start;
      if (f.moving > n) f.movingTotal -= f.movingTotal / n;
    }
    benchmark::DoNotOptimize(f.movingTotal);
  }
}
BENCHMARK(BM_MutexTransaction);
TARVO_RATIO("BM_StoreTransaction", "BM_MutexTransaction");

const std::string& uploadBody() {
  static const std::string body = [] {
    std::string file(1 << 20, '\0');
    for (size_t i = 0; i < file.size(); i++) file[i] = static_cast<char>((i * 131) >> 3);
    return "--XyZbound\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nholiday\r\n"
           "--XyZbound\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nthree days\r\n"
           "--XyZbound\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"photo.bin\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           file + "\r\n--XyZbound--\r\n";
  }();
  return body;
}

void BM_MultipartUpload(benchmark::State& state) {
  const std::string& body = uploadBody();
  ks::AutoreleasePool setUp;
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  headers->setObject_forKey(KSArray::class_()->arrayWithObject(ks::str<"multipart/form-data; boundary=XyZbound">()),
                            ks::str<"content-type">());
  KSData* content = KSData::class_()->dataWithBytes_length(body.data(), static_cast<uint32_t>(body.size()));
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    VLRequest* request = KSAutorelease(VLRequest::class_()->alloc()->initWithMethod_uri_httpVersion_headers_content_userInfo(
        ks::str<"POST">(), ks::str<"/cgi-bin/Velora.exe/Bench.vla/wa/up">(), ks::str<"HTTP/1.1">(), headers, content,
        nil));
    KSData* file = ks::as<KSData>(request->formValueForKey(ks::str<"upload">()));
    if (!file || file->length() != (1u << 20)) state.SkipWithError("the upload was not read");
  }
}
BENCHMARK(BM_MultipartUpload);

void BM_MemmemSplit(benchmark::State& state) {
  const std::string& body = uploadBody();
  const char* delimiter = "\r\n--XyZbound";
  size_t delimiterLength = std::strlen(delimiter);
  for (auto _ : state) {
    std::vector<std::pair<const char*, size_t>> values;
    const char* at = body.data() + 12;  // past the opening delimiter line
    const char* end = body.data() + body.size();
    while (at < end) {
      auto* next = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), delimiter, delimiterLength));
      if (!next) break;
      auto* blank = static_cast<const char*>(memmem(at, static_cast<size_t>(next - at), "\r\n\r\n", 4));
      if (blank) values.emplace_back(blank + 4, static_cast<size_t>(next - blank - 4));
      at = next + delimiterLength + 2;
    }
    if (values.size() != 3 || values[2].second != (1u << 20)) state.SkipWithError("the split went wrong");
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_MemmemSplit);
TARVO_RATIO("BM_MultipartUpload", "BM_MemmemSplit");

}  // namespace
