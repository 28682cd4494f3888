// Fetching a 64 KB file that nginx serves on 127.0.0.1 through
// KSURL::resourceDataUsingCache: NO (a new handle, a synchronous GET on
// the connection's background thread, results handed back through the run
// loop) against libcurl fetching the same URL with HTTP/1.0 and a new
// connection each time, in the same run. Both read all 65536 bytes; the
// URL's counters give the result records and the wake-up messages per
// fetch. nginx runs on the cores this process may use.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSHTTPConnection.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSString.h"
#include "nginx_static.h"

namespace {

constexpr size_t kFileBytes = 64 * 1024;

// A port nobody listens on now, chosen by the system.
int freePort() {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), length);  // the socket API's address view
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// nginx serving /file64k for the whole run.
struct Served {
  std::string directory = tarvo_bench::temporaryDirectory();
  int port = freePort();
  pid_t nginx;
  std::string url;
  Served() {
    std::system(("mkdir -p " + directory + "/root").c_str());
    std::ofstream(directory + "/root/file64k") << std::string(kFileBytes, 'n');
    cpu_set_t mine;
    sched_getaffinity(0, sizeof mine, &mine);
    nginx = tarvo_bench::startStaticNginx(directory, port, 1, mine);
    url = "http://127.0.0.1:" + std::to_string(port) + "/file64k";
  }
  ~Served() {
    kill(nginx, SIGTERM);
    int status = 0;
    waitpid(nginx, &status, 0);
    std::system(("rm -rf " + directory).c_str());
  }
};

Served& served() {
  static Served s;
  return s;
}

void BM_URLResourceDataNoCache(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSURL* url = KSURL::class_()->URLWithString(KSString::class_()->stringWithCString(served().url.c_str()))->retain();
  uint64_t records = ks::http::recordsSignalled(), wakeups = ks::http::wakeupsSent();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    KSData* data = url->resourceDataUsingCache(NO);
    if (!data || data->length() != kFileBytes) state.SkipWithError("the URL did not answer the whole file");
  }
  double fetches = double(state.iterations());
  state.counters["records_per_fetch"] = double(ks::http::recordsSignalled() - records) / fetches;
  state.counters["wakeups_per_fetch"] = double(ks::http::wakeupsSent() - wakeups) / fetches;
  url->release();
}
BENCHMARK(BM_URLResourceDataNoCache)->UseRealTime();

size_t collect(char* bytes, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(bytes, size * count);
  return size * count;
}

void BM_CurlFetchNewConnection(benchmark::State& state) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, served().url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK || body.size() != kFileBytes)
      state.SkipWithError("curl did not answer the whole file");
  }
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlFetchNewConnection)->UseRealTime();

TARVO_RATIO("BM_URLResourceDataNoCache/real_time", "BM_CurlFetchNewConnection/real_time");

}  // namespace
