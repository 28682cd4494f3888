"""nginx in front of an application for the browser tests, configured as
NginxForwarder in ../nginx_test_support.h configures it for the C++ tests
(keep the two in step): 127.0.0.1 only, every path inside the test's
directory, the adaptor prefix forwarded to the application's port, the
x-velora- headers the web server's module sets, and every other x-velora-
header the system reads cleared by name, since nginx replaces only the
headers it names.
"""

import os

from child_processes import port_answers, wait_for

NGINX = "/usr/sbin/nginx"

# Every x-velora- header the system reads besides the four that are set.
CLEARED_HEADERS = ("application-number", "ids-cookie", "ids-url", "recording", "remote-host", "remote-user",
                   "session-id", "unwildcarded-content-length")


def configuration(directory, port, upstream_port, prefix):
    lines = []
    # Workers running as nobody could not read the test's directory.
    if os.geteuid() == 0:
        lines.append("user root;")
    lines += ["daemon off;", "worker_processes 1;", "pid %s/nginx.pid;" % directory,
              "error_log %s/error.log;" % directory, "events { worker_connections 64; }", "http {",
              "  access_log off;",
              # Files under the root (an application's web-server resources)
              # are typed, as a browser reads no stylesheet sent as text/plain.
              "  types { text/css css; text/html html; image/png png; }"]
    for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
        lines.append("  %s_temp_path %s/%s;" % (kind, directory, kind))
    lines += ["  server {", "    listen 127.0.0.1:%d;" % port, "    server_name localhost;",
              "    location %s {" % prefix, "      proxy_pass http://127.0.0.1:%d;" % upstream_port,
              '      proxy_set_header x-velora-adaptor-version "nginx";',
              "      proxy_set_header x-velora-server-name $server_name;",
              "      proxy_set_header x-velora-server-port $server_port;",
              "      proxy_set_header x-velora-remote-addr $remote_addr;"]
    lines += ['      proxy_set_header x-velora-%s "";' % name for name in CLEARED_HEADERS]
    lines += ["    }", "  }", "}"]
    return "\n".join(lines) + "\n"


class NginxForwarder:
    """Forwards prefix (such as "/cgi-bin/Velora/") on port to
    upstream_port; started at once, stopped with the test's other programs."""

    def __init__(self, children, directory, port, upstream_port, prefix="/cgi-bin/Velora.exe/", start_seconds=10):
        os.makedirs(directory, exist_ok=True)
        self.port = port
        conf = os.path.join(directory, "nginx.conf")
        with open(conf, "w") as out:
            out.write(configuration(directory, port, upstream_port, prefix))
        error_log = os.path.join(directory, "error.log")
        self.process = children.start([NGINX, "-p", directory, "-c", conf, "-e", error_log],
                                      os.path.join(directory, "nginx.out"))

        def listening():
            if self.process.poll() is not None:
                raise AssertionError("nginx ended with status %s: %s" % (
                    self.process.returncode, "".join(_text(os.path.join(directory, name))
                                                     for name in ("nginx.out", "error.log"))))
            return port_answers(port)
        wait_for("nginx to listen on port %d" % port, start_seconds, listening)


def _text(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""
