// The whole road of a page under load, against a hand-written handler on
// the same engine, in the same run, at 10 and at 100 rows. The program
// forks before any thread starts; the child's main path is
// VLApplicationMain with an application of this program (two worker
// threads, concurrent request handling on). Its page BenchRows repeats a
// row of three VLStrings over rows held in memory; its handler under "h"
// writes the same HTML from the same rows, escaping through the same
// response. The two bodies are checked equal first. Sessions are made
// before the run, one per connection (each from the page BenchStart,
// whose link names its session), and wrk's script (velora_page_wrk.lua)
// spreads the page requests over them, so every request restores its
// session and makes the page anew. Each benchmark's time is seconds per
// request; the goal is a page at most 2.0 times the handler's time, with
// the page server's resident memory within 5 % from warm-up to the end.
// Counters give the cores the server kept busy over the measured run and
// its context switches a request.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequestHandler.h"
#include "velora/server/VLResponse.h"
#include "velora_wrk.h"

struct VLBenchPageApplication : VLApplication {
  KS_CLASS_FACE(VLBenchPageApplication)
};
struct BenchRows : VLComponent {
  KS_CLASS_FACE(BenchRows)
  id row;
};
struct BenchStart : VLComponent {
  KS_CLASS_FACE(BenchStart)
};
struct VLBenchRowsHandler : VLRequestHandler {
  KS_CLASS_FACE(VLBenchRowsHandler)
};

namespace {

using ks::sel;
using ks::str;

constexpr int kWorkers = 2;
constexpr int kConnections = 64;  // as velora_wrk.h runs wrk
constexpr const char* kApplication = "/cgi-bin/Velora.exe/Bench.vla";
const char* const kColumns[] = {"name", "city", "note"};

// Set in the parent before the fork.
std::string wrapperPath;
int rowCount = 0;
KSArray* theRows = nullptr;

KSString* S(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// Rows whose values the page and the handler must escape.
KSArray* makeRows(int n) {
  KSMutableArray* rows = KSMutableArray::class_()->alloc()->initWithCapacity(static_cast<uint32_t>(n));
  for (int i = 0; i < n; i++) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
    std::string number = std::to_string(i);
    row->setObject_forKey(S("Customer " + number), S("name"));
    row->setObject_forKey(S("Town <" + number + ">"), S("city"));
    row->setObject_forKey(S("\"A & B\" " + number), S("note"));
    rows->addObject(row);
  }
  return rows;
}

id rows(BenchRows*, SEL) { return theRows; }

void rowsDealloc(BenchRows* self, SEL cmd) {
  KSRelease(self->row);
  ks::sendSuper<void>(&BenchRows::_obrt_class, self, cmd);
}

id go(BenchStart*, SEL) { return nil; }

constexpr const char* kHead = "<html><body><table>\n";
constexpr const char* kTail = "</table></body></html>\n";

VLResponse* handleRequest(VLBenchRowsHandler*, SEL, id) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  response->appendContentString(str<"<html><body><table>\n">());
  for (uint32_t i = 0, n = theRows->count(); i < n; i++) {
    auto* row = ks::as<KSDictionary>(theRows->objectAtIndex(i));
    response->appendContentString(str<"<tr><td>">());
    response->appendContentHTMLString(ks::as<KSString>(row->objectForKey(str<"name">())));
    response->appendContentString(str<"</td><td>">());
    response->appendContentHTMLString(ks::as<KSString>(row->objectForKey(str<"city">())));
    response->appendContentString(str<"</td><td>">());
    response->appendContentHTMLString(ks::as<KSString>(row->objectForKey(str<"note">())));
    response->appendContentString(str<"</td></tr>\n">());
  }
  response->appendContentString(str<"</table></body></html>\n">());
  return response;
}

// The name its URLs hold, which a direct request must name: the program's
// own would be the application's name otherwise.
KSString* applicationName(VLBenchPageApplication*, SEL) { return ks::str<"Bench">(); }

void registerRequestHandlers(VLBenchPageApplication* self, SEL) {
  ks::sendSuper<void>(&VLBenchPageApplication::_obrt_class, self, sel<"registerRequestHandlers">());
  self->registerRequestHandler_forKey(VLBenchRowsHandler::class_()->handler(), str<"h">());
}

KSBundle* mainBundle(Class, SEL) { return KSBundle::class_()->bundleWithPath(S(wrapperPath)); }

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The application's wrapper with its two page templates.
void writeWrapper(const std::string& directory) {
  wrapperPath = directory + "/Bench.vla";
  std::string rowsPage = wrapperPath + "/BenchRows.vl", startPage = wrapperPath + "/BenchStart.vl";
  std::system(("mkdir -p " + rowsPage + " " + startPage).c_str());
  std::string cells;
  std::string declarations = "Rows : VLRepetition { list = rows; item = row; };\n";
  for (const char* column : kColumns) {
    cells += std::string("<td><velorid name=") + column + "/></td>";
    declarations += std::string(column) + " : VLString { value = row." + column + "; };\n";
  }
  writeFile(rowsPage + "/BenchRows.html",
            std::string(kHead) + "<velorid name=Rows><tr>" + cells + "</tr>\n</velorid>" + kTail);
  writeFile(rowsPage + "/BenchRows.vld", declarations);
  writeFile(startPage + "/BenchStart.html", "<velorid name=Go>go</velorid>\n");
  writeFile(startPage + "/BenchStart.vld", "Go : VLHyperlink { action = go; };\n");
}

// The body of a GET of path, "" when curl failed.
std::string fetch(int port, const std::string& path, const std::string& directory) {
  std::string out = directory + "/fetched";
  std::string command = "curl -s --noproxy '*' -o " + out + " 'http://127.0.0.1:" + std::to_string(port) + path + "'";
  if (std::system(command.c_str()) != 0) return "";
  return velora_bench::fileText(out);
}

// The page paths of kConnections sessions, one a line, in a file; "" when
// a session could not be made.
std::string makeSessions(int port, const std::string& directory) {
  std::string paths;
  for (int i = 0; i < kConnections; i++) {
    std::string start = fetch(port, std::string(kApplication) + "/vc/BenchStart.vl", directory);
    size_t at = start.find("href=\"");
    if (at == std::string::npos) return "";
    std::string href = start.substr(at + 6, start.find('"', at + 6) - at - 6);
    size_t vc = href.find("/vc/");
    if (vc == std::string::npos) return "";
    std::string session = href.substr(vc + 4, href.find('/', vc + 4) - vc - 4);
    paths += href.substr(0, vc) + "/vc/BenchRows.vl/" + session + "\n";
  }
  std::string file = directory + "/paths";
  writeFile(file, paths);
  return file;
}

pid_t startServer(int port) {
  cpu_set_t server = velora_bench::cores(true);
  pid_t child = fork();
  if (child == 0) {
    sched_setaffinity(0, sizeof server, &server);
    {
      ks::AutoreleasePool pool;
      theRows = makeRows(rowCount);
      VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(port));
      VLApplication::class_()->setWorkerThreadCount(KSNumber::class_()->numberWithInt(kWorkers));
      VLApplication::class_()->_setAllowsConcurrentRequestHandling(str<"YES">());
    }
    _exit(VLApplicationMain("VLBenchPageApplication", 0, nullptr));
  }
  return child;
}

constexpr int kSeconds = 10;  // the measured run

// Runs the page (or the handler) under wrk at state.range(0) rows.
void underLoad(benchmark::State& state, bool page) {
  std::string directory = velora_bench::temporaryDirectory();
  writeWrapper(directory);
  rowCount = static_cast<int>(state.range(0));
  int port = velora_bench::freePort();
  pid_t child = startServer(port);
  double perSecond = 0;
  velora_bench::ProcessUse used[2];
  std::string error;
  if (!velora_bench::awaitListener(port)) {
    error = "the application did not start";
  } else {
    std::string handler = std::string(kApplication) + "/h";
    std::string paths = makeSessions(port, directory);
    std::string first = paths.empty() ? "" : velora_bench::fileText(paths);
    first = first.substr(0, first.find('\n'));
    std::string pageBody = first.empty() ? "" : fetch(port, first, directory);
    if (paths.empty()) {
      error = "no sessions";
    } else if (pageBody.empty() || pageBody != fetch(port, handler, directory)) {
      error = "the page differs from the handler's HTML";
      std::printf("page:\n%s\nhandler:\n%s\n", pageBody.c_str(), fetch(port, handler, directory).c_str());
    } else {
      std::vector<std::string> script;
      if (page) script = {std::string(TARVO_BENCH_DIR) + "/velora_page_wrk.lua", paths, "2"};
      const char* path = page ? first.c_str() : handler.c_str();
      std::string process = std::to_string(child);
      velora_bench::WrkRun warmUp = velora_bench::wrkRun(port, path, 2, directory, script);
      long warm = velora_bench::residentKiB(process);
      used[0] = velora_bench::processUse(process);
      velora_bench::WrkRun run = velora_bench::wrkRun(port, path, kSeconds, directory, script);
      used[1] = velora_bench::processUse(process);
      long end = velora_bench::residentKiB(process);
      std::printf("%s at %d rows: resident memory %ld KiB after warm-up, %ld KiB at the end (%+.1f %%); "
                  "%ld and %ld responses of status 400 or more\n",
                  page ? "page" : "handler", rowCount, warm, end, warm ? 100.0 * (end - warm) / warm : 0.0,
                  warmUp.statusErrors, run.statusErrors);
      // An error page is quick to make: a run that met one measures nothing.
      if (run.perSecond <= 0) error = "wrk did not run";
      else if (warmUp.statusErrors || run.statusErrors) error = "wrk saw responses of status 400 or more";
      else perSecond = run.perSecond;
    }
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::system(("rm -rf " + directory).c_str());
  velora_bench::report(state, perSecond);
  velora_bench::reportUse(state, used[0], used[1], kSeconds, perSecond);
  if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_PageWrk(benchmark::State& state) { underLoad(state, true); }
void BM_HandlerWrk(benchmark::State& state) { underLoad(state, false); }

}  // namespace

KS_CLASS_DEFINITION(VLBenchPageApplication, VLApplication);
KS_REGISTER_CLASS(VLBenchPageApplication,
                  {ks::method<registerRequestHandlers>("registerRequestHandlers"), ks::method<applicationName>("name")},
                  {ks::method<mainBundle>("_mainBundle")}, {});
KS_CLASS_DEFINITION(BenchRows, VLComponent);
KS_REGISTER_CLASS(BenchRows, {ks::method<rows>("rows"), ks::method<rowsDealloc>("dealloc")}, {},
                  {ks::ivar<&BenchRows::row>("row")});
KS_CLASS_DEFINITION(BenchStart, VLComponent);
KS_REGISTER_CLASS(BenchStart, {ks::method<go>("go")}, {}, {});
KS_CLASS_DEFINITION(VLBenchRowsHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLBenchRowsHandler, {ks::method<handleRequest>("handleRequest:")}, {}, {});

BENCHMARK(BM_PageWrk)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerWrk)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_PageWrk/10/iterations:1/manual_time", "BM_HandlerWrk/10/iterations:1/manual_time");
TARVO_RATIO("BM_PageWrk/100/iterations:1/manual_time", "BM_HandlerWrk/100/iterations:1/manual_time");
