// Hivebox's list page through nginx, three instances on three cores
// against one instance on one core, in one run: the instances are started
// as scripts/hivebox starts them (with -VLInstanceNumber, as
// scripts/hivebox-instances numbers them) on one SQLite file in
// write-ahead-log mode, and nginx runs the configuration
// scripts/hivebox-nginx-config writes for them (docs/deployment.md). Each
// instance is pinned to a core of its own: the first three cores this
// program may run on (the first one for the single instance); nginx and wrk
// share the cores after those three in both runs. Sessions are made through nginx before the run, one per
// connection (so they spread over the instances and their URLs carry their
// instance's number), and wrk's script (velora_page_wrk.lua) spreads the
// page requests over them. Each benchmark's time is seconds per request; the
// ratio is the single instance's time over the three's, which is the
// three's throughput over the one's: the goal is at least 2.5. A run in
// which wrk saw an error status, or a page of another instance than its
// session's, reports an error instead of a figure.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "velora_wrk.h"

namespace {

constexpr int kConnections = 64;  // as velora_wrk.h runs wrk
constexpr int kMostInstances = 3;
constexpr int kWarmUpSeconds = 5;
constexpr const char* kEntry = "/cgi-bin/Velora/Hivebox";

int seconds() {
  const char* setting = std::getenv("HIVEBOX_BENCH_SECONDS");
  int n = setting ? std::atoi(setting) : 0;
  return n > 0 ? n : 20;
}

cpu_set_t oneCore(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return set;
}

// The output of a shell command, "" when it failed.
std::string output(const std::string& command, const std::string& file) {
  if (std::system((command + " > " + file).c_str()) != 0) return "";
  return velora_bench::fileText(file);
}

void stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

// The list page's paths of kConnections sessions made through nginx, one a
// line, in a file; "" when a session could not be made. Each path keeps the
// instance number its page's links carry.
std::string makeSessions(int port, const std::string& directory, int instances, std::string* error) {
  std::string paths;
  std::vector<int> reached(instances + 1, 0);
  for (int i = 0; i < kConnections; i++) {
    std::string list = output("curl -fs --noproxy '*' 'http://127.0.0.1:" + std::to_string(port) + kEntry + "'",
                              directory + "/fetched");
    size_t at = list.find("<A href=\"/cgi-bin/Velora/Hivebox.vla/");
    if (at == std::string::npos) {
      *error = "no session's list through nginx: " + list;
      return "";
    }
    std::string href = list.substr(at + 9, list.find('"', at + 9) - at - 9);
    size_t vc = href.find("/vc/");
    int number = std::atoi(href.c_str() + std::string("/cgi-bin/Velora/Hivebox.vla/").size());
    if (vc == std::string::npos || number < 1 || number > instances) {
      *error = "a session's links name no instance: " + href;
      return "";
    }
    reached[number]++;
    std::string session = href.substr(vc + 4, href.find('/', vc + 4) - vc - 4);
    paths += href.substr(0, vc) + "/vc/Main.vl/" + session + "\n";
  }
  for (int n = 1; n <= instances; n++)
    if (reached[n] == 0) {
      *error = "no session reached instance " + std::to_string(n);
      return "";
    }
  std::string file = directory + "/paths";
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return "";
  std::fputs(paths.c_str(), out);
  std::fclose(out);
  return file;
}

void underLoad(benchmark::State& state, int instances) {
  double perSecond = 0;
  std::string error;
  const char* root = std::getenv("TARVO_ROOT");
  std::vector<int> cores = velora_bench::allowedCores();
  std::string directory = velora_bench::temporaryDirectory();
  std::string data = directory + "/data", nginxDirectory = directory + "/nginx";
  std::system(("mkdir -p " + data + " " + nginxDirectory + " && chmod 755 " + directory + " " + nginxDirectory).c_str());
  // The data-source file scripts/hivebox-instances writes: one SQLite file
  // in write-ahead-log mode, seeded by the first instance.
  std::string ini = "[Hivebox]\nDriver=SQLite3\nDatabase=" + data +
                    "/hivebox.sqlite\nTimeout=5000\nJournalMode=WAL\nSyncPragma=NORMAL\n";
  if (std::FILE* out = std::fopen((data + "/odbc.ini").c_str(), "w")) {
    std::fputs(ini.c_str(), out);
    std::fclose(out);
  }
  setenv("HIVEBOX_DATA", data.c_str(), 1);
  std::vector<pid_t> started;
  pid_t nginx = -1;
  int nginxPort = velora_bench::freePort();
  std::vector<int> ports;
  if (!root) {
    error = "TARVO_ROOT does not name the build tree";
  } else if (static_cast<int>(cores.size()) < kMostInstances + 1) {
    error = "needs " + std::to_string(kMostInstances + 1) + " cores at least (taskset -c 8-13)";
  } else {
    for (int n = 1; n <= instances && error.empty(); n++) {
      int port = velora_bench::freePort();
      ports.push_back(port);
      std::vector<std::string> argv = {std::string(TARVO_SOURCE_DIR) + "/scripts/hivebox", root, "-VLPort",
                                       std::to_string(port), "-VLInstanceNumber", std::to_string(n),
                                       "-VLWorkerThreadCount", "2", "-VLDirectConnectEnabled", "NO",
                                       "-VLCGIAdaptorURL",
                                       "http://127.0.0.1:" + std::to_string(nginxPort) + "/cgi-bin/Velora"};
      std::string log = data + "/instance-" + std::to_string(n) + ".log";
      started.push_back(velora_bench::spawnPinned(argv, oneCore(cores[n - 1]), log));
      // The first seeds the file the others then find.
      if (!velora_bench::awaitListener(port)) error = "instance " + std::to_string(n) + " did not start: " +
                                                      velora_bench::fileText(log);
    }
  }
  // nginx and wrk on the cores past the three instances' in both runs, so
  // that only the instances' cores differ between them.
  cpu_set_t rest;
  CPU_ZERO(&rest);
  for (size_t i = kMostInstances; i < cores.size(); i++) CPU_SET(cores[i], &rest);
  if (error.empty()) {
    std::string command = std::string(TARVO_SOURCE_DIR) + "/scripts/hivebox-nginx-config --workers 2 --listen 127.0.0.1:" +
                          std::to_string(nginxPort);
    for (int port : ports) command += " 127.0.0.1:" + std::to_string(port);
    if (output(command, nginxDirectory + "/nginx.conf").empty()) {
      error = "scripts/hivebox-nginx-config failed";
    } else {
      nginx = velora_bench::spawnPinned({"/usr/sbin/nginx", "-p", nginxDirectory, "-c", nginxDirectory + "/nginx.conf"},
                                        rest, directory + "/nginx.out");
      if (!velora_bench::awaitListener(nginxPort)) error = "nginx did not start: " + velora_bench::fileText(directory + "/nginx.out");
    }
  }
  if (error.empty()) {
    std::string paths = makeSessions(nginxPort, directory, instances, &error);
    if (!paths.empty()) {
      std::string first = velora_bench::fileText(paths);
      first = first.substr(0, first.find('\n'));
      std::vector<std::string> script = {std::string(TARVO_BENCH_DIR) + "/velora_page_wrk.lua", paths, "2"};
      velora_bench::wrk(nginxPort, first.c_str(), kWarmUpSeconds, directory, script);
      velora_bench::WrkRun run = velora_bench::wrkRun(nginxPort, first.c_str(), seconds(), directory, script);
      std::string report = velora_bench::fileText(directory + "/wrk.out");
      if (run.perSecond <= 0) error = "wrk did not run";
      else if (run.statusErrors || report.find("Socket errors") != std::string::npos)
        error = "wrk saw errors: " + report;
      // A session whose request reached another instance gets the
      // session-expired page: every instance must still know all of its own.
      std::string page = output("curl -fs --noproxy '*' 'http://127.0.0.1:" + std::to_string(nginxPort) + first + "'",
                                directory + "/last");
      if (page.find("Your session has ended") != std::string::npos || page.find("</a></td><td") == std::string::npos)
        error = "a session's page after the run: " + page;
      perSecond = run.perSecond;
    }
  }
  stop(nginx);
  for (pid_t pid : started) stop(pid);
  std::system(("rm -rf " + directory).c_str());
  velora_bench::report(state, perSecond);
  if (!error.empty()) state.SkipWithError(error.c_str());
}

void BM_OneInstanceThroughNginx(benchmark::State& state) { underLoad(state, 1); }
void BM_ThreeInstancesThroughNginx(benchmark::State& state) { underLoad(state, 3); }

}  // namespace

BENCHMARK(BM_OneInstanceThroughNginx)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreeInstancesThroughNginx)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_OneInstanceThroughNginx/iterations:1/manual_time",
            "BM_ThreeInstancesThroughNginx/iterations:1/manual_time");
