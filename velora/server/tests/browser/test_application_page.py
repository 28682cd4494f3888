"""A browser check of one template page of VLTestApplication: the program
started in its components mode on a free port of 127.0.0.1 with its pages
from the test wrapper, headless Chromium through its driver, and every
program stopped however the check ends. A failing check prints the tails
of the application's and the driver's output.

    run_page_check("scripts_browser", "Scripts.vl", browse)

calls browse(driver, url, work) with the page's URL and a scratch
directory of the run's own.
"""

import argparse
import os
import shutil
import tempfile

from child_processes import Children, exit_on_signals, free_port, port_answers, wait_for
from webdriver_client import ChromeDriver

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))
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


def start_application(children, program, work, page):
    """Starts the test application; answers the URL of its page."""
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
    return "http://127.0.0.1:%d%s/vc/%s" % (port, PREFIX, page)


def run_page_check(name, page, browse):
    """The command line of a check: --program VLTestApplication [--work DIR]."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", default=None)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix=name.replace("_", "-") + "-", dir=arguments.work)
    passed = False
    try:
        with Children() as children:
            url = start_application(children, os.path.abspath(arguments.program), work, page)
            browse(ChromeDriver(children, work), url, work)
        passed = True
    finally:
        if not passed:
            for log in ("app.out", "chromedriver.out"):
                print("---- %s:\n%s" % (log, text_of(os.path.join(work, log))[-6000:]))
        shutil.rmtree(work, ignore_errors=True)
    print("%s: passed" % name)
