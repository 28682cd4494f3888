// nginx in front of the engine for the tests: a configuration written into
// the test's directory (127.0.0.1 only, every path inside it) that forwards
// the adaptor prefix to the engine's port, sets the x-velora- headers the
// web server's module sets and clears by name every other x-velora- header
// the system reads, since nginx replaces only the headers it names.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "velora/server/VLSocket.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace vltest {

inline const char* const kNginx = "/usr/sbin/nginx";
inline const char* const kCurl = "/usr/bin/curl";

inline int freePort() {
  int s = VLCreateListenSocket(0, 1);
  int port = VLPortFromSocket(s);
  VLCloseSocket(s);
  return port;
}

struct NginxForwarder {
  pid_t pid = -1;
  int port = 0;
  std::string directory;

  // Starts nginx forwarding /cgi-bin/Velora.exe/ to upstreamPort; "" or the reason it did not start.
  std::string start(const std::string& d, int upstreamPort) {
    directory = d;
    port = freePort();
    std::ofstream conf(d + "/nginx.conf");
    // CI runs as root, and workers running as nobody cannot read the directory.
    if (geteuid() == 0) conf << "user root;\n";
    conf << "daemon off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
         // Files under the root (an application's web-server resources) are
         // typed, as a browser reads no stylesheet sent as text/plain.
         << "  types { text/css css; text/html html; image/png png; }\n"
         << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    server_name localhost;\n"
         << "    location /cgi-bin/Velora.exe/ {\n"
         << "      proxy_pass http://127.0.0.1:" << upstreamPort << ";\n"
         << "      proxy_set_header x-velora-adaptor-version \"nginx\";\n"
         << "      proxy_set_header x-velora-server-name $server_name;\n"
         << "      proxy_set_header x-velora-server-port $server_port;\n"
         << "      proxy_set_header x-velora-remote-addr $remote_addr;\n";
    // Every x-velora- header the system reads besides the four set above.
    for (const char* name : {"application-number", "ids-cookie", "ids-url", "recording", "remote-host",
                             "remote-user", "session-id", "unwildcarded-content-length"})
      conf << "      proxy_set_header x-velora-" << name << " \"\";\n";
    conf << "    }\n  }\n}\n";
    conf.close();
    pid = startProgram({kNginx, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"}, d + "/nginx.out");
    if (pid <= 0) return "nginx did not start";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int probe = -1;
    while (probe < 0 && std::chrono::steady_clock::now() < end) {
      usleep(20000);
      probe = connectTo(port);
    }
    if (probe < 0) return fileText(d + "/nginx.out") + fileText(d + "/error.log");
    close(probe);
    return "";
  }

  // Stops nginx; false when it did not stop in time.
  bool stop() {
    if (pid <= 0) return true;
    kill(pid, SIGTERM);
    bool stopped = waitProgram(pid, nullptr, 10000) >= 0;
    pid = -1;
    return stopped;
  }
};

}  // namespace vltest
