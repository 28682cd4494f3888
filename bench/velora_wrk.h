// What the web benchmarks share: wrk (64 connections, keep-alive,
// 127.0.0.1) pinned to the cores the server does not use, nginx serving a
// static 64-byte file under the same path as the reference, and the
// resident memory of a process. The server gets the first half of the
// cores (at least one), the load generator the rest.
#pragma once

#include <benchmark/benchmark.h>
#include <netinet/in.h>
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

#include "velora/server/VLSocket.h"

namespace velora_bench {

inline int cpuCount() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

inline cpu_set_t cores(bool server) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = cpuCount(), half = n > 1 ? n / 2 : 1;
  for (int i = server ? 0 : half; i < (server ? half : n); i++) CPU_SET(i, &set);
  if (CPU_COUNT(&set) == 0) CPU_SET(0, &set);
  return set;
}

// Forks, pins the child and runs argv; output to outputPath.
inline pid_t spawnPinned(const std::vector<std::string>& argv, cpu_set_t set, const std::string& outputPath) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  sched_setaffinity(0, sizeof set, &set);
  FILE* out = std::freopen(outputPath.c_str(), "w", stdout);
  (void)out;
  dup2(1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Requests per second from wrk's output for http://127.0.0.1:port<path>; 0 when it did not run.
inline double wrk(int port, const char* path, int seconds, const std::string& directory) {
  std::string out = directory + "/wrk.out";
  pid_t pid = spawnPinned({"/usr/bin/wrk", "-t2", "-c64", "-d" + std::to_string(seconds) + "s", "-H",
                           "Connection: keep-alive", "http://127.0.0.1:" + std::to_string(port) + path},
                          cores(false), out);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string text = fileText(out);
  size_t at = text.find("Requests/sec:");
  return at == std::string::npos ? 0 : std::stod(text.substr(at + 13));
}

// Resident memory in KiB of the process ("self" or a pid).
inline long residentKiB(const std::string& process = "self") {
  std::ifstream statm("/proc/" + process + "/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline std::string temporaryDirectory() {
  char pattern[] = "/tmp/vlbenchXXXXXX";
  return mkdtemp(pattern);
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

// Waits up to ten seconds until something listens on port.
inline bool awaitListener(int port) {
  for (int i = 0; i < 500; i++) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;  // the socket API's address view
    close(s);
    if (up) return true;
    usleep(20000);
  }
  return false;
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
  std::ofstream conf(d + "/nginx.conf");
  if (geteuid() == 0) conf << "user root;\n";
  conf << "daemon off;\nworker_processes " << workers << ";\npid " << d << "/nginx.pid;\nerror_log " << d
       << "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n  client_body_temp_path " << d
       << "/body;\n  proxy_temp_path " << d << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path "
       << d << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n  server {\n    listen 127.0.0.1:" << port
       << ";\n    root " << d << "/root;\n  }\n}\n";
  conf.close();
  pid_t nginx = spawnPinned({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"},
                            cores(true), d + "/nginx.out");
  awaitListener(port);
  wrk(port, path, 2, d);
  double perSecond = wrk(port, path, 10, d);
  kill(nginx, SIGTERM);
  int status = 0;
  waitpid(nginx, &status, 0);
  std::system(("rm -rf " + d).c_str());
  return perSecond;
}

}  // namespace velora_bench
