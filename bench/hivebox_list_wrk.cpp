// Hivebox's list page of its 10 items, read from SQLite through the ODBC
// adaptor, under load end to end, against a hand-written handler on the
// same engine that reads the same rows from the same file on every request
// with a plain prepared ODBC statement and writes the same HTML. Hivebox is
// the built program, started as scripts/hivebox starts it (which makes and
// seeds its database); the handler runs in a child of this program with
// the same options (two worker threads, requests handled concurrently as
// Hivebox handles them, each worker thread reading through a connection
// and statement of its own). The two bodies are checked equal first, but for
// the links' targets, which on the page name its session and element.
// Sessions are made before the run, one per connection, and wrk's script
// (velora_page_wrk.lua) spreads the page requests over them, so every
// request restores a session, fetches the items through its editing
// context and makes the page anew. Each benchmark's time is seconds per
// request; the goal is the page at most 2.0 times the handler's time, with
// Hivebox's resident memory growing less than 10 % from the end of a 10 s
// warm-up to the end of the run (HIVEBOX_BENCH_SECONDS long, 60 by
// default). Counters give the cores the server kept busy over the run and
// its context switches a request. TARVO_ROOT names the build tree whose
// Hivebox runs, so another tree's is measured by the same program.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCPlatform.h"
#include "bench_ratio.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora_wrk.h"

struct VLBenchHiveboxApplication : VLApplication {
  KS_CLASS_FACE(VLBenchHiveboxApplication)
};
struct VLBenchItemsHandler : VLRequestHandler {
  KS_CLASS_FACE(VLBenchItemsHandler)
};

namespace {

using ks::sel;
using ks::str;

constexpr int kConnections = 64;  // as velora_wrk.h runs wrk
constexpr int kWorkers = 2;
constexpr const char* kEntry = "/cgi-bin/Velora/Hivebox";           // the URL Hivebox prints
constexpr const char* kApplication = "/cgi-bin/Velora/Hivebox.vla";  // its pages' URLs begin so
// Hivebox's resident memory climbs in the first seconds under load (its
// allocator's arenas and caches filling, one session per connection made
// whole) and holds from about 5 s on: the warm-up lasts past that, so the
// growth measured is the steady state's.
constexpr int kWarmUpSeconds = 10;

// Set in the parent before the fork.
std::string wrapperPath;
std::string databaseFile;

// A handler thread's connection and its statement, prepared on its first
// request with the columns bound; only that thread uses them.
struct ItemReader {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  SQLINTEGER number = 0, quantity = 0;
  SQLCHAR name[512] = {0};
  SQLLEN lengths[3] = {0, 0, 0};

  bool open() {
    std::string connection = "DRIVER={SQLite3};Database=" + databaseFile + ";Timeout=5000";
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    SQLSMALLINT outLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()), SQL_NTS, nullptr,
                                        0, &outLength, SQL_DRIVER_NOPROMPT)))
      return false;
    SQLAllocStmt(dbc, &stmt);
    const char* sql = "SELECT NUMBER, NAME, QUANTITY FROM ITEM ORDER BY NUMBER";
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) return false;
    SQLBindCol(stmt, 1, SQL_C_LONG, &number, 0, &lengths[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]);
    SQLBindCol(stmt, 3, SQL_C_LONG, &quantity, 0, &lengths[2]);
    return true;
  }
};
// The calling thread's reader, opened on first use; nullptr when it cannot open.
ItemReader* threadReader() {
  thread_local ItemReader opened;
  thread_local bool tried = false, ready = false;
  if (!tried) {
    tried = true;
    ready = opened.open();
  }
  return ready ? &opened : nullptr;
}

// The list as Main.html writes it; each link leads to the row's number
// under the handler's own key, having no session to name.
VLResponse* handleRequest(VLBenchItemsHandler*, SEL, id) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  response->appendContentString(
      str<"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
          "content=\"width=device-width, initial-scale=1\">\n<title>Hivebox</title><link rel=\"stylesheet\" "
          "href=\"hivebox.css\"></head><body>\n<h1>Hivebox</h1>\n<table>\n<thead><tr><th scope=\"col\">Item</th>"
          "<th scope=\"col\" class=\"number\">Quantity</th></tr></thead>\n<tbody>">());
  ItemReader* reader = threadReader();
  if (!reader || !SQL_SUCCEEDED(SQLExecute(reader->stmt))) {
    response->setStatus(500);
    return response;
  }
  char href[96];
  while (SQL_SUCCEEDED(SQLFetch(reader->stmt))) {
    std::snprintf(href, sizeof href, "<tr><td><A href=\"%s/h/%d\">", kApplication, static_cast<int>(reader->number));
    response->appendContentString(KSString::class_()->stringWithUTF8String(href));
    response->appendContentHTMLString(
        KSString::class_()->stringWithUTF8String(reinterpret_cast<const char*>(reader->name)));
    std::snprintf(href, sizeof href, "</a></td><td class=\"number\">%d</td></tr>\n",
                  static_cast<int>(reader->quantity));
    response->appendContentString(KSString::class_()->stringWithUTF8String(href));
  }
  SQLFreeStmt(reader->stmt, SQL_CLOSE);
  response->appendContentString(str<"</tbody></table>\n</body></html>\n">());
  return response;
}

// The name its URLs hold, which a direct request must name: the program's
// own would be the application's name otherwise.
KSString* applicationName(VLBenchHiveboxApplication*, SEL) { return ks::str<"Hivebox">(); }

BOOL allowsConcurrentRequestHandling(VLBenchHiveboxApplication*, SEL) { return YES; }

void registerRequestHandlers(VLBenchHiveboxApplication* self, SEL) {
  ks::sendSuper<void>(&VLBenchHiveboxApplication::_obrt_class, self, sel<"registerRequestHandlers">());
  self->registerRequestHandler_forKey(VLBenchItemsHandler::class_()->handler(), str<"h">());
}

KSBundle* mainBundle(Class, SEL) {
  return KSBundle::class_()->bundleWithPath(KSString::class_()->stringWithUTF8String(wrapperPath.c_str()));
}

// The options scripts/hivebox gives, with the port, the handler's worker
// thread count and no debugging log.
std::vector<std::string> options(int port) {
  return {"-VLListenAddress", "127.0.0.1", "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora",
          "-VLDirectConnectEnabled", "YES", "-VLDebuggingEnabled", "NO", "-VLPort", std::to_string(port),
          "-VLWorkerThreadCount", std::to_string(kWorkers)};
}

// Hivebox through scripts/hivebox, which execs it: the pid is Hivebox's.
pid_t startHivebox(const std::string& root, const std::string& directory, int port) {
  setenv("HIVEBOX_DATA", directory.c_str(), 1);
  std::vector<std::string> argv = {std::string(TARVO_SOURCE_DIR) + "/scripts/hivebox", root};
  for (const std::string& option : options(port)) argv.push_back(option);
  return velora_bench::spawnPinned(argv, velora_bench::cores(true), directory + "/hivebox.out");
}

pid_t startHandler(const std::string& directory, int port) {
  cpu_set_t server = velora_bench::cores(true);
  pid_t child = fork();
  if (child != 0) return child;
  sched_setaffinity(0, sizeof server, &server);
  if (std::freopen((directory + "/handler.out").c_str(), "w", stdout)) dup2(1, 2);
  if (!threadReader()) _exit(2);
  // The options Hivebox gets on its command line, set as the engine's own;
  // the links it writes name no adaptor URL.
  {
    ks::AutoreleasePool pool;
    VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(port));
    VLApplication::class_()->setWorkerThreadCount(KSNumber::class_()->numberWithInt(kWorkers));
  }
  _exit(VLApplicationMain("VLBenchHiveboxApplication", 0, nullptr));
}

// The body of a GET of path, "" when curl failed.
std::string fetch(int port, const std::string& path, const std::string& directory) {
  std::string out = directory + "/fetched";
  std::string command =
      "curl -fs --noproxy '*' -o " + out + " 'http://127.0.0.1:" + std::to_string(port) + path + "'";
  if (std::system(command.c_str()) != 0) return "";
  return velora_bench::fileText(out);
}

// The list page's paths of kConnections sessions, one a line, in a file; ""
// when a session could not be made. Each first visit makes a session, whose
// ID the list's links carry.
std::string makeSessions(int port, const std::string& directory) {
  std::string paths;
  for (int i = 0; i < kConnections; i++) {
    std::string list = fetch(port, kEntry, directory);
    // The first row's link; the stylesheet's link comes before it.
    size_t at = list.find("<A href=\"");
    if (at == std::string::npos) return "";
    at += 3;
    std::string href = list.substr(at + 6, list.find('"', at + 6) - at - 6);
    size_t vc = href.find("/vc/");
    if (vc == std::string::npos) return "";
    std::string session = href.substr(vc + 4, href.find('/', vc + 4) - vc - 4);
    paths += href.substr(0, vc) + "/vc/Main.vl/" + session + "\n";
  }
  std::string file = directory + "/paths";
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return "";
  std::fputs(paths.c_str(), out);
  std::fclose(out);
  return file;
}

std::string withoutLinkTargets(const std::string& html) {
  return std::regex_replace(html, std::regex("href=\"[^\"]*\""), "href=\"\"");
}

int seconds() {
  const char* setting = std::getenv("HIVEBOX_BENCH_SECONDS");
  int n = setting ? std::atoi(setting) : 0;
  return n > 0 ? n : 60;
}

void stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

// Runs Hivebox's list page (or the handler) under wrk.
void underLoad(benchmark::State& state, bool page) {
  double perSecond = 0;
  velora_bench::ProcessUse used[2];
  std::string error;
  const char* root = std::getenv("TARVO_ROOT");
  std::string directory = velora_bench::temporaryDirectory();
  wrapperPath = directory + "/Hivebox.vla";
  databaseFile = directory + "/hivebox.sqlite";
  std::system(("mkdir -p " + wrapperPath).c_str());
  // Hivebox makes the database the handler reads, so it starts first even
  // when the handler is measured.
  int hiveboxPort = velora_bench::freePort(), handlerPort = velora_bench::freePort();
  pid_t hivebox = root ? startHivebox(root, directory, hiveboxPort) : -1;
  pid_t handler = -1;
  if (!root) {
    error = "TARVO_ROOT does not name the build tree";
  } else if (!velora_bench::awaitListener(hiveboxPort)) {
    error = "Hivebox did not start: " + velora_bench::fileText(directory + "/hivebox.out");
  } else if (handler = startHandler(directory, handlerPort); !velora_bench::awaitListener(handlerPort)) {
    error = "the handler's server did not start";
  } else {
    std::string paths = makeSessions(hiveboxPort, directory);
    std::string first = paths.empty() ? "" : velora_bench::fileText(paths);
    first = first.substr(0, first.find('\n'));
    std::string pageBody = first.empty() ? "" : fetch(hiveboxPort, first, directory);
    std::string handlerPath = std::string(kApplication) + "/h";
    std::string handlerBody = fetch(handlerPort, handlerPath, directory);
    if (paths.empty()) {
      error = "no sessions";
    } else if (pageBody.empty() || withoutLinkTargets(pageBody) != withoutLinkTargets(handlerBody) ||
               pageBody.find("</a></td><td class=\"number\">") == std::string::npos) {
      error = "the page differs from the handler's HTML";
      std::printf("page:\n%s\nhandler:\n%s\nthe handler's server wrote:\n%s\n", pageBody.c_str(),
                  handlerBody.c_str(), velora_bench::fileText(directory + "/handler.out").c_str());
    } else {
      std::vector<std::string> script;
      if (page) script = {std::string(TARVO_BENCH_DIR) + "/velora_page_wrk.lua", paths, "2"};
      int port = page ? hiveboxPort : handlerPort;
      const char* path = page ? first.c_str() : handlerPath.c_str();
      std::string process = std::to_string(page ? hivebox : handler);
      velora_bench::wrk(port, path, kWarmUpSeconds, directory, script);
      long warm = velora_bench::residentKiB(process);
      used[0] = velora_bench::processUse(process);
      perSecond = velora_bench::wrk(port, path, seconds(), directory, script);
      used[1] = velora_bench::processUse(process);
      long end = velora_bench::residentKiB(process);
      std::printf("%s: resident memory %ld KiB after warm-up, %ld KiB at the end of %d s (%+.1f %%)\n",
                  page ? "Hivebox" : "handler", warm, end, seconds(), warm ? 100.0 * (end - warm) / warm : 0.0);
      // A server that answers errors fast must not pass for a fast one.
      std::string report = velora_bench::fileText(directory + "/wrk.out");
      if (perSecond <= 0) error = "wrk did not run";
      else if (report.find("Non-2xx") != std::string::npos || report.find("Socket errors") != std::string::npos)
        error = "wrk saw errors: " + report;
    }
  }
  stop(handler);
  stop(hivebox);
  std::system(("rm -rf " + directory).c_str());
  velora_bench::report(state, perSecond);
  velora_bench::reportUse(state, used[0], used[1], seconds(), perSecond);
  if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_HiveboxListWrk(benchmark::State& state) { underLoad(state, true); }
void BM_ItemsHandlerWrk(benchmark::State& state) { underLoad(state, false); }

}  // namespace

KS_CLASS_DEFINITION(VLBenchHiveboxApplication, VLApplication);
KS_REGISTER_CLASS(VLBenchHiveboxApplication,
                  {ks::method<registerRequestHandlers>("registerRequestHandlers"), ks::method<applicationName>("name"),
                   ks::method<allowsConcurrentRequestHandling>("allowsConcurrentRequestHandling")},
                  {ks::method<mainBundle>("_mainBundle")}, {});
KS_CLASS_DEFINITION(VLBenchItemsHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLBenchItemsHandler, {ks::method<handleRequest>("handleRequest:")}, {}, {});

BENCHMARK(BM_HiveboxListWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsHandlerWrk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_HiveboxListWrk/iterations:1/manual_time", "BM_ItemsHandlerWrk/iterations:1/manual_time");
