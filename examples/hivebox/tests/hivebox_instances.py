#!/usr/bin/env python3
"""hivebox_instances.py --build DIR [--postgres-state FILE]

Three Hivebox instances on one PostgreSQL database behind real nginx, as
docs/deployment.md deploys them: scripts/hivebox-instances starts them with
consecutive numbers and ports, and nginx runs the configuration
scripts/hivebox-nginx-config writes, the one the page shows (checked equal
to it). New visitors spread over the three and each gets pages whose URLs
carry its instance's number; a session's every request reaches its own
instance; a save made through one instance shows on the next list of
another; an instance sent SIGUSR1 refuses new sessions while it serves its
own on, and new visitors are redirected to the others; with one instance
killed the others answer, its session's next request gets the
session-expired page, whose link leads to a live instance, and no request
waits past its bound. SIGTERM to the script stops every instance by its ID;
nginx and anything left are stopped by theirs at the end.
"""

import argparse
import html.parser
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

# The modules it imports from the source tree leave no compiled copies there.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../../.."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

from child_processes import Children, exit_on_signals, free_port, port_answers, wait_for  # noqa: E402
from hivebox_browser import PostgreSQL, check, text_of  # noqa: E402

COUNT = 3
# Every request is answered well within this, a dead instance included.
REQUEST_SECONDS = 15
APPLICATION = "/cgi-bin/Velora/Hivebox"
NUMBERED = re.compile(r'href="/cgi-bin/Velora/Hivebox\.vla/(-?\d+)/')


class NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *_arguments):
        return None


OPENER = urllib.request.build_opener(NoRedirects)


def fetch(url, body=None):
    """(status, location, text) of one request, which must end in time."""
    started = time.monotonic()
    data = urllib.parse.urlencode(body).encode() if body is not None else None
    try:
        with OPENER.open(urllib.request.Request(url, data=data), timeout=REQUEST_SECONDS) as response:
            answer = (response.status, response.headers.get("Location"), response.read().decode("utf-8"))
    except urllib.error.HTTPError as error:
        answer = (error.code, error.headers.get("Location"), error.read().decode("utf-8", "replace"))
    seconds = time.monotonic() - started
    check(seconds < REQUEST_SECONDS, "%s took %.1f s" % (url, seconds))
    return answer


class Visitor:
    """A browser without cookies: it follows redirections (a few, since a
    refused visitor may be sent to the refusing instance again) and keeps
    the page it was shown last."""

    def __init__(self, base):
        self.base = base
        self.redirections = 0

    def go(self, path, body=None):
        url = path if path.startswith("http") else self.base + path
        for _hop in range(20):
            status, location, text = fetch(url, body)
            if status not in (301, 302, 303):
                check(status == 200, "%s answered %d: %s" % (url, status, text[:500]))
                self.page = text
                return text
            self.redirections += 1
            url = urllib.parse.urljoin(url, location)
            body = None
        raise AssertionError("more than 20 redirections from %s" % path)

    def instance(self):
        """The one instance number every session link of the page carries."""
        numbers = set(NUMBERED.findall(self.page))
        check(len(numbers) == 1, "the page's links carry the instance numbers %s:\n%s" % (numbers, self.page[:2000]))
        return int(numbers.pop())

    def link(self, text):
        found = re.search(r'<[aA] href="([^"]*)">%s</a>' % re.escape(text), self.page)
        check(found, "no link %r on the page:\n%s" % (text, self.page[:2000]))
        return found.group(1).replace("&amp;", "&")

    def post_form(self, **overrides):
        """Posts the page's form as its submit button would, fields changed."""
        form = FormReader()
        form.feed(self.page)
        check(form.action, "no form on the page:\n%s" % self.page[:2000])
        return self.go(form.action, [(name, overrides.get(name, value)) for name, value in form.fields])


class FormReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.action, self.fields = None, []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "form":
            self.action = attributes.get("action")
        if tag == "input" and attributes.get("type") in ("text", "hidden", "submit") and "name" in attributes:
            self.fields.append((attributes["name"], attributes.get("value") or ""))


def consecutive_free_ports(count):
    """The first of count consecutive ports that can be bound on 127.0.0.1.
    They are taken below the range the kernel hands out for outgoing
    connections (and for port 0), where another test's client or server
    could take one of them between this choice and the instances' start."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as range_file:
        low = int(range_file.read().split()[0])
    chooser = random.Random()
    for _try in range(50):
        first = chooser.randrange(max(1024, low - 8000), low - count)
        if all(can_bind(port) for port in range(first, first + count)):
            return first
    raise AssertionError("found no %d consecutive free ports" % count)


def can_bind(port):
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def shown_configuration():
    """The command and the configuration docs/deployment.md shows for it."""
    with open(os.path.join(SOURCE, "docs/deployment.md")) as page:
        text = page.read()
    command = re.search(r"\n    (scripts/hivebox-nginx-config [^\n]*)\n", text)
    shown = re.search(r"\n```nginx\n(.*?)```\n", text, re.S)
    check(command and shown, "docs/deployment.md shows no configuration command and its output")
    return command.group(1).split()[1:], shown.group(1)


def configuration(arguments):
    done = subprocess.run([os.path.join(SOURCE, "scripts/hivebox-nginx-config")] + arguments, capture_output=True,
                          text=True, timeout=30)
    check(done.returncode == 0, "scripts/hivebox-nginx-config failed: %s" % done.stderr)
    return done.stdout


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--postgres-state")
    arguments = parser.parse_args()
    exit_on_signals()
    build = os.path.abspath(arguments.build)
    work = tempfile.mkdtemp(prefix="hivebox-instances-")
    # nginx's workers run as another user when the test runs as root: they
    # must reach their temporary directories inside this one.
    os.chmod(work, 0o755)
    database = None
    passed = False
    try:
        data = os.path.join(work, "data")
        os.makedirs(data)
        database = PostgreSQL(data, arguments.postgres_state or os.path.join(build, "postgres-fixture.state"))

        shown_arguments, shown = shown_configuration()
        check(configuration(shown_arguments) == shown,
              "docs/deployment.md shows another configuration than its command writes")

        nginx_port = free_port()
        first = consecutive_free_ports(COUNT)
        ports = list(range(first, first + COUNT))
        nginx_dir = os.path.join(work, "nginx")
        os.makedirs(nginx_dir)
        os.chmod(nginx_dir, 0o755)
        conf = os.path.join(nginx_dir, "nginx.conf")
        with open(conf, "w") as out:
            out.write(configuration(["--listen", "127.0.0.1:%d" % nginx_port, "--workers", "2"]
                                    + ["127.0.0.1:%d" % port for port in ports]))
        base = "http://127.0.0.1:%d" % nginx_port

        with Children() as children:
            script_log = os.path.join(work, "instances.out")
            script = children.start([os.path.join(SOURCE, "scripts/hivebox-instances"), build, str(COUNT), str(first),
                                     "-VLWorkerThreadCount", "2", "-VLDirectConnectEnabled", "NO",
                                     "-VLCGIAdaptorURL", base + "/cgi-bin/Velora"] + database.options(),
                                    script_log, env=dict(os.environ, HIVEBOX_DATA=data))

            # An instance that cannot start ends the script: that fails at
            # once, not when the wait is over.
            def started():
                return script.poll() is not None or "All %d instances listen" % COUNT in text_of(script_log)
            wait_for("the instances to listen", 120, started, interval=0.1)
            check(script.poll() is None, "scripts/hivebox-instances ended: %s" % text_of(script_log))
            pids = {}
            for n in range(1, COUNT + 1):
                with open(os.path.join(data, "instance-%d.pid" % n)) as pid_file:
                    pids[n] = int(pid_file.read())
                log = text_of(os.path.join(data, "instance-%d.log" % n))
                check("Listening on 127.0.0.1:%d as instance %d;" % (ports[n - 1], n) in log,
                      "instance %d's start-up lines:\n%s" % (n, log))

            nginx = children.start(["/usr/sbin/nginx", "-p", nginx_dir, "-c", conf], os.path.join(work, "nginx.out"))
            wait_for("nginx to listen", 10, lambda: nginx.poll() is None and port_answers(nginx_port))

            # New visitors spread over the three, each on pages of its instance.
            visitors = {}
            for _visitor in range(3 * COUNT):
                visitor = Visitor(base)
                visitor.go(APPLICATION)
                visitors.setdefault(visitor.instance(), []).append(visitor)
            check(sorted(visitors) == list(range(1, COUNT + 1)), "new visitors reached the instances %s" % sorted(visitors))

            # A session's requests reach its instance: its forms and lists come
            # from the session (an instance without it would answer "expired").
            for n, group in visitors.items():
                for visitor in group:
                    for item in ("Smoker", "Veil"):
                        visitor.go(visitor.link(item))
                        check("<h1>%s</h1>" % item in visitor.page, "instance %d answered %s" % (n, visitor.page[:800]))
                        check(visitor.instance() == n, "a session of instance %d moved" % n)
                        visitor.go(visitor.link("Back to the list"))
                        check(visitor.instance() == n, "a session of instance %d moved" % n)

            # A save through instance 1 shows on the next list of instance 2.
            one, two = visitors[1][0], visitors[2][0]
            one.go(one.link("Hive tool"))
            one.post_form(quantity="77")
            check(one.instance() == 1 and "Hive tool" in one.page, "the save answered %s" % one.page[:800])
            check(database.stored(4) == "Hive tool|77", "the database holds %r" % database.stored(4))
            two.go(two.link("Smoker"))
            two.go(two.link("Back to the list"))
            check(two.instance() == 2, "instance 2's session moved")
            check(re.search(r">Hive tool</a></td><td class=\"number\">77</td>", two.page),
                  "instance 2's list does not show the save through instance 1:\n%s" % two.page)

            # Instance 3 told to refuse new sessions: its own go on, new
            # visitors go to the others, and it redirects any that reach it.
            os.kill(pids[3], signal.SIGUSR1)
            wait_for("instance 3 to refuse new sessions", 10,
                     lambda: "Asked to refuse new sessions" in text_of(os.path.join(data, "instance-3.log")))
            three = visitors[3][0]
            three.go(three.link("Veil"))
            check("<h1>Veil</h1>" in three.page and three.instance() == 3, "instance 3 dropped its session")
            three.go(three.link("Back to the list"))
            check(three.instance() == 3, "instance 3 dropped its session")
            status, location, _text = fetch("http://127.0.0.1:%d%s" % (ports[2], APPLICATION))
            check(status == 301 and location == APPLICATION,
                  "a new visitor at instance 3 got %d to %r" % (status, location))
            reached = set()
            for _visitor in range(2 * COUNT):
                visitor = Visitor(base)
                visitor.go(APPLICATION)
                reached.add(visitor.instance())
            check(reached <= {1, 2} and reached, "new visitors reached %s while 3 refused" % sorted(reached))

            # Instance 2 killed: its session's next request is answered at once
            # by another instance with the session-expired page, whose link
            # starts a session on a live instance; new visitors get answers.
            os.kill(pids[2], signal.SIGKILL)
            wait_for("instance 2 to end", 10, lambda: not alive(pids[2]))
            two.go(two.link("Feeder"))
            check("Your session has ended" in two.page, "instance 2's session after its end got:\n%s" % two.page[:800])
            two.go(two.link("Go to the list of items"))
            check(two.instance() == 1, "the expired page's link led to instance %d" % two.instance())
            for _visitor in range(COUNT):
                visitor = Visitor(base)
                visitor.go(APPLICATION)
                check(visitor.instance() == 1, "a new visitor reached instance %d" % visitor.instance())
            for n in (1, 3):
                visitor = visitors[n][0]
                visitor.go(visitor.link("Smoker"))
                check(visitor.instance() == n, "instance %d's session moved after instance 2 ended" % n)

            # The script stops every instance it started by its ID.
            os.kill(script.pid, signal.SIGTERM)
            wait_for("scripts/hivebox-instances to end", 20, lambda: script.poll() is not None)
            for n, pid in pids.items():
                check(not alive(pid), "instance %d (process %d) outlived the script" % (n, pid))
        passed = True
    finally:
        if not passed:
            for name in ["instances.out", "nginx.out", "nginx/error.log"] + [
                    "data/instance-%d.log" % n for n in range(1, COUNT + 1)]:
                print("---- %s:\n%s" % (name, text_of(os.path.join(work, name))[-4000:]))
        if database:
            database.drop()
        shutil.rmtree(work, ignore_errors=True)
    print("hivebox_instances: passed")


if __name__ == "__main__":
    main()
