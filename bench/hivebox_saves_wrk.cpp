// Hivebox's saves per second under load, with 64 and with 4 000 live
// sessions, the first figure being the second's reference. Hivebox is the
// built program of TARVO_ROOT, started as scripts/hivebox starts it (which
// makes and seeds its database), with two worker threads and a session
// cap above the sessions made. Before the run the sessions are made, each
// by one request of the entry URL (which answers the list, so each holds
// an editing context with the items in it); 64 of them then save under
// wrk, one a connection, as a person does: the item's edit page from the
// list, the form posted with the quantity one higher, the 303 to the list
// followed (hivebox_saves_wrk.lua). Sessions edit the items of plain names
// in turn, so several share an item and a post now and then meets a
// change made since its page was drawn: it is answered by the form and
// counted apart, not as a save. Each benchmark's time is seconds per save;
// the goal is 4 000 sessions' time at most 1.25 times 64's (saves at least
// 0.8 as fast). HIVEBOX_BENCH_SECONDS sets the measured run (20 s by
// default), after a 5 s warm-up. With 64 sessions a save waits mostly for
// SQLite's commit to reach the disk (the server keeps well under one core
// busy), so that figure moves with the disk's other load; with 4 000 the
// save's time goes to telling every session's editing context.
// Counters: saves a second, posts answered by the form, the server's busy
// cores and its context switches a request.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "velora_wrk.h"

namespace {

constexpr int kActive = 64;  // sessions saving: one a wrk connection
constexpr int kWorkers = 2;
constexpr int kWarmUpSeconds = 5;
constexpr const char* kEntry = "/cgi-bin/Velora/Hivebox";
// The list's rows whose items have plain names (row 8's holds markup).
constexpr int kPlainRows[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};

int seconds() {
  const char* setting = std::getenv("HIVEBOX_BENCH_SECONDS");
  int n = setting ? std::atoi(setting) : 0;
  return n > 0 ? n : 20;
}

// One keep-alive connection to 127.0.0.1:port; answers status and body of
// a GET, status 0 when the connection failed.
struct Client {
  int socket = -1;
  std::string pending;

  explicit Client(int port) {
    socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(socket);
      socket = -1;
    }
  }
  ~Client() {
    if (socket >= 0) close(socket);
  }

  bool fill() {
    char buffer[16384];
    ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int get(const std::string& path, std::string* body) {
    if (socket < 0) return 0;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return 0;
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    int status = std::atoi(head.c_str() + head.find(' ') + 1);
    size_t length = 0;
    for (const char* name : {"content-length:", "Content-Length:"})
      if (size_t at = head.find(name); at != std::string::npos) length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
    while (pending.size() < length)
      if (!fill()) return 0;
    *body = pending.substr(0, length);
    pending.erase(0, length);
    return status;
  }
};

// Makes count sessions by one request of the entry each and writes the
// lines of the first kActive for the script; answers "" or the error.
std::string makeSessions(int port, int count, const std::string& file) {
  Client client(port);
  std::string lines, body;
  for (int i = 0; i < count; i++) {
    int status = client.get(kEntry, &body);
    if (status != 200) return "the entry answered status " + std::to_string(status) + " to request " + std::to_string(i);
    if (i >= kActive) continue;
    // A row's link names the session: .../vc/<session>/...
    size_t at = body.find("<tr><td><A href=\"");
    if (at == std::string::npos) return "the list has no linked row";
    at += 17;
    std::string href = body.substr(at, body.find('"', at) - at);
    size_t vc = href.find("/vc/");
    if (vc == std::string::npos) return "a row's link names no session: " + href;
    std::string session = href.substr(vc + 4, href.find('/', vc + 4) - vc - 4);
    std::string list = href.substr(0, vc) + "/wa/Items/list?vlsid=" + session;
    int row = kPlainRows[i % (sizeof kPlainRows / sizeof kPlainRows[0])];
    lines += session + " " + std::to_string(row) + " " + list + "\n";
  }
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return "cannot write " + file;
  std::fputs(lines.c_str(), out);
  std::fclose(out);
  return "";
}

long counted(const std::string& report, const char* label) {
  size_t at = report.find(label);
  return at == std::string::npos ? -1 : std::atol(report.c_str() + at + std::string(label).size());
}

void BM_HiveboxSavesWrk(benchmark::State& state) {
  int live = static_cast<int>(state.range(0));
  double perSecond = 0;
  long unsaved = 0;
  velora_bench::ProcessUse used[2];
  std::string error;
  const char* root = std::getenv("TARVO_ROOT");
  std::string directory = velora_bench::temporaryDirectory();
  int port = velora_bench::freePort();
  pid_t hivebox = -1;
  if (!root) {
    error = "TARVO_ROOT does not name the build tree";
  } else {
    setenv("HIVEBOX_DATA", directory.c_str(), 1);
    hivebox = velora_bench::spawnPinned(
        {std::string(TARVO_SOURCE_DIR) + "/scripts/hivebox", root, "-VLPort", std::to_string(port),
         "-VLWorkerThreadCount", std::to_string(kWorkers), "-VLMaximumSessions", std::to_string(2 * live + 1000)},
        velora_bench::cores(true), directory + "/hivebox.out");
    if (!velora_bench::awaitListener(port)) error = "Hivebox did not start: " + velora_bench::fileText(directory + "/hivebox.out");
  }
  std::string sessions = directory + "/sessions";
  if (error.empty()) error = makeSessions(port, live, sessions);
  if (error.empty()) {
    std::string process = std::to_string(hivebox);
    std::vector<std::string> script = {std::string(TARVO_BENCH_DIR) + "/hivebox_saves_wrk.lua", sessions, "2"};
    velora_bench::wrk(port, kEntry, kWarmUpSeconds, directory, script);
    used[0] = velora_bench::processUse(process);
    velora_bench::WrkRun run = velora_bench::wrkRun(port, kEntry, seconds(), directory, script);
    used[1] = velora_bench::processUse(process);
    std::string report = velora_bench::fileText(directory + "/wrk.out");
    long saves = counted(report, "Saves: ");
    unsaved = counted(report, "Unsaved: ");
    long lost = counted(report, "Lost: ");
    std::printf("%d sessions: %ld saves, %ld posts answered by the form, %ld responses lost in %d s; "
                "resident memory %ld KiB\n",
                live, saves, unsaved, lost, seconds(), velora_bench::residentKiB(process));
    if (saves <= 0) error = "no saves: " + report;
    else if (lost != 0 || run.statusErrors || report.find("Socket errors") != std::string::npos)
      error = "wrk saw errors: " + report;
    else perSecond = double(saves) / seconds();
  }
  if (hivebox > 0) {
    kill(hivebox, SIGTERM);
    int status = 0;
    waitpid(hivebox, &status, 0);
  }
  std::system(("rm -rf " + directory).c_str());
  for (auto _ : state) state.SetIterationTime(perSecond > 0 ? 1.0 / perSecond : 1.0);
  state.counters["saves_per_s"] = perSecond;
  state.counters["unsaved"] = double(unsaved);
  // Requests a save: the post, the list and the edit page.
  velora_bench::reportUse(state, used[0], used[1], seconds(), 3 * perSecond);
  if (!error.empty()) state.SkipWithError(error.c_str());
}

}  // namespace

BENCHMARK(BM_HiveboxSavesWrk)->Arg(kActive)->Arg(4000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_HiveboxSavesWrk/4000/iterations:1/manual_time", "BM_HiveboxSavesWrk/64/iterations:1/manual_time");
