#!/usr/bin/env python3
"""scripts_browser.py --program VLTestApplication --work DIR

Headless Chromium opens VLTestApplication's template page Scripts: its
VLJavaScript from a computed string (framed in a comment) and its script
from the component's file "lines.js" each add a line to the page, and the
browser shows both lines, in page order. Every program it starts is
stopped however it ends.
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "../../../.."))
sys.path.insert(0, os.path.join(SOURCE, "velora/server/tests/browser"))

from child_processes import Children, exit_on_signals, free_port, port_answers, wait_for  # noqa: E402
from webdriver_client import ChromeDriver  # noqa: E402

PREFIX = "/cgi-bin/Velora.exe/VLTestApplication.vla"
WRAPPER = os.path.join(SOURCE, "velora/server/tests/data/apps/VLTestApplication.vla")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def text_of(path):
    try:
        with open(path, errors="replace") as log:
            return log.read()
    except OSError:
        return ""


def start_application(children, program, work):
    """The test application in its components mode on a free port of
    127.0.0.1, its pages from the test wrapper; answers the page's URL."""
    port = free_port()
    env = dict(os.environ, VL_TEST_MODE="components", VL_TEST_WRAPPER=WRAPPER)
    log = os.path.join(work, "app.out")
    process = children.start([program, "-VLPort", str(port), "-VLWorkerThreadCount", "2",
                              "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"], log, env=env)

    def listening():
        if process.poll() is not None:
            raise AssertionError("the application ended with status %s:\n%s" % (process.returncode, text_of(log)))
        return port_answers(port)
    wait_for("the application to listen on port %d" % port, 30, listening, interval=0.1)
    return "http://127.0.0.1:%d%s/vc/Scripts.vl" % (port, PREFIX)


def browse(driver, url):
    browser = driver.new_browser()
    try:
        browser.open(url)
        browser.wait_for_text("#summary", "speed=12 level=3 spot=- chosen=- picks=0 choices=0")
        lines = browser.execute("return Array.from(document.querySelectorAll('#lines p'))"
                                ".map(function (p) { return [p.id, p.textContent]; });")
        check(lines == [["fromString", "written by the script string"], ["fromFile", "written by the script file"]],
              "the scripts wrote %s" % lines)
    finally:
        browser.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", default=None)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix="scripts-browser-", dir=arguments.work)
    passed = False
    try:
        with Children() as children:
            url = start_application(children, os.path.abspath(arguments.program), work)
            driver = ChromeDriver(children, work)
            browse(driver, url)
        passed = True
    finally:
        if not passed:
            for name in ("app.out", "chromedriver.out"):
                print("---- %s:\n%s" % (name, text_of(os.path.join(work, name))[-6000:]))
        shutil.rmtree(work, ignore_errors=True)
    print("scripts_browser: passed")


if __name__ == "__main__":
    main()
