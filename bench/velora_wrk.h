// What the web benchmarks share: wrk (64 connections, keep-alive,
// 127.0.0.1) pinned to the cores the server does not use, nginx serving a
// static 64-byte file under the same path as the reference, and the
// resident memory, CPU time and context switches of a process. The server gets the first half of the
// cores the benchmark may run on (at least one), the load generator the
// rest, so a run pinned with taskset keeps to its cores.
#pragma once

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <dirent.h>
#include <sched.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nginx_static.h"
#include "velora/server/VLSocket.h"

namespace velora_bench {

using tarvo_bench::awaitListener;
using tarvo_bench::spawnPinned;
using tarvo_bench::startStaticNginx;
using tarvo_bench::temporaryDirectory;

// The cores this process may run on, in order.
inline std::vector<int> allowedCores() {
  cpu_set_t allowed;
  std::vector<int> list;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    for (int i = 0; i < CPU_SETSIZE; i++)
      if (CPU_ISSET(i, &allowed)) list.push_back(i);
  if (list.empty()) list.push_back(0);
  return list;
}

inline cpu_set_t cores(bool server) {
  std::vector<int> list = allowedCores();
  int n = static_cast<int>(list.size()), half = n > 1 ? n / 2 : 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = server ? 0 : half; i < (server ? half : n); i++) CPU_SET(list[i], &set);
  if (CPU_COUNT(&set) == 0) CPU_SET(list[0], &set);
  return set;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// What wrk reported of a run: requests per second (0 when it did not run)
// and the responses with a status of 400 or more, which wrk counts as
// "Non-2xx or 3xx responses" (a redirection is not among them).
struct WrkRun {
  double perSecond = 0;
  long statusErrors = 0;
};

// wrk against http://127.0.0.1:port<path>. A script, when given, makes the
// requests and gets the arguments after it.
inline WrkRun wrkRun(int port, const char* path, int seconds, const std::string& directory,
                     const std::vector<std::string>& script = {}) {
  std::string out = directory + "/wrk.out";
  std::vector<std::string> argv = {"/usr/bin/wrk", "-t2", "-c64", "-d" + std::to_string(seconds) + "s", "-H",
                                   "Connection: keep-alive"};
  if (!script.empty()) argv.insert(argv.end(), {"-s", script[0]});
  argv.push_back("http://127.0.0.1:" + std::to_string(port) + path);
  if (script.size() > 1) {
    argv.push_back("--");
    argv.insert(argv.end(), script.begin() + 1, script.end());
  }
  pid_t pid = spawnPinned(argv, cores(false), out);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text = fileText(out);
  WrkRun run;
  size_t at = text.find("Requests/sec:");
  if (at != std::string::npos) run.perSecond = std::stod(text.substr(at + 13));
  // wrk prints the line only when there were such responses.
  constexpr const char kNon2xx[] = "Non-2xx or 3xx responses:";
  at = text.find(kNon2xx);
  if (at != std::string::npos) run.statusErrors = std::stol(text.substr(at + sizeof kNon2xx - 1));
  return run;
}

// Requests per second of a wrk run (see wrkRun); 0 when it did not run.
inline double wrk(int port, const char* path, int seconds, const std::string& directory,
                  const std::vector<std::string>& script = {}) {
  return wrkRun(port, path, seconds, directory, script).perSecond;
}

// Resident memory in KiB of the process ("self" or a pid).
inline long residentKiB(const std::string& process = "self") {
  std::ifstream statm("/proc/" + process + "/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a process has used so far: the CPU seconds of all its threads
// (/proc/<pid>/stat, which counts ended threads too) and the context
// switches of its living threads, each thread's own
// (/proc/<pid>/task/<tid>/status).
struct ProcessUse {
  double cpuSeconds = 0;
  long voluntary = 0, involuntary = 0;
};

inline ProcessUse processUse(const std::string& pid) {
  ProcessUse use;
  std::string stat = fileText("/proc/" + pid + "/stat");
  size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i <= 13; i++) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    use.cpuSeconds = double(user + system) / double(sysconf(_SC_CLK_TCK));
  }
  std::string tasks = "/proc/" + pid + "/task";
  if (DIR* folder = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      std::istringstream status(fileText(tasks + "/" + entry->d_name + "/status"));
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.voluntary += std::atol(line.c_str() + 24);
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) use.involuntary += std::atol(line.c_str() + 27);
      }
    }
    closedir(folder);
  }
  return use;
}

// Counters of a server's use over a measured run of seconds at perSecond:
// the cores it kept busy and its context switches a request.
inline void reportUse(benchmark::State& state, const ProcessUse& before, const ProcessUse& after, int seconds,
                      double perSecond) {
  double requests = perSecond * seconds;
  state.counters["cores_busy"] = seconds > 0 ? (after.cpuSeconds - before.cpuSeconds) / seconds : 0;
  state.counters["voluntary_switches_per_request"] = requests > 0 ? (after.voluntary - before.voluntary) / requests : 0;
  state.counters["involuntary_switches_per_request"] =
      requests > 0 ? (after.involuntary - before.involuntary) / requests : 0;
}

inline void report(benchmark::State& state, double perSecond) {
  for (auto _ : state) state.SetIterationTime(perSecond > 0 ? 1.0 / perSecond : 1.0);
  state.counters["requests_per_s"] = perSecond;
}

inline int freePort() {
  int probe = VLCreateListenSocket(0, 1);
  int port = VLPortFromSocket(probe);
  VLCloseSocket(probe);
  return port;
}

// The reference: nginx with workers worker processes serving a static
// 64-byte file at path, measured like the subject.
inline double nginxStaticRequestsPerSecond(int workers, const char* path) {
  std::string d = temporaryDirectory();
  int port = freePort();
  std::string file = d + "/root" + path;
  std::string folder = file.substr(0, file.rfind('/'));
  std::system(("mkdir -p " + folder).c_str());
  std::ofstream(file) << std::string(64, 'x');
  pid_t nginx = startStaticNginx(d, port, workers, cores(true));
  wrk(port, path, 2, d);
  double perSecond = wrk(port, path, 10, d);
  kill(nginx, SIGTERM);
  int status = 0;
  waitpid(nginx, &status, 0);
  std::system(("rm -rf " + d).c_str());
  return perSecond;
}

}  // namespace velora_bench
