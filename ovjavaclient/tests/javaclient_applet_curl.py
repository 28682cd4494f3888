#!/usr/bin/env python3
"""javaclient_applet_curl.py --build DIR --program APP

The applet component and the initial action seen through curl, as tables:
the test application started on 127.0.0.1 on a port the system chose
(no "VLJavaClientInitialPages", so only Main is an initial page), and
nginx in front of it as the end-to-end harness runs it. Checked:

- the applet tag and parameters of the pages Main (nothing bound: the
  defaults, the resource handler's URL as code base directly, "/Velora/Java"
  through nginx) and Bound (every binding bound, used as given);
- a message posted to each page's vended URL: Bound's bound distribution
  context is used as given, its invocation target the page, which
  answers clientSideRequestBoundPage; Main's calls the component, which
  does not;
- the applet's page still answering after more pages than the session's
  page cache holds, whether a page request or the initial action (in a
  request without a session) made it;
- a posted body answered whatever its content type;
- the initial action: the URL without "page", the encoded empty array for
  a page that is not listed, and for Secret with no instance made;
- every reply to a client carries "x-ovjavaclient-message".

Messages are written here byte for byte in the wire format (each in a new
session, as its class names go out once per session). Every program
started here is stopped by its process ID however the test ends.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../.."))
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

from child_processes import Children, exit_on_signals, free_port, wait_for  # noqa: E402
from nginx_forwarder import NginxForwarder  # noqa: E402

WRAPPER = os.path.join(HERE, "data/OVTestClientApplication.vla")
MODEL = os.path.join(SOURCE, "ovaccess/database/access/tests/Company.ovmodeld")
CONTENT_TYPE = "x-ovjavaclient-message"
PREFIX = "/cgi-bin/Velora/OVTestClientApplication.vla"

DEFAULTS = {"archive": "ovjavaclient.jar", "code": "brisen.client.ovinterface.OVApplet"}
BOUND = {"archive": "bound.jar", "code": "bound.Code", "codebase": "/bound/base"}
BOUND_PARAMETERS = {"interfaceControllerClassName": "bound.Interface", "applicationClassName": "bound.Application",
                    "channelClassName": "bound.Channel", "language": "Finnish"}
# (page, through nginx, the applet's attributes, its parameters besides componentURL)
PAGES = [
    ("Main", False, dict(DEFAULTS, codebase=PREFIX + "/wr"), {}),
    ("Main", True, dict(DEFAULTS, codebase="/Velora/Java"), {}),
    ("Bound", False, BOUND, BOUND_PARAMETERS),
    ("Bound", True, BOUND, BOUND_PARAMETERS),
]
# (page, method, what the reply must hold)
MESSAGES = [
    ("Bound", "clientSideRequestBoundPage", b"\x00\x00\x00\x05Bound"),
    ("Main", "clientSideRequestBoundPage", b"ServerRaise: "),
]
PAGES_AFTER = 35
CONTENT_TYPES = ["application/octet-stream", "text/plain", "application/x-www-form-urlencoded",
                 "multipart/form-data; boundary=x", CONTENT_TYPE, None]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def text_of(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def curl(url, body=None, content_type=None):
    """(status, headers as a dict of lower-case names, body bytes)."""
    argv = ["curl", "-s", "-i", "--max-time", "30", url]
    if body is not None:
        argv += ["--data-binary", "@-", "-H", "Content-Type: %s" % content_type if content_type else "Content-Type:"]
    done = subprocess.run(argv, input=body or b"", capture_output=True, timeout=40)
    check(done.returncode == 0, "curl %s failed (%d)" % (url, done.returncode))
    head, _, content = done.stdout.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, content


def run(data):
    return struct.pack(">I", len(data)) + data


def new_class(name):
    return struct.pack(">h", -1) + run(name.encode())


def message(method):
    """[ServerInvocation("", method, [])] as a session's first message writes it:
    classes Array 1, ServerInvocation 2, String 3."""
    return (struct.pack(">i", 1) + new_class("brisen.client.keelson.Array") + struct.pack(">i", 1)
            + struct.pack(">i", 2) + new_class("brisen.client.ovjavaclient.ServerInvocation")
            + struct.pack(">i", 3) + new_class("brisen.client.keelson.String") + run(b"")
            + struct.pack(">i", 4) + struct.pack(">h", 3) + run(method.encode())
            + struct.pack(">i", 5) + struct.pack(">h", 1) + struct.pack(">i", 0))


def empty_array(body):
    return body in [struct.pack(">i", 1) + new_class("brisen.client.keelson." + name) + struct.pack(">i", 0)
                    for name in ("Array", "MutableArray")]


def applet_of(html):
    """The applet tag's attributes and its parameters."""
    tag = re.search(r"<applet([^>]*)>(.*?)</applet>", html, re.S)
    check(tag, "no applet in the page:\n%s" % html)
    attributes = dict(re.findall(r'(\w+)="([^"]*)"', tag.group(1)))
    parameters = dict(re.findall(r'<param name="([^"]*)" value="([^"]*)">', tag.group(2)))
    return attributes, parameters


def page_url(base, page):
    return base + PREFIX + ("" if page == "Main" else "/vc/%s.vl" % page)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix="javaclient-applet-")
    passed = False
    try:
        with Children() as children:
            log = os.path.join(work, "app.out")
            env = dict(os.environ, TARVO_ROOT=arguments.build, ODBCSYSINI=os.path.join(arguments.build, "odbc"),
                       ODBCINI=os.path.join(work, "odbc.ini"), VL_TEST_WRAPPER=WRAPPER, OVTEST_COMPANY_MODEL=MODEL)
            process = children.start([arguments.program, "-VLListenAddress", "127.0.0.1", "-VLDirectConnectEnabled",
                                      "YES", "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora",
                                      "-VLWorkerThreadCount", "2"], log, env=env)

            def printed():
                if process.poll() is not None:
                    raise AssertionError("the application ended with status %s:\n%s" % (process.returncode,
                                                                                         text_of(log)))
                lines = text_of(log).splitlines()
                for i, line in enumerate(lines[:-1]):
                    if line.endswith("Your application's URL is:"):
                        return lines[i + 1].rsplit("] ", 1)[-1].strip()
                return None
            url = wait_for("the application to print its URL", 60, printed, interval=0.1)
            port = int(re.match(r"http://127\.0\.0\.1:(\d+)/", url).group(1))
            direct = "http://127.0.0.1:%d" % port
            nginx_port = free_port()
            NginxForwarder(children, os.path.join(work, "nginx"), nginx_port, port, prefix="/cgi-bin/Velora/")
            through = "http://127.0.0.1:%d" % nginx_port

            for page, forwarded, attributes, parameters in PAGES:
                where = "%s %s" % (page, "through nginx" if forwarded else "directly")
                status, _, html = curl(page_url(through if forwarded else direct, page))
                check(status == 200, "%s: status %d" % (where, status))
                shown, params = applet_of(html.decode())
                for name, value in attributes.items():
                    check(shown.get(name) == value, "%s: %s=%r, not %r" % (where, name, shown.get(name), value))
                vended = params.pop("componentURL", "")
                check(vended.startswith(PREFIX + "/vc/"), "%s: the vended URL %r" % (where, vended))
                check(params == parameters, "%s: parameters %r, not %r" % (where, params, parameters))

            for page, method, expected in MESSAGES:
                _, _, html = curl(page_url(direct, page))
                vended = applet_of(html.decode())[1]["componentURL"]
                status, headers, reply = curl(direct + vended, message(method), CONTENT_TYPE)
                check(status == 200 and headers.get("content-type") == CONTENT_TYPE,
                      "%s %s: status %d, content type %r" % (page, method, status, headers.get("content-type")))
                check(expected in reply, "%s %s: %r not in the reply %r" % (page, method, expected, reply))

            # The applet's page outlives the session's page cache (30 pages):
            # it is kept in the permanent one, also when the initial action,
            # in a request without a session, made it.
            _, _, html = curl(page_url(direct, "Bound"))
            from_page = applet_of(html.decode())[1]["componentURL"]
            _, _, answer = curl(direct + PREFIX + "/wa/_OVHTTPInitialAction/componentURL")
            from_action = re.search((re.escape(PREFIX) + r"/vc/[^/]+/[0-9.]+").encode(), answer).group(0).decode()
            for vended, method, expected in [(from_page, "clientSideRequestBoundPage", b"\x00\x00\x00\x05Bound"),
                                             (from_action, "clientSideRequestApplicationParameters",
                                              b"brisen.client.keelson.")]:
                session = re.match(re.escape(PREFIX) + r"/vc/([^/]+)/", vended).group(1)
                for _ in range(PAGES_AFTER):
                    status, _, shown = curl(direct + PREFIX + "/vc/Plain.vl/%s" % session)
                    check(status == 200 and b"<h1>Plain</h1>" in shown, "the page Plain in the applet's session")
                status, headers, reply = curl(direct + vended, message(method), CONTENT_TYPE)
                check(headers.get("content-type") == CONTENT_TYPE and expected in reply and b"ServerRaise" not in reply,
                      "%s after %d other pages: status %d, %r" % (vended, PAGES_AFTER, status, reply[:300]))

            for content_type in CONTENT_TYPES:
                _, _, html = curl(page_url(direct, "Bound"))
                vended = applet_of(html.decode())[1]["componentURL"]
                status, headers, reply = curl(direct + vended, message("clientSideRequestBoundPage"), content_type)
                check(status == 200 and headers.get("content-type") == CONTENT_TYPE,
                      "posted as %r: status %d, content type %r" % (content_type, status, headers.get("content-type")))
                check(b"\x00\x00\x00\x05Bound" in reply, "posted as %r: the reply %r" % (content_type, reply))

            action = direct + PREFIX + "/wa/_OVHTTPInitialAction/componentURL"
            for query, answers_url in [("", True), ("?page=", True), ("?page=Main", True), ("?page=Bound", False),
                                       ("?page=Secret", False), ("?page=..%2FMain", False)]:
                status, headers, reply = curl(action + query)
                check(status == 200 and headers.get("content-type") == CONTENT_TYPE,
                      "initial action %r: status %d, content type %r" % (query, status, headers.get("content-type")))
                if answers_url:
                    check((PREFIX + "/vc/").encode() in reply, "initial action %r: no URL in %r" % (query, reply))
                else:
                    check(empty_array(reply), "initial action %r: %r, not the empty array" % (query, reply))
            status, _, made = curl(direct + PREFIX + "/secrets")
            check(made.strip() == b"made=0", "the page Secret was made: %r" % made)
            check(process.poll() is None, "the application ended")
        passed = True
    finally:
        if not passed:
            print("---- app.out:\n%s" % text_of(os.path.join(work, "app.out"))[-6000:])
        shutil.rmtree(work, ignore_errors=True)
    print("javaclient_applet_curl: passed")


if __name__ == "__main__":
    main()
