#!/usr/bin/env python3
"""images_browser.py --program VLTestApplication --work DIR

Headless Chromium clicks VLTestApplication's template page Images as a
person would, with the mouse at a point of each picture: a click inside
the circle of the active image (a server-side map outside any form)
shows that region's name on the next page, and a click at (3,4) on the
image button submits its form, which shows x=3 y=4. Every program it
starts is stopped however it ends.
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
    return "http://127.0.0.1:%d%s/vc/Images.vl" % (port, PREFIX)


def picture_shown(browser, css):
    """The picture laid out at the size the page gives it, 80 x 40 (an
    image input keeps no decoded size of its own to ask)."""
    size = browser.execute("var i = document.querySelector(arguments[0]);"
                           "if (!i || (i.tagName == 'IMG' && !(i.complete && i.naturalWidth == 2))) return null;"
                           "return [i.offsetWidth, i.offsetHeight];", css)
    return size == [80, 40]


def open_page(browser, url):
    browser.open(url)
    browser.wait_for_text("#clicks", "region=- x=0 y=0")
    for css in ("img#map", "input#go"):
        wait_for("the picture %s to show" % css, 30, lambda: picture_shown(browser, css))


def browse(driver, url):
    browser = driver.new_browser()
    try:
        # The circle "round 60,20 60,30": (62,24) lies inside it, outside
        # the two rectangles.
        open_page(browser, url)
        browser.find("img#map").click_at(62, 24)
        browser.wait_for_text("#clicks", "region=round x=0 y=0")
        check(browser.current_url().endswith("?62,24"), "the link followed was %s" % browser.current_url())
        open_page(browser, url)
        browser.find("input#go").click_at(3, 4)
        browser.wait_for_text("#clicks", "region=- x=3 y=4")
    finally:
        browser.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", default=None)
    arguments = parser.parse_args()
    exit_on_signals()
    work = tempfile.mkdtemp(prefix="images-browser-", dir=arguments.work)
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
    print("images_browser: passed")


if __name__ == "__main__":
    main()
