// Starting nginx for a benchmark: a child process pinned to chosen cores,
// a scratch directory, and nginx serving the files of a directory on
// 127.0.0.1, started once it listens. Shared by the web benchmarks and the
// HTTP client's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tarvo_bench {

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

inline std::string temporaryDirectory() {
  char pattern[] = "/tmp/vlbenchXXXXXX";
  return mkdtemp(pattern);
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

// nginx with workers worker processes on 127.0.0.1:port, pinned to set,
// serving the files under d/root; started once it listens. The caller
// ends it (SIGTERM) and removes d.
inline pid_t startStaticNginx(const std::string& d, int port, int workers, cpu_set_t set) {
  std::ofstream conf(d + "/nginx.conf");
  if (geteuid() == 0) conf << "user root;\n";
  conf << "daemon off;\nworker_processes " << workers << ";\npid " << d << "/nginx.pid;\nerror_log " << d
       << "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n  client_body_temp_path " << d
       << "/body;\n  proxy_temp_path " << d << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path "
       << d << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n  server {\n    listen 127.0.0.1:" << port
       << ";\n    root " << d << "/root;\n  }\n}\n";
  conf.close();
  pid_t nginx = spawnPinned({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, set,
                            d + "/nginx.out");
  awaitListener(port);
  return nginx;
}

}  // namespace tarvo_bench
